// Reads arbitrary bytes as a weather server's forecast document: every input
// either gives a forecast or throws a std::exception, and nothing else.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "services/weather/forecast/forecast_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> body(data, data + size);
  body.push_back('\0');
  const Lumvik::Services::Weather::ForecastParser parser(nullptr);
  try {
    const auto info = parser.Parse(body.data());
    for (const auto& point : info->forecast) {
      if (point.windDirection < 0 || point.windDirection > 15) __builtin_trap();
    }
  } catch (const std::exception&) {
    // Refused documents are expected.
  }
  return 0;
}
