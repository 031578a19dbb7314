/*
 * Passes each text to the active capture or, if the environment asks for it, to stderr. Atomic
 * flags give a cheap first answer on whether anything is listening; the mutex then guards the
 * capture buffer and keeps texts from mixing.
 */
#include "platform/debug/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/text/utf.h"

namespace debugout {

namespace {

std::atomic<bool> outputOn{true};
std::atomic<bool> capturing{false};
std::mutex outputLock;
std::string* captured = nullptr;  // guarded by outputLock

// Whether the environment asks for the debug output on stderr.
bool ShownOnStandardError() {
  // A function-local static, so the environment is read once and later changes to the variable
  // have no effect.
  static const bool shown = [] {
    const char* setting = std::getenv("LUMVIK_DEBUG_OUTPUT");
    return setting && std::string_view(setting) == "1";
  }();
  return shown;
}

void Emit(std::string_view utf8) {
  if (!IsOn()) return;
  std::lock_guard<std::mutex> lock(outputLock);
  // Looked at again under the lock, since a capture may have begun or ended after the unlocked
  // test above.
  if (captured) {
    captured->append(utf8);
    return;
  }
  if (!ShownOnStandardError()) return;
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void Write(std::u16string_view text) {
  // Tested here as well as in Emit to spare the conversion when nobody is listening.
  if (IsOn()) Emit(text::Utf16ToUtf8(text));
}

void WriteUtf8(std::string_view text) { Emit(text); }

bool IsOn() {
  return outputOn.load(std::memory_order_relaxed) &&
         (capturing.load(std::memory_order_relaxed) || ShownOnStandardError());
}

void SetOn(bool on) { outputOn.store(on, std::memory_order_relaxed); }

DebugOutputCapture::DebugOutputCapture() {
  std::lock_guard<std::mutex> lock(outputLock);
  captured = new std::string;
  capturing = true;
}

DebugOutputCapture::~DebugOutputCapture() {
  std::lock_guard<std::mutex> lock(outputLock);
  delete captured;
  captured = nullptr;
  capturing = false;
}

std::string DebugOutputCapture::Text() const {
  std::lock_guard<std::mutex> lock(outputLock);
  // Returns a copy made under the lock, so later writes do not alter it.
  return *captured;
}

void DebugOutputCapture::Clear() {
  std::lock_guard<std::mutex> lock(outputLock);
  captured->clear();
}

}  // namespace debugout
