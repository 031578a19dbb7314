// CShellNotifyIcon over a tray block written by the test: packing of the
// usable records into slots with the exact trace lines, failed pictures,
// slot numbers out of range, one event per change of the proxy's key, an
// object that never initialises, a block that others could write, and a
// block that another program of the user truncates or keeps locked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/debug/debug_output.h"
#include "services/shell_notify_icon/shell_notify_icon.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using namespace Lumvik::Services::ShellNotifyIcon;

// Each trace line of the object under test opens with this text, so TraceLines() can pick them out
// of whatever else was captured.
constexpr const char* kPrefix = ">> [CShellNotifyIcon::";

// The dispatcher and the capture are members, so both exist before SetUp() runs and before a test
// makes its tray object. That is why the constructor's own trace line is already in the captured
// text.
class ShellNotifyIconTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    std::filesystem::create_directories(root_ / "icons");
    // The picture is 16 by 8 pixels on purpose: the first test expects 32 by 32 from the tray, so
    // a picture handed on at its own size would be noticed.
    imaging_test::WriteFile(root_ / "icons" / "mail.png",
                            imaging_test::Encoded(imaging::codecs::Container::Png, imaging_test::Gradient(16, 8)));
    ASSERT_TRUE(RegisterTrayIconPicture(0x51, u"\\icons\\mail.png"));
    ASSERT_TRUE(RegisterTrayIconPicture(0x52, u"\\icons\\mail.png"));
    // No file is written under this name. Registering still succeeds, so the failure comes up
    // later, when the tray asks for the picture.
    ASSERT_TRUE(RegisterTrayIconPicture(0x66, u"\\icons\\missing.png"));
  }
  // A shared memory name outlives every descriptor and mapping, so it is removed here to give the
  // next test a fresh block. The result is ignored because a test may never have created one.
  void TearDown() override {
    ::shm_unlink(TrayBlockName().c_str());
    RegistryFixture::TearDown();
  }
  // Writes the four records as the proxy would.
  void WriteRecords(const std::array<TrayIconRecord, kTrayRecordCount>& records) {
    TrayIconBlock block;
    ASSERT_TRUE(block.Open());
    // Declared after the block, so the lock is released before the block it refers to is
    // destroyed. It is gone when the helper returns, which the test that takes its own exclusive
    // lock depends on.
    TrayIconBlock::Lock lock(block);
    ASSERT_TRUE(lock.Held());
    for (std::size_t i = 0; i < kTrayRecordCount; ++i) WriteTrayRecord(block.Record(i), records[i]);
  }
  // The values fill the record by position, so this list must follow the field order of
  // TrayIconRecord. Icon(0x51, 1, 2), for example, is icon 0x51 with id 1 and message 2, which is
  // neither added nor modified.
  static TrayIconRecord Icon(std::uint32_t icon, std::uint32_t id, std::uint32_t message = kTrayIconAdded,
                             std::uint32_t flags = kTrayIconFlag) {
    return {message, 152, 0x10010, id, flags, 0x8001, icon};
  }
  // The trace lines of the tray object, each without its "\r\n".
  std::vector<std::string> TraceLines() const {
    std::vector<std::string> lines;
    const std::string text = capture_.Text();
    // The search resumes one character after each hit. If a last line has no line end, the length
    // passed to substr becomes huge and is cut to the rest of the text.
    for (std::size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at + 1)) {
      lines.push_back(text.substr(at, text.find("\r\n", at) - at));
    }
    return lines;
  }

  MainDispatcher ui_;
  debugout::DebugOutputCapture capture_;
};

