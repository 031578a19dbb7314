// Loads arbitrary UTF-16 little-endian text (the harness adds the byte-order
// mark) as an XML file: walks every node and attribute, then converts the
// file to a Lua table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/url/url.h"
#include "foundation/xml/xml_document.h"
#include "platform/device/device_path.h"
#include "platform/lua/state.h"

namespace {

lua_State* L = nullptr;
std::filesystem::path folder;  // the device root of the run, removed at exit

void RemoveFolder() {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

void Walk(const calvane::XmlNode& root) {
  std::vector<calvane::XmlNode> pending{root};
  while (!pending.empty()) {
    const calvane::XmlNode node = pending.back();
    pending.pop_back();
    node.GetName();
    node.GetValue();
    BString value;
    node.ReadAttribute(BString(), value);
    node.GetAttributeAsBool(u"a");
    if (calvane::XmlNode next = node.GetNextSibling(); next.IsValid()) pending.push_back(next);
    if (calvane::XmlNode child = node.GetChild(); child.IsValid()) pending.push_back(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumvik-xml-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  folder = pattern;
  std::atexit(RemoveFolder);
  device::SetRoot(folder);
  L = CreateLuaState();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(device::Root() / "input.xml", std::ios::binary | std::ios::trunc);
    file.write("\xFF\xFE", 2);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const calvane::URL location(u"\\input.xml");
  Walk(calvane::XmlDocument::Create(location));

  lua_newtable(L);
  calvane::XmlDocument::ToLuaTable(location, L, -1);
  if (lua_gettop(L) != 1) __builtin_trap();
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
