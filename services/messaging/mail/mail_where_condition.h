// The mail database's query vocabulary: MailWhereCondition (one comparison
// of a text or a date field, joined left to right with others) and
// MailSortBy (the sort handed to the store's table, and the in-memory order
// of messages that arrive later).
//
// The mail database evaluates conditions itself, on each contents-table row
// while it reads a folder (the row form, which may answer "undecided" when
// only the loaded message can tell) and on loaded messages (the message
// form). Fields: "Sender", "SenderAddress", "Subject", "Receiver" (text) and
// "DeliveryTime" (a UTC calendar date); names match without regard to case,
// values case-sensitively. Joins are evaluated strictly left to right, with
// no precedence. A condition that scripts join lives in shared ownership
// (SharedWhereCondition), as the joined condition is kept; clones handed to
// the database are plain copies. UI thread only.
#pragma once

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/mapi/mapi.h"
#include "services/database/query.h"
#include "services/database/shared_condition.h"

namespace Lumvik::database {

class MailMessage;

enum MatchResult : int { kMatch = 0, kNoMatch = 1, kUndecided = 2 };

// The row columns conditions read, by position in a contents-table row.
enum MailRowColumn : std::size_t { kRowSender = 1, kRowSenderAddress = 2, kRowSubject = 3, kRowDeliveryTime = 4 };

class IMailComparer {
 public:
  virtual ~IMailComparer() = default;
  virtual int IsMatch(MailMessage& message) = 0;
  virtual int IsMatch(std::span<const mapi::PropValue> row, bool receiveFolder) = 0;
  virtual std::shared_ptr<IMailComparer> Clone() const = 0;
};

template <class T>
class MailComparer;

template <>
class MailComparer<BString> final : public IMailComparer {
 public:
  MailComparer(BString field, Operator op, BString value)
      : m_Field(std::move(field)), m_Operator(op), m_Value(std::move(value)) {}
  int IsMatch(MailMessage& message) override;
  int IsMatch(std::span<const mapi::PropValue> row, bool receiveFolder) override;
  std::shared_ptr<IMailComparer> Clone() const override { return std::make_shared<MailComparer>(*this); }

 private:
  bool Compare(std::u16string_view left) const;

  BString m_Field;
  Operator m_Operator;
  BString m_Value;
};

template <>
class MailComparer<boost::gregorian::date> final : public IMailComparer {
 public:
  MailComparer(BString field, Operator op, boost::gregorian::date value)
      : m_Field(std::move(field)), m_Operator(op), m_Value(value) {}
  int IsMatch(MailMessage& message) override;
  int IsMatch(std::span<const mapi::PropValue> row, bool receiveFolder) override;
  std::shared_ptr<IMailComparer> Clone() const override { return std::make_shared<MailComparer>(*this); }

 private:
  bool Compare(std::uint64_t fileTime) const;

  BString m_Field;
  Operator m_Operator;
  boost::gregorian::date m_Value;
};

class MailWhereCondition : public SharedWhereCondition {
 public:
  // Throws: mail messages have no number fields.
  void SetCondition(BString field, Operator op, long value) override;
  // Throws: mail messages have no flag fields.
  void SetCondition(BString field, Operator op, bool value) override;
  void SetCondition(BString field, Operator op, boost::gregorian::date value) override;
  void SetCondition(BString field, Operator op, BString value) override;

  int IsMatch(std::span<const mapi::PropValue> row, bool receiveFolder);
  int IsMatch(MailMessage& message);
  std::shared_ptr<MailWhereCondition> Clone() const;

  // Select also reads the store's Sent Items folder.
  bool GetIncludeSentItems() const { return m_IncludeSentItems; }
  void SetIncludeSentItems(bool include) { m_IncludeSentItems = include; }

 private:
  // `other` must be a MailWhereCondition.
  void JoinWith(BooleanOperator op, const boost::shared_ptr<IWhereCondition>& other) override;
  template <class Evaluate>
  int Evaluate(int first, const Evaluate& evaluateJoined, int line);
  MailWhereCondition CloneValue() const;

  std::vector<std::pair<BooleanOperator, boost::shared_ptr<MailWhereCondition>>> m_Joined;
  std::shared_ptr<IMailComparer> m_Comparer;
  bool m_IncludeSentItems = false;
};

class MailSortBy : public ISortBy {
 public:
  std::shared_ptr<MailSortBy> Clone() const { return std::make_shared<MailSortBy>(*this); }
  // Whether `first` (a message being inserted) belongs before `second`.
  bool Before(MailMessage& first, MailMessage& second) const;
};

}  // namespace Lumvik::database
