// The common methods of query conditions and sort orders, which the
// database modules hand to scripts: every condition answers SetCondition and
// Join, every sort order SORTBY, whichever module made it.
#include <cstdint>

#include <boost/date_time/gregorian/greg_date.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/binding/binding.h"
#include "services/database/query.h"
#include "services/database/shared_condition.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Bindings {

namespace {

using boost::gregorian::date;
using database::IWhereCondition;
using swigrt::Class;
using SharedCondition = boost::shared_ptr<IWhereCondition>;

// The form follows the value: a date object, a boolean, a text that is no
// number (nil gives the empty text), else the integer part of the number.
int SetCondition(lua_State* L) {
  if (lua_gettop(L) != 4) swigrt::ThrowNoMatchingOverload("IWhereCondition_SetCondition");
  IWhereCondition& condition = swigrt::Self<IWhereCondition>(L);
  BString field = calvane::ScriptValue<BString>::Read(L, 2);
  const auto op = static_cast<database::Operator>(calvane::ScriptValue<std::int32_t>::Read(L, 3));
  void* day = nullptr;
  if (lua_isuserdata(L, 4) && swigrt::Convert(L, 4, swigrt::TypeOf<date>(), &day) && day) {
    condition.SetCondition(std::move(field), op, *static_cast<const date*>(day));
  } else if (lua_isboolean(L, 4)) {
    condition.SetCondition(std::move(field), op, static_cast<bool>(lua_toboolean(L, 4)));
  } else if (!lua_isnumber(L, 4)) {
    condition.SetCondition(std::move(field), op, calvane::ScriptValue<BString>::Read(L, 4));
  } else {
    condition.SetCondition(std::move(field), op, static_cast<long>(calvane::ScriptValue<std::int32_t>::Read(L, 4)));
  }
  return 0;
}

// The other condition: a shared reference object, a condition object in
// shared ownership, or nil (which joins nothing).
SharedCondition ReadJoined(lua_State* L, int index) {
  if (lua_isnil(L, index)) return nullptr;
  void* object = nullptr;
  if (swigrt::Convert(L, index, swigrt::TypeOf<SharedCondition>(), &object)) {
    return object ? *static_cast<SharedCondition*>(object) : nullptr;
  }
  SharedCondition shared = database::SharedFromCondition(swigrt::ReadReference<IWhereCondition>(L, index));
  if (!shared) throw swigrt::ScriptError("Join needs a condition that can be shared");
  return shared;
}

int Join(lua_State* L) {
  IWhereCondition& condition = swigrt::Self<IWhereCondition>(L);
  const auto op = static_cast<database::BooleanOperator>(calvane::ScriptValue<std::int32_t>::Read(L, 2));
  const SharedCondition other = ReadJoined(L, 3);
  if (other && database::WouldHoldItself(condition, *other)) {
    throw swigrt::ScriptError("A condition cannot be joined into itself");
  }
  condition.Join(op, other);
  return 0;
}

void DefineClasses() {
  swigrt::NameType<date>("boost::gregorian::date *");
  swigrt::NameType<SharedCondition>("boost::shared_ptr<Lumvik::database::IWhereCondition > *");
  Class<IWhereCondition>("IWhereCondition", "Lumvik::database::IWhereCondition *")
      .Destructor(nullptr)  // conditions belong to the module that made them
      .Method<SetCondition>("SetCondition")
      .Method<Join>("Join");
  Class<database::ISortBy>("ISortBy", "Lumvik::database::ISortBy *").Method<&database::ISortBy::SORTBY>("SORTBY");

  swigrt::Enumeration<database::Operator>("Operator", "Lumvik::database::Operator *");
  swigrt::Enumeration<database::BooleanOperator>("BooleanOperator", "Lumvik::database::BooleanOperator *");
  swigrt::Enumeration<database::SortDirection>("SortDirection", "Lumvik::database::SortDirection *");
  swigrt::Enumeration<database::DatabaseOperationResult>("DatabaseOperationResult",
                                                         "Lumvik::database::DatabaseOperationResult *");
}

}  // namespace

void DefineQueryClasses(swigrt::ModuleDefinition& module) {
  DefineClasses();
  for (swig_type_info* type :
       {swigrt::TypeOf<IWhereCondition>(), swigrt::TypeOf<database::ISortBy>(), swigrt::TypeOf<date>(),
        swigrt::TypeOf<SharedCondition>(), swigrt::TypeOf<database::Operator>(),
        swigrt::TypeOf<database::BooleanOperator>(), swigrt::TypeOf<database::SortDirection>(),
        swigrt::TypeOf<database::DatabaseOperationResult>()}) {
    module.types.push_back(type);
  }
}

}  // namespace Lumvik::Bindings
