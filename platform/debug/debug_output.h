// The debug output: where trace text of the system and its libraries goes
// (the kernel debug print and OutputDebugString of the phone).
//
// By default each text is written to stderr as UTF-8. Tests capture it
// instead with DebugOutputCapture. The output can be switched off: writes are
// then dropped, and code that formats a text only for the debug output (on a
// hot path) asks IsOn() first, which costs one relaxed atomic load.
// Thread-safe: writes are serialised.
#pragma once

#include <string>
#include <string_view>

namespace debugout {

// Writes one text as it stands (no newline is added).
void Write(std::u16string_view text);
void WriteUtf8(std::string_view text);

// Whether writes reach the output (on at start).
bool IsOn();
void SetOn(bool on);

// While alive, every write is collected here instead of going to stderr.
// Only one capture may be active at a time.
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // Everything written so far, in UTF-8.
  std::string Text() const;
  void Clear();
};

}  // namespace debugout
