// The LED, ADC and display-control half of QorAPI: one process-wide parameter
// block sent whole to "KLT1:" with each control code. The device is opened
// for each call and closed again; a lock keeps calls from overlapping.

#include <array>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "platform/drivers/drivers.h"
#include "platform/drivers/led_control_protocol.h"
#include "qorapi/qorapi.h"

namespace qorapi {

namespace {

namespace klt = drivers::klt;
using drivers::Handle;

// Offsets of the fields in the parameter block.
enum BlockField : std::size_t {
  // Only this one byte is written; bytes 1 to 3 stay zero, because the next field starts at 4.
  kLedId = 0,
  kPairCount = 4,
  kPairs = 8,
  kLedValues = 148,
  // QorLed_Start, QorLed_Stop and QorMFGTest_Set all write this word, so it holds whatever the
  // last of them put there.
  kStartFlag = 160,
  kStartArgument = 164,
  kMiscValues = 168,
  kAdcValues = 176,
  kLcmValues = 192,
  kSysLedValues = 200,
  kNavAutoValues = 208,
  kLedOffsetValues = 216,
};
// 140 bytes lie between the pairs and the LED values, and a pair takes two: (148 - 8) / 2 = 70.
constexpr std::uint32_t kMaxLedPairs = (kLedValues - kPairs) / sizeof(QorLedPair);

// "KLT1:", open for the length of one call.
class KltDevice {
 public:
  // A failed open does not throw; it leaves kInvalidHandle in handle_, so callers must ask
  // IsOpen() before using the handle.
  KltDevice()
      : handle_(drivers::CreateFile(klt::kDeviceName, drivers::kGenericRead | drivers::kGenericWrite, 0,
                                    drivers::kOpenExisting)) {}
  ~KltDevice() {
    if (IsOpen()) drivers::CloseHandle(handle_);
  }
  // Copies are forbidden because each one would close the same handle in its destructor.
  KltDevice(const KltDevice&) = delete;
  KltDevice& operator=(const KltDevice&) = delete;

  bool IsOpen() const { return handle_ != drivers::kInvalidHandle; }
  Handle handle() const { return handle_; }

 private:
  Handle handle_;
};

// The block outlives the calls. Each call changes only its own fields, yet the driver receives
// everything, including what earlier calls left in the other fields.
class LedControl {
 public:
  // Writes the fields (under the lock), then sends the block with each code
  // in turn, stopping at the first that fails.
  template <typename WriteFields>
  int Set(WriteFields writeFields, std::initializer_list<std::uint32_t> codes) {
    // Held from the first write to the last code, so no other thread can change the block between
    // two codes. The mutex is not recursive: writeFields may use PutBytes and PutWords but must
    // not call Set or Read.
    std::lock_guard<std::mutex> guard(lock_);
    // The fields are written before the device is opened, so they stay in the block even when the
    // open fails, and the next call sends them along.
    writeFields(*this);
    KltDevice device;
    if (!device.IsOpen()) return 0;
    for (std::uint32_t code : codes) {
      if (!drivers::DeviceIoControl(device.handle(), code, block_.data(), klt::kParamBlockSize, nullptr, 0, nullptr,
                                    nullptr)) {
        // Codes already sent are not undone, and the block keeps the new fields.
        return 0;
      }
    }
    return 1;
  }

  // Sends the block and lets the driver answer one byte into *value.
  int Read(std::uint32_t code, std::uint8_t* value) {
    if (!value) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    KltDevice device;
    if (!device.IsOpen()) return 0;
    std::uint32_t returned = 0;
    // The in-buffer is the whole block, as in Set; the out-buffer is the caller's single byte, so
    // the driver's answer never touches the block.
    return drivers::DeviceIoControl(device.handle(), code, block_.data(), klt::kParamBlockSize, value, 1, &returned,
                                    nullptr);
  }

  // The caller must hold the lock, which running inside Set ensures, and must keep offset + size
  // within the block.
  void PutBytes(std::size_t offset, const void* bytes, std::size_t size) {
    std::memcpy(block_.data() + offset, bytes, size);
  }

  // Lays the words one after another in the machine's byte order: {1, argument} at offset 160 puts
  // 1 at 160 and the argument at 164.
  void PutWords(std::size_t offset, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t word : words) {
      PutBytes(offset, &word, sizeof word);
      offset += sizeof word;
    }
  }

