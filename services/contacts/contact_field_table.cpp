/*
 * Holds one process-wide array with a row for each property, indexed by the numeric value of
 * ContactPropertyID, and looks rows up by property, by store id or by field name. The first lookup
 * builds the array in Table(), which joins the fixed ids with the names the platform gives for
 * them. The last two rows have their names from the start, but match no store id until
 * SetNamedPropertyId fills one in. Searches by id or name walk the rows from the front.
 */
#include "services/contacts/contact_field_table.h"

#include "platform/pim/pim.h"
#include "platform/text/case.h"

namespace Lumvik::services::contacts {

namespace {

// Store property ids of rows 0 to 67.
constexpr std::array<std::uint32_t, DefaultContactMethodID> kStoreIds{
    0x10000066, 0x0081001F, 0x0082001F, 0x0083001F, 0x0084001F, 0x0086001F, 0x0085001F, 0x00FF0064, 0x008A001F,
    0x008B001F, 0x008C001F, 0x0080001F, 0x0097001F, 0x009B001F, 0x10C0001F, 0x00C1001F, 0x00C2001F, 0x00C3001F,
    0x00C4001F, 0x00C5001F, 0x0093001F, 0x0090001F, 0x0096001F, 0x00A8001F, 0x00A7001F, 0x008E001F, 0x0099001F,
    0x10D0001F, 0x00D1001F, 0x00D2001F, 0x00D3001F, 0x00D4001F, 0x00D5001F, 0x101D001F, 0x10E0001F, 0x00E1001F,
    0x00E2001F, 0x00E3001F, 0x00E4001F, 0x00E5001F, 0x009D001F, 0x009E001F, 0x009C001F, 0x00A0001F, 0x0098001F,
    0x009A001F, 0x009F001F, 0x0094001F, 0x0095001F, 0x0091001F, 0x0092001F, 0x008F001F, 0x00A1001F, 0x008D001F,
    0x00AA001F, 0x00AB001F, 0x00A9001F, 0x00F00040, 0x00F10040, 0x00A5001F, 0x00A6001F, 0x0087001F, 0x0088001F,
    0x0089001F, 0x0101001F, 0x10A2001F, 0x10A3001F, 0x10A4001F,
};

std::array<ContactField, NumProperties>& Table() {
  // The array is allocated once and never deleted, so references handed out by GetContactField
  // stay valid even while other static objects are being destroyed.
  static std::array<ContactField, NumProperties>& table = *[] {
    auto* rows = new std::array<ContactField, NumProperties>;
    for (std::size_t row = 0; row < kStoreIds.size(); ++row) {
      const std::u16string_view name = pim::FieldName(kStoreIds[row]);
      (*rows)[row] = {kStoreIds[row], BString(name.data(), static_cast<std::int32_t>(name.size()))};
    }
    (*rows)[DefaultContactMethodID] = {0, BString(u"QorFavoriteNumber")};
    (*rows)[QorFavorite] = {0, BString(u"QorFavorite")};
    return rows;
  }();
  return table;
}

}  // namespace

const ContactField& GetContactField(ContactPropertyID id) {
  static const ContactField noRow{0, BString()};
  // The range test comes before the index because an id may be any number: 69 reads the last row,
  // while 70 or -1 gets noRow.
  return HasContactField(id) ? Table()[static_cast<std::size_t>(id)] : noRow;
}

void SetNamedPropertyId(ContactPropertyID id, std::uint32_t propertyId) {
  // at() throws std::out_of_range for an id without a row; a negative id turns into a huge index
  // through the cast and throws too.
  Table().at(static_cast<std::size_t>(id)).propertyId = propertyId;
}

std::optional<ContactPropertyID> FindContactProperty(std::uint32_t propertyId) {
  // A named row not yet created holds 0, so without this test a search for 0 would answer
  // DefaultContactMethodID.
  if (propertyId == 0) return std::nullopt;
  const auto& table = Table();
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (table[row].propertyId == propertyId) return static_cast<ContactPropertyID>(row);
  }
  return std::nullopt;
}

bool IsContactFieldName(std::u16string_view name) {
  if (name.empty()) return false;
  for (const ContactField& field : Table()) {
    if (text::EqualIgnoringCase(field.name.view(), name)) return true;
  }
  return false;
}

}  // namespace Lumvik::services::contacts
