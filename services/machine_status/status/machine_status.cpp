/*
 * Sets up the registry keys and the device values of a MachineStatus, and describes those values
 * in a constant table. One macro list is expanded twice, in the constructor and in Values(), so
 * members and descriptions come from the same entries. Each value picks its key from m_Keys by
 * index, so the keys must exist first; this needs m_Keys to be declared before the values in the
 * class.
 */
#include "services/machine_status/status/machine_status.h"

#include <memory>

namespace Lumvik::Services {
namespace {

using enum RegistryRoot;

// A literal nullptr selects this overload, because the template below cannot deduce a function
// type from it. The choice depends on the argument's type alone: a function pointer that happens
// to be null would still count as given.
constexpr bool IsGiven(std::nullptr_t) { return false; }
template <class Function>
constexpr bool IsGiven(Function*) {
  return true;
}

// Key i is built from row i of kMachineStatusKeys, so one index addresses both arrays.
std::array<RegistryKeyPtr, kMachineStatusKeyCount> MakeKeys() {
  std::array<RegistryKeyPtr, kMachineStatusKeyCount> keys;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const MachineStatusKey& place = kMachineStatusKeys[i];
    const winreg::HKEY root = place.root == CurrentUser ? winreg::HKEY_CURRENT_USER : winreg::HKEY_LOCAL_MACHINE;
    keys[i] = std::make_shared<RegistryKey>(root, BString(place.subkey));
  }
  return keys;
}

}  // namespace

// The position of a row is its index in m_Keys, so inserting or moving one redirects the values
// that use later indexes. Repeated paths, such as the three Update rows, get separate key objects.
const std::array<MachineStatusKey, kMachineStatusKeyCount> kMachineStatusKeys = {{
    {CurrentUser, u"ControlPanel\\Sounds\\RingTone0"},
    {CurrentUser, u"ControlPanel\\Volume"},
    {CurrentUser, u"ControlPanel\\Profiles"},
    {LocalMachine, u"System\\GDI\\Rotation"},
    {CurrentUser, u"System\\State\\Phone"},
    {LocalMachine, u"System\\State\\Phone"},
    {LocalMachine, u"System\\State\\Hardware"},
    {LocalMachine, u"System\\CurrentControlSet\\Control\\Power\\State"},
    {LocalMachine, u"System\\State\\Battery"},
    {CurrentUser, u"System\\State\\Messages\\TotalEmail\\Unread"},
    {CurrentUser, u"System\\State\\Messages\\SMS\\Unread"},
    {CurrentUser, u"System\\State\\Messages\\MMS\\Unread"},
    {CurrentUser, u"System\\State\\Messages\\VMail\\Total\\Unread"},
    {CurrentUser, u"Software\\Microsoft\\Shell"},
    {LocalMachine, u"System\\State\\DateTime"},
    {LocalMachine, u"nls\\Overrides"},
    {LocalMachine, u"SOFTWARE\\Microsoft\\Clock\\0"},
    {LocalMachine, u"SOFTWARE\\Microsoft\\Clock\\1"},
    {LocalMachine, u"SOFTWARE\\Microsoft\\Clock\\2"},
    {CurrentUser, u"System\\State\\Appointments\\Event"},
    {CurrentUser, u"System\\State\\Appointments\\Current"},
    {CurrentUser, u"System\\State\\Appointments\\Next"},
    {LocalMachine, u"SOFTWARE\\Qor\\Lumvik\\Update"},
    {LocalMachine, u"SOFTWARE\\Qor\\Lumvik\\Update"},
    {LocalMachine, u"SOFTWARE\\Qor\\Lumvik\\Update"},
    {LocalMachine, u"System\\State\\ActiveSync"},
    {CurrentUser, u"Software\\Qor\\Lumvik"},
    {LocalMachine, u"Software\\Qor\\Lumvik"},
    {CurrentUser, u"ControlPanel\\QorSTK"},
    {LocalMachine, u"Software\\Qor\\Wyx"},
    {LocalMachine, u"Software\\Qor\\Lumvik"},
    {LocalMachine, u"System\\StorageManager\\Profiles\\moviNAND"},
    {LocalMachine, u"SYSTEM\\CurrentControlSet\\Keypad"},
    {LocalMachine, u"Software\\Qor\\Lumvik\\Brellan"},
    {LocalMachine, u"\\Drivers\\BuiltIn\\Camera"},
    {LocalMachine, u"Software\\OEM\\Keybd"},
}};

// The leading comma lets each entry continue the initialiser list after m_Keys.
#define LUMVIK_CONSTRUCT_VALUE(name, key, valueName, Raw, T, converter, unconverter, setter, defaultRaw) \
  , name(m_Keys[key], BString(valueName), Raw(defaultRaw), converter, unconverter, setter)

MachineStatus::MachineStatus() : m_Keys(MakeKeys()) LUMVIK_MACHINE_STATUS_VALUES(LUMVIK_CONSTRUCT_VALUE) {}

#undef LUMVIK_CONSTRUCT_VALUE

MachineStatus::~MachineStatus() = default;

// The span refers to a static array, so it stays valid after the call.
std::span<const MachineStatusValueInfo> MachineStatus::Values() {
// The last field is true when the entry has an unconverter or a setter.
#define LUMVIK_DESCRIBE_VALUE(name, key, valueName, Raw, T, converter, unconverter, setter, defaultRaw) \
  {#name, key, valueName, IsGiven(unconverter) || IsGiven(setter)},
  static constexpr MachineStatusValueInfo kValues[] = {LUMVIK_MACHINE_STATUS_VALUES(LUMVIK_DESCRIBE_VALUE)};
#undef LUMVIK_DESCRIBE_VALUE
  // Stops the build when the list grows or shrinks, so this number must change together with it.
  static_assert(std::size(kValues) == 95);
  return kValues;
}

}  // namespace Lumvik::Services
