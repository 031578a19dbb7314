// The news ticker's three readers against stand-in providers: polling and
// the scroll-time rule, bounded record fields, tag stripping, failed polls,
// the registry protocol and the programs started.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/text/utf.h"
#include "services/rss/registry_policy.h"
#include "services/rss/rss_reader.h"
#include "tests/support/ticker_fixture.h"

namespace {

using namespace Qor::Services::RSSReader;
using tickertest::Provider;
using tickertest::SetField;
using KqmxReader = RSSReaderBase<RSSReader_API>;
using QvhReader = RSSReaderBase<RSSReader_API_Qvh>;
using RegistryReader = RSSReaderBase<RSSReader_Registry>;

// The timer counts in 1/65536 of a second, so two seconds are 131072.
constexpr std::int32_t kSecond = 1 << 16;

struct MessageCounter {
  void OnMessage(RSSInfo* info) {
    ++count;
    // Copies the record, so the checks do not depend on what the reader does with its own one
    // later.
    last = *info;
  }
  int count = 0;
  RSSInfo last;
};

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

class TickerTest : public tickertest::TickerFixture {
 protected:
  // Readers connected this way share one counter: with two of them, count is the sum and last
  // belongs to whichever fired most recently.
  template <class Reader>
  void Listen(Reader& reader) {
    reader.onMessageInfoChange.ConnectMember(&messages_, &MessageCounter::OnMessage);
  }
  static void SetString(winreg::HKEY root, const char16_t* key, const char16_t* name, const char16_t* value) {
    Lumvik::Services::RegistryKey(root, BString(key)).SetString(name, value);
  }
  static void SetDword(const char16_t* name, std::uint32_t value) { MakeSettingsKey()->SetDWORD(name, value); }
  std::uint32_t Dword(const char16_t* name) {
    RegistryValue<unsigned int> value(MakeSettingsKey(), name);
    return value.GetValue();
  }

  MessageCounter messages_;
};

TEST_F(TickerTest, KqmxScrollSpeedSetsTheNextPoll) {
  InstallProviders();
  KqmxReader reader;
  Listen(reader);
  ASSERT_TRUE(reader.Init());
  reader.Start();
  // Without a "Timer" value and before any message, the poll interval is two seconds.
  EXPECT_EQ(reader.GetPolicy().GetTimer().GetInterval(), 2 * kSecond);

  SetField(Provider().kqmx.title, std::string_view("Headline"));
  SetField(Provider().kqmx.message, std::string_view("Caf\xC3\xA9 news"));
  Provider().kqmx.isRed = 1;
  Provider().has = true;
  // The scroll time is the speed divided by 100, in whole seconds: 250 gives 3, 200 gives exactly
  // 2, and 0 counts as 100 and gives 1. The largest speed gives 42949673, which shows that
  // rounding does not wrap around in 32 bits.
  struct Case {
    unsigned int speed;
    std::int32_t scrollSeconds;
  } cases[] = {{0, 1}, {250, 3}, {200, 2}, {0xFFFFFFFFu, 42949673}};
  // Each round waits for the interval the round before has set: 2000 ms at first, then 3000 (1 + 2
  // seconds), 5000 (3 + 2) and 4000 (2 + 2).
  int waitMilliseconds = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Provider().speed = c.speed;
    const int before = messages_.count;
    // One millisecond short of the interval nothing may arrive; the next millisecond must bring
    // exactly one message.
    Elapse(waitMilliseconds - 1);
    EXPECT_EQ(messages_.count, before);
    Elapse(1);
    ASSERT_EQ(messages_.count, before + 1);
    EXPECT_EQ(messages_.last.iScrollTime, c.scrollSeconds);
    EXPECT_EQ(messages_.last.nScrollSpeed, c.speed == 0 ? 100u : c.speed);
    // The next poll comes two seconds after the text has scrolled through, up to a limit. Without
    // the limit the last case would ask for 42949675 seconds, whose milliseconds do not fit an
    // int.
    const std::int64_t seconds = std::min<std::int64_t>(c.scrollSeconds + 2, kLongestPollSeconds);
    EXPECT_EQ(reader.GetPolicy().GetTimer().GetInterval(), seconds * kSecond);
    waitMilliseconds = static_cast<int>(seconds * 1000);
  }
  EXPECT_EQ(Utf8(messages_.last.strTitle), "Headline");
  EXPECT_EQ(Utf8(messages_.last.strDescription), "Caf\xC3\xA9 news");
  EXPECT_EQ(messages_.last.IsRed, 1);
}

