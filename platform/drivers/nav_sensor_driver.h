// The stand-in of the navigation sensor's driver "NAV1:".
//
// It keeps what a real driver keeps: the window that gets its messages, the
// mode word, the setting record, its information record and the data records
// waiting to be read. Linux has no such sensor, so records and messages come
// from the test face; messages go to the window opened with a receive flag
// (through the window layer's PostMessage). Each queued record signals "QORNAV_EVENT_DATAREADY"
// once; reading a record while more are queued signals it again, so an
// auto-reset waiter sees every one. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/drivers/driver.h"
#include "platform/drivers/drivers.h"
#include "platform/drivers/nav_sensor_protocol.h"

namespace drivers {

class NavSensorDriver final : public Driver {
 public:
  using Record = std::array<std::uint8_t, nav::kDataSize>;
  using Info = std::array<std::uint8_t, nav::kInfoSize>;

  static NavSensorDriver& Instance();

  bool Control(std::uint32_t code, ControlBuffers& buffers) override;
  void Reset() override;

  void QueueRecord(const Record& record);
  void SetInfo(const Info& info);
  std::uint32_t Window() const;
  bool ReceivesMessages() const;
  std::uint32_t Mode() const;
  // Posts one of the sensor's messages to the window; false when no window
  // asked for them or the post fails.
  bool PostToWindow(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const;

 private:
  NavSensorDriver();
  bool Answer(std::uint32_t code, std::span<std::uint8_t> in);
  void SignalDataReady();

  mutable std::mutex lock_;
  std::uint32_t window_ = 0;
  bool receivesMessages_ = false;
  std::uint32_t mode_ = 0;
  std::array<std::uint8_t, nav::kSettingSize> setting_{};
  Info info_{};
  std::deque<Record> records_;
  Handle dataReady_ = kInvalidHandle;
};

}  // namespace drivers
