// A log manager with one sink that keeps every record as "<level>|<logger>|<text>",
// for tests that check what the shell logs.
#pragma once

#include <string>
#include <vector>

#include "foundation/log/log_manager.h"
#include "foundation/log/scoped_log.h"
#include "platform/text/utf.h"

namespace lumvik_test {

class RecordingLog : public Lumvik::Log::ILogSink {
 public:
  RecordingLog() { manager_.AddSink(this, 0, BString()); }
  ~RecordingLog() override { manager_.RemoveSink(this); }

  boost::intrusive_ptr<Lumvik::Log::IScopedLog> Logger(const char16_t* name) {
    return manager_.GetScopedLog(BString(name));
  }
  void Write(std::uint64_t, std::int32_t level, BString loggerName, BString message) override {
    records_.push_back(std::to_string(level) + "|" + text::Utf16ToUtf8(loggerName.view()) + "|" +
                       text::Utf16ToUtf8(message.view()));
  }
  const std::vector<std::string>& Records() const { return records_; }
  bool Has(const std::string& record) const {
    for (const std::string& line : records_)
      if (line == record) return true;
    return false;
  }
  // A record holds `text` somewhere.
  bool Mentions(const std::string& text) const {
    for (const std::string& line : records_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() { records_.clear(); }

 private:
  Lumvik::Log::LogManager manager_;
  std::vector<std::string> records_;
};

}  // namespace lumvik_test