TEST_F(TickerTest, KqmxStartTwiceAndStopAndTheTimerSetting) {
  InstallProviders();
  // Written before Init, which reads it as the poll interval in seconds.
  SetDword(u"Timer", 7);
  KqmxReader reader;
  Listen(reader);
  ASSERT_TRUE(reader.Init());
  EXPECT_EQ(reader.GetPolicy().GetTimer().GetInterval(), 7 * kSecond);
  reader.Start();
  reader.Start();
  Provider().has = true;
  // Exactly one interval. A second handler or timer left by the second Start would make the count
  // 2.
  Elapse(7000);
  EXPECT_EQ(messages_.count, 1);  // one handler, one timer

  reader.Stop();
  // More than eight intervals of seven seconds, so a timer still running would show.
  Elapse(60000);
  EXPECT_EQ(messages_.count, 1);

  // The setting is followed even while the reader is stopped. The change arrives as a
  // notification, so the test runs the UI thread until the interval has changed.
  SetDword(u"Timer", 9);
  ASSERT_TRUE(ui_.RunUntil([&] { return reader.GetPolicy().GetTimer().GetInterval() == 9 * kSecond; }));
}

TEST_F(TickerTest, RecordFieldsWithoutTerminatorStayInTheirFields) {
  InstallProviders();
  KqmxReader kqmx;
  QvhReader qvh;
  Listen(kqmx);
  Listen(qvh);
  ASSERT_TRUE(kqmx.Init());
  ASSERT_TRUE(qvh.Init());
  // Fills the whole record, leaving no zero byte in it. A copy that looked for a terminator would
  // run on into the next field, so each text must be limited by the size of its own field.
  std::memset(&Provider().kqmx, 'k', sizeof Provider().kqmx);
  // The same for the 16-bit record, but stopping at id, which is a number and not text.
  std::fill(reinterpret_cast<char16_t*>(&Provider().qvh), reinterpret_cast<char16_t*>(&Provider().qvh.id), u'q');
  Provider().has = true;
  kqmx.Start();
  qvh.Start();
  // Long enough for the first poll of Kqmx at two seconds, but not for that of Qvh at three, so
  // the message checked here can only come from Kqmx.
  Elapse(2000);
  ASSERT_EQ(messages_.count, 1);
  EXPECT_EQ(messages_.last.strTitle.length(), 255);
  EXPECT_EQ(messages_.last.strDescription.length(), 1024);
  EXPECT_EQ(messages_.last.strImagePath.length(), 255);
  // The address opened is cut at its field's end too.
  kqmx.Launch();
  ASSERT_EQ(Provider().opened.size(), 1u);
  EXPECT_EQ(Provider().opened[0], std::string(255, 'k'));

  // Three seconds have now passed and Qvh delivers. Kqmx is not due again yet: its next poll
  // follows at least three seconds after its first.
  Elapse(1000);
  ASSERT_EQ(messages_.count, 2);
  for (const BString* text : {&messages_.last.strTitle, &messages_.last.strDescription, &messages_.last.strOtherInfo,
                              &messages_.last.strImagePath}) {
    EXPECT_EQ(text->length(), 255);
  }
}

TEST(TickerTagsTest, TagsAreStrippedFromTheMessage) {
  // A '<' starts a tag that runs to the next '>', or to the end of the text if there is none, so
  // "left<open to the end" keeps only "left". A '>' outside a tag is ordinary text. A second '<'
  // inside a tag starts nothing new: in "<<a>b" one '>' closes it and "b" remains.
  struct Case {
    const char16_t* text;
    const char16_t* stripped;
  } cases[] = {{u"one <b>two</b> three", u"one two three"},
               {u"left<open to the end", u"left"},
               {u"last<", u"last"},
               {u"<p>", u""},
               {u"a > b", u"a > b"},
               {u"<<a>b", u"b"},
               {u"", u""}};
  for (const Case& c : cases) EXPECT_EQ(StripTags(c.text).view(), c.stripped) << text::Utf16ToUtf8(c.text);
}

