#include "platform/library/library.h"

#include <dlfcn.h>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/library/test_control.h"
#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace library {
namespace {

// Libraries that are loaded only to be kept loaded; the handle is the index plus one.
constexpr std::array<const char16_t*, 1> kKnownLibraries = {u"WMA9ProDecoder.dll"};
// Handles of the other modules: this plus the module's slot.
constexpr HMODULE kFirstModuleHandle = 0x100;

// Where a name's functions are found: the exported symbols (or registered
// functions) and the name table of aliases.
struct FunctionNames {
  std::map<std::u16string, std::u16string> aliases;
};

struct MappedLibrary : FunctionNames {
  std::filesystem::path sharedObject;
};

struct StandInLibrary : FunctionNames {
  std::map<std::u16string, FARPROC> functions;
  std::map<std::uint16_t, FARPROC> ordinals;
};

// A filled slot has at least one use; FreeLibrary empties the slot when the count reaches 0.
struct Module {
  std::u16string key;                                // the library's name in lower case
  void* shared = nullptr;                            // dlopen's handle; null for a stand-in
  std::map<std::u16string, std::u16string> aliases;  // of a shared library, taken at load
  int uses = 0;
};

struct TestState {
  stand_in::FailurePlan loadFailure;
  std::map<std::u16string, StandInLibrary> standIns;  // by lower-case name
};

struct Kept {
  std::array<int, kKnownLibraries.size()> knownUses{};
  std::map<std::u16string, MappedLibrary> table;  // by lower-case name
  // A freed slot stays as an empty optional, because erasing it would shift the later slots and
  // change handles already given out.
  std::vector<std::optional<Module>> modules;     // by slot
};

stand_in::StandIn<TestState, Kept>& Modules() {
  static stand_in::StandIn<TestState, Kept> modules;
  return modules;
}

using Access = stand_in::StandIn<TestState, Kept>::Access;

// The index of a known library; the table's size when unknown.
std::size_t IndexOf(std::u16string_view name) {
  std::size_t index = 0;
  while (index < kKnownLibraries.size() && !text::EqualIgnoringCase(kKnownLibraries[index], name)) ++index;
  return index;
}

// Handle 0x102 means slot 2. Handles of known libraries, emptied slots and numbers past the end
// give null. The pointer goes stale when AddModule grows the vector, so do not keep it across a
// load.
Module* ModuleOf(Access& access, HMODULE handle) {
  if (handle < kFirstModuleHandle) return nullptr;
  const std::size_t slot = handle - kFirstModuleHandle;
  auto& modules = access.kept().modules;
  return slot < modules.size() && modules[slot] ? &*modules[slot] : nullptr;
}

// A name fills at most one slot, since LoadLibrary searches here before it adds a module.
std::optional<HMODULE> FindLoaded(Access& access, const std::u16string& key) {
  auto& modules = access.kept().modules;
  for (std::size_t slot = 0; slot < modules.size(); ++slot) {
    if (modules[slot] && modules[slot]->key == key) return kFirstModuleHandle + slot;
  }
  return std::nullopt;
}

// Takes the first empty slot: with slots 0 and 2 filled, the new module gets 0x101. A handle kept
// after its last free may therefore come to name a different module.
HMODULE AddModule(Access& access, Module module) {
  module.uses = 1;
  auto& modules = access.kept().modules;
  std::size_t slot = 0;
  while (slot < modules.size() && modules[slot]) ++slot;
  if (slot == modules.size()) modules.emplace_back();
  modules[slot] = std::move(module);
  return kFirstModuleHandle + slot;
}

// Opens the shared library the table maps `key` to; nothing when unmapped or unopenable.
std::optional<Module> OpenMapped(Access& access, const std::u16string& key) {
  const auto mapped = access.kept().table.find(key);
  if (mapped == access.kept().table.end()) return std::nullopt;
  // RTLD_NOW makes an unresolved function fail the load here and not at its first call. RTLD_LOCAL
  // keeps the library's symbols from satisfying those of libraries opened later.
  void* shared = dlopen(mapped->second.sharedObject.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!shared) return std::nullopt;
  // The aliases are a copy, so MapFunctionName or UnmapLibrary after the load changes nothing for
  // this module until it is fully freed and loaded again.
  return Module{key, shared, mapped->second.aliases};
}

std::u16string AliasedName(const std::map<std::u16string, std::u16string>& aliases, std::u16string_view name) {
  const auto alias = aliases.find(std::u16string(name));
  return alias == aliases.end() ? std::u16string() : alias->second;
}

FARPROC SharedSymbol(void* shared, const std::string& symbol) {
  return reinterpret_cast<FARPROC>(dlsym(shared, symbol.c_str()));
}

StandInLibrary* StandInOf(Access& access, const std::u16string& key) {
  const auto standIn = access.test().standIns.find(key);
  return standIn == access.test().standIns.end() ? nullptr : &standIn->second;
}

// A registered name wins over an alias of the same spelling. An alias is followed one step, so its
// target must be a registered function and not another alias.
FARPROC StandInFunction(const StandInLibrary& standIn, std::u16string_view name) {
  auto function = standIn.functions.find(std::u16string(name));
  if (function == standIn.functions.end()) function = standIn.functions.find(AliasedName(standIn.aliases, name));
  return function == standIn.functions.end() ? nullptr : function->second;
}

}  // namespace

