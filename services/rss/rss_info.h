// Qor::Services::RSSReader::RSSInfo: the news ticker's current message, as a
// reader fills it from its provider and scripts read it in the reader's
// onMessageInfoChange event.
//
// A reader keeps its message in shared ownership, so a handler that keeps
// the message holds a share of it: it reads the last message the reader
// gave after the reader is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"

namespace Qor::Services::RSSReader {

struct RSSInfo : std::enable_shared_from_this<RSSInfo> {
  BString strTitle;
  BString strDescription;
  BString strOtherInfo;  // date and time for the registry provider
  BString strImagePath;
  std::uint32_t nScrollSpeed = 0;  // the three numbers: the Kqmx provider only
  std::int32_t IsRed = 0;
  std::int32_t iScrollTime = 0;
};

}  // namespace Qor::Services::RSSReader

template <>
struct calvane::ScriptType<Qor::Services::RSSReader::RSSInfo>
    : calvane::ScriptTypeSlot<Qor::Services::RSSReader::RSSInfo> {};