TEST_F(TickerTest, QvhStartsItsProgramAndForgetsTheEntryOfAFailedPoll) {
  InstallProviders();
  // Has to be there before Init, which starts the program, as the launch list shows before Start
  // is called.
  SetString(winreg::HKEY_LOCAL_MACHINE, kQvhTickerKey, u"launch", u"\\Windows\\QvhTicker.exe");
  QvhReader reader;
  Listen(reader);
  ASSERT_TRUE(reader.Init());
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "\\Windows\\QvhTicker.exe");
  EXPECT_EQ(launches[0].commandLine, "hidden");

  SetField(Provider().qvh.title, std::u16string_view(u"Title"));
  SetField(Provider().qvh.description, std::u16string_view(u"a <i>b</i> c"));
  SetField(Provider().qvh.otherInfo, std::u16string_view(u"today"));
  Provider().qvh.id = 7;
  Provider().has = true;
  reader.Start();
  Elapse(3000);
  ASSERT_EQ(messages_.count, 1);
  EXPECT_EQ(Utf8(messages_.last.strDescription), "a b c");
  EXPECT_EQ(Utf8(messages_.last.strOtherInfo), "today");
  // Recorded as a click on entry 7, the id of the message just fetched.
  reader.Launch();

  Provider().has = false;
  Elapse(3000);
  EXPECT_EQ(messages_.count, 1);
  EXPECT_EQ(Utf8(reader.GetInfo().strTitle), "Title");  // the last message stays
  // The failed poll has cleared the entry but not the texts, so this click carries 0 while the
  // title is still "Title".
  reader.Launch();
  EXPECT_EQ(Provider().detailClicks, (std::vector<std::int32_t>{7, 0}));
  EXPECT_NE(trace_.Text().find("m_fGetNextEntry get data fail"), std::string::npos);
}

// The lines each reader writes for a message, compared whole.
TEST_F(TickerTest, EachReaderTracesItsMessage) {
  InstallProviders();
  SetField(Provider().kqmx.title, std::string_view("Headline"));
  SetField(Provider().kqmx.message, std::string_view("Body"));
  Provider().kqmx.isRed = 1;
  // The trace prints the speed as a signed number, hence -1, while the scroll time still comes
  // from the unsigned value: 42949673.
  Provider().speed = 0xFFFFFFFFu;
  SetField(Provider().qvh.title, std::u16string_view(u"Title"));
  SetField(Provider().qvh.description, std::u16string_view(u"a <i>b</i>"));
  SetField(Provider().qvh.otherInfo, std::u16string_view(u"today"));
  SetField(Provider().qvh.imagePath, std::u16string_view(u"\\img.png"));
  Provider().has = true;
  // The registry reader takes its title from "Channel" and joins "Title" and "Description" into
  // the text, here "T.D".
  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"Channel", u"News");
  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"Title", u"T.");
  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"Description", u"D");

  KqmxReader kqmx;
  QvhReader qvh;
  RegistryReader registry;
  // Both are initialised before the loop, so whatever Init traces is cleared before the
  // comparison. The registry reader's Init belongs to its case instead, because it already fetches
  // a message.
  ASSERT_TRUE(kqmx.Init());
  ASSERT_TRUE(qvh.Init());
  struct Case {
    const char* reader;
    std::function<void()> fetch;
    std::string trace;
  } cases[] = {
      {"Kqmx",
       [&] {
         kqmx.Start();
         Elapse(2000);
         // Stopped, so that this reader cannot poll and trace during the time the next case lets
         // pass.
         kqmx.Stop();
       },
       "[RSSReader] - get data\r\n\t\tTitle : (Headline)\r\n\t\tSum   : (Body)\r\n\t\tIsRed : (1)\r\n"
       "\t\tSpeed : (-1)\r\n\t\tScrollTime : (42949673)\r\n"},
      {"Qvh",
       [&] {
         qvh.Start();
         Elapse(3000);
         qvh.Stop();
       },
       "[RSSReader] - m_MsgInfo.Description\t\t: (a <i>b</i>)\r\n[RSSReader] - get data\r\n\t\tTitle\t\t: (Title)\r\n"
       "\t\tSum\t\t\t: (a b)\r\n\t\tOtherInfo   : (today)\r\n\t\tImage\t\t: (\\img.png)\r\n"},
      {"registry", [&] { ASSERT_TRUE(registry.Init()); },
       "[RSSReader] - get data\r\n\t\tTitle\t\t: (News)\r\n\t\tSum\t\t\t: (T.D)\r\n\t\tOtherInfo   : ()\r\n"
       "\t\tImage\t\t: ()\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    // The comparison is for the whole text, so nothing from an earlier case may remain.
    trace_.Clear();
    c.fetch();
    EXPECT_EQ(trace_.Text(), c.trace);
  }
}

