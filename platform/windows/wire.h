// The byte format of requests between processes (internal to remote.cpp and
// its tests). One request and one reply per connection; both sides are the
// same build on the same machine, so fields are in native byte order.
#pragma once

#include <cstdint>
#include <string>

namespace win::detail::wire {

inline constexpr std::uint32_t kMagic = 0x574D564C;  // "LVMW"
inline constexpr std::uint32_t kMaxNameBytes = 1024;
inline constexpr std::uint32_t kMaxDataBytes = 16u << 20;

enum class Kind : std::uint32_t { Describe = 1, Send = 2, Post = 3, Foreground = 4 };
enum class Status : std::uint32_t { Ok = 0, NoWindow = 1, BadRequest = 2 };

struct Request {
  std::uint32_t magic = kMagic;
  Kind kind = Kind::Describe;
  std::uint32_t message = 0;
  std::uint32_t nameBytes = 0;  // registered message name (UTF-8) follows
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint64_t copyDataTag = 0;  // COPYDATASTRUCT::dwData
  std::uint32_t dataBytes = 0;    // WM_COPYDATA bytes follow the name
  std::uint32_t hasCopyData = 0;
};

struct Reply {
  std::uint32_t magic = kMagic;
  Status status = Status::Ok;
  std::int64_t result = 0;
  std::uint32_t processId = 0;
  std::uint32_t threadId = 0;
  std::uint32_t classBytes = 0;  // class name and title (UTF-8) follow
  std::uint32_t titleBytes = 0;
};

}  // namespace win::detail::wire
