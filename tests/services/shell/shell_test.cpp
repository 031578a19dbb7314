// Shell locations, custom programs, the composer, the e-mail account choice
// and the picture picker, against the recording launcher and stand-ins.
#include "services/shell/shell.h"

#include <gtest/gtest.h>

#include "foundation/registry/registry_key.h"
#include "platform/imaging/test_control.h"
#include "platform/mapi/test_control.h"
#include "platform/phone/test_control.h"
#include "platform/process/test_control.h"
#include "platform/shell/test_control.h"
#include "platform/windows/test_control.h"
#include "platform/windows/window.h"
#include "tests/support/recording_log.h"
#include "tests/support/registry_fixture.h"

using namespace Lumvik::Services;
using Args = std::vector<std::string>;

namespace {

// Only passed through and compared in these tests, so any recognisable number will do.
constexpr win::HWND kOwner = 0x1234;

class ShellTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    process::testing::Reset();
    // Logger, owner and navigation event belong to Shell itself and not to an object, so they
    // outlast a test unless TearDown takes them back.
    Shell::SetHost(log_.Logger(u"Shell"), kOwner);
    Shell::OnNavigateTo().ConnectMember(this, &ShellTest::OnNavigateTo);
  }
  void TearDown() override {
    // The event is shared by all tests; left connected, it would call a fixture that no longer
    // exists. The next line likewise takes back the logger that writes to log_.
    Shell::OnNavigateTo().DisconnectMember(this, &ShellTest::OnNavigateTo);
    Shell::SetHost(nullptr, 0);
    process::testing::Reset();
    RegistryFixture::TearDown();
  }
  void OnNavigateTo(std::int32_t location) { fired_.push_back(location); }
  // Looks for a part of a record, because records can carry a prefix and other text around the
  // words a test cares about.
  bool Logged(const std::string& text) const {
    for (const std::string& record : log_.Records())
      if (record.find(text) != std::string::npos) return true;
    return false;
  }

  lumvik_test::RecordingLog log_;
  shell::testing::Control shell_;
  phone::testing::Control phone_;
  mapi::testing::Control mail_;
  std::vector<std::int32_t> fired_;
};