TEST_F(TickerTest, MissingLibrariesOrFunctionsFailInit) {
  {
    // First round: no library is registered. The block ends the readers before the libraries are
    // added.
    KqmxReader kqmx;
    QvhReader qvh;
    EXPECT_FALSE(kqmx.Init());
    EXPECT_FALSE(qvh.Init());
    kqmx.Launch();  // nothing bound: nothing called
    qvh.Launch();
  }
  // Second round: both libraries can be loaded but offer too few functions, so Init still fails.
  libraries_.AddOrdinal(u"brevodcddll.dll", 1, &tickertest::NextMessage);
  libraries_.AddOrdinal(u"brevodcddll.dll", 2, &tickertest::ScrollSpeed);
  libraries_.AddFunction(u"mProRssInterface.dll", u"GetNextEntry", &tickertest::GetNextEntry);
  {
    KqmxReader kqmx;
    QvhReader qvh;
    Listen(kqmx);
    EXPECT_FALSE(kqmx.Init());
    EXPECT_FALSE(qvh.Init());
    EXPECT_EQ(libraries_.LoadedUses(u"brevodcddll.dll"), 1);  // kept until the reader goes
    // With a message ready, a fetch by the half-bound reader would be noticed in the count.
    Provider().has = true;
    kqmx.Start();
    Elapse(2000);
    EXPECT_EQ(messages_.count, 0);  // not bound: nothing fetched
  }
  // The readers have gone with their block and have released both libraries, although neither Init
  // succeeded.
  EXPECT_EQ(libraries_.LoadedUses(u"brevodcddll.dll"), 0);
  EXPECT_EQ(libraries_.LoadedUses(u"mProRssInterface.dll"), 0);
}

TEST_F(TickerTest, RegistryReaderFollowsIdAndSwitchesEnable) {
  SetString(winreg::HKEY_LOCAL_MACHINE, kVqzTickerKey, u"launch", u"\\Windows\\VqzTicker.exe");
  RegistryReader reader;
  Listen(reader);
  ASSERT_TRUE(reader.Init());
  // Init has started the program, so the launches made by Launch begin at index 1.
  EXPECT_EQ(process::testing::Launches().at(0).commandLine, "hidden");
  reader.Launch();  // no Id yet: "0"
  EXPECT_EQ(process::testing::Launches().at(1).commandLine, "0");

  reader.Start();
  EXPECT_EQ(Dword(u"Enable"), 1u);
  // The texts are written before "Id", because the change of "Id" makes the reader fetch them. A
  // channel name without title or description is no message.
  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"Channel", u"Channel only");
  SetDword(u"Id", 1);
  // There is no event to wait for here: the notifications are waited out and the posted work is
  // run, and only then does a count of 0 mean anything.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(messages_.count, 0);  // no text: nothing fires

  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"Title", u"Title.");
  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"Description", u"Text");
  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"DateTime", u"noon");
  // Stored as an unsigned 4294967291, but handed to the program as "-5" further down.
  SetDword(u"Id", -5);
  ASSERT_TRUE(ui_.RunUntil([&] { return messages_.count == 1; }));
  // RunUntil stops at the first message. Running the rest as well would reveal a second one for
  // the same change.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(messages_.count, 1);  // one change of "Id", one message
  EXPECT_EQ(Utf8(messages_.last.strTitle), "Channel only");
  EXPECT_EQ(Utf8(messages_.last.strDescription), "Title.Text");
  EXPECT_EQ(Utf8(messages_.last.strOtherInfo), "noon");
  reader.Launch();
  EXPECT_EQ(process::testing::Launches().at(2).commandLine, "-5");
  EXPECT_EQ(process::testing::Launches().at(2).program, "\\Windows\\VqzTicker.exe");

  reader.Stop();
  EXPECT_EQ(Dword(u"Enable"), 0u);
  // After Stop has set "Enable" to 0, a new "Id" goes unheard although the texts are still there.
  SetDword(u"Id", 9);
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(messages_.count, 1);
}

// An "Id" written before Start is an old message: only the next one fires.
TEST_F(TickerTest, RegistryReaderHearsOnlyIdsWrittenAfterStart) {
  RegistryReader reader;
  Listen(reader);
  ASSERT_TRUE(reader.Init());
  SetString(winreg::HKEY_CURRENT_USER, kSettingsKey, u"Description", u"Old news");
  // Written between Init and Start, so it must not be reported once the reader starts listening.
  SetDword(u"Id", 1);
  reader.Start();
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(messages_.count, 0);

  // The texts are the same as before: the change of "Id" alone makes the message fire.
  SetDword(u"Id", 2);
  ASSERT_TRUE(ui_.RunUntil([&] { return messages_.count == 1; }));
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(messages_.count, 1);
  reader.Stop();
}

}  // namespace