TEST_F(ShellNotifyIconTest, UsableRecordsArePackedIntoSlotsInRecordOrder) {
  // Records 0 and 2 are unused, so the two icons sit apart in the block and have to move together:
  // record 1 to slot 0, record 3 to slot 1.
  WriteRecords({TrayIconRecord{}, Icon(0x51, 7), TrayIconRecord{}, Icon(0x52, 9, kTrayIconModified)});
  CShellNotifyIcon tray;
  FiringCounter updates;
  // The handler must be connected first, because the first event is raised inside
  // InitializeShareMemory() and not through the dispatcher. The count is checked without running
  // any pending call.
  tray.ConnectMember(&updates, &FiringCounter::OnChanged);
  tray.InitializeShareMemory();
  EXPECT_EQ(updates.count, 1);
  ASSERT_TRUE(tray.GetIconImage(0));
  EXPECT_EQ(tray.GetIconImage(0)->GetWidth(), 32u);
  EXPECT_EQ(tray.GetIconImage(0)->GetHeight(), 32u);
  EXPECT_TRUE(tray.GetIconImage(1));
  // Slots 2 and 3 exist but are empty, 4 is the first one past the end, and 0xFFFFFFFF is what -1
  // becomes as an unsigned number.
  for (std::uint32_t slot : {2u, 3u, 4u, 0xFFFFFFFFu}) EXPECT_FALSE(tray.GetIconImage(slot)) << slot;
  // The numbers in parentheses are record numbers, not slots: the picture of record 3 ends up in
  // slot 1. The comparison covers the whole trace, including the blank after each hIcon value.
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                              ">> [CShellNotifyIcon::CShellNotifyIcon()] - Done(iIconWidth : 32, iIconHeight : 32)",
                              ">> [CShellNotifyIcon::InitializeShareMemory()] - Done",
                              ">> [CShellNotifyIcon::GetAPIHookInfo()] - (0)No Data",
                              ">> [CShellNotifyIcon::GetAPIHookInfo()] - (1) - dwMessage(0), hIcon(0x51) ",
                              ">> [CShellNotifyIcon::GetAPIHookInfo()] - (1)Get image",
                              ">> [CShellNotifyIcon::GetAPIHookInfo()] - (2)No Data",
                              ">> [CShellNotifyIcon::GetAPIHookInfo()] - (3) - dwMessage(1), hIcon(0x52) ",
                              ">> [CShellNotifyIcon::GetAPIHookInfo()] - (3)Get image",
                              ">> [CShellNotifyIcon::GetAPIHookInfo()] - Done",
                          }));
}

TEST_F(ShellNotifyIconTest, IgnoredRecordsLeaveNoGapAndAFailedPictureKeepsItsSlot) {
  struct Case {
    const char* name;
    std::array<TrayIconRecord, kTrayRecordCount> records;
    std::array<bool, kTrayRecordCount> images;
  };
  // In the second case two records are ignored, so 0x52 from record 2 moves up to slot 0. In the
  // third, 0x66 is a proper record without a loadable picture: it holds slot 0 empty and 0x51
  // stays in slot 1. Message 0 also means an added icon, as the trace above shows, so a fresh
  // record must be turned down by its other fields.
  const Case cases[] = {
      {"a fresh block", {TrayIconRecord{0}, TrayIconRecord{0}, TrayIconRecord{0}, TrayIconRecord{0}}, {}},
      {"removal and missing icon flag",
       {Icon(0x51, 1, 2), Icon(0x51, 2, kTrayIconAdded, 0), Icon(0x52, 3), TrayIconRecord{}},
       {true, false, false, false}},
      {"failed picture",
       {Icon(0x66, 1), Icon(0x51, 2), TrayIconRecord{}, TrayIconRecord{}},
       {false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRecords(c.records);
    // A new object for each case keeps pictures of the previous case out of the slots. The block
    // itself stays, but WriteRecords() overwrites all four records.
    CShellNotifyIcon tray;
    tray.InitializeShareMemory();
    for (std::uint32_t slot = 0; slot < kTrayRecordCount; ++slot) {
      EXPECT_EQ(static_cast<bool>(tray.GetIconImage(slot)), c.images[slot]) << slot;
    }
  }
}

TEST_F(ShellNotifyIconTest, EachChangeOfTheProxysKeyGivesOneReReadAndOneEvent) {
  WriteRecords({TrayIconRecord{}, TrayIconRecord{}, TrayIconRecord{}, TrayIconRecord{}});
  CShellNotifyIcon tray;
  FiringCounter updates;
  tray.ConnectMember(&updates, &FiringCounter::OnChanged);
  tray.InitializeShareMemory();
  tray.InitializeShareMemory();  // replaces the watch: still one event per change
  // Writing the block raises no event by itself. The tray rereads it only when the proxy's key
  // changes, so the records must be in place before the key is set.
  WriteRecords({Icon(0x51, 1), TrayIconRecord{}, TrayIconRecord{}, TrayIconRecord{}});
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kTrayProxyKey, u"Changed", 1), winreg::S_OK);
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kTrayProxyKey, u"Changed", 2), winreg::S_OK);
  // Two initialisations and two key changes make four events.
  EXPECT_TRUE(ui_.RunUntil([&] { return updates.count == 4; }));
  EXPECT_TRUE(tray.GetIconImage(0));
  // RunUntil() stops as soon as the count is 4, so a surplus event from the replaced watch could
  // still be on its way. Waiting for earlier notifications and running what they posted would
  // bring it to light.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(updates.count, 4);
}