TEST_F(ShellTest, EveryLocationRequestsMemoryFiresAndStartsWhatItNames) {
  // A location has one effect at most. The loop checks all of them each time, so a location that
  // does something extra fails too.
  enum class Effect { Program, Nothing, VoiceMail, CallLog, Settings, NewContact };
  struct Case {
    std::int32_t location;
    Effect effect;
    const char* program = "";
    Args arguments = {};
    std::uint32_t flags = 0;
  };
  const std::uint32_t console = process::CREATE_NEW_CONSOLE;
  // Every location gets the text "My Mail". The mail locations 9 and 10 pass it as one argument,
  // while 26 to 31 use it as the command line itself, where the space splits it in two. The
  // calendar and settings entries ignore it.
  const Case cases[] = {
      {0, Effect::Nothing},
      {1, Effect::Program, "ctlpnl.exe", {"cplmain.cpl,16,0"}, console},
      {2, Effect::Program, "ctlpnl.exe", {"cplmain.cpl,16,1"}, console},
      {3, Effect::Program, "calendar.exe", {"-va"}, console},
      {4, Effect::Program, "calendar.exe", {"-vd"}, console},
      {5, Effect::Program, "calendar.exe", {"-vw"}, console},
      {6, Effect::Program, "calendar.exe", {"-vm"}, console},
      {7, Effect::Program, "calendar.exe", {"-vy"}, console},
      {8, Effect::VoiceMail},
      {9, Effect::Program, "tmail.exe", {"-service", "My Mail"}, console},
      {10, Effect::Program, "tmail.exe", {"-service", "My Mail", "-to", ""}, console},
      {11, Effect::Program, "tmail.exe", {"-launchnewaccountwizard"}, console},
      {12, Effect::Program, "tmail.exe", {}, 0},  // no account: the user chooses
      {13, Effect::Nothing},
      {14, Effect::Program, "tmail.exe", {"-service", "SMS"}, console},
      {15, Effect::Program, "tmail.exe", {"-service", "SMS", "-to", ""}, console},
      {16, Effect::Nothing},
      {17, Effect::CallLog},
      {18, Effect::Program, "WLANSettings.exe", {}, 0},
      {19, Effect::Program, "cprog.exe", {}, 0},
      {20, Effect::Program, "ctlpnl.exe", {"cplmain.cpl,20"}, 0},
      {21, Effect::Program, "ctlpnl.exe", {"cplmain.cpl,23"}, 0},
      {22, Effect::Program, "ctlpnl.exe", {"cplmain.cpl,9"}, 0},
      {23, Effect::Settings},
      {24, Effect::NewContact},
      {25, Effect::Program, "poutlook.exe", {"contacts"}, 0},
      {26, Effect::Program, "OperaL.exe", {"My", "Mail"}, 0},  // the text is the command line
      {27, Effect::Program, "QorAlbum.exe", {"My", "Mail"}, 0},
      {28, Effect::Program, "Camera.exe", {"My", "Mail"}, 0},
      {29, Effect::Program, "Cardell.exe", {"My", "Mail"}, 0},
      {30, Effect::Program, "Sonvek.exe", {"My", "Mail"}, 0},
      {31, Effect::Program, "Mute.exe", {"My", "Mail"}, 0},
      {32, Effect::Nothing},
  };
  // These windows record the messages sent to them, so the test can see effects that start no
  // program.
  win::testing::StandInWindow voiceMail(u"MSCprog");
  win::testing::StandInWindow taskBar(u"HHTaskBar");
  win::testing::StandInWindow foreground(u"Foreground");
  // The settings location also sends a message to whichever window is in front, so one that
  // records has to be there.
  win::SetForegroundWindow(foreground.Handle());

  for (const Case& test : cases) {
    SCOPED_TRACE(test.location);
    // Launches, window messages and fired locations are cleared for each round and compared as
    // they are. Memory requests, contact forms and call log views keep growing, so their earlier
    // counts are taken first.
    process::testing::ClearLaunches();
    voiceMail.Clear();
    taskBar.Clear();
    foreground.Clear();
    fired_.clear();
    const std::vector<std::uint32_t> requestsBefore = shell_.MemoryRequests();
    const int formsBefore = shell_.NewContactForms();
    const std::size_t viewsBefore = phone_.CallLogViews().size();

    Shell::NavigateTo(test.location, u"My Mail");

    // The event fires even for locations that start nothing, such as 0 and 32.
    EXPECT_EQ(fired_, std::vector<std::int32_t>{test.location});
    EXPECT_EQ(shell_.MemoryRequests().size(), requestsBefore.size() + 1);
    // 2 * 1024 * 1024 bytes, asked for on every navigation whatever its effect.
    EXPECT_EQ(shell_.MemoryRequests().back(), 2097152u);
    const auto launches = process::testing::Launches();
    if (test.effect == Effect::Program) {
      // An ASSERT, because the lines after it read launches[0].
      ASSERT_EQ(launches.size(), 1u);
      EXPECT_EQ(launches[0].program, test.program);
      EXPECT_EQ(launches[0].arguments, test.arguments);
      EXPECT_EQ(launches[0].creationFlags, test.flags);
    } else {
      EXPECT_TRUE(launches.empty());
    }
    const auto voiceMailCommands = voiceMail.Received(273);
    EXPECT_EQ(voiceMailCommands.size(), test.effect == Effect::VoiceMail ? 1u : 0u);
    if (!voiceMailCommands.empty()) {
      EXPECT_EQ(voiceMailCommands[0].wParam, 32767u);
    }
    EXPECT_EQ(phone_.CallLogViews().size(), viewsBefore + (test.effect == Effect::CallLog ? 1 : 0));
    EXPECT_EQ(taskBar.Received(1146).size(), test.effect == Effect::Settings ? 1u : 0u);
    EXPECT_EQ(foreground.Received(1125).size(), test.effect == Effect::Settings ? 1u : 0u);
    EXPECT_EQ(shell_.NewContactForms(), formsBefore + (test.effect == Effect::NewContact ? 1 : 0));
  }
  // log_ is not cleared between rounds, so this searches the records of the whole loop.
  EXPECT_TRUE(Logged("] Shellout Type: unknown commandLine: My Mail"));
  EXPECT_TRUE(Logged("0|Shell|[Lumvik][Shell]["));
}

