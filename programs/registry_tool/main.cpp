// lumvik-reg: reads, writes and lists the device registry from the command line.
//
//   lumvik-reg [--root DIR] get  ROOT\path [name]
//   lumvik-reg [--root DIR] set  ROOT\path name dword|string|binary VALUE
//   lumvik-reg [--root DIR] list ROOT\path
//
// ROOT is HKLM or HKCU (or their full names); a name "@" or "" is the default
// value. DWORDs are decimal or 0x-hex, binaries hex digits. Exit status: 0 done,
// 1 failed (the message says why), 2 bad command line.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/device_path.h"
#include "platform/registry/database.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace {

using namespace winreg;

// A key argument after parsing: a predefined root and the UTF-16 path below it. The path is empty
// when the argument names just the root.
struct KeyName {
  HKEY root;
  std::u16string subkey;
};

// Returns the exit status for a bad command line, so callers can print the text and leave with a
// single return statement.
int Usage() {
  std::fputs(
      "usage: lumvik-reg [--root DIR] get ROOT\\path [name]\n"
      "       lumvik-reg [--root DIR] set ROOT\\path name dword|string|binary VALUE\n"
      "       lumvik-reg [--root DIR] list ROOT\\path\n"
      "ROOT is HKLM or HKCU; the name @ is the default value.\n",
      stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "lumvik-reg: %s\n", message.c_str());
  return 1;
}

// A failed registry call in words: `what` failed, and why.
int FailCall(const std::string& what, LSTATUS status) {
  // An I/O failure is handled apart from other errors: if the registry layer can say why it is
  // unavailable, that reason replaces the name of the failed operation.
  if (status == ERROR_REGISTRY_IO_FAILED) {
    std::string reason = UnavailableReason();
    if (!reason.empty()) return Fail("the registry is unavailable: " + reason);
    return Fail(what + ": the registry database could not be read or written");
  }
  return Fail(what + " (error " + std::to_string(status) + ")");
}

// Splits at the first backslash: "hklm\Software\Qor" gives the root name "hklm" and the path
// "Software\Qor". Without a backslash the whole text is the root name and the path stays empty.
// Only the root name is upper-cased; the path keeps its case. An unknown root gives nullopt, which
// main answers with the usage text.
std::optional<KeyName> ParseKey(const std::string& text) {
  std::string rootName = text.substr(0, text.find('\\'));
  std::string rest = rootName.size() < text.size() ? text.substr(rootName.size() + 1) : std::string();
  for (char& c : rootName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  HKEY root;
  if (rootName == "HKCU" || rootName == "HKEY_CURRENT_USER")
    root = HKEY_CURRENT_USER;
  else if (rootName == "HKLM" || rootName == "HKEY_LOCAL_MACHINE")
    root = HKEY_LOCAL_MACHINE;
  else
    return std::nullopt;
  return KeyName{root, text::Utf8ToUtf16(rest)};
}

std::u16string ValueName(const std::string& text) { return text == "@" ? u"" : text::Utf8ToUtf16(text); }

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Room for two digits and the terminator that snprintf writes.
  char digits[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    out += digits;
  }
  return out;
}

// Turns digit pairs into bytes, so "0aFF" gives 0x0a and 0xff. An odd length is refused, while
// empty text gives an empty vector, which is a valid binary value.
std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end;
    unsigned long byte = std::strtoul(pair, &end, 16);
    // strtoul would skip a leading space or accept a sign, so " 5" and "+5" would pass without the
    // isxdigit test on the first character. The end pointer catches a bad second character, as in
    // "1g".
    if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return bytes;
}

