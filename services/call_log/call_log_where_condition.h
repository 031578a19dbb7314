// Lumvik::database::CallLogWhereCondition: the one condition the call log
// accepts, a filter on the call's kind set with
// SetCondition("Filter", Equals, value). Every other form throws
// Lumvik::Exception. A plain value; UI thread only.
#pragma once

#include <cstdint>

#include "services/database/query.h"

namespace Lumvik::database {

class CallLogWhereCondition : public IWhereCondition {
 public:
  // Filter values; any other value keeps no call.
  enum Filter : std::int32_t { All = 0, Missed = 1, Incoming = 2, Outgoing = 3 };

  void SetCondition(BString field, Operator op, bool value) override;
  // Checks the operator (only Equals), then the field ("Filter", without
  // regard to case), and keeps the value unchecked.
  void SetCondition(BString field, Operator op, long value) override;
  void SetCondition(BString field, Operator op, boost::gregorian::date value) override;
  void SetCondition(BString field, Operator op, BString value) override;
  void Join(BooleanOperator op, boost::shared_ptr<IWhereCondition> other) override;

  std::int32_t GetFilter() const { return m_Filter; }
  // Whether a call of the phone's kind `iom` passes the filter.
  bool Keeps(std::int32_t iom) const;

 private:
  std::int32_t m_Filter = All;
};

}  // namespace Lumvik::database
