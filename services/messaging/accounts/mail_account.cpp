/*
 * Lists the platform's message stores as accounts, and asks the registry whether the store named
 * "ActiveSync" belongs among them. A listing first rebuilds m_Accounts from the store table, then
 * copies each entry into a new result. The messaging calls run under a guard object that ends the
 * session on every way out. The registry walk has two stages: machine-wide engine keys give the
 * names of enabled mail providers, then the current user's partner keys are searched for an
 * enabled subkey with one of those names.
 */
#include "services/messaging/accounts/mail_account.h"

#include <array>
#include <memory>

#include "foundation/registry/registry_key.h"
#include "platform/mapi/mapi.h"
#include "platform/text/case.h"
#include "services/database/exception.h"
#include "services/database/simple_ptr_query_result.h"

namespace Lumvik::database {

namespace {

using wintypes::Failed;
using wintypes::HRESULT;

constexpr char16_t kMailProvider[] = u"{c6d47067-6e92-480e-b0fc-4ba82182fac7}";
constexpr char16_t kEnginesKey[] = u"System\\ActiveSync\\Engines";
constexpr char16_t kPartnersKey[] = u"Software\\Microsoft\\ActiveSync\\Partners";
// Registry key names have at most 255 characters, so one more leaves room for the terminating
// null.
constexpr std::uint32_t kSubkeyNameCharacters = 256;

// The exception names PopulateAccounts whichever step failed; only the number passed in `line`
// tells the steps apart.
void Check(HRESULT result, int line) {
  if (Failed(result)) {
    throw Exception(result, BString(u"Lumvik::database::MailAccountDatabase::PopulateAccounts"), line);
  }
}

BString TextOf(const mapi::PropValue& value) {
  return BString(value.text.data(), static_cast<std::int32_t>(value.text.size()));
}

// A key or value that cannot be read counts as disabled, and any number but 0 as enabled.
bool IsEnabled(winreg::HKEY root, const BString& path) {
  Services::RegistryKey key(root, path);
  std::uint32_t enabled = 0;
  return key.GetDWORD(BString(u"Enabled"), enabled) && enabled != 0;
}

BString Child(const BString& parent, const BString& name) { return parent + u"\\" + name; }

// Each engine adds at most one name, but two engines may add the same one. The caller only looks
// for some match, so duplicates do not change its answer.
std::vector<BString> EnabledMailProviders() {
  std::vector<BString> providers;
  const BString engines(kEnginesKey);
  for (const BString& engine : EnumerateSubkeyNames(winreg::HKEY_LOCAL_MACHINE, engines)) {
    const BString engineProviders = Child(Child(engines, engine), BString(u"Providers"));
    for (const BString& provider : EnumerateSubkeyNames(winreg::HKEY_LOCAL_MACHINE, engineProviders)) {
      if (text::EqualIgnoringCase(provider.view(), kMailProvider) &&
          IsEnabled(winreg::HKEY_LOCAL_MACHINE, Child(engineProviders, provider))) {
        providers.push_back(provider);
        break;
      }
    }
  }
  return providers;
}

// A session for one listing: uninitialises and logs off however the listing ends.
class MapiLogon {
 public:
  // Logs off first, because the session needs the messaging system still initialised.
  ~MapiLogon() {
    if (session) session->Logoff();
    if (initialized) mapi::Uninitialize();
  }
  bool initialized = false;
  std::shared_ptr<mapi::Session> session;
};

}  // namespace

std::vector<BString> EnumerateSubkeyNames(winreg::HKEY root, const BString& path) {
  std::vector<BString> names;
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(root, std::u16string(path.view()).c_str(), 0, winreg::KEY_READ, &key) !=
      wintypes::ERROR_SUCCESS) {
    return names;
  }
  std::array<char16_t, kSubkeyNameCharacters> name{};
  for (std::uint32_t index = 0;; ++index) {
    // In and out value: the call takes the buffer's capacity and leaves the name's length without
    // the null. It must be reset each round; after a name of 2 characters, a longer one would
    // otherwise not fit.
    std::uint32_t length = name.size();
    // Any error ends the listing, the normal "no more items" included, and the names read so far
    // are returned.
    if (winreg::RegEnumKeyEx(key, index, name.data(), &length) != wintypes::ERROR_SUCCESS) break;
    names.emplace_back(name.data(), static_cast<std::int32_t>(length));
  }
  winreg::RegCloseKey(key);
  return names;
}

