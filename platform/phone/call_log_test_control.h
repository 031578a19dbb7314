// Test face of the phone's call log (never called by the system itself):
// logs calls of each kind, makes a chosen log call fail (the next one, or the
// one at a given entry index) and counts the handles and entry texts still
// held, so tests see that every way out closes the log and frees the texts.
//
// Logged calls go to the log under the current device root (see call_log.h)
// and stay there; failure plans last while the face lives. Only one may be
// alive at a time. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/phone/call_log.h"

namespace phone::testing {

enum class CallLogCall { kOpen, kSeek, kRead, kClose };

class CallLogControl {
 public:
  CallLogControl();
  ~CallLogControl();
  CallLogControl(const CallLogControl&) = delete;
  CallLogControl& operator=(const CallLogControl&) = delete;

  // A call of the kind, starting `startSeconds` after 2026-01-01 00:00 UTC
  // and lasting `seconds`, with its flags (outgoing calls carry
  // CALLLOG_OUTGOING; answered ones CALLLOG_CONNECTED and CALLLOG_ENDED).
  static LoggedCall Missed(std::u16string number, std::int64_t startSeconds);
  static LoggedCall Incoming(std::u16string number, std::int64_t startSeconds, std::int64_t seconds);
  static LoggedCall Outgoing(std::u16string number, std::int64_t startSeconds, std::int64_t seconds);
  // The call, made while roaming.
  static LoggedCall Roaming(LoggedCall call);

  // Adds the call to the log (through LogCall).
  void Add(const LoggedCall& call);

  // The next call of `call` fails with `result` (once).
  void FailNext(CallLogCall call, wintypes::HRESULT result = wintypes::E_FAIL);
  // Seeking to (kSeek) or reading (kRead) the entry at `index` fails with
  // `result`, every time.
  void FailAt(CallLogCall call, std::uint32_t index, wintypes::HRESULT result = wintypes::E_FAIL);

  // Log handles opened and not closed; entry texts handed out and not freed.
  int OpenLogs() const;
  int LiveTexts() const;
};

}  // namespace phone::testing
