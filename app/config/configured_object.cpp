/*
 * Translates between kind codes and element names through one table, read by index one way and
 * searched the other.
 */
#include "app/config/configured_object.h"

#include <array>

namespace Lumvik {
namespace {

// Indexed by kind code, so the order must match the enum: code 5 is DialogManager.
constexpr std::array<std::u16string_view, kConfiguredObjectKindCount> kElementNames = {
    u"ComponentReference", u"Page",       u"PageGroup",    u"Navigation",   u"Application", u"DialogManager", u"Dialog",
    u"DialogGroup",        u"DialogItem", u"SimpleDialog", u"PreloadImage",
};

}  // namespace

// at() throws std::out_of_range for a code outside 0 to 10.
std::u16string_view ElementName(ConfiguredObjectKind kind) { return kElementNames.at(static_cast<std::size_t>(kind)); }

std::optional<ConfiguredObjectKind> KindOfElement(std::u16string_view elementName) {
  for (std::size_t code = 0; code < kElementNames.size(); ++code) {
    if (kElementNames[code] == elementName) return static_cast<ConfiguredObjectKind>(code);
  }
  return std::nullopt;
}

// The unnamed unique_ptr parameter still owns the child, so the child is destroyed here.
void IConfiguredObject::AttachConfiguredObject(std::int32_t, const BString&, std::unique_ptr<IConfiguredObject>) {}

}  // namespace Lumvik