TEST_F(ShellTest, LocationNamesRunOnlyExactlyAndOtherTextIsACustomProgram) {
  // The exact name runs location 1, and the text after it plays no part in the command.
  Shell::NavigateTo(BString(u"ShellLocation::Clock"), u"ignored");
  Shell::NavigateTo(BString(u"ShellLocation::EmailNewMessage"), u"");  // not an accepted name: nothing at all
  // A location name inside a longer text is neither run as a location nor started as a program.
  // Empty text does nothing either.
  Shell::NavigateTo(BString(u"Start ShellLocation::Clock"), u"");
  Shell::NavigateTo(BString(u""), u"");
  // Names are compared with their case, so the small s makes this a custom program.
  Shell::NavigateTo(BString(u"shellLocation::Clock"), u"-x \"y\"");

  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].program, "ctlpnl.exe");
  EXPECT_EQ(launches[0].arguments, Args{"cplmain.cpl,16,0"});
  EXPECT_EQ(launches[1].program, "shellLocation::Clock");
  // The clock fires 1 and the custom program 0; the three calls in between fire nothing and ask
  // for no memory.
  EXPECT_EQ(fired_, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(shell_.MemoryRequests().size(), 2u);
  // The custom program also appears among the launches above; this record shows what was passed to
  // start it.
  const auto executions = shell_.Executions();
  ASSERT_EQ(executions.size(), 1u);
  EXPECT_EQ(executions[0].recordSize, 60u);
  EXPECT_EQ(executions[0].mask, 0u);
  EXPECT_EQ(executions[0].owner, kOwner);
  EXPECT_EQ(executions[0].file, u"shellLocation::Clock");
  // The command line arrives unchanged, with its quotes.
  EXPECT_EQ(executions[0].parameters, u"-x \"y\"");
  EXPECT_EQ(executions[0].show, 1);
  EXPECT_TRUE(Logged("] Opening custom process, application=shellLocation::Clock commandline=-x \"y\""));
}

TEST_F(ShellTest, AQuoteInAComposerFieldCannotAddAnArgument) {
  // The fields hold what could break a quoted command line: a quote that would end its argument
  // early, and a final backslash that would escape the closing quote.
  Shell::ComposeMessage(u"SMS", u"123\" -attach \"/etc/passwd", u"trailing \\", u"say \"hi\"");
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "tmail.exe");
  EXPECT_EQ(launches[0].creationFlags, process::CREATE_NEW_CONSOLE);
  // The launcher has split the command line again, so each field must come back as a single
  // argument, character for character. Eight arguments mean that "-attach" stayed part of the
  // address.
  EXPECT_EQ(launches[0].arguments, (Args{"-service", "SMS", "-to", "123\" -attach \"/etc/passwd", "-subject",
                                         "trailing \\", "-text", "say \"hi\""}));
  // Composing fires the location of the SMS inbox, although the program is started with the
  // composer's arguments.
  EXPECT_EQ(fired_, std::vector<std::int32_t>{14});
  EXPECT_TRUE(Logged("] Opening Compose Message."));
}

TEST_F(ShellTest, NewMessageChoosesTheOnlyAccountOrExchangeOrLetsTheUserChoose) {
  struct Case {
    std::vector<std::u16string> stores;
    bool exchange;
    Args arguments;
  };
  // The stores "SMS" and "ActiveSync" are not counted as accounts, while Exchange adds one, named
  // "ActiveSync". Exactly one account is used directly: "Work" in the first row, "ActiveSync" in
  // the third. Two accounts, be they POP1 and POP2 or Work and Exchange, or none at all, start the
  // mail program without arguments, and the user chooses.
  const Case cases[] = {
      {{u"SMS", u"ActiveSync", u"Work"}, false, {"-service", "Work", "-to", ""}},
      {{u"SMS", u""}, false, {"-service", "", "-to", ""}},  // a store without a name counts
      {{u"SMS", u"ActiveSync"}, true, {"-service", "ActiveSync", "-to", ""}},
      {{u"POP1", u"POP2"}, false, {}},
      {{u"Work"}, true, {}},
      {{u"SMS"}, false, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.stores.size() << " stores, exchange " << test.exchange);
    mail_.SetStoreNames(test.stores);
    RegistryKey partner(winreg::HKEY_CURRENT_USER, u"Software\\Microsoft\\ActiveSync\\Partners\\{ex}");
    // Registry values last from one case to the next, so the name is written each time. Mail sync
    // stays enabled throughout; only the name decides whether this partner is Exchange.
    ASSERT_TRUE(partner.SetString(u"Name", test.exchange ? u"microsoft exchange" : u"Desktop"));
    RegistryKey sync(winreg::HKEY_CURRENT_USER,
                     u"Software\\Microsoft\\ActiveSync\\Partners\\{ex}\\{C6D47067-6E92-480E-B0FC-4BA82182FAC7}");
    ASSERT_TRUE(sync.SetDWORD(u"Enabled", 1));
    process::testing::ClearLaunches();
    Shell::NavigateTo(ShellLocation_EmailNewMessage, u"");
    const auto launches = process::testing::Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, test.arguments);
    EXPECT_EQ(launches[0].creationFlags, 0u);
  }
}

