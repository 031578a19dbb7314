/*
 * Feeds small XML documents to the forecast parser and compares the outcome as one line of text,
 * either a summary of the parsed fields or the error message. Helper functions assemble days and
 * documents so that a case spells out just the part it is about. The cases separate two kinds of
 * trouble: a day that lacks a required part is dropped and the rest is kept, while a fault in the
 * current conditions or the document's frame fails the whole parse. Nesting depth and log output
 * have their own tests.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "services/weather/forecast/forecast_parser.h"
#include "tests/support/recording_log.h"

namespace {

using Lumvik::Services::Weather::ForecastInfo;
using Lumvik::Services::Weather::ForecastParser;

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// "current icon:text:C:F | type:dayOfWeek:icon:text:lowC/lowF:highC/highF:dir:kph/mph:uvi:date | ..."
std::string Summary(const ForecastInfo& info) {
  // Low comes before high and Celsius before Fahrenheit, which matters when reading the expected
  // strings below. Fields absent from the XML show as 0 or as nothing between the colons.
  std::ostringstream out;
  const auto& c = info.currentConditions;
  out << "current " << c.condition << ":" << Utf8(c.conditionString) << ":" << c.temperatureC << ":" << c.temperatureF;
  for (const auto& p : info.forecast) {
    out << " | " << p.type << ":" << Utf8(p.dayOfWeek) << ":" << p.condition << ":" << Utf8(p.conditionString) << ":"
        << p.lowC << "/" << p.lowF << ":" << p.highC << "/" << p.highF << ":" << p.windDirection << ":"
        << p.windSpeedKPH << "/" << p.windSpeedMPH << ":" << p.UVIndex << ":" << Utf8(p.date);
  }
  return out.str();
}

// The default wind direction is there because a day without one is dropped. It shows as 15 in the
// expected summaries.
std::string Day(const std::string& name, const std::string& wind = "<winddir direction=\"NNW\"/>",
                const std::string& rest = "") {
  return "<day><date>5/6/2009</date><name>" + name + "</name><condition icon=\"7\">Cloudy</condition>" + wind + rest +
         "</day>";
}

std::string Document(const std::string& days, const std::string& current = "") {
  return "<weather>" + current + "<forecast>" + days + "</forecast></weather>";
}

// The summary, or "error: " and the message.
std::string Parse(std::string body, lumvik_test::RecordingLog* log = nullptr) {
  // The body is passed by value, so the parser gets a writable buffer of its own and the text of
  // the case is not touched. The parser also has to work with a null logger.
  ForecastParser parser(log ? log->Logger(u"WeatherDownloadThread") : nullptr);
  try {
    return Summary(*parser.Parse(body.data()));
  } catch (const std::exception& error) {
    return std::string("error: ") + error.what();
  }
}

TEST(ForecastParserTest, DocumentsGiveTheirFieldsOrTheExactError) {
  // Starts with the UTF-8 byte order mark, which must be skipped before the XML declaration, and
  // contains an entity that has to arrive decoded as "&".
  const std::string full =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><weather><current><temp c=\"-3\" f=\"27\"/>"
      "<condition icon=\"22\">Snow &amp; ice</condition></current><forecast>" +
      Day("Today", "<winddir direction=\"SW\"/>",
          "<low c=\"-5\" f=\"23\"/><high c=\"1\" f=\"34\"/><windspd kph=\"12\" mph=\"7\"/><uvi>2</uvi>") +
      "</forecast></weather>";
  // Today and Tomorrow give type 1, the two night names type 2 and other names type 3, regardless
  // of case in the names tried here. The weekday is filled in for type 3 alone: "Wed" becomes
  // Wednesday and "Someday" Unknown. An unrecognised wind direction keeps the day with 0, whereas
  // a missing one drops it. Numbers are read as far as they go: " -3" gives -3, "abc" 0, "7x" 7,
  // and 99999999999 is clamped to 2147483647.
  const struct {
    const char* what;
    std::string body;
    std::string expected;
  } cases[] = {
      {"every field, mark, entity", full, "current 22:Snow & ice:-3:27 | 1::7:Cloudy:-5/23:1/34:6:12/7:2:5/6/2009"},
      {"TODAY", Document(Day("TODAY")), "current 0::0:0 | 1::7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009"},
      {"Tonight, Tomorrow Night", Document(Day("Tonight") + Day("tomorrow night") + Day("Tomorrow")),
       "current 0::0:0 | 2::7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009 | 2::7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009"
       " | 1::7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009"},
      {"Wed", Document(Day("Wed")), "current 0::0:0 | 3:Wednesday:7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009"},
      {"unknown name", Document(Day("Someday")), "current 0::0:0 | 3:Unknown:7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009"},
      {"nnw", Document(Day("Sun", "<winddir direction=\"nnw\"/>")),
       "current 0::0:0 | 3:Sunday:7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009"},
      {"unknown direction kept", Document(Day("Mon", "<winddir direction=\"UP\"/>")),
       "current 0::0:0 | 3:Monday:7:Cloudy:0/0:0/0:0:0/0:0:5/6/2009"},
      {"missing winddir dropped", Document(Day("Mon", "") + Day("Tue")),
       "current 0::0:0 | 3:Tuesday:7:Cloudy:0/0:0/0:15:0/0:0:5/6/2009"},
      {"missing direction dropped", Document(Day("Mon", "<winddir/>")), "current 0::0:0"},
      {"missing icon dropped", Document("<day><date/><name>Mon</name><condition/><winddir direction=\"N\"/></day>"),
       "current 0::0:0"},
      {"numbers: -3, abc, clamped",
       Document(Day("Fri", "<winddir direction=\"E\"/>",
                    "<low c=\" -3\" f=\"abc\"/><high c=\"99999999999\" f=\"-99999999999\"/><uvi>7x</uvi>")),
       "current 0::0:0 | 3:Friday:7:Cloudy:-3/0:2147483647/-2147483648:1:0/0:7:5/6/2009"},
      {"current without icon", Document(Day("Mon"), "<current><condition>Sunny</condition></current>"),
       "error: No icon attribute for condition node."},
      {"current without condition", Document(Day("Mon"), "<current><temp c=\"1\"/></current>"),
       "error: Could not find condition node."},
      {"no weather", "<weathers><forecast/></weathers>", "error: Could not find weather node."},
      {"no forecast", "<weather><current><condition icon=\"1\"/></current></weather>",
       "error: Could not find forecast node."},
      {"empty", "", "error: Invalid parameters passed."},
      {"malformed", "<weather><forecast></weather>", "error: unexpected end of data"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.body), c.expected) << c.what;
}

TEST(ForecastParserTest, DeepNestingIsRefusedBeforeParsing) {
  std::string body = "<weather>";
  // The tags are never closed, so a parse of this text would end in a different error. Getting the
  // depth message shows that the check comes first, before a parser that recurses could run out of
  // stack.
  for (int i = 0; i < 100000; ++i) body += "<a>";
  EXPECT_EQ(Parse(body), "error: XML nests too deeply.");
}

TEST(ForecastParserTest, ReadingIsLogged) {
  lumvik_test::RecordingLog log;
  // Monday has an unknown direction and a low without Celsius; Tuesday has neither wind nor low.
  // Together they trigger the different messages in one parse.
  Parse(Document(Day("Mon", "<winddir direction=\"UP\"/>", "<low f=\"1\"/>") + Day("Tue", "")), &log);
  for (const char* line :
       {"0|WeatherDownloadThread|Parsing XML", "0|WeatherDownloadThread|Parsing new day.",
        "0|WeatherDownloadThread|Parsed name node: 3", "3|WeatherDownloadThread|Unknown wind direction: UP",
        "3|WeatherDownloadThread|Could not find winddir node.",
        "2|WeatherDownloadThread|No celsius attribute -- this may be normal. If so, change this code.",
        "0|WeatherDownloadThread|No low node present.", "0|WeatherDownloadThread|Finished parsing day."}) {
    // Looks for the presence of a line, not for its position or how often it was logged.
    EXPECT_TRUE(log.Has(line)) << line;
  }
}

}  // namespace
