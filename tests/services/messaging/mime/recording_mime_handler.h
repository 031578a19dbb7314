// A MIME handler for tests: the parts it is told about, each with its decoded
// bytes, and the top-level headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/messaging/mime/mime_handler.h"
#include "services/messaging/mime/mime_stream_parser.h"

namespace Lumvik::messaging::testing {

class RecordingMimeHandler : public IMimeHandler {
 public:
  struct Part {
    std::string type;  // "type/subtype"
    std::string data;
    bool ended = false;
  };

  void OnHeaders(const MimeEntity& entity) override {
    if (!entity.parent) topLevel = entity;
  }
  void OnPartBegin(const MimeEntity& entity) override {
    parts.push_back(Part{entity.type + "/" + entity.subtype, {}, false});
  }
  void OnData(const MimeEntity&, const char* bytes, std::size_t count) override {
    parts.back().data.append(bytes, count);
  }
  void OnPartEnd(const MimeEntity&) override { parts.back().ended = true; }

  std::vector<Part> parts;
  MimeEntity topLevel;
};

// Parses `message` as one entity; the handler has heard everything.
inline RecordingMimeHandler Parse(std::string_view message) {
  RecordingMimeHandler handler;
  MimeEntity entity;
  MimeStreamParser parser(handler, entity);
  for (char c : message) parser.Feed(c);
  parser.Finish();
  return handler;
}

// The decoded body of a single-part message with the given transfer encoding.
inline std::string DecodeBody(std::string_view encoding, std::string_view body) {
  const std::string message = "Content-Type: text/plain\r\nContent-Transfer-Encoding: " + std::string(encoding) +
                              "\r\n\r\n" + std::string(body);
  const RecordingMimeHandler handler = Parse(message);
  return handler.parts.empty() ? "<no part>" : handler.parts[0].data;
}

}  // namespace Lumvik::messaging::testing
