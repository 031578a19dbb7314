// QorAPI: the hardware library of the device. Its exports (C names, C calling
// convention) open the navigation sensor, set its modes, read its records and
// deliver data records to a callback; others drive the LEDs, the ADC and the
// display controls through the "KLT1:" driver.
//
// Results are 1 (or nonzero) on success and 0 on failure. All exports may be
// called from any thread. The sensor's data thread, started by the first
// successful QorNavOpen, calls the registered callback on its own thread; the
// callback hands the record to its owner's thread itself. The thread stops
// when the library is unloaded.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(QORAPI_BUILDING)
#define QORAPI_EXPORT __attribute__((visibility("default")))
#else
#define QORAPI_EXPORT
#endif

extern "C" {

// A 32-bit window handle.
typedef std::uint32_t QorWindow;

// Filled by the driver; 18 bytes, little-endian.
struct QorNavPoint {
  std::int16_t x;
  std::int16_t y;
};
struct QorNavInfo {
  std::uint8_t m_cMajorVersion;
  std::uint8_t m_cMinorVersion;
  QorNavPoint m_ptLRegion;
  std::uint8_t m_ptMRegion;
  std::uint8_t unused1;
  QorNavPoint m_ptRRegion;
  std::uint8_t cModeNum;
  std::uint8_t unused2;
  QorNavPoint GiantCoordinate;
};

// The driver's setting and data records, passed through unchanged.
struct QorNavSetting {
  std::uint8_t bytes[72];
};
struct QorNavData {
  std::uint8_t bytes[12];
};

// Receives each data record (its size is 12) with the registered user value.
typedef void (*QorNavCallback)(const QorNavData* data, std::uint32_t size, void* user);

QORAPI_EXPORT int QorNavOpen(QorWindow window, std::uint32_t receiveMessages);
QORAPI_EXPORT int QorNavClose(QorWindow window);
QORAPI_EXPORT int QorNavGetInfo(QorNavInfo* info);
QORAPI_EXPORT int QorNavSetSetting(QorNavSetting* setting);
QORAPI_EXPORT int QorNavGetSetting(QorNavSetting* setting);
QORAPI_EXPORT int QorNavGetData(QorWindow window, QorNavData* data);
// The driver's mode word; 0 when the driver cannot be asked.
QORAPI_EXPORT std::uint32_t QorNavGetMode();
QORAPI_EXPORT int QorNavSetMode(QorWindow window, std::uint32_t mode);
QORAPI_EXPORT int QorNavRegisterCallback(QorWindow window, QorNavCallback callback, void* user);

// One byte pair of an LED pattern; the block holds at most 70.
struct QorLedPair {
  std::uint8_t first;
  std::uint8_t second;
};

QORAPI_EXPORT int QorLed_Set(std::uint8_t ledId, std::uint32_t pairCount, const QorLedPair* pairs, std::uint32_t value1,
                             std::uint32_t value2, std::uint32_t value3);
QORAPI_EXPORT int QorLed_Start(std::uint32_t argument);
QORAPI_EXPORT int QorLed_Stop(std::uint32_t argument);
QORAPI_EXPORT int QorLMisc_Set(std::uint32_t value1, std::uint32_t value2);
QORAPI_EXPORT int QorADCParameterControl_Set(std::uint32_t value1, std::uint32_t value2, std::uint32_t value3,
                                             std::uint32_t value4);
QORAPI_EXPORT int QorLCMCtrl_Set(std::uint32_t value1, std::uint32_t value2);
QORAPI_EXPORT int QorSysLED_Set(std::uint32_t value1, std::uint32_t value2);
QORAPI_EXPORT int QorNAVIAutoCtrl_Set(std::uint32_t value1, std::uint32_t value2);
QORAPI_EXPORT int QorLEDOffsetCtrl_Set(std::uint32_t value1, std::uint32_t value2);
QORAPI_EXPORT int QorMFGTest_Set(std::uint32_t value);
QORAPI_EXPORT int QorLVer_Read(std::uint8_t* value);
QORAPI_EXPORT int QorLed_Read(std::uint8_t* value);
QORAPI_EXPORT int QorBrightness_Read(std::uint8_t* value);
QORAPI_EXPORT int QorADC_Read(std::uint8_t* value);
QORAPI_EXPORT int QorADCLevel_Read(std::uint8_t* value);

}  // extern "C"

static_assert(sizeof(QorNavInfo) == 18 && offsetof(QorNavInfo, m_ptRRegion) == 8 &&
              offsetof(QorNavInfo, cModeNum) == 12 && offsetof(QorNavInfo, GiantCoordinate) == 14);
static_assert(sizeof(QorNavSetting) == 72 && sizeof(QorNavData) == 12 && sizeof(QorLedPair) == 2);
