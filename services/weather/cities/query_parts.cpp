/*
 * Validates and stores the parts from which a city query is built: conditions, a sort field and a
 * limit. Each setter checks its argument before assigning anything, so a call that throws leaves
 * the earlier state as it was. The SetCondition overloads either throw or pass their value on as
 * text to the text overload, which does the checks. And and Or share one loop check and leave at
 * most one link set.
 */
#include "services/weather/cities/query_parts.h"

#include <stdexcept>
#include <string_view>

#include "platform/text/case.h"

namespace Lumvik::Services::cities {

namespace {

constexpr std::u16string_view kCityFields[] = {u"id",       u"cityName", u"state", u"country", u"accuweatherCode",
                                               u"latitude", u"longitude"};
constexpr const char* kPrecondition = "Precondition failure.";
constexpr const char* kInvalidParameter = "Invalid parameter";
constexpr std::int32_t kMaxLimitDigits = 9;

void CheckField(const BString& field) {
  if (!IsCityField(field)) throw std::runtime_error(kPrecondition);
}

}  // namespace

bool IsCityField(const BString& field) {
  for (const std::u16string_view name : kCityFields) {
    if (text::EqualIgnoringCase(field.view(), name)) return true;
  }
  return false;
}

void WhereCondition::SetCondition(const BString&, std::int32_t, bool) {
  throw std::runtime_error("Invalid condition value type");
}

void WhereCondition::SetCondition(const BString& field, std::int32_t op, long value) {
  BString text;
  text.format(u"%i", value);
  SetCondition(field, op, text);
}

void WhereCondition::SetCondition(const BString&, std::int32_t, const boost::gregorian::date&) {
  throw std::runtime_error("Invalid condition value type");
}

void WhereCondition::SetCondition(const BString& field, std::int32_t op, const BString& value) {
  CheckField(field);
  if (value.length() == 0) throw std::runtime_error(kPrecondition);
  m_field = field;
  m_operator = op;
  m_value = value;
}

// Follows the chain from `next` and throws on meeting this condition. With A linked to B, B.And(A)
// visits A, then B, and is refused. A null `next` passes, as there is nothing to follow. The walk
// ends because links are only made after this check.
void WhereCondition::CheckJoinable(const std::shared_ptr<WhereCondition>& next) const {
  for (const WhereCondition* link = next.get(); link; link = link->GetNext()) {
    if (link == this) throw std::runtime_error(kPrecondition);
  }
}

void WhereCondition::And(std::shared_ptr<WhereCondition> next) {
  CheckJoinable(next);
  m_and = std::move(next);
  m_or.reset();
}

void WhereCondition::Or(std::shared_ptr<WhereCondition> next) {
  CheckJoinable(next);
  m_or = std::move(next);
  // GetNext and JoinsWithAnd look at m_and first, so an And link left here would hide the new Or
  // link.
  m_and.reset();
}

void SortBy::SetField(const BString& field) {
  if (field.length() == 0) throw std::runtime_error(kInvalidParameter);
  if (field == u"cityName") throw std::runtime_error("Don't sort by cityName, sort by id (due to localization).");
  m_field = field;
}

void Limit::SetLimit(const BString& count) {
  const std::u16string_view digits = count.view();
  // Nine digits keep the largest limit, 999999999, within a signed 32-bit integer.
  if (digits.empty() || digits.size() > kMaxLimitDigits) throw std::runtime_error(kInvalidParameter);
  for (const char16_t unit : digits) {
    if (unit < u'0' || unit > u'9') throw std::runtime_error(kInvalidParameter);
  }
  m_count = count;
}

}  // namespace Lumvik::Services::cities
