// Lumvik::database::SharedWhereCondition: a condition that lives in shared
// ownership (made with boost::make_shared or boost::shared_ptr), so that
// scripts can join it by handing the condition object itself: the join
// takes a shared reference from the object, never a reference that does not
// own it.
//
// A join keeps the joined condition, and a condition that held itself, or
// held a condition that holds it, would be walked without end: such a join
// is refused (WouldHoldItself) with Lumvik::Exception. What a condition
// holds is remembered for its life, also across a later SetCondition, so a
// refusal errs on the safe side. UI thread, like every condition.
#pragma once

#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "services/database/query.h"

namespace Lumvik::database {

class SharedWhereCondition : public IWhereCondition, public boost::enable_shared_from_this<SharedWhereCondition> {
 public:
  // Checks the join, remembers `other` and hands it to JoinWith; null leaves the condition as it is.
  void Join(BooleanOperator op, boost::shared_ptr<IWhereCondition> other) final;

  // Whether `condition` is among the conditions joined into this one, at any depth.
  bool Holds(const IWhereCondition& condition) const;

 protected:
  // Combines what this condition holds with `other` (never null) under `op`.
  virtual void JoinWith(BooleanOperator op, const boost::shared_ptr<IWhereCondition>& other) = 0;

 private:
  std::vector<boost::shared_ptr<IWhereCondition>> m_Joined;
};

// Whether joining `other` into `condition` would make `condition` hold itself.
bool WouldHoldItself(const IWhereCondition& condition, const IWhereCondition& other);

// The shared reference of a condition object: null when it is not a
// SharedWhereCondition or no shared pointer owns it.
boost::shared_ptr<IWhereCondition> SharedFromCondition(IWhereCondition& condition);

}  // namespace Lumvik::database
