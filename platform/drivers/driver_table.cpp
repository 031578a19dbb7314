// The built-in drivers by device name.

#include <algorithm>

#include "platform/drivers/driver.h"
#include "platform/drivers/led_control_driver.h"
#include "platform/drivers/led_control_protocol.h"
#include "platform/drivers/nav_sensor_driver.h"
#include "platform/drivers/nav_sensor_protocol.h"

namespace drivers {

namespace {

bool SameDeviceName(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

Driver* FindDriver(std::u16string_view deviceName) {
  if (SameDeviceName(deviceName, nav::kDeviceName)) return &NavSensorDriver::Instance();
  if (SameDeviceName(deviceName, klt::kDeviceName)) return &LedControlDriver::Instance();
  return nullptr;
}

}  // namespace drivers
