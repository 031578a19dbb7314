/*
 * Turns the XML text into a ForecastInfo in one pass: Parse checks the text, builds the node tree
 * and hands the elements to a Reader, which fills the records and logs as it goes. Failures have
 * two weights. A problem in the current conditions throws and loses the whole document, whereas a
 * day lacking a required element is logged and left out while the other days are kept. Optional
 * values rely on the records starting at zero, since a missing element or attribute leaves its
 * field untouched. The nodes point into the caller's buffer, so the text must stay in place until
 * the reading is done.
 */
#include "services/weather/forecast/forecast_parser.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <rapidxml/rapidxml.hpp>

#include "foundation/xml/markup_depth.h"

namespace Lumvik::Services::Weather {

namespace {

using Node = rapidxml::xml_node<char>;

constexpr const char16_t* kNoCelsius = u"No celsius attribute -- this may be normal. If so, change this code.";
constexpr const char16_t* kNoFahrenheit = u"No fahrenheit attribute -- this may be normal. If so, change this code.";
constexpr const char16_t* kNoKph = u"No kph attribute -- this may be normal. If so, change this code.";
constexpr const char16_t* kNoMph = u"No mph attribute -- this may be normal. If so, change this code.";

// One row of the table that ReadName searches; `text` is what the server sends, the other two are
// what the point receives.
struct DayName {
  std::string_view text;
  ForecastType type;
  const char16_t* dayOfWeek;  // null: no day name
};

// Names are compared whole, so the order of rows does not matter and "Tomorrow" cannot catch
// "Tomorrow Night". For the same reason "Monday" written out matches no row and ends as "Unknown".
constexpr std::array<DayName, 11> kDayNames{{
    {"Today", Day, nullptr},
    {"Tonight", Night, nullptr},
    {"Tomorrow", Day, nullptr},
    {"Tomorrow Night", Night, nullptr},
    {"Mon", TwentyFourHour, u"Monday"},
    {"Tue", TwentyFourHour, u"Tuesday"},
    {"Wed", TwentyFourHour, u"Wednesday"},
    {"Thu", TwentyFourHour, u"Thursday"},
    {"Fri", TwentyFourHour, u"Friday"},
    {"Sat", TwentyFourHour, u"Saturday"},
    {"Sun", TwentyFourHour, u"Sunday"},
}};

// The position in this list is the stored number, so the order must stay that of CompassDirection:
// "SSW" is at index 12, the value of SouthSouthWest.
constexpr std::array<std::string_view, 16> kDirections{"N",   "E",   "S",   "W",   "NE",  "SE",  "SW",  "NW",
                                                       "NNE", "ENE", "ESE", "SSE", "SSW", "WSW", "WNW", "NNW"};

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Lowers A to Z by adding 32 ('M' 77 becomes 'm' 109) and leaves other bytes alone, so the
    // result depends on no locale and UTF-8 sequences are compared byte for byte.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// strtol's reading (leading blanks, a sign, digits up to the first other
// character), clamped to the 32-bit range; no digits give 0.
std::int32_t ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // One more than the largest positive value, 2147483648, because the negative range reaches that
  // far. Capping at each digit also keeps the 64-bit product from overflowing, however long the
  // number is.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit);
  }
  // "-9999999999" is capped at 2147483648 and gives -2147483648; without the sign the same digits
  // give 2147483647, one less. A sign with no digits after it gives 0.
  if (negative) return static_cast<std::int32_t>(-magnitude);
  return static_cast<std::int32_t>(std::min(magnitude, kLimit - 1));
}

// The view points into the parsed buffer and is valid only as long as that buffer and its document
// are.
std::string_view Text(const Node& node) { return {node.value(), node.value_size()}; }

BString ToBString(std::string_view utf8) {
  return utf8.empty() ? BString() : __UTF8ToBString(utf8.data(), utf8.size());
}

// A forecast document being read, with its log lines.
class Reader {
 public:
  // Keeps a plain pointer without a reference; the ForecastParser that creates the Reader holds
  // the logger for the length of the Parse call.
  explicit Reader(Log::IScopedLog* log) : m_log(log) {}

  template <class... Parts>
  void Write(std::int32_t level, const Parts&... parts) const {
    // Checked before the stream is made, so a disabled level costs no formatting.
    if (!m_log || !m_log->IsEnabled(level)) return;
    auto stream = m_log->CreateStream(level);
    (*stream << ... << parts);
  }

