/*
 * Opens the contacts store for the process and carries requests and change notices between it and
 * the rest of the system. Instance creates the one database, and InitializePoom logs on, fetches
 * the contacts folder and registers the named properties; store operations need that done first,
 * because they work through m_App and m_Folder. Select wraps a store collection in a
 * PoomQueryResult, while Insert, Update and Delete leave the item work to PoomContact and
 * translate its HRESULT. Change notices travel from the store's callback through the relay and the
 * Dispatcher to OnStoreNotification, which fires the events.
 */
#include "services/contacts/poom_database.h"

#include <chrono>
#include <cstdlib>

#include "foundation/dispatch/dispatcher.h"
#include "services/contacts/poom_query_result.h"
#include "services/contacts/poom_where_condition.h"
#include "services/database/exception.h"

namespace Lumvik::services::contacts {

namespace {

using database::DatabaseOperationResult;
using wintypes::Failed;
using wintypes::HRESULT;

const char16_t kInitializePoom[] = u"Lumvik::services::contacts::PoomDatabase::InitializePoom";
const char16_t kSelect[] = u"Lumvik::services::contacts::PoomDatabase::Select";
const char16_t kInsert[] = u"Lumvik::services::contacts::PoomDatabase::Insert";

// Covers changes made on the device and those brought by a sync; OnStoreNotification handles the
// two kinds in pairs.
constexpr std::uint32_t kNotifyOnDeviceAndSync = pim::kNotifyDevice | pim::kNotifySync;

PoomDatabase*& InstanceSlot() {
  static PoomDatabase* instance = nullptr;
  return instance;
}

// The pointer is allocated once and never freed, so the logger can still be read while static
// objects are destroyed at exit.
boost::intrusive_ptr<Log::IScopedLog>& LogSlot() {
  static auto& log = *new boost::intrusive_ptr<Log::IScopedLog>;
  return log;
}

std::atomic<win::HWND>& OwnerWindowSlot() {
  static std::atomic<win::HWND> window{0};
  return window;
}

void Check(HRESULT result, int line) {
  if (Failed(result)) throw Exception(result, BString(kInitializePoom), line);
}

// Select compares condition texts with this one, so a query counts as the favourites query only
// when it formats to exactly the same string.
const BString& FavouritesText() {
  static const BString& text = *new BString(FavouritesConditionText());
  return text;
}

}  // namespace

// Hands store notifications, from whatever thread, to the UI thread; the
// database clears it when it goes, so nothing posted runs after that.
struct PoomDatabase::NotificationRelay {
  std::mutex lock;
  PoomDatabase* database = nullptr;

