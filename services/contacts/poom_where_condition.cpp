#include "services/contacts/poom_where_condition.h"

#include "services/contacts/contact_field_table.h"
#include "services/database/exception.h"

namespace Lumvik::services::contacts {

namespace {

const char16_t* OperatorText(database::Operator op) {
  switch (op) {
    case database::DoesNotEqual: return u"<>";
    case database::LT: return u"<";
    case database::GT: return u">";
    case database::LTE: return u"<=";
    case database::GTE: return u">=";
    default: return u"=";  // Equals, Like and any other value
  }
}

// Field names are written into the restriction text, so only the store's
// own names may become one; anything else could add to the restriction. It
// becomes the empty name, which no store field has: the store rejects the
// restriction, and a query with it lists every contact.
const char16_t* StoreField(const BString& field) { return IsContactFieldName(field.view()) ? field.text() : u""; }

}  // namespace

void PoomWhereCondition::SetCondition(BString field, database::Operator op, bool value) {
  m_Text.format(u"[%s] %s %s", StoreField(field), OperatorText(op), value ? u"TRUE" : u"FALSE");
}

void PoomWhereCondition::SetCondition(BString field, database::Operator op, long value) {
  m_Text.format(u"[%s] %s %d", StoreField(field), OperatorText(op), value);
}

void PoomWhereCondition::SetCondition(BString field, database::Operator op, boost::gregorian::date value) {
  const auto ymd = value.year_month_day();
  m_Text.format(u"[%s] %s %d/%d/%d", StoreField(field), OperatorText(op), static_cast<int>(ymd.month),
                static_cast<int>(ymd.day), static_cast<int>(ymd.year));
}

void PoomWhereCondition::SetCondition(BString field, database::Operator op, BString value) {
  value.findreplace(u"\"", u"\"\"");
  m_Text.format(u"[%s] %s \"%s\"", StoreField(field), OperatorText(op), value);
}

void PoomWhereCondition::JoinWith(database::BooleanOperator op,
                                  const boost::shared_ptr<database::IWhereCondition>& other) {
  const auto* condition = dynamic_cast<const PoomWhereCondition*>(other.get());
  if (!condition) {
    throw Exception(BString(u"Only a contact condition can be joined."),
                    BString(u"Lumvik::services::contacts::PoomWhereCondition::Join"), __LINE__);
  }
  const BString otherText = condition->m_Text;
  m_Text.format(op == database::Or ? u"(%s OR %s)" : u"(%s AND %s)", BString(m_Text), otherText);
}

BString FavouritesConditionText() {
  PoomWhereCondition condition;
  condition.SetCondition(GetContactField(QorFavorite).name, database::Equals, true);
  return condition.GetConditionText();
}

}  // namespace Lumvik::services::contacts