  // Reads attribute `name` of `node` as a number into `out`; logs `missing` at level 2.
  bool ReadAttribute(const Node& node, const char* name, std::int32_t& out, const char16_t* missing) const {
    const auto* attribute = node.first_attribute(name);
    // `out` keeps its value when the attribute is missing. The callers pass fields or locals that
    // start at 0, which is how a missing number becomes 0.
    if (!attribute) {
      Write(2, missing);
      return false;
    }
    out = ReadNumber({attribute->value(), attribute->value_size()});
    return true;
  }

  // The "c" and "f" attributes of a temperature element.
  void ReadTemperatures(const Node& node, std::int32_t& celsius, std::int32_t& fahrenheit) const {
    ReadAttribute(node, "c", celsius, kNoCelsius);
    ReadAttribute(node, "f", fahrenheit, kNoFahrenheit);
  }

  // A condition element's icon and text; false (logged at level 3) without an icon.
  bool ReadCondition(const Node& node, std::int32_t& icon, BString& text) const {
    const auto* attribute = node.first_attribute("icon");
    if (!attribute) {
      Write(3, u"No icon attribute for condition node.");
      return false;
    }
    icon = ReadNumber({attribute->value(), attribute->value_size()});
    text = ToBString(Text(node));
    Write(0, u"Parsed condition ", icon, u" - ", text);
    return true;
  }

  // Works in locals and fills `conditions` at the very end, so a throw leaves it unchanged. The
  // temperature may be missing and then counts as 0, but the condition and its icon are required.
  void ReadCurrent(const Node& current, CurrentConditions& conditions) const {
    Write(0, u"Parsing current conditions.");
    std::int32_t celsius = 0;
    std::int32_t fahrenheit = 0;
    if (const Node* temp = current.first_node("temp")) {
      ReadTemperatures(*temp, celsius, fahrenheit);
      Write(0, u"Parsed temp node - ", celsius, u"C / ", fahrenheit, u"F");
    } else {
      Write(0, u"No temp node present.");
    }
    const Node* condition = current.first_node("condition");
    if (!condition) {
      Write(3, u"Could not find condition node.");
      throw std::runtime_error("Could not find condition node.");
    }
    std::int32_t icon = 0;
    BString text;
    if (!ReadCondition(*condition, icon, text)) throw std::runtime_error("No icon attribute for condition node.");
    Write(0, u"Done parsing current conditions, adding forecast point to forecast.");
    conditions.condition = icon;
    conditions.conditionString = std::move(text);
    conditions.temperatureC = celsius;
    conditions.temperatureF = fahrenheit;
  }

  void ReadName(std::string_view name, ForecastPoint& point) const {
    // The fallback is set first and overwritten on a match: "sat" becomes TwentyFourHour with
    // "Saturday", "Tonight" becomes Night with an empty day name, and "Holiday" keeps
    // TwentyFourHour with "Unknown".
    point.type = TwentyFourHour;
    point.dayOfWeek = u"Unknown";
    for (const DayName& known : kDayNames) {
      if (EqualIgnoringAsciiCase(name, known.text)) {
        point.type = known.type;
        point.dayOfWeek = known.dayOfWeek ? BString(known.dayOfWeek) : BString();
        break;
      }
    }
    Write(0, u"Parsed name node: ", point.type);
  }

  // False (logged at level 3) for a day that misses a required element.
  bool ReadWindDirection(const Node& day, ForecastPoint& point) const {
    const Node* winddir = day.first_node("winddir");
    if (!winddir) {
      Write(3, u"Could not find winddir node.");
      return false;
    }
    const auto* direction = winddir->first_attribute("direction");
    if (!direction) {
      Write(3, u"No direction attribute for winddir node.");
      return false;
    }
    const std::string_view text(direction->value(), direction->value_size());
    for (std::size_t i = 0; i < kDirections.size(); ++i) {
      if (EqualIgnoringAsciiCase(text, kDirections[i])) {
        point.windDirection = static_cast<std::int32_t>(i);
        Write(0, u"Parsed wind direction: ", text, u" - ", point.windDirection);
        return true;
      }
    }
    // A direction that is present but not in the list does not cost the day: windDirection stays
    // 0, which is also the value of North, so the two can be told apart only in the log.
    Write(3, u"Unknown wind direction: ", text);
    return true;
  }

