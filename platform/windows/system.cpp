// Last error, registered messages and system metrics.
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"
#include "platform/windows/core.h"
#include "platform/windows/messages.h"
#include "platform/windows/metrics.h"
#include "platform/windows/test_control.h"

namespace win {

namespace {

// Holds the layer's small shared state: an error code per thread, plus one process-wide table of
// registered message names and one of metrics. RegisterWindowMessage hands out numbers in order
// under the table's lock, and RegisteredMessageName turns such a number back into its name. Tests
// change the metrics that GetSystemMetrics reads through SetSystemMetric, and ResetSystemMetrics
// undoes that.
thread_local DWORD lastError = ERROR_SUCCESS;

struct RegisteredMessages {
  std::mutex lock;
  // Entries are only appended, so a number stays tied to its name; the spelling kept is that of
  // the first registration.
  std::vector<std::u16string> names;  // index = number - 0xC000
  std::map<std::u16string, UINT> byLowerName;
};

RegisteredMessages& registered() {
  static RegisteredMessages instance;
  return instance;
}

constexpr int kDeviceMetrics[] = {240, 320, 0, 0, 26, 0, 0, 0, 0, 0, 0, 32, 32, 0, 0, 26};
constexpr int kMetricCount = sizeof(kDeviceMetrics) / sizeof(kDeviceMetrics[0]);

// The device's values unless a test changed them.
struct Metrics {
  std::array<int, kMetricCount> values = std::to_array(kDeviceMetrics);
};

stand_in::StandIn<Metrics>& metrics() {
  static stand_in::StandIn<Metrics> instance;
  return instance;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

UINT RegisterWindowMessage(LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string spelled(name);
  RegisteredMessages& r = registered();
  std::lock_guard<std::mutex> lock(r.lock);
  // Looks up and reserves in one step. The 0 is a placeholder that must be replaced or erased
  // before the lock is released, or later callers would get 0 as the number.
  auto [it, inserted] = r.byLowerName.try_emplace(text::ToLower(spelled), 0);
  if (!inserted) return it->second;
  // The range is full once it holds last - first + 1 names; names registered earlier still get
  // their number above.
  if (r.names.size() > kLastRegisteredMessage - kFirstRegisteredMessage) {
    r.byLowerName.erase(it);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Taken before the push, so the size is the new name's index: the first name gets 0xC000, the
  // second 0xC001.
  it->second = kFirstRegisteredMessage + static_cast<UINT>(r.names.size());
  r.names.push_back(std::move(spelled));
  return it->second;
}

int GetSystemMetrics(int index) {
  if (index < 0 || index >= kMetricCount) return 0;
  return metrics().Lock().test().values[index];
}

unsigned GetSysColor(int index) { return (index & ~SYS_COLOR_INDEX_FLAG) == COLOR_WINDOW ? 0x00FFFFFFu : 0u; }

namespace detail {

std::u16string RegisteredMessageName(UINT message) {
  if (message < kFirstRegisteredMessage || message > kLastRegisteredMessage) return {};
  RegisteredMessages& r = registered();
  std::lock_guard<std::mutex> lock(r.lock);
  std::size_t index = message - kFirstRegisteredMessage;
  // A number in the range that was not handed out yet gives an empty string.
  return index < r.names.size() ? r.names[index] : std::u16string();
}

bool ClassNameEquals(const std::u16string& a, const std::u16string& b) { return text::EqualIgnoringCase(a, b); }

std::u16string FromNullable(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

int CopyOut(const std::u16string& text, WCHAR* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  // One place is kept for the terminator: "hello" with capacity 4 copies "hel", writes 0 at index
  // 3 and returns 3.
  int count = std::min<int>(static_cast<int>(text.size()), capacity - 1);
  std::copy_n(text.data(), count, buffer);
  buffer[count] = 0;
  return count;
}

}  // namespace detail

namespace testing {

void SetSystemMetric(int index, int value) {
  if (index < 0 || index >= kMetricCount) return;
  metrics().Lock().test().values[index] = value;
}

void ResetSystemMetrics() { metrics().Reset(); }

}  // namespace testing

}  // namespace win