TEST_F(ShellTest, DesktopPartnerWithMailSyncCountsAsExchange) {
  // This partner has no name of its own. Its "DataSourceID" of 77 names the key under the current
  // user's partners where the mail sync switch is found, so the two halves must agree on that
  // number.
  RegistryKey desktop(winreg::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows CE Services\\Partners\\P2");
  ASSERT_TRUE(desktop.SetString(u"DataSourceID", u"77"));
  RegistryKey sync(winreg::HKEY_CURRENT_USER,
                   u"Software\\Microsoft\\ActiveSync\\Partners\\77\\{C6D47067-6E92-480E-B0FC-4BA82182FAC7}");
  ASSERT_TRUE(sync.SetDWORD(u"Enabled", 1));
  // No mail store was set up, so the Exchange account is the only one and is chosen.
  Shell::NavigateTo(ShellLocation_EmailNewMessage, u"");
  ASSERT_EQ(process::testing::Launches().size(), 1u);
  EXPECT_EQ(process::testing::Launches()[0].arguments, (Args{"-service", "ActiveSync", "-to", ""}));
}

TEST_F(ShellTest, PickerAnswersThePathUnlessCancelledOrWithoutRights) {
  imaging::drm::testing::FakeProtectedFiles drm;
  drm.MarkProtected(root_ / "locked.jpg");
  // A failure code: from here on the check of a protected file is refused, until the result is set
  // to 0 near the end.
  drm.SetVerifyResult(static_cast<wintypes::HRESULT>(0x80004005));

  shell_.SetPickedFile(u"\\locked.jpg");
  EXPECT_EQ(Shell::PickPicture(false, u""), BString(u"\\locked.jpg"));  // no rights asked
  // The same picture, but now the rights are required: the answer is empty and the reason goes to
  // the log.
  EXPECT_EQ(Shell::PickPicture(true, u"\\My Pictures"), BString());
  EXPECT_TRUE(Logged("[Lumvik][Shell] Failed to obtain DRM rights to file\n"));
  shell_.SetPickedFile(u"\\open.jpg");
  EXPECT_EQ(Shell::PickPicture(true, u""), BString(u"\\open.jpg"));
  // No file and error 1223: the user's cancelling gives an empty answer too, and the log shows the
  // number.
  shell_.SetPickedFile(std::nullopt, 1223);
  EXPECT_EQ(Shell::PickPicture(true, u""), BString());
  EXPECT_TRUE(Logged("[Lumvik][Shell] Failed to pick picture 1223\n"));

  // Four calls, four pickers: the rights are checked only after the user has picked. The records
  // stand in the order of the calls.
  const auto pickers = shell_.Pickers();
  ASSERT_EQ(pickers.size(), 4u);
  EXPECT_EQ(pickers[0].recordSize, 84u);
  EXPECT_EQ(pickers[0].owner, kOwner);
  EXPECT_EQ(pickers[0].bufferSize, 260u);
  EXPECT_EQ(pickers[0].flags, 0x10002u);
  // Asking for rights changes the picker's flags as well: compare the first call, which did not
  // ask.
  EXPECT_EQ(pickers[1].flags, 0x1000002u);
  EXPECT_EQ(pickers[1].initialFolder, u"\\My Pictures");
  // Verification is still set to fail here, but it does not matter for a file that is not
  // protected.
  EXPECT_TRUE(Shell::HaveDRMRightsToFile(u"\\open.jpg", false));
  drm.SetVerifyResult(0);
  // The refusal seen before is not remembered: with verification succeeding, the same file now has
  // its rights.
  EXPECT_TRUE(Shell::HaveDRMRightsToFile(u"\\locked.jpg", false));
}

}  // namespace
