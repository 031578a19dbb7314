// The debug output: where trace text of the system and its libraries goes
// (the kernel debug print and OutputDebugString of the phone).
//
// Silent by default: with LUMVIK_DEBUG_OUTPUT=1 in the environment (read at
// the first write) each text is written to stderr as UTF-8. Tests capture it
// with DebugOutputCapture, whatever the environment says. The output can also
// be switched off: writes are then dropped. Code that formats a text only for
// the debug output (on a hot path) asks IsOn() first, which is false unless
// the text would reach stderr or a capture. Thread-safe: writes are serialised.
#pragma once

#include <string>
#include <string_view>

namespace debugout {

// Writes one text as it stands (no newline is added).
void Write(std::u16string_view text);
void WriteUtf8(std::string_view text);

// Whether a write would reach the output: switched on (the default) and
// either shown on stderr or captured.
bool IsOn();
void SetOn(bool on);

// While alive, every write is collected here (and none goes to stderr).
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
