// The call log as page scripts see it: the database, its condition, the
// records with their matched contacts, the counted result with its vector
// face, and the list generators (whose faces and events are the core
// module's; the contact class is "contacts_database_svc"'s).
#include <limits>
#include <string>

#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/binding/constant_table.h"
#include "foundation/binding/out_param_class.h"
#include "foundation/binding/vector_face.h"
#include "platform/lua/guard.h"
#include "services/call_log/call_log_database.h"
#include "services/call_log/call_log_where_condition.h"
#include "swig/call_log_database/call_log_database_module.h"
#include "swig/core/record_family_bindings.h"

namespace Lumvik::Bindings {

namespace {

using database::CallLogContact;
using database::CallLogDatabase;
using database::CallLogQueryResult;
using database::CallLogWhereCondition;
using services::contacts::PoomContact;
using swigrt::Class;
using Records = ICollection<CallLogContact>;
using Result = database::IQueryResult<CallLogContact>;
using RecordVector = SharedRecords<CallLogContact>;

// The script face of a record's matched contact: it shares the contact, and
// so does the contact it gives.
struct MatchedContact {
  // Null when the record has no matched contact; the MatchedContact object itself exists either
  // way, and HasContact tells the two cases apart.
  boost::shared_ptr<PoomContact> contact;
};

// --- the database ---
swigrt::Counted<CallLogQueryResult> Select(database::IDatabase<CallLogContact>& database,
                                           database::IWhereCondition* where, database::ISortBy* sort) {
  const database::QueryResultPtr<CallLogContact> result = database.Select(where, sort);
  // The cast gives the script the concrete result class, with GetCount, GetItem and the vector
  // methods, instead of the bare query interface; it yields null for a null result or one of
  // another class. The return value is built while `result` still holds the object, since locals
  // are destroyed only afterwards.
  return {dynamic_cast<CallLogQueryResult*>(result.get())};
}
// One body serves Insert, Delete and Update: the member pointer is a template argument, so each
// instantiation is a separate plain function that can be registered by itself. It takes the
// interface, which lets the three be registered once on IDatabase and reached from CallLogDatabase
// through its base class.
template <database::DatabaseOperationResult (database::IDatabase<CallLogContact>::*Change)(CallLogContact*)>
std::int32_t Apply(database::IDatabase<CallLogContact>& database, CallLogContact* record) {
  // The record pointer is passed on as it came, null included, and the operation's result reaches
  // the script as a plain number.
  return (database.*Change)(record);
}
void SetCondition(CallLogWhereCondition& condition, BString field, std::int32_t op, std::int32_t value) {
  // Scripts have only numbers for enumerators, so the operator is turned back into its enum here,
  // and the value is widened to the long that the condition takes.
  condition.SetCondition(std::move(field), static_cast<database::Operator>(op), static_cast<long>(value));
}

// --- the record ---
swigrt::Owned<Services::Time> StartTime(CallLogContact& record) { return {new Services::Time(record.GetStartTime())}; }
swigrt::Owned<Services::Time> EndTime(CallLogContact& record) { return {new Services::Time(record.GetEndTime())}; }
// The getter is a template argument, so the four texts of a record share this body. The whole
// optional is copied to the heap, which keeps a missing text distinct from an empty one and leaves
// the script's copy independent of the record.
template <calvane::optional<BString> (CallLogContact::*Get)() const>
swigrt::Owned<calvane::optional<BString>> Text(CallLogContact& record) {
  return {new calvane::optional<BString>((record.*Get)())};
}
swigrt::Owned<MatchedContact> Contact(CallLogContact& record) {
  // Copying the shared pointer adds a share, so the contact stays alive for the script even after
  // the record is gone.
  return {new MatchedContact{record.GetSharedContact()}};
}
bool HasContact(MatchedContact& matched) { return matched.contact != nullptr; }
// Hands out one more share, so the contact may outlive this MatchedContact too. Without a contact
// the share is null, which is why a script asks HasValue first.
swigrt::Shared<boost::shared_ptr<PoomContact>> ContactValue(MatchedContact& matched) { return {matched.contact}; }

// --- the results and their vector ---
std::int32_t Count(CallLogQueryResult& result) { return result.GetCount(); }

// The result's records as a vector of the records themselves: a script
// holds a share of an element, which outlives its removal from the vector.
struct RecordVectorAccess {
  using Vector = RecordVector;
  using Index = std::int32_t;
  using In = CallLogContact*;  // nil stores a nil entry
  // Must return a reference: the vector methods work on the result's own storage through it, and a
  // copy would lose their changes.
  static auto& Items(RecordVector& vector) { return vector.records; }
  static swigrt::Shared<std::shared_ptr<CallLogContact>> Out(const std::shared_ptr<CallLogContact>& record) {
    return {record};
  }
  static std::shared_ptr<CallLogContact> Into(CallLogContact* record) {
    // The new share has to join the record's existing owners. A shared_ptr made from the raw
    // pointer would start a second count and delete the record twice. This requires that a
    // shared_ptr already owns the record; shared_from_this throws std::bad_weak_ptr otherwise.
    return record ? record->shared_from_this() : nullptr;
  }
  // Given as a double, the usual Lua number, because the limit of a vector can be far above what
  // the int32 Index holds.
  static double MaxSize(RecordVector& vector) { return static_cast<double>(vector.records.max_size()); }
};

// Appends like push_back: nil appends a nil entry.
void AddItem(CallLogQueryResult& result, CallLogContact* record) { result.Append(RecordVectorAccess::Into(record)); }

void DefineDatabaseAndCondition() {
  Class<database::IDatabase<CallLogContact>>("IDatabaseCallLogContact",
                                             "Lumvik::database::IDatabase<Lumvik::database::CallLogContact > *")
      .Method<Select>("Select")
      .Method<Apply<&database::IDatabase<CallLogContact>::Insert>>("Insert")
      .Method<Apply<&database::IDatabase<CallLogContact>::Delete>>("Delete")
      .Method<Apply<&database::IDatabase<CallLogContact>::Update>>("Update");
  // The call cap is offered both as a pair of methods and as a property over the same two
  // functions, so a script may mix the forms and sees one value.
  Class<CallLogDatabase>("CallLogDatabase", "Lumvik::database::CallLogDatabase *")
      .Constructor(swigrt::Construct<CallLogDatabase>)
      .BaseClass<database::IDatabase<CallLogContact>>()
      .Method<&CallLogDatabase::DeleteAll>("DeleteAll")
      .Method<&CallLogDatabase::GetLastNumberOfCalls>("GetLastNumberOfCalls")
      .Method<&CallLogDatabase::SetLastNumberOfCalls>("SetLastNumberOfCalls")
      .Property<&CallLogDatabase::GetLastNumberOfCalls, &CallLogDatabase::SetLastNumberOfCalls>("LastNumberOfCalls");
  Class<CallLogWhereCondition>("CallLogWhereCondition", "Lumvik::database::CallLogWhereCondition *")
      .Constructor(swigrt::Construct<CallLogWhereCondition>)
      .BaseClass<database::IWhereCondition>()
      .Method<SetCondition>("SetCondition");
}

void DefineRecord() {
  // No constructor is registered either: scripts get records from results and generators, already
  // owned by a shared_ptr, as RecordVectorAccess::Into needs.
  Class<CallLogContact>("CallLogContact", "Lumvik::database::CallLogContact *")
      .Destructor(nullptr)  // records are only ever shared
      .Method<StartTime>("GetStartTime")
      .Method<EndTime>("GetEndTime")
      .Method<&CallLogContact::IOMMissedCall>("IOMMissedCall")
      .Method<&CallLogContact::IOMIncomingCall>("IOMIncomingCall")
      .Method<&CallLogContact::IOMOutgoingCall>("IOMOutgoingCall")
      .Method<&CallLogContact::GetOutgoing>("GetOutgoing")
      .Method<&CallLogContact::GetConnected>("GetConnected")
      .Method<&CallLogContact::GetEnded>("GetEnded")
      .Method<&CallLogContact::GetRoaming>("GetRoaming")
      .Method<Text<&CallLogContact::GetNumber>>("GetNumber")
      .Method<Text<&CallLogContact::GetName>>("GetName")
      .Method<Text<&CallLogContact::GetNameType>>("GetNameType")
      .Method<Text<&CallLogContact::GetNote>>("GetNote")
      .Method<Contact>("GetPoomContact");
  // The contact class itself is "contacts_database_svc"'s, found by its type.
  Class<MatchedContact>("optionalPoomContact_p", "calvane::optional<Lumvik::services::contacts::PoomContact * > *")
      .Method<HasContact>("HasValue")
      .Method<ContactValue>("GetValue");
}

void DefineResults() {
  DefineRecordFamily<CallLogContact>(
      {"ICollectionCallLogContact",
       "ICollection<Lumvik::database::CallLogContact > *",
       "IQueryResultCallLogContact",
       "Lumvik::database::IQueryResult<Lumvik::database::CallLogContact > *",
       {"ItemGeneratorBaseCallLogContact", "molvo::ItemGeneratorBase<Lumvik::database::CallLogContact > *",
        "LibraryGeneratorCallLogContact", "molvo::LibraryGenerator<Lumvik::database::CallLogContact > *"}});
  Class<RecordVector> recordVector("vectorCallLogContact_p", "std::vector<Lumvik::database::CallLogContact * > *");
  recordVector.Destructor(nullptr);  // only ever the vector of a result
  swigrt::DefineVectorMethods<RecordVectorAccess>(recordVector);
  // Two sets of bases meet here: the query result and collection interfaces with their change
  // notification, and the record vector. A script can therefore use one object either as a
  // collection or as a vector.
  Class<CallLogQueryResult>("CallLogQueryResult", "Lumvik::SimplePtrQueryResult<Lumvik::database::CallLogContact > *")
      .BaseClass<Result, Records, ICollectionNotify>()
      .BaseClass<RecordVector>()
      .Method<Count>("GetCount")
      .Method<swigrt::CollectionItem<CallLogContact>>("GetItem")
      .Method<AddItem>("AddItem");
}

// The outer name is the class and the inner names are its values; scripts see them joined, as in
// CallLogWhereCondition_Missed.
swigrt::ConstantTable Constants() {
  return {
      {"CallLogWhereCondition",
       {{"All", CallLogWhereCondition::All},
        {"Missed", CallLogWhereCondition::Missed},
        {"Incoming", CallLogWhereCondition::Incoming},
        {"Outgoing", CallLogWhereCondition::Outgoing}}},
  };
}

const swigrt::ModuleDefinition& CallLogDatabaseModule() {
  // The static's initializer runs on the first call only, so the classes are defined once and
  // later opens reuse the same definition. If it throws, the static stays uninitialized and the
  // next call runs all the steps again.
  static const swigrt::ModuleDefinition module = [] {
    DefineDatabaseAndCondition();
    DefineRecord();
    DefineResults();
    swigrt::ModuleDefinition definition{
        "call_log_database_svc",
        {swigrt::TypeOf<database::IDatabase<CallLogContact>>(), swigrt::TypeOf<CallLogDatabase>(),
         swigrt::TypeOf<CallLogWhereCondition>(), swigrt::TypeOf<MatchedContact>(), swigrt::TypeOf<RecordVector>(),
         swigrt::TypeOf<CallLogQueryResult>(), swigrt::OutParamClass<bool>("out_param_bool", "out_param<bool > *")},
        {},
        swigrt::ConstantsOf(Constants()),
        swigrt::ReadOnlyAssignment::RunsTheSetter};
    // The types of the generic record family are added to the list after it is built, which is why
    // the definition is a named local and not returned straight from the braces.
    AddFamilyTypes<CallLogContact>(definition);
    return definition;
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, CallLogDatabaseModule()); }

}  // namespace

int OpenCallLogDatabase(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