TEST_F(ShellNotifyIconTest, AnObjectNeverInitialisedTouchesNothingShared) {
  { CShellNotifyIcon tray; }
  // Without O_CREAT the open fails if the name does not exist, which shows that neither the
  // constructor nor the destructor created the block.
  EXPECT_EQ(::shm_open(TrayBlockName().c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                              ">> [CShellNotifyIcon::CShellNotifyIcon()] - Done(iIconWidth : 32, iIconHeight : 32)",
                              ">> [CShellNotifyIcon::DeInitShareMemory()] - Done",
                              ">> [CShellNotifyIcon::~CShellNotifyIcon()] - Done",
                          }));
}

TEST_F(ShellNotifyIconTest, ABlockOthersMayWriteIsRefused) {
  const int fd = ::shm_open(TrayBlockName().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // The mode is set separately because the umask would remove write bits from the mode given to
  // shm_open.
  ASSERT_EQ(::fchmod(fd, 0666), 0);
  ::close(fd);
  CShellNotifyIcon tray;
  FiringCounter updates;
  tray.ConnectMember(&updates, &FiringCounter::OnChanged);
  tray.InitializeShareMemory();
  EXPECT_EQ(updates.count, 0);
  EXPECT_FALSE(tray.GetIconImage(0));
  const auto lines = TraceLines();
  EXPECT_EQ(lines.at(1), ">> [CShellNotifyIcon::InitializeShareMemory()] - Initialize share memory error");
}

TEST_F(ShellNotifyIconTest, ABlockTruncatedAfterOpeningIsSkippedAndTheIconsKept) {
  WriteRecords({Icon(0x51, 1), TrayIconRecord{}, TrayIconRecord{}, TrayIconRecord{}});
  CShellNotifyIcon tray;
  FiringCounter updates;
  tray.ConnectMember(&updates, &FiringCounter::OnChanged);
  tray.InitializeShareMemory();
  ASSERT_TRUE(tray.GetIconImage(0));
  const int fd = ::shm_open(TrayBlockName().c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // Touching a mapped page beyond the end of its object raises SIGBUS, so the tray has to notice
  // the new size before it reads a record.
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  ::close(fd);
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kTrayProxyKey, u"Changed", 1), winreg::S_OK);
  // The event comes even though the records were skipped: one from the initialisation, one from
  // this change.
  EXPECT_TRUE(ui_.RunUntil([&] { return updates.count == 2; }));
  EXPECT_TRUE(tray.GetIconImage(0));
  const auto lines = TraceLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ">> [CShellNotifyIcon::GetAPIHookInfo()] - Share memory too small, records skipped"),
            lines.end());
}

// The lock is another open of the block, as another process would hold it.
TEST_F(ShellNotifyIconTest, ABlockLockedByAnotherHolderIsSkippedAfterABoundedWait) {
  WriteRecords({Icon(0x51, 1), TrayIconRecord{}, TrayIconRecord{}, TrayIconRecord{}});
  const int holder = ::shm_open(TrayBlockName().c_str(), O_RDWR, 0);
  ASSERT_GE(holder, 0);
  // flock belongs to the open file description, so this second open conflicts with the tray's even
  // within one process.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  CShellNotifyIcon tray;
  FiringCounter updates;
  tray.ConnectMember(&updates, &FiringCounter::OnChanged);
  tray.InitializeShareMemory();  // returns
  EXPECT_EQ(updates.count, 1);
  EXPECT_FALSE(tray.GetIconImage(0));
  const auto lines = TraceLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ">> [CShellNotifyIcon::GetAPIHookInfo()] - Share memory busy, records skipped"),
            lines.end());
  ::close(holder);
  // Closing the holder's only descriptor released its lock, so the reread caused by this change
  // gets through and fills slot 0.
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kTrayProxyKey, u"Changed", 1), winreg::S_OK);
  EXPECT_TRUE(ui_.RunUntil([&] { return updates.count == 2; }));
  EXPECT_TRUE(tray.GetIconImage(0));
}

TEST_F(ShellNotifyIconTest, AProcessOfAnotherUserCannotOpenTheBlock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TrayIconBlock block;
  ASSERT_TRUE(block.Open());
  // Taken before the fork, so the child asks for exactly this block after it has changed its user.
  const std::string name = TrayBlockName();
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. The
    // child leaves through _exit so that it runs none of the test program's cleanup. Its code is 0
    // for a refusal with EACCES, 1 for any other outcome of the open and 2 if it could not change
    // identity.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(::shm_open(name.c_str(), O_RDWR, 0) < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