bool IsActiveSyncMailEnabled() {
  const std::vector<BString> providers = EnabledMailProviders();
  // With no enabled provider on the machine no partner can match, so the user's keys are not read.
  if (providers.empty()) return false;
  const BString partners(kPartnersKey);
  for (const BString& partner : EnumerateSubkeyNames(winreg::HKEY_CURRENT_USER, partners)) {
    const BString partnerKey = Child(partners, partner);
    for (const BString& subkey : EnumerateSubkeyNames(winreg::HKEY_CURRENT_USER, partnerKey)) {
      for (const BString& provider : providers) {
        // A matching name is not enough: the user's own subkey must be enabled too.
        if (text::EqualIgnoringCase(subkey.view(), provider.view()) &&
            IsEnabled(winreg::HKEY_CURRENT_USER, Child(partnerKey, subkey))) {
          return true;
        }
      }
    }
  }
  return false;
}

QueryResultPtr<MailAccount> MailAccountDatabase::Select(IWhereCondition*, ISortBy*) {
  PopulateAccounts();
  boost::intrusive_ptr<SimplePtrQueryResult<MailAccount>> result(new SimplePtrQueryResult<MailAccount>);
  for (const MailAccount& account : m_Accounts) result->Append(std::make_shared<MailAccount>(account));
  return result;
}

void MailAccountDatabase::Log(std::int32_t level, const BString& text) const {
  if (m_Log && m_Log->IsEnabled(level)) *m_Log->CreateStream(level) << text << u"\n";
}

void MailAccountDatabase::PopulateAccounts() {
  m_Accounts.clear();
  try {
    ReadStoreTable();
  } catch (...) {
    m_Accounts.clear();
    throw;
  }
}

void MailAccountDatabase::ReadStoreTable() {
  MapiLogon logon;
  Log(0, BString(u"Initializing MAPI."));
  Check(mapi::Initialize(), 112);
  // Set only after success, so that a failed initialisation is not paired with an Uninitialize in
  // the guard.
  logon.initialized = true;
  Log(0, BString(u"Logging into MAPI."));
  Check(mapi::Logon(logon.session), 116);
  Log(0, BString(u"Getting table of MAPI tables."));
  std::shared_ptr<mapi::Table> stores;
  Check(logon.session->GetMsgStoresTable(stores), 121);
  Log(0, BString(u"Setting metatable columns."));
  Check(stores->SetColumns({mapi::PR_DISPLAY_NAME_W, mapi::PR_ENTRYID, mapi::PR_CE_TRANSPORT_PROVIDER_W}), 134);
  std::vector<mapi::Row> rows;
  // Reads one row at a time. A failed query ends the loop just as an empty one does, so it throws
  // nothing and keeps the accounts already found.
  while (!Failed(stores->QueryRows(1, rows)) && rows.size() == 1) {
    const mapi::Row& row = rows.front();
    if (row.size() != 3 || row[0].IsError() || row[1].IsError() || row[2].IsError()) {
      Log(2, BString(u"Found invalid row in CEMAPI table list."));
      // The query has already moved past the bad row, so the next round reads the one after it.
      continue;
    }
    const BString name = TextOf(row[0]);
    const BString provider = TextOf(row[2]);
    Log(0, BString(u"Found new CEMAPI table - Name: ") + name + u" Transport Provider: " + provider);
    // "SMS" gives false, "ActiveSync" gives the registry's answer, and any other name gives true.
    // The registry is read only when the second name turns up.
    const bool listed = name == u"ActiveSync" ? IsActiveSyncMailEnabled() : !(name == u"SMS");
    if (listed) m_Accounts.emplace_back(name, provider);
  }
  Log(0, BString(u"End of CEMAPI table list."));
}

}  // namespace Lumvik::database
