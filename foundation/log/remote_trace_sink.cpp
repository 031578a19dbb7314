#include "foundation/log/remote_trace_sink.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <string>

#include "foundation/registry/registry_key.h"
#include "platform/clock/clock.h"
#include "platform/posix/file_descriptor.h"
#include "platform/text/utf.h"

namespace Lumvik::Log {

namespace {

constexpr std::u16string_view kDefaultAddress = u"127.0.0.1";

// The given address, else the registry's (up to its first ";"), else the loopback address.
std::u16string ChooseAddress(const BString& given) {
  if (given.length() > 0) return std::u16string(given.view());
  Services::RegistryKey key(winreg::HKEY_CURRENT_USER, u"Software\\Microsoft\\CoreCon");
  BString configured;
  if (key.GetString(u"IPAddress", configured)) {
    std::u16string_view address = configured.view();
    address = address.substr(0, address.find(u';'));
    if (!address.empty()) return std::u16string(address);
  }
  return std::u16string(kDefaultAddress);
}

int ConnectTo(const addrinfo& candidate, std::chrono::steady_clock::time_point deadline) {
  int socket =
      ::socket(candidate.ai_family, candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate.ai_protocol);
  if (socket < 0) return -1;
  if (::connect(socket, candidate.ai_addr, candidate.ai_addrlen) == 0) return socket;
  int error = 0;
  socklen_t length = sizeof error;
  if (errno == EINPROGRESS && posix::WaitUntilReady(socket, POLLOUT, deadline) &&
      ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
    return socket;
  ::close(socket);
  return -1;
}

void PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

RemoteTraceSink::RemoteTraceSink(BString address, std::uint16_t port) {
  std::string host = text::Utf16ToUtf8(ChooseAddress(address));
  std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return;
  auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
  for (addrinfo* candidate = found; candidate && m_Socket < 0; candidate = candidate->ai_next)
    m_Socket = ConnectTo(*candidate, deadline);
  ::freeaddrinfo(found);
}

RemoteTraceSink::~RemoteTraceSink() { Disconnect(); }

void RemoteTraceSink::Disconnect() {
  if (m_Socket >= 0) ::close(m_Socket);
  m_Socket = -1;
}

bool RemoteTraceSink::Send(const void* bytes, std::size_t count) {
  // The socket does not block: a peer that stops reading costs at most kSendTimeout.
  return posix::SendAll(m_Socket, bytes, count, std::chrono::steady_clock::now() + kSendTimeout);
}

void RemoteTraceSink::Write(std::uint64_t, std::int32_t level, BString loggerName, BString message) {
  if (m_Socket < 0) return;
  std::u16string text = formatting::Format(u"%s - %s", loggerName, message);
  std::uint8_t level32[4];
  std::uint8_t count32[4];
  PutLittleEndian32(level32, static_cast<std::uint32_t>(level));
  PutLittleEndian32(count32, static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
  // UTF-16LE on this platform.
  if (!Send(level32, 4) || !Send(count32, 4) || !Send(text.data(), text.size() * sizeof(char16_t))) Disconnect();
}

}  // namespace Lumvik::Log
