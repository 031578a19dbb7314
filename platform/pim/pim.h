// The phone's contacts store (production face): an application object that
// logs on and hands out the contacts folder, its items with typed properties
// and streams, live restricted and sorted item collections, named
// properties, find-by-number, the contact chooser and the save-number dialog.
//
// A property id carries its value type in the low 16 bits (PropType). The
// store persists under the device root in one SQLite file ("\contacts.db"),
// opened on first use; every process object of one root shares it. Item
// collections are live: their count and items follow every change of the
// store. Changes are reported to the sink given at Logon as
// (message, oid, folder), on the thread that made the change and outside
// every lock of the store; the receiver hands them on to its own thread.
// Objects are counted (std::shared_ptr) and thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/windows/types.h"
#include "platform/wintypes/hresult.h"

namespace pim {

using wintypes::HRESULT;
using Oid = std::uint32_t;
using PropId = std::uint32_t;
using HWND = win::HWND;

inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// The chooser was closed without a choice.
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);

// Value types (the low 16 bits of a property id).
enum PropType : std::uint16_t {
  kBool = 11,
  kUInt32 = 19,
  kText = 31,
  kFileTime = 64,
  kStream = 100,
  kRecordId = 102,
};
constexpr std::uint16_t TypeOf(PropId id) { return static_cast<std::uint16_t>(id & 0xFFFF); }

inline constexpr PropId kOidProperty = 0x10000066;
// Folder setting: which changes notify (kNotifyDevice | kNotifySync).
inline constexpr PropId kFolderNotifications = 0x10010013;
inline constexpr std::uint32_t kNotifyDevice = 1;
inline constexpr std::uint32_t kNotifySync = 2;

inline constexpr int kContactsFolder = 10;
inline constexpr int kContactItem = 2;

// GetIDsFromNames flags, or-ed with the value type.
inline constexpr std::uint32_t kCreateName = 0x10000;
inline constexpr std::uint32_t kIndexedName = 0x200000;

// Notification messages: made through this face ("device") or by synchronisation.
enum Message : std::uint32_t {
  kCreated = 0x8100,
  kDeleted = 0x8101,
  kChanged = 0x8102,
  kSyncCreated = 0x8105,
  kSyncDeleted = 0x8106,
  kSyncChanged = 0x8107,
};

// Times are FILETIME ticks (100 ns since 1 January 1601, UTC).
struct FileTime {
  std::uint64_t ticks = 0;
  auto operator<=>(const FileTime&) const = default;
};
using Bytes = std::vector<std::uint8_t>;
// monostate: no value. int32 is a record id (kRecordId).
using Value = std::variant<std::monostate, std::u16string, FileTime, std::uint32_t, bool, std::int32_t, Bytes>;

struct PropValue {
  PropId id = 0;
  bool notFound = false;  // the item holds no value for `id`
  Value value;
};

using NotifySink = std::function<void(std::uint32_t message, Oid oid, std::uint32_t folder)>;

enum class StreamMode { Read, Write };
enum class SeekOrigin { Begin, Current, End };

class IStream {
 public:
  virtual ~IStream() = default;
  virtual HRESULT Seek(std::int64_t offset, SeekOrigin origin, std::uint64_t* position) = 0;
  virtual HRESULT Read(void* buffer, std::uint32_t size, std::uint32_t* read) = 0;
  virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* written) = 0;
  // Makes the stream `size` bytes long: bytes past it go, added bytes are 0.
  // A stream opened for writing starts with the property's bytes, so a
  // writer that replaces them sets the size to 0 first.
  virtual HRESULT SetSize(std::uint64_t size) = 0;
  // Hands what was written to the item; Save stores it.
  virtual HRESULT Commit() = 0;
};

// A contact, stored or new. SetProps and stream commits change the item
// only; Save stores them (a new item gets its oid then).
class IItem {
 public:
  virtual ~IItem() = default;
  // One value per id, in order; a missing one has notFound set.
  virtual HRESULT GetProps(std::span<const PropId> ids, std::vector<PropValue>& values) = 0;
  virtual HRESULT SetProps(std::span<const PropValue> values) = 0;
  virtual HRESULT Save() = 0;
  virtual HRESULT Delete() = 0;
  virtual HRESULT Display(HWND owner) = 0;
  virtual HRESULT Edit(HWND owner) = 0;
  virtual HRESULT GetOid(Oid& oid) = 0;
  virtual HRESULT OpenProperty(PropId id, StreamMode mode, std::shared_ptr<IStream>& stream) = 0;
};

class IItemCollection {
 public:
  virtual ~IItemCollection() = default;
  // A new live collection of the items that also match `restriction`;
  // E_INVALIDARG for text that does not parse or names an unknown field.
  virtual HRESULT Restrict(std::u16string_view restriction, std::shared_ptr<IItemCollection>& restricted) = 0;
  // Orders this collection by a field; E_INVALIDARG for an unknown field.
  virtual HRESULT Sort(std::u16string_view field, bool descending) = 0;
  virtual HRESULT GetCount(std::int32_t& count) = 0;
  // The item at a 1-based index; E_INVALIDARG outside the collection.
  virtual HRESULT Item(std::int32_t index, std::shared_ptr<IItem>& item) = 0;
};

class IFolder {
 public:
  virtual ~IFolder() = default;
  virtual HRESULT GetItems(std::shared_ptr<IItemCollection>& items) = 0;
  // The folder's settings (kFolderNotifications) as an item.
  virtual HRESULT AsItem(std::shared_ptr<IItem>& item) = 0;
};

class IApp {
 public:
  virtual ~IApp() = default;
  // Opens the store; changes are reported to `sink` until Logoff.
  virtual HRESULT Logon(NotifySink sink) = 0;
  virtual HRESULT Logoff() = 0;
  virtual HRESULT GetDefaultFolder(int folder, std::shared_ptr<IFolder>& result) = 0;
  virtual HRESULT CreateItem(int type, std::shared_ptr<IItem>& item) = 0;
  virtual HRESULT GetItemFromOid(Oid oid, std::shared_ptr<IItem>& item) = 0;
  // The id of each named property (the type of `flags` in its low bits);
  // with kCreateName a missing name is created. Names match without regard
  // to case and are kept in the store.
  virtual HRESULT GetIDsFromNames(std::span<const std::u16string_view> names, std::uint32_t flags,
                                  std::vector<PropId>& ids) = 0;
};

HRESULT CreateApp(std::shared_ptr<IApp>& app);

// The contact one of whose telephone numbers has the same digits as
// `number` (flags 1: telephone numbers), and the property that matched.
inline constexpr std::uint32_t kMatchTelephoneNumbers = 1;
HRESULT FindContactByNumber(IApp& app, std::u16string_view number, std::uint32_t flags, std::shared_ptr<IItem>& item,
                            PropId& matched);

// The contact chooser. With required properties, a contact method is chosen
// too. E_ABORT when the user chooses nothing.
struct ChooseContactRequest {
  HWND owner = 0;
  std::uint32_t flags = 0;
  std::vector<PropId> requiredProperties;
};
struct ChooseContactAnswer {
  Oid oid = 0;
  PropId chosenProperty = 0;
};
HRESULT ChooseContact(const ChooseContactRequest& request, ChooseContactAnswer& answer);

// The platform's save-number dialog, from its library; null when that
// library is not installed.
using SaveNumberFunction = HRESULT (*)(HWND owner, std::u16string_view number);
SaveNumberFunction LoadSaveNumber();

// The store's name of a standard contact field ("FirstName"); empty for none.
std::u16string_view FieldName(PropId id);

}  // namespace pim
