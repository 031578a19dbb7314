// Lumvik::database::CallLogDatabase: the phone's call history for scripts.
//
// Select reads the phone's call log entry by entry in the phone's own order
// (newest first), keeps the calls a CallLogWhereCondition lets through, and
// finds each kept call's contact by its number in the contacts store. At
// most LastNumberOfCalls entries are read (0: all); the cap counts entries
// read, not kept. Delete and DeleteAll work on the log's EDB database
// ("clog.db" in "\pim.vol") directly; Insert and Update are refused.
//
// Any number of instances; each call opens what it needs and closes it
// before returning (also when it throws). Results are snapshots that own
// their records. UI thread only.
#pragma once

#include <cstdint>

#include "services/call_log/call_log_contact.h"
#include "services/database/query.h"
#include "services/database/simple_ptr_query_result.h"

namespace Lumvik::database {

using CallLogQueryResult = SimplePtrQueryResult<CallLogContact>;

class CallLogDatabase : public IDatabase<CallLogContact> {
 public:
  // `condition` must be a CallLogWhereCondition or null (every call); the
  // sort is ignored. Throws Lumvik::Exception when the log cannot be opened,
  // an entry cannot be sought or read, or the log cannot be closed; an
  // empty log gives an empty result.
  QueryResultPtr<CallLogContact> Select(IWhereCondition* condition, ISortBy* sort) override;
  // InvalidOperation, always.
  DatabaseOperationResult Insert(CallLogContact* record) override;
  DatabaseOperationResult Update(CallLogContact* record) override;
  // Deletes the first stored call with the record's start and end times:
  // Success, or Unknown when none matched or the database failed.
  DatabaseOperationResult Delete(CallLogContact* record) override;
  // Deletes every call of the log; failures end it silently.
  void DeleteAll();

  std::uint32_t GetLastNumberOfCalls() const { return m_LastNumberOfCalls; }
  void SetLastNumberOfCalls(std::uint32_t count) { m_LastNumberOfCalls = count; }

 private:
  std::uint32_t m_LastNumberOfCalls = 0;
};

}  // namespace Lumvik::database
