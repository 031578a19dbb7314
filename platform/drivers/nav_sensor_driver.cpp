/*
 * Plays the "NAV1:" driver from state held under one lock. Programs reach it through Control,
 * which passes each code to Answer, while the test face feeds it through QueueRecord, SetInfo and
 * PostToWindow. Answers go back into the in-buffer, so the returned count stays 0. A program opens
 * with its window, waits for the data-ready event, then reads one record per call.
 */
#include "platform/drivers/nav_sensor_driver.h"

#include <algorithm>
#include <cstring>

#include "platform/windows/queue.h"

namespace drivers {

namespace {

// Version 1.0 and three modes; the regions and coordinates stay zero.
constexpr NavSensorDriver::Info kDefaultInfo{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};

// Copies the bytes because the buffer may not be aligned for a word; the caller must have checked
// that offset + 4 fits.
std::uint32_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data() + offset, sizeof word);
  return word;
}

}  // namespace

// Needed for the default information record, since the member itself starts as zeros.
NavSensorDriver::NavSensorDriver() { Reset(); }

NavSensorDriver& NavSensorDriver::Instance() {
  static NavSensorDriver& driver = *new NavSensorDriver;  // outlives exit-time users, as the handle table
  return driver;
}

bool NavSensorDriver::Control(std::uint32_t code, ControlBuffers& buffers) {
  std::lock_guard<std::mutex> guard(lock_);
  return Answer(code, buffers.in);
}

bool NavSensorDriver::Answer(std::uint32_t code, std::span<std::uint8_t> in) {
  switch (code) {
    case nav::kOpen:
      if (in.size() != nav::kOpenParamsSize) return false;
      window_ = ReadWord(in, 0);
      receivesMessages_ = ReadWord(in, 4) != 0;
      return true;
    case nav::kClose:
      if (in.size() != 4) return false;
      // A close from a window other than the one opened last succeeds but changes nothing.
      if (ReadWord(in, 0) == window_) receivesMessages_ = false;
      return true;
    case nav::kSetSetting:
      if (in.size() != setting_.size()) return false;
      std::copy(in.begin(), in.end(), setting_.begin());
      return true;
    case nav::kGetSetting:
      if (in.size() != setting_.size()) return false;
      std::copy(setting_.begin(), setting_.end(), in.begin());
      return true;
    case nav::kGetInfo:
      if (in.size() != info_.size()) return false;
      std::copy(info_.begin(), info_.end(), in.begin());
      return true;
    case nav::kGetData:
      if (in.size() != nav::kDataSize || records_.empty()) return false;
      std::copy(records_.front().begin(), records_.front().end(), in.begin());
      records_.pop_front();
      // Setting an event that is already signalled adds nothing, so three records queued before a
      // wait leave one signal. The wait uses it up; reading the first record leaves two and
      // signals again, the second leaves one and signals again, and the third leaves none.
      if (!records_.empty()) SignalDataReady();
      return true;
    case nav::kGetMode:
      if (in.size() != nav::kModeWordSize) return false;
      std::memcpy(in.data(), &mode_, sizeof mode_);
      return true;
    case nav::kSetMode:
      if (in.size() != nav::kModeParamsSize) return false;
      mode_ = ReadWord(in, 8);
      return true;
    default: return false;
  }
}

// The data-ready event is left as it is, handle and signal both, so a wait after a reset may still
// return once with no record to read.
void NavSensorDriver::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  window_ = 0;
  receivesMessages_ = false;
  mode_ = 0;
  setting_.fill(0);
  info_ = kDefaultInfo;
  records_.clear();
}

void NavSensorDriver::QueueRecord(const Record& record) {
  std::lock_guard<std::mutex> guard(lock_);
  records_.push_back(record);
  // Comes after the push, so a woken reader finds the record.
  SignalDataReady();
}

void NavSensorDriver::SetInfo(const Info& info) {
  std::lock_guard<std::mutex> guard(lock_);
  info_ = info;
}

std::uint32_t NavSensorDriver::Window() const {
  std::lock_guard<std::mutex> guard(lock_);
  return window_;
}

bool NavSensorDriver::ReceivesMessages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return receivesMessages_;
}

std::uint32_t NavSensorDriver::Mode() const {
  std::lock_guard<std::mutex> guard(lock_);
  return mode_;
}

bool NavSensorDriver::PostToWindow(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const {
  std::uint32_t window;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!receivesMessages_ || window_ == 0) return false;
    // Copied so that the lock is released before posting; a close that comes in between does not
    // stop the message.
    window = window_;
  }
  return win::PostMessage(window, message, wParam, lParam);
}

// The caller must hold lock_, which guards the handle. The event is made at first use as
// auto-reset; if a program created that name earlier, its event is opened and keeps its own reset
// kind.
void NavSensorDriver::SignalDataReady() {
  if (dataReady_ == kInvalidHandle) dataReady_ = CreateEvent(nav::kDataReadyEventName, false, false);
  SetEvent(dataReady_);
}

}  // namespace drivers