  // The day's point, or false when the day is to be dropped.
  bool ReadDay(const Node& day, ForecastPoint& point) const {
    Write(0, u"Parsing new day.");
    const Node* date = day.first_node("date");
    if (!date) {
      Write(3, u"Could not find date node.");
      return false;
    }
    point.date = ToBString(Text(*date));
    Write(0, u"Parsed date: ", point.date);

    const Node* name = day.first_node("name");
    if (!name) {
      Write(3, u"Could not find name node.");
      return false;
    }
    ReadName(Text(*name), point);

    const Node* condition = day.first_node("condition");
    if (!condition) {
      Write(3, u"Could not find condition node.");
      return false;
    }
    // On failure the point is left partly filled, here and at the other early returns. Parse
    // discards it, so callers must not use a point after false.
    if (!ReadCondition(*condition, point.condition, point.conditionString)) return false;

    if (const Node* low = day.first_node("low")) {
      ReadTemperatures(*low, point.lowC, point.lowF);
      Write(0, u"Parsed low node - ", point.lowC, u"C / ", point.lowF, u"F");
    } else {
      Write(0, u"No low node present.");
    }
    if (const Node* high = day.first_node("high")) {
      ReadTemperatures(*high, point.highC, point.highF);
      Write(0, u"Parsed high node - ", point.highC, u"C / ", point.highF, u"F");
    } else {
      Write(0, u"No high node present.");
    }

    if (!ReadWindDirection(day, point)) return false;

    if (const Node* speed = day.first_node("windspd")) {
      ReadAttribute(*speed, "kph", point.windSpeedKPH, kNoKph);
      ReadAttribute(*speed, "mph", point.windSpeedMPH, kNoMph);
      Write(0, u"Parsed wind speed: ", point.windSpeedKPH, u"KPH / ", point.windSpeedMPH, u"MPH");
    } else {
      Write(0, u"Could not find windspd node.");
    }
    if (const Node* uvi = day.first_node("uvi")) {
      point.UVIndex = ReadNumber(Text(*uvi));
      Write(0, u"Parsed UV Index: ", point.UVIndex);
    } else {
      Write(0, u"Could not find uvi node.");
    }
    Write(0, u"Finished parsing day.");
    return true;
  }

 private:
  Log::IScopedLog* m_log;
};

}  // namespace

boost::intrusive_ptr<ForecastInfo> ForecastParser::Parse(char* body) const {
  const Reader reader(m_log.get());
  reader.Write(0, u"Parsing XML");
  // Comes before the nesting check, which reads the text.
  if (!body || *body == '\0') throw std::runtime_error("Invalid parameters passed.");
  // Each open element is one level of the parser's recursion.
  if (calvane::NestsDeeperThan(body, calvane::kMaxXmlNesting)) throw std::runtime_error("XML nests too deeply.");

  // A rapidxml document carries a sizeable memory pool inside the object itself, so it is placed
  // on the heap to spare the stack.
  auto document = std::make_unique<rapidxml::xml_document<char>>();
  // Parsing writes into `body`, ending strings and replacing entities in place, so the same buffer
  // cannot be parsed a second time.
  document->parse<rapidxml::parse_default>(body);
  const Node* weather = document->first_node("weather");
  if (!weather) throw std::runtime_error("Could not find weather node.");

  // lastUpdate and city are not filled here, as the document is read for conditions and points
  // alone; they keep their initial values for the caller to set.
  boost::intrusive_ptr<ForecastInfo> info(new ForecastInfo());
  if (const Node* current = weather->first_node("current")) reader.ReadCurrent(*current, info->currentConditions);

  const Node* forecast = weather->first_node("forecast");
  if (!forecast) throw std::runtime_error("Could not find forecast node.");
  // Document order becomes list order. The point is created afresh for each day, so values of a
  // dropped day cannot leak into the next, and a forecast without days gives an empty list rather
  // than an error.
  for (const Node* day = forecast->first_node("day"); day; day = day->next_sibling("day")) {
    ForecastPoint point;
    if (reader.ReadDay(*day, point)) info->forecast.push_back(std::move(point));
  }
  return info;
}

}  // namespace Lumvik::Services::Weather
