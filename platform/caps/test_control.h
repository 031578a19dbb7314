// Test face of the CAPS imaging kit (never called by the system itself): a
// failure plan per kit call, the calls made in their order, and the handles
// still open.
//
// While a TestControl is alive, calls are recorded; its destructor forgets
// the records and plans. Only one may be alive at a time. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/caps/caps.h"

namespace caps::testing {

// The kit calls a failure plan can name.
enum class KitCall {
  GetFileFormat,
  OpenFileStream,
  OpenFileReader,
  NewSessionFromStream,
  NewSessionFromReader,
  NewSessionFromFile,
  NewSessionFromRawBitmap,
  GetImageSize,
  SetFullSizeDecoding,
  SetBackgroundColor,
  BeginRotation,
  Rotate,
  EndRotation,
  Crop,
  Render,
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // The n-th call of `call` from now (1 = the next) fails once with `error`,
  // before it does anything.
  void FailNth(KitCall call, int n = 1, CapsResult error = kCapsErrFailed);
  // The calls since this face was made, by name ("NewSessionFromStream",
  // "ReleaseSession", ...; releases of null handles are left out), oldest first.
  std::vector<std::string> Calls() const;
  void ClearCalls();
  // Sessions, streams and readers of this process not yet released.
  int OpenHandles() const;
};

}  // namespace caps::testing
