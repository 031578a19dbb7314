/*
 * Takes one kind of condition, a number kept in m_Filter, and answers from it which calls pass.
 * The other SetCondition overloads and Join throw, so an unsupported condition fails while it is
 * being set up.
 */
#include "services/call_log/call_log_where_condition.h"

#include "platform/phone/call_log.h"
#include "platform/text/case.h"
#include "services/database/exception.h"

namespace Lumvik::database {

namespace {

// Never returns, so the checks below can call it as a plain statement and m_Filter is set only
// after both have passed.
[[noreturn]] void Refuse(const char16_t* message, int line) {
  throw Exception(BString(message), BString(u"Lumvik::database::CallLogWhereCondition::SetCondition"), line);
}

}  // namespace

void CallLogWhereCondition::SetCondition(BString, Operator, BString) {
  Refuse(u"There are no string properties on CallLog Queries", 10);
}

void CallLogWhereCondition::SetCondition(BString, Operator, boost::gregorian::date) {
  Refuse(u"There are no date properties on CallLog Queries", 15);
}

void CallLogWhereCondition::SetCondition(BString field, Operator op, long value) {
  if (op != Equals) Refuse(u"Unexpected Operator", 22);
  if (!text::EqualIgnoringCase(field.view(), u"Filter")) Refuse(u"Unexpected FieldName for CallLog Queries", 31);
  m_Filter = static_cast<std::int32_t>(value);
}

void CallLogWhereCondition::SetCondition(BString, Operator, bool) {
  Refuse(u"There are no bool properties on CallLog Queries", 37);
}

void CallLogWhereCondition::Join(BooleanOperator, boost::shared_ptr<IWhereCondition>) {
  throw Exception(BString(u"Join Condition Not Supported in CallLog Queries"),
                  BString(u"Lumvik::database::CallLogWhereCondition::Join"), 42);
}

bool CallLogWhereCondition::Keeps(std::int32_t iom) const {
  switch (m_Filter) {
    case All: return true;
    case Missed: return iom == phone::IOM_MISSED;
    case Incoming: return iom == phone::IOM_INCOMING;
    case Outgoing: return iom == phone::IOM_OUTGOING;
    // SetCondition does not check the number, so a value outside the enum, 7 for instance, ends
    // here: no call passes and nothing is thrown.
    default: return false;
  }
}

}  // namespace Lumvik::database
