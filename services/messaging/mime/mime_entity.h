// One entity of an Internet message: the message itself or one part of a
// multipart body, with the headers the parser has read so far.
//
// Header names are lower case; values keep their case. Only "content-type"
// has parameters (its keys keep their case). An entity belongs to the parser
// that made it; `parent` points at the enclosing multipart entity and lives
// longer. One thread.
#pragma once

#include <map>
#include <string>

namespace Lumvik::messaging {

struct MimeHeader {
  std::string name;
  std::string value;
  std::map<std::string, std::string> parameters;
};

struct MimeEntity {
  explicit MimeEntity(const MimeEntity* parentEntity = nullptr) : parent(parentEntity) {}

  // The header named `name` (lower case), or null.
  const MimeHeader* FindHeader(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? nullptr : &found->second;
  }
  // The parameter `key` of the header `name` (exact case), or null.
  const std::string* FindParameter(const std::string& name, const std::string& key) const {
    const MimeHeader* header = FindHeader(name);
    if (!header) return nullptr;
    const auto found = header->parameters.find(key);
    return found == header->parameters.end() ? nullptr : &found->second;
  }

  std::string type;     // before the first "/" of the content type; empty without one
  std::string subtype;  // after it, or the whole content type when it has no "/"
  std::map<std::string, MimeHeader> headers;
  const MimeEntity* parent;
};

}  // namespace Lumvik::messaging
