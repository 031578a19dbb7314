// The built-in drivers by device name.

#include "platform/drivers/driver.h"
#include "platform/drivers/led_control_driver.h"
#include "platform/drivers/led_control_protocol.h"
#include "platform/drivers/nav_sensor_driver.h"
#include "platform/drivers/nav_sensor_protocol.h"
#include "platform/text/case.h"

namespace drivers {

// Hands out the process-wide instance, which the caller must not delete, so all opens of one name
// share one driver's state; "klt1:" finds the same driver as "KLT1:".
Driver* FindDriver(std::u16string_view deviceName) {
  if (text::EqualIgnoringCase(deviceName, nav::kDeviceName)) return &NavSensorDriver::Instance();
  if (text::EqualIgnoringCase(deviceName, klt::kDeviceName)) return &LedControlDriver::Instance();
  return nullptr;
}

}  // namespace drivers
