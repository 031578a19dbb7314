/*
 * Refuses joins that would close a loop: Join asks WouldHoldItself, which searches the other
 * condition through Holds, and only then records it and calls the derived class's JoinWith.
 */
#include "services/database/shared_condition.h"

#include <boost/smart_ptr/bad_weak_ptr.hpp>

#include "services/database/exception.h"

namespace Lumvik::database {

void SharedWhereCondition::Join(BooleanOperator op, boost::shared_ptr<IWhereCondition> other) {
  if (!other) return;
  // If A already holds B, B.Join(A) finds B inside A and throws before B changes.
  if (WouldHoldItself(*this, *other)) {
    throw Exception(BString(u"A condition cannot be joined into itself."),
                    BString(u"Lumvik::database::SharedWhereCondition::Join"), __LINE__);
  }
  // Recorded before JoinWith, so even if that throws, a later join the other way round is still
  // refused.
  m_Joined.push_back(other);
  JoinWith(op, other);
}

bool SharedWhereCondition::Holds(const IWhereCondition& condition) const {
  for (const boost::shared_ptr<IWhereCondition>& joined : m_Joined) {
    if (joined.get() == &condition) return true;
    const auto* shared = dynamic_cast<const SharedWhereCondition*>(joined.get());
    if (shared && shared->Holds(condition)) return true;
  }
  return false;
}

bool WouldHoldItself(const IWhereCondition& condition, const IWhereCondition& other) {
  if (&condition == &other) return true;
  const auto* shared = dynamic_cast<const SharedWhereCondition*>(&other);
  return shared && shared->Holds(condition);
}

boost::shared_ptr<IWhereCondition> SharedFromCondition(IWhereCondition& condition) {
  auto* shared = dynamic_cast<SharedWhereCondition*>(&condition);
  if (!shared) return nullptr;
  try {
    return shared->shared_from_this();
  } catch (const boost::bad_weak_ptr&) {
    return nullptr;
  }
}

}  // namespace Lumvik::database
