// The receiver of a MIME parse: told when an entity's headers are complete,
// when a part that is not multipart begins, each decoded body byte, and when
// the part ends. Called on the parsing thread; entities live for the call.
#pragma once

#include <cstddef>

#include "services/messaging/mime/mime_entity.h"

namespace Lumvik::messaging {

class IMimeHandler {
 public:
  virtual void OnHeaders(const MimeEntity& entity) = 0;
  virtual void OnPartBegin(const MimeEntity& entity) = 0;
  virtual void OnData(const MimeEntity& entity, const char* bytes, std::size_t count) = 0;
  virtual void OnPartEnd(const MimeEntity& entity) = 0;
  virtual ~IMimeHandler() = default;
};

}  // namespace Lumvik::messaging
