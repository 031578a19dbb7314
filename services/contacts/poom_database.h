// PoomDatabase: the system's one window onto the phone's contacts store.
//
// A process-wide singleton: Instance logs on to the store on first use and
// throws Lumvik::Exception when the store cannot be opened, keeping nothing,
// so the next call tries again. At process exit it releases the folder and
// logs off. It lists contacts by a PoomWhereCondition
// and a sort (the favourites query's store collection is restricted once and
// kept for the process), stores, updates and deletes contacts, finds a
// contact by object identifier or telephone number, runs the contact chooser
// and the save-number dialog, and turns the store's change notifications
// into three events.
//
// Threads: everything runs on the UI thread. The store reports changes on
// the thread that made them; they are posted to the main Dispatcher and
// handled on the UI thread (dropped while no Dispatcher is registered). A
// recursive lock serialises Select, Insert, Update, Delete and the creation
// of named properties, so an event handler may call back in.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/script/event.h"
#include "foundation/script/script_object.h"
#include "platform/pim/pim.h"
#include "services/contacts/poom_contact.h"
#include "services/database/query.h"

namespace Lumvik::services::contacts {

// Its life token (calvane::Watchable) tells the results that follow its
// events whether it is still there.
class PoomDatabase : public database::IDatabase<PoomContact>, public calvane::Watchable {
 public:
  static PoomDatabase& Instance();

  // The "Contacts" logger (none by default) and the shell's main window,
  // the owner of the store's dialogs; set by the shell at start-up.
  static void SetLog(boost::intrusive_ptr<Log::IScopedLog> log);
  static Log::IScopedLog* GetLog();
  static void SetOwnerWindow(win::HWND window);
  static win::HWND GetOwnerWindow();

  // `condition` must be a PoomWhereCondition (or null: every contact).
  database::QueryResultPtr<PoomContact> Select(database::IWhereCondition* condition, database::ISortBy* sort) override;
  database::DatabaseOperationResult Insert(PoomContact* contact) override;
  database::DatabaseOperationResult Delete(PoomContact* contact) override;
  database::DatabaseOperationResult Update(PoomContact* contact) override;

  // New contacts the caller owns, or null.
  std::unique_ptr<PoomContact> GetContactByID(std::uint32_t oid);
  std::unique_ptr<PoomContact> GetContactByNumber(BString number);
  std::unique_ptr<PoomContact> PickContact(bool chooseContactMethod);
  // Does nothing when the platform's save-number dialog is not installed.
  void SaveNumberToContact(BString number);

  // The contact is in shared ownership: a handler may keep a share of it.
  calvane::event<void(PoomContact*)> OnContactChanged;
  calvane::event<void(PoomContact*)> OnContactCreated;
  calvane::event<void(std::uint32_t)> OnContactDeleted;

 private:
  struct NotificationRelay;

  PoomDatabase();
  ~PoomDatabase() override;

  void InitializePoom();
  // Releases the folder and logs off (at process exit, and when destroyed);
  // the events stay for whoever still disconnects from them.
  void ReleaseStore();
  void CreateNamedProperty(ContactPropertyID row, std::uint32_t flags);
  void OnStoreNotification(std::uint32_t message, pim::Oid oid, std::uint32_t folder);

  friend void DestroyContactDatabaseForTesting();

  std::recursive_mutex m_Lock;
  std::shared_ptr<NotificationRelay> m_Relay;
  std::shared_ptr<pim::IApp> m_App;
  std::shared_ptr<pim::IFolder> m_Folder;
  std::shared_ptr<pim::IItemCollection> m_Favourites;
};

// Test face: ends the database, so the next Instance opens the store
// afresh. No query result or contact of it may be alive.
void DestroyContactDatabaseForTesting();

}  // namespace Lumvik::services::contacts
