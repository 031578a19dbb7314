// Lumvik::Log::RemoteTraceSink: sends each record over a TCP connection to a
// trace viewer.
//
// The address is the one given, else the "IPAddress" value of HKCU
// "Software\Microsoft\CoreCon" up to its first ";", else 127.0.0.1; the port
// is 1337. The constructor connects (waiting up to 60 s); a sink that could
// not connect stays silent. Each record on the wire: level (u32 LE), byte
// count n (u32 LE), n bytes of UTF-16LE "name - message", no terminator; each
// part is sent with a 5 s time-out. A send that fails ends the connection, so
// the viewer never sees a torn record followed by others. Each sink owns its
// connection.
#pragma once

#include <chrono>
#include <cstdint>

#include "foundation/log/log_sink.h"

namespace Lumvik::Log {

class RemoteTraceSink final : public ILogSink {
 public:
  static constexpr std::uint16_t kPort = 1337;
  static constexpr std::chrono::milliseconds kConnectTimeout{60000};
  static constexpr std::chrono::milliseconds kSendTimeout{5000};

  // `port` other than kPort is for tests.
  explicit RemoteTraceSink(BString address, std::uint16_t port = kPort);
  ~RemoteTraceSink() override;
  RemoteTraceSink(const RemoteTraceSink&) = delete;
  RemoteTraceSink& operator=(const RemoteTraceSink&) = delete;

  bool IsConnected() const noexcept { return m_Socket >= 0; }
  void Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) override;

 private:
  bool Send(const void* bytes, std::size_t count);
  void Disconnect();

  int m_Socket = -1;
};

}  // namespace Lumvik::Log
