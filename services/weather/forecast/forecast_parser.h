// Lumvik::Services::Weather::ForecastParser: reads the weather server's
// forecast document (UTF-8 XML) into a new ForecastInfo.
//
// The document:
//   <weather>
//     <current><temp c f/><condition icon="N">text</condition></current>   optional
//     <forecast>
//       <day><date/><name/><condition icon/><low c f/><high c f/>
//            <winddir direction/><windspd kph mph/><uvi/></day> ...
//   </forecast></weather>
// Names are case-sensitive and only the first element of a name is read. A
// day lacking date, name, condition@icon or winddir@direction is dropped.
// Numbers are read like strtol and clamped to 32 bits ("-3" is -3, "abc" 0);
// missing numbers and unknown wind directions are 0. Day names map without
// regard to case: Today and Tomorrow are Day, Tonight and Tomorrow Night
// Night (no day name); Mon..Sun are TwentyFourHour with the English name;
// anything else TwentyFourHour "Unknown".
//
// Parse modifies the body in place and throws std::exception-derived errors:
// "Invalid parameters passed." (null or empty), the XML parser's error,
// "XML nests too deeply." (more than kMaxXmlNesting levels), "Could not find
// weather node.", "Could not find forecast node.", "Could not find condition
// node." and "No icon attribute for condition node." (current conditions).
// Progress goes to the logger (may be null). UI thread.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "services/weather/forecast/forecast_info.h"

namespace Lumvik::Services::Weather {

class ForecastParser {
 public:
  explicit ForecastParser(boost::intrusive_ptr<Log::IScopedLog> log) : m_log(std::move(log)) {}

  // `body`: NUL-terminated UTF-8 bytes, parsed in place.
  boost::intrusive_ptr<ForecastInfo> Parse(char* body) const;

 private:
  boost::intrusive_ptr<Log::IScopedLog> m_log;
};

}  // namespace Lumvik::Services::Weather
