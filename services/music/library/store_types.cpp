/*
 * Reads a record's fields by position, giving 0 or an empty text for an index past the end or a
 * value of the other type.
 */
#include "services/music/library/store_types.h"

namespace Lumvik::Services::Tunedeck::Library {

std::int32_t Record::Number(std::size_t index) const {
  const auto* number = index < fields.size() ? std::get_if<std::int32_t>(&fields[index]) : nullptr;
  return number ? *number : 0;
}

const std::u16string& Record::Text(std::size_t index) const {
  // Static, because the returned reference must outlive the call.
  static const std::u16string empty;
  const auto* text = index < fields.size() ? std::get_if<std::u16string>(&fields[index]) : nullptr;
  return text ? *text : empty;
}

}  // namespace Lumvik::Services::Tunedeck::Library