  // The lock is let go on return, so it guards only the read. Using the pointer afterwards relies
  // on handling and release both taking place on the UI thread.
  PoomDatabase* Target() {
    std::lock_guard guard(lock);
    return database;
  }
};

PoomDatabase& PoomDatabase::Instance() {
  PoomDatabase*& instance = InstanceSlot();
  if (!instance) {
    auto* database = new PoomDatabase;
    try {
      database->InitializePoom();
    } catch (...) {
      delete database;  // nothing is kept: the next call tries again
      throw;
    }
    instance = database;
    // The store is let go of at process exit: the folder released, logged
    // off. The object itself stays: results and contacts that scripts still
    // hold are collected later in the exit and disconnect from its events.
    static const bool releasedAtExit = (std::atexit([] {
                                          // The slot is read at exit instead of a pointer being
                                          // captured, because the handler is registered once while
                                          // tests may have replaced the database since.
                                          if (PoomDatabase* open = InstanceSlot()) open->ReleaseStore();
                                        }),
                                        true);
    (void)releasedAtExit;
  }
  return *instance;
}

void DestroyContactDatabaseForTesting() {
  delete InstanceSlot();
  InstanceSlot() = nullptr;
}

void PoomDatabase::SetLog(boost::intrusive_ptr<Log::IScopedLog> log) { LogSlot() = std::move(log); }
Log::IScopedLog* PoomDatabase::GetLog() { return LogSlot().get(); }
void PoomDatabase::SetOwnerWindow(win::HWND window) { OwnerWindowSlot() = window; }
win::HWND PoomDatabase::GetOwnerWindow() { return OwnerWindowSlot(); }

PoomDatabase::PoomDatabase() : m_Relay(std::make_shared<NotificationRelay>()) { m_Relay->database = this; }

PoomDatabase::~PoomDatabase() { ReleaseStore(); }

// May run more than once, at exit and again on destruction: the first run empties m_App, so a
// later one does not log off again.
void PoomDatabase::ReleaseStore() {
  {
    // Cleared before the store goes, so a notice still waiting in the Dispatcher finds no database
    // instead of a closed one.
    std::lock_guard guard(m_Relay->lock);
    m_Relay->database = nullptr;
  }
  m_Folder.reset();
  if (m_App) m_App->Logoff();
  m_App.reset();
}

void PoomDatabase::InitializePoom() {
  Check(pim::CreateApp(m_App), 311);
  // The store's callback holds the relay weakly, so a callback or posted task that outlives the
  // database keeps nothing alive.
  std::weak_ptr<NotificationRelay> relay = m_Relay;
  Check(m_App->Logon([relay](std::uint32_t message, pim::Oid oid, std::uint32_t folder) {
    Dispatcher* dispatcher = Dispatcher::Find();
    if (!dispatcher) return;
    // Only plain values are captured, since the task runs later on another thread; the contact
    // itself is looked up there.
    dispatcher->Post([relay, message, oid, folder] {
      const auto alive = relay.lock();
      if (PoomDatabase* database = alive ? alive->Target() : nullptr) {
        database->OnStoreNotification(message, oid, folder);
      }
    });
  }),
        314);
  Check(m_App->GetDefaultFolder(pim::kContactsFolder, m_Folder), 317);
  std::shared_ptr<pim::IItem> settings;
  // The notification setting is a property of the folder's own item, so the folder has to be
  // viewed as an item before it can be set.
  Check(m_Folder->AsItem(settings), 322);
  const pim::PropValue notify{pim::kFolderNotifications, false, kNotifyOnDeviceAndSync};
  Check(settings->SetProps(std::span(&notify, 1)), 328);
  CreateNamedProperty(QorFavorite, pim::kCreateName | pim::kBool | pim::kIndexedName);
  CreateNamedProperty(DefaultContactMethodID, pim::kCreateName | pim::kUInt32);
}

void PoomDatabase::CreateNamedProperty(ContactPropertyID row, std::uint32_t flags) {
  std::lock_guard guard(m_Lock);
  const BString& name = GetContactField(row).name;
  const std::u16string_view names[] = {name.view()};
  std::vector<pim::PropId> ids;
  if (Failed(m_App->GetIDsFromNames(names, flags, ids)) || ids.size() != 1) return;  // the row keeps id 0
  // Files the store's id under the table row, so the mapping is made afresh each time a database
  // is opened.
  SetNamedPropertyId(row, ids[0]);
  Log::IScopedLog* log = GetLog();
  if (log && log->IsEnabled(0)) *log->CreateStream(0) << u"Created an ID for " << name << u" (" << ids[0] << u")\n";
}

void PoomDatabase::OnStoreNotification(std::uint32_t message, pim::Oid oid, std::uint32_t folder) {
  if (folder != pim::kContactsFolder) return;
  // Null when the store cannot supply the item, for example because it was deleted before this
  // task ran; created and changed then fire nothing, while deleted needs only the oid. Shared
  // ownership lets a handler call shared_from_this.
  const std::shared_ptr<PoomContact> contact = GetContactByID(oid);
  switch (message) {
    case pim::kCreated:
    case pim::kSyncCreated:
      if (contact) OnContactCreated.Invoke(contact.get());
      break;
    case pim::kDeleted:
    case pim::kSyncDeleted: OnContactDeleted.Invoke(oid); break;
    case pim::kChanged:
    case pim::kSyncChanged:
      if (contact) OnContactChanged.Invoke(contact.get());
      break;
    default: break;
  }
}

database::QueryResultPtr<PoomContact> PoomDatabase::Select(database::IWhereCondition* where, database::ISortBy* sort) {
  std::lock_guard guard(m_Lock);
  const auto started = std::chrono::steady_clock::now();
  // The cast gives null both for no condition and for a foreign type; the next line tells them
  // apart by looking at where.
  const auto* condition = dynamic_cast<const PoomWhereCondition*>(where);
  if (where && !condition) throw Exception(BString(u"Only a contact condition can be selected."), BString(kSelect), 70);
  const bool favourites = condition && condition->GetConditionText() == FavouritesText();

  std::shared_ptr<pim::IItemCollection> items = favourites ? m_Favourites : nullptr;
  if (!items) {
    const HRESULT result = m_Folder->GetItems(items);
    if (Failed(result)) throw Exception(result, BString(kSelect), 74);
    std::shared_ptr<pim::IItemCollection> restricted;
    // Restrict fills a separate pointer, so when the store rejects the text, items still holds the
    // whole folder and the query lists every contact.
    if (condition && !Failed(items->Restrict(condition->GetConditionText().view(), restricted))) {
      items = std::move(restricted);
    }
    if (favourites) m_Favourites = items;
    if (sort) items->Sort(sort->m_Field.view(), sort->m_Direction == database::Descending);
  }

  boost::intrusive_ptr<PoomQueryResult> queryResult(new PoomQueryResult);
  // The result connected to the events in its constructor; SetItems now records the count that
  // later notices are compared with.
  queryResult->SetItems(std::move(items));

  Log::IScopedLog* log = GetLog();
  if (log && log->IsEnabled(0)) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    *log->CreateStream(0) << u"Select took " << static_cast<std::int64_t>(elapsed.count()) << u" to process\n";
  }
  return queryResult;
}

