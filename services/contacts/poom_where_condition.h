// PoomWhereCondition: a contacts query condition, kept as the store's
// restriction text ("[FirstName] = "Ann"", "([A] OR [B])"). Like is written
// as "="; a quote inside a text value is doubled, so a value can never end
// its literal or add to the restriction. A field that is not one of the
// store's field names (contact_field_table.h) is written as the empty name,
// so the store rejects the restriction (and a query lists every contact);
// no other name reaches the text. Join accepts only another
// PoomWhereCondition (another database's condition throws). PoomSortBy is
// the contacts' sort order; its field name goes to the store unchanged.
// Plain values; UI thread only.
#pragma once

#include "services/database/query.h"
#include "services/database/shared_condition.h"

namespace Lumvik::services::contacts {

class PoomWhereCondition : public database::SharedWhereCondition {
 public:
  void SetCondition(BString field, database::Operator op, bool value) override;
  void SetCondition(BString field, database::Operator op, long value) override;
  void SetCondition(BString field, database::Operator op, boost::gregorian::date value) override;
  void SetCondition(BString field, database::Operator op, BString value) override;

  BString GetConditionText() const { return m_Text; }

 private:
  void JoinWith(database::BooleanOperator op, const boost::shared_ptr<database::IWhereCondition>& other) override;

  BString m_Text;
};

class PoomSortBy : public database::ISortBy {};

// The restriction text of the favourites query: [QorFavorite] = TRUE.
BString FavouritesConditionText();

}  // namespace Lumvik::services::contacts
