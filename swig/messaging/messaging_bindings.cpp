// The messaging service as page scripts see it: mail accounts, message
// stores with their live results and messages, SMS conversations and the
// list generators over all three (the generators' faces and events, the
// conditions' SetCondition and Join and the Time class are the core
// module's).
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/binding/constant_table.h"
#include "foundation/binding/shared_object.h"
#include "molvo/include/SequentialGeneratorBindings.h"
#include "platform/lua/guard.h"
#include "platform/mapi/mapi.h"
#include "services/messaging/mail/mail_database.h"
#include "services/messaging/mail/mail_query_result.h"
#include "services/messaging/mail/mail_where_condition.h"
#include "services/messaging/threads/message_threader.h"
#include "services/shell/shell.h"
#include "swig/core/record_family_bindings.h"
#include "swig/messaging/messaging_generators.h"
#include "swig/messaging/messaging_module.h"

namespace Lumvik::Bindings {

namespace {

using namespace Lumvik::database;
using swigrt::Class;

// --- the databases ---
template <class Record>
swigrt::Counted<IQueryResult<Record>> Select(IDatabase<Record>& database, IWhereCondition* where, ISortBy* sort) {
  // The result goes back as Counted, the wrapper NewThreader also fills from a reference-counted
  // pointer, so the script's handle holds its own share of the result.
  return {database.Select(where, sort)};
}
// Takes the interface rather than a concrete store, so one registration serves both
// MailAccountDatabase and MailDatabase. The store's number goes back to the script unchanged.
template <class Record>
std::int32_t Insert(IDatabase<Record>& database, Record* record) {
  return database.Insert(record);
}
template <class Record>
std::int32_t Delete(IDatabase<Record>& database, Record* record) {
  return database.Delete(record);
}
template <class Record>
std::int32_t Update(IDatabase<Record>& database, Record* record) {
  return database.Update(record);
}

// Registers the four operations on the interface IDatabase<Record>. There is no Constructor here:
// a script makes one of the concrete databases, which reach these methods by naming the interface
// as their BaseClass.
template <class Record>
void DefineDatabaseFace(const char* scriptName, const char* readable) {
  // Class<IDatabase<Record>> depends on the template parameter, so the calls below need the word
  // template; without it the compiler reads the following "<" as a comparison.
  Class<IDatabase<Record>>(scriptName, readable)
      .template Method<Select<Record>>("Select")
      .template Method<Insert<Record>>("Insert")
      .template Method<Delete<Record>>("Delete")
      .template Method<Update<Record>>("Update");
}

// Owned hands the new database over to the script side, in contrast to the Dependent results
// below, which only borrow. The log is passed on as a plain pointer, and no reference to it is
// taken here.
swigrt::Owned<MailAccountDatabase> NewAccountDatabase(Log::IScopedLog* log) { return {new MailAccountDatabase(log)}; }
swigrt::Owned<MailDatabase> NewMailDatabase(BString name, Log::IScopedLog* log) {
  // The name was taken by value, so it can be moved into the store without a second copy.
  return {new MailDatabase(std::move(name), log)};
}
// Both ids arrive as references, so this function has no null case of its own; the store decides
// what counts as equal.
bool CompareIDs(MailDatabase& database, const MessageID& first, const MessageID& second) {
  return database.CompareIDs(first, second);
}

// --- the messages ---
swigrt::Owned<std::uint32_t> GetSize(MailMessage& message) { return {new std::uint32_t(message.GetSize())}; }
// The id is a member of the message: it lives as long as the message.
swigrt::Dependent<MessageID> GetID(MailMessage& message) { return {&message.GetID()}; }

// The messaging program's own view of the message, after telling scripts where the shell goes.
void ShowMessageInShell(MailMessage& message) {
  // An email announces ShellLocation_EmailReadMessage and an SMS
  // ShellLocation_MessagingReadMessage. For the other types, MessageType_MMS for example, no
  // navigation is announced, but the message is still displayed below.
  switch (message.GetMessageType()) {
    case MessageType_Email: Services::Shell::OnNavigateTo().Invoke(Services::ShellLocation_EmailReadMessage); break;
    case MessageType_SMS: Services::Shell::OnNavigateTo().Invoke(Services::ShellLocation_MessagingReadMessage); break;
    default: break;
  }
  // The message is named by the bytes of its id, not by this object. The call comes after the
  // navigation event, so listeners hear of the move before the view is asked for.
  mapi::MailDisplayMessage(message.GetID().Bytes());
}

// A static function of the message class, so it needs no message: MessagingModule lists it among
// the module's functions as MailMessage_GetRawAddress and not as a method.
BString GetRawAddress(BString text) { return MailMessage::GetRawAddress(text); }

// --- the conversations ---
swigrt::Counted<MessageThreader> NewThreader(BString name, BString address, Log::IScopedLog* log) {
  // The new threader goes straight into an intrusive_ptr, so its first reference is held before
  // the script gets it. Name comes before address, the order in which scripts pass them.
  return {boost::intrusive_ptr<MessageThreader>(new MessageThreader(std::move(name), std::move(address), log))};
}
// The id is the entry's own or its message's, which the entry shares for its whole life.
swigrt::Dependent<MessageID> GetEntryID(IThreadedMessage& entry) { return {&entry.GetMessageID()}; }
// The threader opens its database once and keeps it for its whole life.
swigrt::Dependent<MailDatabase> GetMailDatabase(MessageThreader& threader) { return {&threader.GetMailDatabase()}; }

// Goes from the record to its database interface, then to the concrete database built on that
// interface, and last to the collection, result and generators. MailAccount gets no Constructor,
// so scripts meet accounts through query results.
void DefineAccounts() {
  Class<MailAccount>("MailAccount", "Lumvik::database::MailAccount *")
      .Method<&MailAccount::GetAccountName>("GetAccountName")
      .Method<&MailAccount::GetUnreadMessages>("GetUnreadMessages");
  // The second text is the C++ type name in SWIG's spelling, with a space before the closing
  // bracket.
  DefineDatabaseFace<MailAccount>("IDatabaseMailAccount",
                                  "Lumvik::database::IDatabase<Lumvik::database::MailAccount > *");
  Class<MailAccountDatabase>("MailAccountDatabase", "Lumvik::database::MailAccountDatabase *")
      .Constructor(swigrt::FunctionWrapper<NewAccountDatabase>)
      .BaseClass<IDatabase<MailAccount>>();
  // The names come in pairs, script name first and C++ type name second, for the collection, the
  // query result and the two generators. AddFamilyTypes in MessagingModule has to be called for
  // the same record, or the family is defined but not added to the module's list.
  DefineRecordFamily<MailAccount>(
      {"ICollectionMailAccount",
       "ICollection<Lumvik::database::MailAccount > *",
       "IQueryResultMailAccount",
       "Lumvik::database::IQueryResult<Lumvik::database::MailAccount > *",
       {"ItemGeneratorBaseMailAccount", "molvo::ItemGeneratorBase<Lumvik::database::MailAccount > *",
        "LibraryGeneratorMailAccount", "molvo::LibraryGenerator<Lumvik::database::MailAccount > *"}});
}

void DefineMessages() {
  // GetSize returns an owned pointer to a std::uint32_t, so the type needs a name. It gets no
  // methods, and a script receives a handle of this type, not a Lua number.
  swigrt::NameType<std::uint32_t>("ULONG *");
  // Named without any methods, so that MessageID below can state it as its base class.
  swigrt::NameType<IBinarySerializable>("IBinarySerializable *");
  Class<MessageID>("MessageID", "Lumvik::database::MessageID *")
      .Constructor(swigrt::Construct<MessageID>)
      .BaseClass<IBinarySerializable>();
  // Registers the enumeration as a type; the values scripts compare with come from
  // MessagingConstants.
  swigrt::Enumeration<MessageType>("MessageType", "Lumvik::database::MessageType *");
  // The attribute Unread and the methods GetUnread and SetUnread run the same two functions, so
  // assigning the attribute has the effect of calling the setter.
  Class<MailMessage>("MailMessage", "Lumvik::database::MailMessage *")
      .Method<&MailMessage::GetMessageType>("GetMessageType")
      .Method<&MailMessage::GetSender>("GetSender")
      .Method<&MailMessage::GetSenderAddress>("GetSenderAddress")
      .Method<&MailMessage::GetReceiver>("GetReceiver")
      .Method<&MailMessage::GetSubject>("GetSubject")
      .Method<&MailMessage::GetBody>("GetBody")
      .Method<&MailMessage::IsBodyPlainText>("IsBodyPlainText")
      .Method<&MailMessage::IsBodyHTML>("IsBodyHTML")
      .Method<&MailMessage::GetUnread>("GetUnread")
      .Method<&MailMessage::SetUnread>("SetUnread")
      .Property<&MailMessage::GetUnread, &MailMessage::SetUnread>("Unread")
      .Method<&MailMessage::GetTimeReceived>("GetTimeReceived")
      .Method<GetSize>("GetSize")
      .Method<GetID>("GetID")
      .Method<ShowMessageInShell>("ShowMessageInShell");
  DefineDatabaseFace<MailMessage>("IDatabaseMailMessage",
                                  "Lumvik::database::IDatabase<Lumvik::database::MailMessage > *");
  // Select, Insert, Delete and Update come from the base class defined just above; what follows is
  // peculiar to a message store.
  Class<MailDatabase>("MailDatabase", "Lumvik::database::MailDatabase *")
      .Constructor(swigrt::FunctionWrapper<NewMailDatabase>)
      .BaseClass<IDatabase<MailMessage>>()
      .Method<&MailDatabase::Synchronize>("Synchronize")
      .Method<&MailDatabase::DeleteStore>("DeleteStore")
      .Method<&MailDatabase::GetUnreadMessageCount>("GetUnreadMessageCount")
      .Method<CompareIDs>("CompareIDs");
  DefineRecordFamily<MailMessage>(
      {"ICollectionMailMessage",
       "ICollection<Lumvik::database::MailMessage > *",
       "IQueryResultMailMessage",
       "Lumvik::database::IQueryResult<Lumvik::database::MailMessage > *",
       {"ItemGeneratorBaseMailMessage", "molvo::ItemGeneratorBase<Lumvik::database::MailMessage > *",
        "LibraryGeneratorMailMessage", "molvo::LibraryGenerator<Lumvik::database::MailMessage > *"}});
  // The family call above names the first two bases, so this class follows it. It has no
  // Constructor: a script gets a result by selecting from a store.
  Class<MailQueryResult>("MailQueryResult", "Lumvik::database::MailQueryResult *")
      .BaseClass<IQueryResult<MailMessage>, ICollection<MailMessage>, ICollectionNotify>();
  Class<MailWhereCondition>("MailWhereCondition", "Lumvik::database::MailWhereCondition *")
      .Constructor(swigrt::ConstructShared<MailWhereCondition>)  // shared, so the core module's Join can take it
      .BaseClass<IWhereCondition>();
  // Made with plain Construct, unlike the condition above, which has to be shared for Join.
  Class<MailSortBy>("MailSortBy", "Lumvik::database::MailSortBy *")
      .Constructor(swigrt::Construct<MailSortBy>)
      .BaseClass<ISortBy>();
}

// Takes the definition under construction because the sequential generator helper at the end wants
// the module itself, whereas the record families are added later through AddFamilyTypes.
void DefineConversations(swigrt::ModuleDefinition& module) {
  swigrt::NameType<Services::Time>("Lumvik::Services::Time *");
  Class<IThreadedMessage>("IThreadedMessage", "Lumvik::database::IThreadedMessage *")
      .Method<&IThreadedMessage::GetMessageType>("GetMessageType")
      .Method<&IThreadedMessage::GetSender>("GetSender")
      .Method<&IThreadedMessage::GetReceiver>("GetReceiver")
      .Method<&IThreadedMessage::GetMessageBody>("GetMessageBody")
      .Method<&IThreadedMessage::GetReceivedTime>("GetReceivedTime")
      .Method<GetEntryID>("GetMessageID");
  // Written out by hand since conversation entries have no database and no query result, so
  // DefineRecordFamily does not fit them.
  Class<ICollection<IThreadedMessage>>("ICollectionIThreadedMessage",
                                       "ICollection<Lumvik::database::IThreadedMessage > *")
      .BaseClass<ICollectionNotify>()
      .Method<swigrt::CollectionItem<IThreadedMessage>>("GetItem");
  // The threader is itself the collection of its entries, so a script can hand it to a generator
  // directly instead of selecting from it first.
  Class<MessageThreader>("MessageThreader", "Lumvik::database::MessageThreader *")
      .Constructor(swigrt::FunctionWrapper<NewThreader>)
      .BaseClass<ICollection<IThreadedMessage>, ICollectionNotify>()
      .Method<&MessageThreader::DeleteThread>("DeleteThread")
      .Method<&MessageThreader::Delete>("Delete")
      .Method<GetMailDatabase>("GetMailDatabase");
  // The first text is the ending of the script names, as in
  // SequentialLibraryGeneratorIThreadedMessage. The second is the bare type name, without the " *"
  // that the Class calls carry.
  molvo::DefineSequentialGeneratorClasses<IThreadedMessage>(module, "IThreadedMessage",
                                                            "Lumvik::database::IThreadedMessage");
}

// The values are taken from the enumeration itself, so what a script compares with GetMessageType
// cannot drift from the C++ side.
swigrt::ConstantTable MessagingConstants() {
  return {{"MessageType",
           {{"Email", MessageType_Email},
            {"SMS", MessageType_SMS},
            {"MMS", MessageType_MMS},
            {"Other", MessageType_Other}}}};
}

const swigrt::ModuleDefinition& MessagingModule() {
  // A local static is built on the first call and kept. If one of the definitions throws, the
  // static stays unbuilt and the next call runs them all again.
  static const swigrt::ModuleDefinition module = [] {
    swigrt::ModuleDefinition definition{"messaging_svc",
                                        {},
                                        {{"MailMessage_GetRawAddress", swigrt::FunctionWrapper<GetRawAddress>}},
                                        swigrt::ConstantsOf(MessagingConstants())};
    DefineAccounts();
    DefineMessages();
    DefineConversations(definition);
    // Types defined one by one are listed by hand, so a new class needs its TypeOf here as well as
    // its definition. The families' types are added below.
    for (swig_type_info* type :
         {swigrt::TypeOf<IDatabase<MailAccount>>(), swigrt::TypeOf<MailAccountDatabase>(),
          swigrt::TypeOf<IDatabase<MailMessage>>(), swigrt::TypeOf<MailDatabase>(), swigrt::TypeOf<MailQueryResult>(),
          swigrt::TypeOf<MailWhereCondition>(), swigrt::TypeOf<MailSortBy>(), swigrt::TypeOf<MessageID>(),
          swigrt::TypeOf<MessageType>(), swigrt::TypeOf<std::uint32_t>(), swigrt::TypeOf<IThreadedMessage>(),
          swigrt::TypeOf<ICollection<IThreadedMessage>>(), swigrt::TypeOf<MessageThreader>()}) {
      definition.types.push_back(type);
    }
    AddFamilyTypes<MailAccount>(definition);
    AddFamilyTypes<MailMessage>(definition);
    return definition;
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, MessagingModule()); }

}  // namespace

// OpenModule runs inside the guard because the first call builds all the definitions, which
// allocates and may throw, and a C++ exception must not unwind through Lua's C frames.
int OpenMessaging(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