DatabaseOperationResult PoomDatabase::Insert(PoomContact* contact) {
  std::lock_guard guard(m_Lock);
  std::shared_ptr<pim::IItem> item;
  const HRESULT created = m_App->CreateItem(pim::kContactItem, item);
  if (Failed(created)) throw Exception(created, BString(kInsert), 131);
  if (!contact) return database::DoesNotExist;
  // Success binds an unbound contact to the new item, which is what lets a later Update find
  // something to write to.
  const HRESULT result = contact->WriteProps(std::move(item));
  if (!Failed(result)) return database::Success;
  return result == wintypes::E_FAIL ? database::BadField : database::Unknown;
}

DatabaseOperationResult PoomDatabase::Update(PoomContact* contact) {
  std::lock_guard guard(m_Lock);
  // A contact that was never stored is refused here; Update does not create an item for it.
  if (!contact || !contact->GetItem()) return database::Unknown;
  return Failed(contact->WriteProps()) ? database::Unknown : database::Success;
}

DatabaseOperationResult PoomDatabase::Delete(PoomContact* contact) {
  std::lock_guard guard(m_Lock);
  // A null contact and one without an item both end as E_INVALIDARG, and so both are reported as
  // DoesNotExist.
  const HRESULT result = contact ? contact->Delete() : wintypes::E_INVALIDARG;
  if (!Failed(result)) return database::Success;
  return result == wintypes::E_INVALIDARG ? database::DoesNotExist : database::Unknown;
}

// Each call builds a new contact with its own cache, so two contacts for the same oid do not see
// each other's unsaved values.
std::unique_ptr<PoomContact> PoomDatabase::GetContactByID(std::uint32_t oid) {
  std::shared_ptr<pim::IItem> item;
  if (Failed(m_App->GetItemFromOid(oid, item))) return nullptr;
  return std::make_unique<PoomContact>(std::move(item));
}

std::unique_ptr<PoomContact> PoomDatabase::GetContactByNumber(BString number) {
  std::shared_ptr<pim::IItem> item;
  // The lookup reports which property matched, but the caller is not told.
  pim::PropId matched = 0;
  if (Failed(pim::FindContactByNumber(*m_App, number.view(), pim::kMatchTelephoneNumbers, item, matched))) {
    return nullptr;
  }
  return std::make_unique<PoomContact>(std::move(item));
}

std::unique_ptr<PoomContact> PoomDatabase::PickContact(bool chooseContactMethod) {
  pim::ChooseContactRequest request;
  request.owner = GetOwnerWindow();
  if (chooseContactMethod) {
    // The chooser works in store property ids: the field table translates the methods here, and
    // FindContactProperty translates the user's choice back below.
    for (ContactPropertyID method : kContactMethods) {
      request.requiredProperties.push_back(GetContactField(method).propertyId);
    }
  }
  pim::ChooseContactAnswer answer;
  if (Failed(pim::ChooseContact(request, answer))) return nullptr;
  std::unique_ptr<PoomContact> contact = GetContactByID(answer.oid);
  if (contact && chooseContactMethod) {
    if (const auto method = FindContactProperty(answer.chosenProperty)) contact->SetDefaultContactMethod(*method);
  }
  return contact;
}

void PoomDatabase::SaveNumberToContact(BString number) {
  if (const pim::SaveNumberFunction saveNumber = pim::LoadSaveNumber()) saveNumber(GetOwnerWindow(), number.view());
}

}  // namespace Lumvik::services::contacts