 private:
  std::mutex lock_;
  std::array<std::uint8_t, klt::kParamBlockSize> block_{};
};

LedControl ledControl;

int SetWords(std::size_t offset, std::initializer_list<std::uint32_t> words, std::uint32_t code) {
  // Capturing by reference is enough, since Set runs the lambda before it returns.
  return ledControl.Set([&](LedControl& block) { block.PutWords(offset, words); }, {code});
}

}  // namespace

}  // namespace qorapi

using qorapi::ledControl;
using qorapi::SetWords;
namespace klt = drivers::klt;

int QorLed_Set(std::uint8_t ledId, std::uint32_t pairCount, const QorLedPair* pairs, std::uint32_t value1,
               std::uint32_t value2, std::uint32_t value3) {
  // The limit protects the fields behind the pairs: 71 pairs would take 142 bytes from offset 8
  // and run to 150, into the LED values at 148. A null pointer is accepted only with a count of
  // zero.
  if (pairCount > qorapi::kMaxLedPairs || (pairCount != 0 && !pairs)) return 0;
  auto writeFields = [&](qorapi::LedControl& block) {
    block.PutBytes(qorapi::kLedId, &ledId, sizeof ledId);
    block.PutWords(qorapi::kPairCount, {pairCount});
    // A shorter pattern leaves the tail of a longer earlier one in the block; only the pair count
    // tells which pairs belong to this call.
    if (pairCount != 0) block.PutBytes(qorapi::kPairs, pairs, pairCount * sizeof(QorLedPair));
    block.PutWords(qorapi::kLedValues, {value1, value2, value3});
  };
  // The lambda fills all the fields first, so each of the three codes carries the same complete
  // block.
  return ledControl.Set(writeFields, {klt::kLedSetId, klt::kLedSetPairs, klt::kLedSetValues});
}

int QorLed_Start(std::uint32_t argument) { return SetWords(qorapi::kStartFlag, {1, argument}, klt::kLedStart); }

// Stopping uses the same control code as starting; only the flag word, 0 instead of 1, tells them
// apart.
int QorLed_Stop(std::uint32_t argument) { return SetWords(qorapi::kStartFlag, {0, argument}, klt::kLedStart); }

int QorLMisc_Set(std::uint32_t value1, std::uint32_t value2) {
  return SetWords(qorapi::kMiscValues, {value1, value2}, klt::kMiscSet);
}

int QorADCParameterControl_Set(std::uint32_t value1, std::uint32_t value2, std::uint32_t value3, std::uint32_t value4) {
  return SetWords(qorapi::kAdcValues, {value1, value2, value3, value4}, klt::kAdcParameterSet);
}

int QorLCMCtrl_Set(std::uint32_t value1, std::uint32_t value2) {
  return SetWords(qorapi::kLcmValues, {value1, value2}, klt::kLcmSet);
}

int QorSysLED_Set(std::uint32_t value1, std::uint32_t value2) {
  return SetWords(qorapi::kSysLedValues, {value1, value2}, klt::kSysLedSet);
}

int QorNAVIAutoCtrl_Set(std::uint32_t value1, std::uint32_t value2) {
  return SetWords(qorapi::kNavAutoValues, {value1, value2}, klt::kNavAutoSet);
}

int QorLEDOffsetCtrl_Set(std::uint32_t value1, std::uint32_t value2) {
  return SetWords(qorapi::kLedOffsetValues, {value1, value2}, klt::kLedOffsetSet);
}

int QorMFGTest_Set(std::uint32_t value) { return SetWords(qorapi::kStartFlag, {value}, klt::kMfgTestSet); }

int QorLVer_Read(std::uint8_t* value) { return ledControl.Read(klt::kVersionRead, value); }

int QorLed_Read(std::uint8_t* value) { return ledControl.Read(klt::kLedRead, value); }

int QorBrightness_Read(std::uint8_t* value) { return ledControl.Read(klt::kBrightnessRead, value); }

int QorADC_Read(std::uint8_t* value) { return ledControl.Read(klt::kAdcRead, value); }

int QorADCLevel_Read(std::uint8_t* value) { return ledControl.Read(klt::kAdcLevelRead, value); }