HMODULE LoadLibrary(std::u16string_view name) {
  const std::size_t index = IndexOf(name);
  Access modules = Modules().Lock();
  // Asked before any source, so a planned failure also hits known and already loaded libraries,
  // and no use is counted for it.
  if (modules.test().loadFailure.NextCallFails()) return 0;
  if (index < kKnownLibraries.size()) {
    ++modules.kept().knownUses[index];
    // Index 0 becomes handle 1, which leaves 0 free to mean failure.
    return index + 1;
  }
  const std::u16string key = text::ToLower(name);
  // Loaded modules come before the tables, so a repeated load shares the first handle even if the
  // name has been mapped elsewhere or unmapped since.
  if (const std::optional<HMODULE> loaded = FindLoaded(modules, key)) {
    ++ModuleOf(modules, *loaded)->uses;
    return *loaded;
  }
  if (StandInOf(modules, key)) return AddModule(modules, Module{key, nullptr, {}});
  std::optional<Module> opened = OpenMapped(modules, key);
  return opened ? AddModule(modules, std::move(*opened)) : 0;
}

bool FreeLibrary(HMODULE module) {
  Access modules = Modules().Lock();
  if (module > 0 && module <= kKnownLibraries.size()) {
    int& uses = modules.kept().knownUses[module - 1];
    // Keeps the count from going below zero when a known library is freed more often than it was
    // loaded.
    if (uses == 0) return false;
    --uses;
    return true;
  }
  Module* loaded = ModuleOf(modules, module);
  if (!loaded) return false;
  // Two loads need two frees: uses goes from 2 to 1, and at 0 the library is closed and its slot
  // emptied, which makes the handle invalid.
  if (--loaded->uses == 0) {
    if (loaded->shared) dlclose(loaded->shared);
    modules.kept().modules[module - kFirstModuleHandle].reset();
  }
  return true;
}

FARPROC GetProcAddress(HMODULE module, std::u16string_view name) {
  Access modules = Modules().Lock();
  const Module* loaded = ModuleOf(modules, module);
  if (!loaded) return nullptr;
  if (!loaded->shared) {
    // Looked up anew for every request, so functions registered after the load are found too.
    const StandInLibrary* standIn = StandInOf(modules, loaded->key);
    return standIn ? StandInFunction(*standIn, name) : nullptr;
  }
  // The exported symbol is tried first, so an alias cannot redirect a name the library exports
  // itself.
  if (FARPROC exported = SharedSymbol(loaded->shared, text::Utf16ToUtf8(name))) return exported;
  const std::u16string symbol = AliasedName(loaded->aliases, name);
  return symbol.empty() ? nullptr : SharedSymbol(loaded->shared, text::Utf16ToUtf8(symbol));
}

FARPROC GetProcAddress(HMODULE module, std::uint16_t ordinal) {
  Access modules = Modules().Lock();
  const Module* loaded = ModuleOf(modules, module);
  if (!loaded) return nullptr;
  // Ordinal 7 becomes a search for the symbol "lumvik_ordinal_7"; the alias table plays no part.
  if (loaded->shared) return SharedSymbol(loaded->shared, OrdinalSymbol(ordinal));
  const StandInLibrary* standIn = StandInOf(modules, loaded->key);
  if (!standIn) return nullptr;
  const auto function = standIn->ordinals.find(ordinal);
  return function == standIn->ordinals.end() ? nullptr : function->second;
}

void MapLibrary(std::u16string_view name, std::filesystem::path sharedObject) {
  MappedLibrary& mapped = Modules().Lock().kept().table[text::ToLower(name)];
  // Replacing the whole entry also drops its aliases, so MapFunctionName has to be called after
  // MapLibrary and again after a remapping.
  mapped = MappedLibrary{{}, std::move(sharedObject)};
}

void UnmapLibrary(std::u16string_view name) { Modules().Lock().kept().table.erase(text::ToLower(name)); }

void MapFunctionName(std::u16string_view name, std::u16string_view alias, std::string symbol) {
  Access modules = Modules().Lock();
  // Uses find because operator[] would create an entry without a shared object for an unmapped
  // name.
  const auto mapped = modules.kept().table.find(text::ToLower(name));
  if (mapped != modules.kept().table.end()) mapped->second.aliases[std::u16string(alias)] = text::Utf8ToUtf16(symbol);
}

std::string OrdinalSymbol(std::uint16_t ordinal) { return "lumvik_ordinal_" + std::to_string(ordinal); }

namespace testing {

TestControl::TestControl() { Modules().StartRecording(); }

TestControl::~TestControl() { Modules().Reset(); }

int TestControl::LoadedUses(std::u16string_view name) const {
  const std::size_t index = IndexOf(name);
  Access modules = Modules().Lock();
  if (index < kKnownLibraries.size()) return modules.kept().knownUses[index];
  const std::optional<HMODULE> loaded = FindLoaded(modules, text::ToLower(name));
  return loaded ? ModuleOf(modules, *loaded)->uses : 0;
}

void TestControl::FailLoads(bool fail) { Modules().Lock().test().loadFailure.FailEvery(fail); }

// The bare operator[] creates the entry when it is absent and leaves an existing one with its
// functions untouched.
void TestControl::AddLibrary(std::u16string_view name) { Modules().Lock().test().standIns[text::ToLower(name)]; }

void TestControl::AddFunctionAddress(std::u16string_view name, std::u16string_view function, FARPROC address) {
  // The library name is lowered but the function name is kept as given, so functions match by
  // exact case.
  Modules().Lock().test().standIns[text::ToLower(name)].functions[std::u16string(function)] = address;
}

void TestControl::AddOrdinalAddress(std::u16string_view name, std::uint16_t ordinal, FARPROC address) {
  Modules().Lock().test().standIns[text::ToLower(name)].ordinals[ordinal] = address;
}

void TestControl::AddFunctionName(std::u16string_view name, std::u16string_view alias, std::u16string_view function) {
  Modules().Lock().test().standIns[text::ToLower(name)].aliases[std::u16string(alias)] = std::u16string(function);
}

}  // namespace testing
}  // namespace library
