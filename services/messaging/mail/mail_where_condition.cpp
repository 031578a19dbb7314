/*
 * Decides whether a contents-table row or a loaded message meets a query, and where a late message
 * belongs in a sorted list. SetCondition picks the comparer by the type of the value; IsMatch asks
 * that comparer first, then Evaluate works through the joined conditions. A row can leave the
 * answer at kUndecided, while the loaded-message form gives only kMatch or kNoMatch. Field names
 * are looked at during matching, not when a condition is set.
 */
#include "services/messaging/mail/mail_where_condition.h"

#include <boost/make_shared.hpp>

#include "platform/locale/system_time.h"
#include "services/database/exception.h"
#include "services/machine_status/status/machine_status.h"
#include "services/messaging/mail/mail_message.h"

namespace Lumvik::database {

namespace {

constexpr char16_t kStringComparer[] = u"MailComparer<class Bstrlib::BString>::IsMatch";
constexpr char16_t kDateComparer[] = u"MailComparer<class boost::gregorian::date>::IsMatch";
constexpr char16_t kSetCondition[] = u"Lumvik::database::MailWhereCondition::SetCondition";
constexpr char16_t kIsMatch[] = u"Lumvik::database::MailWhereCondition::IsMatch";
constexpr std::uint64_t kTicksPerDay = 864000000000ULL;

// A column's text; empty for a missing or error value.
std::u16string_view RowText(std::span<const mapi::PropValue> row, std::size_t column) {
  if (column >= row.size() || mapi::PropType(row[column].tag) != mapi::PT_UNICODE) return {};
  return row[column].text;
}

// A column's file time; zero for a missing or error value.
std::uint64_t RowTime(std::span<const mapi::PropValue> row, std::size_t column) {
  if (column >= row.size() || mapi::PropType(row[column].tag) != mapi::PT_SYSTIME) return 0;
  return row[column].time;
}

// Whole days since 1601-01-01, where FILETIME counting starts; the division drops the time of day.
// 1296000000000 ticks, a day and a half, gives 1 and so 1601-01-02. A zero time gives 1601-01-01
// itself, which is how a missing time gets compared.
boost::gregorian::date UtcDate(std::uint64_t fileTime) {
  return boost::gregorian::date(1601, 1, 1) +
         boost::gregorian::date_duration(static_cast<long>(fileTime / kTicksPerDay));
}

std::uint64_t FileTimeOf(const Services::Time& time) {
  winlocale::FILETIME fileTime{};
  if (!time.IsValid() || !winlocale::SystemTimeToFileTime(&time.GetSystemTime(), &fileTime)) return 0;
  return winlocale::FileTimeValue(fileTime);
}

bool IsField(const BString& field, const char16_t* name) { return field.caselessEqual(BString(name)); }

int ToResult(bool match) { return match ? kMatch : kNoMatch; }

}  // namespace

// --- Text comparer ---

bool MailComparer<BString>::Compare(std::u16string_view left) const {
  // Views compare code unit by code unit, with no locale: "Z" (0x5A) is less than "a" (0x61), and
  // a prefix is less than the longer text.
  const std::u16string_view right = m_Value.view();
  switch (m_Operator) {
    case Equals: return left == right;
    case DoesNotEqual: return left != right;
    case LT: return left < right;
    case GT: return !(left <= right);
    case LTE: return left <= right;
    case GTE: return !(left < right);
    default: return false;  // Like and unknown operators never match
  }
}

int MailComparer<BString>::IsMatch(std::span<const mapi::PropValue> row, bool receiveFolder) {
  if (IsField(m_Field, u"Sender")) return ToResult(Compare(RowText(row, kRowSender)));
  if (IsField(m_Field, u"SenderAddress")) {
    const BString address(RowText(row, kRowSenderAddress).data(),
                          static_cast<std::int32_t>(RowText(row, kRowSenderAddress).size()));
    return ToResult(Compare(address.view()) || Compare(MailMessage::EscapeQuotes(address).view()) ||
                    Compare(MailMessage::GetRawAddress(address).view()));
  }
  if (IsField(m_Field, u"Subject")) return ToResult(Compare(RowText(row, kRowSubject)));
  if (IsField(m_Field, u"Receiver")) {
    // Rows carry no recipient: in the receive folder the receiver is the
    // phone's owner, whatever the operator; elsewhere only the loaded message can tell.
    if (receiveFolder && m_Value.caselessEqual(Services::MachineStatus::GetPhoneNumber())) return kMatch;
    return kUndecided;
  }
  // The field's name is first tested here, so a condition set on a wrong field fails when it is
  // matched and not in SetCondition; a joined one that Evaluate does not reach does not throw.
  throw Exception(BString(u"Attempted to compare a non-string field to a string"), BString(kStringComparer), 115);
}

int MailComparer<BString>::IsMatch(MailMessage& message) {
  if (IsField(m_Field, u"Sender")) return ToResult(Compare(message.GetSender().view()));
  if (IsField(m_Field, u"SenderAddress")) {
    const BString address = message.GetSenderAddress();
    return ToResult(Compare(address.view()) || Compare(MailMessage::GetRawAddress(address).view()));
  }
  if (IsField(m_Field, u"Subject")) return ToResult(Compare(message.GetBody().view()));
  if (IsField(m_Field, u"Receiver")) return ToResult(Compare(message.GetReceiver().view()));
  throw Exception(BString(u"Attempted to compare a non-string field to a string"), BString(kStringComparer), 151);
}

// --- Date comparer ---

bool MailComparer<boost::gregorian::date>::Compare(std::uint64_t fileTime) const {
  const boost::gregorian::date left = UtcDate(fileTime);
  switch (m_Operator) {
    case Equals: return left == m_Value;
    case DoesNotEqual: return left != m_Value;
    case LT: return left < m_Value;
    case GT: return left > m_Value;
    case LTE: return left <= m_Value;
    case GTE: return left >= m_Value;
    default: return false;
  }
}

int MailComparer<boost::gregorian::date>::IsMatch(std::span<const mapi::PropValue> row, bool) {
  if (IsField(m_Field, u"DeliveryTime")) return ToResult(Compare(RowTime(row, kRowDeliveryTime)));
  throw Exception(BString(u"Attempted to compare a non-time field to a time"), BString(kDateComparer), 165);
}

int MailComparer<boost::gregorian::date>::IsMatch(MailMessage& message) {
  // An invalid received time becomes 0 in FileTimeOf, so it is compared like a row without a
  // delivery time.
  if (IsField(m_Field, u"DeliveryTime")) return ToResult(Compare(FileTimeOf(message.GetTimeReceived())));
  throw Exception(BString(u"Attempted to compare a non-time field to a time"), BString(kDateComparer), 179);
}

// --- Condition ---

void MailWhereCondition::SetCondition(BString, Operator, long) {
  throw Exception(BString(u"There are no int properties on Mail Messages"), BString(kSetCondition), 224);
}

void MailWhereCondition::SetCondition(BString, Operator, bool) {
  throw Exception(BString(u"There are no bool properties on Mail Messages"), BString(kSetCondition), 229);
}

// Setting again replaces the comparer, whichever type it had, and leaves the joined conditions in
// place.
void MailWhereCondition::SetCondition(BString field, Operator op, boost::gregorian::date value) {
  m_Comparer = std::make_shared<MailComparer<boost::gregorian::date>>(std::move(field), op, value);
}

void MailWhereCondition::SetCondition(BString field, Operator op, BString value) {
  m_Comparer = std::make_shared<MailComparer<BString>>(std::move(field), op, std::move(value));
}

void MailWhereCondition::JoinWith(BooleanOperator op, const boost::shared_ptr<IWhereCondition>& other) {
  auto condition = boost::dynamic_pointer_cast<MailWhereCondition>(other);
  if (!condition) {
    throw Exception(BString(u"Only a mail condition can be joined."),
                    BString(u"Lumvik::database::MailWhereCondition::Join"), __LINE__);
  }
  // The other condition is shared, not copied, so changes made to it later count here too.
  m_Joined.emplace_back(op, std::move(condition));
}

// `result` starts as the condition's own answer. And goes on only from kMatch, Or only from
// kNoMatch; otherwise the whole chain ends with the current result. With kNoMatch first, "And B Or
// C" returns kNoMatch without testing B or C; with kMatch first and B failing, the result becomes
// kNoMatch and Or then asks C. kUndecided stops at either operator. An operator other than And or
// Or throws only when the loop reaches it.
template <class EvaluateJoined>
int MailWhereCondition::Evaluate(int result, const EvaluateJoined& evaluateJoined, int line) {
  for (const auto& [op, joined] : m_Joined) {
    if (op != And && op != Or) throw Exception(BString(u"Unexcpected boolean operator"), BString(kIsMatch), line);
    if (op == And && result != kMatch) return result;
    if (op == Or && result != kNoMatch) return result;
    result = evaluateJoined(*joined);
  }
  return result;
}

int MailWhereCondition::IsMatch(std::span<const mapi::PropValue> row, bool receiveFolder) {
  // Without a comparer everything matches, and the joined conditions are not asked.
  if (!m_Comparer) return kMatch;
  return Evaluate(
      m_Comparer->IsMatch(row, receiveFolder),
      [&](MailWhereCondition& joined) { return joined.IsMatch(row, receiveFolder); }, 278);
}

int MailWhereCondition::IsMatch(MailMessage& message) {
  if (!m_Comparer) return kMatch;
  return Evaluate(
      m_Comparer->IsMatch(message), [&](MailWhereCondition& joined) { return joined.IsMatch(message); }, 324);
}

// Copies the joined conditions recursively, so later joins or settings on the originals do not
// change the clone.
MailWhereCondition MailWhereCondition::CloneValue() const {
  MailWhereCondition clone;
  if (m_Comparer) clone.m_Comparer = m_Comparer->Clone();
  clone.m_IncludeSentItems = m_IncludeSentItems;
  for (const auto& [op, joined] : m_Joined) {
    clone.m_Joined.emplace_back(op, boost::make_shared<MailWhereCondition>(joined->CloneValue()));
  }
  return clone;
}

std::shared_ptr<MailWhereCondition> MailWhereCondition::Clone() const {
  return std::make_shared<MailWhereCondition>(CloneValue());
}

// --- Sort ---

bool MailSortBy::Before(MailMessage& first, MailMessage& second) const {
  // A sort field that none of the branches knows leaves this value, so the answer is true when
  // ascending and false when descending.
  bool before = true;
  if (IsField(m_Field, u"Sender")) {
    before = first.GetSender().view() < second.GetSender().view();
  } else if (IsField(m_Field, u"Receiver")) {
    before = first.GetReceiver().view() < second.GetReceiver().view();
  } else if (IsField(m_Field, u"Subject")) {
    before = first.GetBody().view() < second.GetBody().view();
  } else if (IsField(m_Field, u"DeliveryTime")) {
    const Services::Time a = first.GetTimeReceived();
    const Services::Time b = second.GetTimeReceived();
    // If just one time is valid, that message comes first; if neither is, the answer is false.
    // Both hold before the direction is applied.
    before = a.IsValid() && b.IsValid() ? FileTimeOf(a) < FileTimeOf(b) : a.IsValid();
  } else if (IsField(m_Field, u"Size")) {
    before = first.GetSize() < second.GetSize();
  }
  // Negation also turns ties round: equal keys give false when ascending and true when descending.
  // As a message can then be before itself, this is a test for inserting one message and not a
  // comparator for std::sort.
  return m_Direction == Descending ? !before : before;
}

}  // namespace Lumvik::database
