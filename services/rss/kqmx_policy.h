// RSSReader_API: the ticker provider of the Kqmx edition, the information
// library "brevodcddll.dll" polled every 2 seconds through its ordinals:
//   1 (record*) -> nonzero when it filled the zeroed record with a message,
//   2 () -> the scroll speed (0 counts as 100),
//   4 (application text) opens the message's application.
// After each message the poll interval becomes the scroll time (speed / 100,
// rounded up) plus 2 seconds. Texts are read from the record only within
// their fields, terminated or not. UI thread only (rss_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/rss/polled_provider.h"

namespace Qor::Services::RSSReader {

// The message record that ordinal 1 fills (2052 bytes, UTF-8 texts).
struct KqmxMessage {
  char imagePath[255];
  char unused[255];
  char title[255];
  char message[1024];
  char padding[3];
  std::int32_t isRed;
  char application[255];
  char tail;
};
static_assert(sizeof(KqmxMessage) == 2052 && offsetof(KqmxMessage, title) == 510 &&
              offsetof(KqmxMessage, message) == 765 && offsetof(KqmxMessage, isRed) == 1792 &&
              offsetof(KqmxMessage, application) == 1796);

inline constexpr char16_t kKqmxLibrary[] = u"brevodcddll.dll";

class RSSReader_API : public PolledProvider {
 public:
  using NextMessage = int (*)(KqmxMessage* record);
  using ScrollSpeed = unsigned int (*)();
  using OpenApplication = int (*)(char* application);

  explicit RSSReader_API(RegistryKeyPtr settings) : PolledProvider(std::move(settings), 2) {}

  bool Init(RSSInfo& info);
  void Launch();

 protected:
  void Fetch() override;

 private:
  NextMessage m_NextMessage = nullptr;
  ScrollSpeed m_ScrollSpeed = nullptr;
  OpenApplication m_OpenApplication = nullptr;
  KqmxMessage m_Message{};
};

// The seconds a message of `speed` scrolls: speed / 100 rounded up, 0 as 100.
std::int32_t ScrollSeconds(std::uint32_t speed);

}  // namespace Qor::Services::RSSReader