std::optional<std::uint32_t> ParseDword(const std::string& text) {
  // strtoull reads empty text as 0 without complaint and negates a number after a minus sign in
  // unsigned arithmetic, so both are refused first.
  if (text.empty() || text[0] == '-') return std::nullopt;
  char* end;
  // strtoull sets errno on overflow but does not clear it on success, so an older error would
  // otherwise look like a bad number.
  errno = 0;
  // Base 0 lets the prefix choose the base: "10" is ten and "0x10" is sixteen.
  unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // The parsed type is wider than a DWORD, so the range is checked before the cast: 4294967295
  // passes and 4294967296 does not.
  if (*end || errno || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Formats a value as its kind, a colon and the data. A DWORD whose data is not four bytes long
// falls through to the last line, which shows the type number and the raw bytes in hex.
std::string Describe(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  if (type == REG_DWORD && data.size() == 4) {
    std::uint32_t value;
    std::memcpy(&value, data.data(), 4);
    return "dword:" + std::to_string(value);
  }
  if (type == REG_SZ) {
    // The size is halved because the data holds two-byte units; the text then ends at the first
    // NUL, so a stored terminator is not printed.
    std::u16string_view text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
    return "string:" + text::Utf16ToUtf8(text.substr(0, text.find(u'\0')));
  }
  return (type == REG_BINARY ? "binary:" : "type" + std::to_string(type) + ":") + Hex(data);
}

// Asks twice: the first call passes no buffer and learns the size, the second fills the buffer.
// The last resize trims the data to the size the second call left.
LSTATUS Query(HKEY key, const std::u16string& name, std::uint32_t& type, std::vector<std::uint8_t>& data) {
  std::uint32_t size = 0;
  LSTATUS status = RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  data.resize(size);
  status = RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
  data.resize(size);
  return status;
}

int Get(HKEY key, const std::u16string& name) {
  std::uint32_t type;
  std::vector<std::uint8_t> data;
  LSTATUS status = Query(key, name, type, data);
  if (status == ERROR_FILE_NOT_FOUND) return Fail("no such value");
  if (status != ERROR_SUCCESS) return FailCall("cannot read the value", status);
  std::printf("%s\n", Describe(type, data).c_str());
  return 0;
}

int Set(HKEY key, const std::u16string& name, const std::string& kind, const std::string& value) {
  std::vector<std::uint8_t> data;
  std::uint32_t type;
  if (kind == "dword") {
    auto number = ParseDword(value);
    if (!number) return Fail("not a 32-bit unsigned number: " + value);
    data.resize(4);
    std::memcpy(data.data(), &*number, 4);
    type = REG_DWORD;
  } else if (kind == "string") {
    std::u16string text = text::Utf8ToUtf16(value);
    // The extra unit stores the terminator that c_str() supplies: "ab" takes (2 + 1) * 2 = 6
    // bytes.
    data.resize((text.size() + 1) * 2);
    std::memcpy(data.data(), text.c_str(), data.size());
    type = REG_SZ;
  } else if (kind == "binary") {
    auto bytes = ParseHex(value);
    if (!bytes) return Fail("not hex digits in pairs: " + value);
    data = std::move(*bytes);
    type = REG_BINARY;
  } else {
    return Usage();
  }
  LSTATUS status = RegSetValueEx(key, name.c_str(), 0, type, data.data(), static_cast<std::uint32_t>(data.size()));
  // Flushes only after a successful write. A failed flush is reported like a failed write, so
  // status 0 means both calls succeeded.
  if (status == ERROR_SUCCESS) status = RegFlushKey(key);
  return status == ERROR_SUCCESS ? 0 : FailCall("cannot write the value", status);
}

// Prints the subkeys in brackets first, then the values as "name = data", with "@" for the default
// value.
int List(HKEY key) {
  char16_t name[1024];
  LSTATUS status = ERROR_SUCCESS;
  for (std::uint32_t i = 0;; ++i) {
    // The count goes in as the buffer's capacity and comes back as the name's length, so it has to
    // be set again in each round.
    std::uint32_t chars = 1024;
    if ((status = RegEnumKeyEx(key, i, name, &chars)) != ERROR_SUCCESS) break;
    std::printf("[%s]\n", text::Utf16ToUtf8({name, chars}).c_str());
  }
  // Running out of items is the normal end of the loop; a different status means the listing was
  // cut short.
  if (status != ERROR_NO_MORE_ITEMS) return FailCall("cannot list the subkeys", status);
  for (std::uint32_t i = 0;; ++i) {
    std::uint32_t chars = 1024, type = 0, size = 0;
    if ((status = RegEnumValue(key, i, name, &chars, &type, nullptr, &size)) != ERROR_SUCCESS) break;
    std::u16string valueName(name, chars);
    std::vector<std::uint8_t> data;
    // The enumeration supplies just the name here; Query fetches type and data. A value that
    // cannot be read is left out and the listing goes on.
    if (Query(key, valueName, type, data) != ERROR_SUCCESS) continue;
    std::string shown = valueName.empty() ? "@" : text::Utf16ToUtf8(valueName);
    std::printf("%s = %s\n", shown.c_str(), Describe(type, data).c_str());
  }
  if (status != ERROR_NO_MORE_ITEMS) return FailCall("cannot list the values", status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The option is recognised only as the first argument. It is applied before a key is opened and
  // then removed, so the positions below are the same with or without it.
  if (args.size() >= 2 && args[0] == "--root") {
    device::SetRoot(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  auto keyName = ParseKey(args[1]);
  if (!keyName) return Usage();

  HKEY key = nullptr;
  LSTATUS status;
  // Only "set" creates a missing key; the other commands open an existing one for reading, so a
  // mistyped path is reported rather than added.
  if (command == "set") {
    if (args.size() != 5) return Usage();
    status = RegCreateKeyEx(keyName->root, keyName->subkey.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
  } else {
    if ((command == "get" && args.size() > 3) || (command == "list" && args.size() != 2)) return Usage();
    status = RegOpenKeyEx(keyName->root, keyName->subkey.c_str(), 0, KEY_READ, &key);
  }
  if (status == ERROR_FILE_NOT_FOUND) return Fail("no such key");
  if (status != ERROR_SUCCESS) return FailCall("cannot open the key", status);

  // The result is kept in a variable so that the key is closed before main returns, whether the
  // command succeeded or failed.
  int result;
  if (command == "get")
    result = Get(key, args.size() == 3 ? ValueName(args[2]) : u"");
  else if (command == "set")
    result = Set(key, ValueName(args[2]), args[3], args[4]);
  else if (command == "list")
    result = List(key);
  else
    result = Usage();
  RegCloseKey(key);
  return result;
}
