/*
 * Opens a file the way its extension calls for: programs start directly, shortcuts are read and
 * their target started, and documents go to the program listed for their kind. OpenForUser makes
 * that choice, and StartShortcut makes a similar one for a shortcut's target. A false answer
 * covers an unknown kind, an unmapped document path and a failed start alike.
 */
#include "services/launcher/program_starter.h"

#include <array>
#include <fstream>

#include "platform/device/device_path.h"
#include "platform/process/process.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace Qor::Services::Launcher {
namespace {

struct DocumentKind {
  std::u16string_view extension;
  std::u16string_view program;
};

// The programs documents open with, by extension (lower case).
constexpr std::array kDocumentKinds{
    DocumentKind{u".txt", u"\\Windows\\notes.exe"},    DocumentKind{u".log", u"\\Windows\\notes.exe"},
    DocumentKind{u".htm", u"\\Windows\\iexplore.exe"}, DocumentKind{u".html", u"\\Windows\\iexplore.exe"},
    DocumentKind{u".jpg", u"\\Windows\\pimg.exe"},     DocumentKind{u".png", u"\\Windows\\pimg.exe"},
    DocumentKind{u".gif", u"\\Windows\\pimg.exe"},     DocumentKind{u".bmp", u"\\Windows\\pimg.exe"},
};

// ".ext" of the file name at the end of `path`, lower case; empty when none.
std::u16string Extension(std::u16string_view path) {
  const std::size_t dot = path.find_last_of(u'.');
  const std::size_t separator = path.find_last_of(u"\\/");
  // A dot before the last separator belongs to a folder, so "\a.b\file" has no extension, while
  // "\a\C.TXT" gives ".txt".
  if (dot == std::u16string_view::npos || (separator != std::u16string_view::npos && dot < separator)) return {};
  return text::ToLower(path.substr(dot));
}

std::optional<std::u16string_view> DocumentProgram(std::u16string_view extension) {
  for (const DocumentKind& kind : kDocumentKinds) {
    if (kind.extension == extension) return kind.program;
  }
  return std::nullopt;
}

bool OpenDocument(std::u16string_view devicePath) {
  const auto program = DocumentProgram(Extension(devicePath));
  const auto file = device::MapPath(devicePath);
  if (!program || !file) return false;
  return process::LaunchArguments(*program, {text::Utf8ToUtf16(file->string())});
}

bool StartShortcut(const Shortcut& shortcut) {
  // A target with a leading slash goes to LaunchExecutable as UTF-8; the others are handled as
  // device paths.
  if (shortcut.target.starts_with(u'/')) {
    return process::LaunchExecutable(text::Utf16ToUtf8(shortcut.target), shortcut.arguments);
  }
  // A target without an extension counts as a program.
  if (Extension(shortcut.target) == u".exe" || Extension(shortcut.target).empty()) {
    return process::LaunchArguments(shortcut.target, shortcut.arguments);
  }
  // A target that is itself a shortcut ends here and fails, as ".lnk" has no listed program, so
  // shortcuts cannot chain. The shortcut's arguments are not passed on with a document.
  return OpenDocument(shortcut.target);
}

}  // namespace

std::optional<Shortcut> ReadShortcut(std::u16string_view devicePath) {
  const auto file = device::MapPath(devicePath);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The file is opened in binary mode, so a carriage return before the line feed has to be removed
  // by hand.
  if (line.ends_with('\r')) line.pop_back();
  Shortcut shortcut{text::Utf8ToUtf16(line), {}};
  if (shortcut.target.empty()) return std::nullopt;
  // Each further line is one argument, and a blank line gives an empty one.
  while (std::getline(in, line)) {
    if (line.ends_with('\r')) line.pop_back();
    shortcut.arguments.push_back(text::Utf8ToUtf16(line));
  }
  return shortcut;
}

bool OpenForUser(std::u16string_view devicePath) {
  const std::u16string extension = Extension(devicePath);
  if (extension == u".exe") return process::LaunchArguments(devicePath, {});
  if (extension == u".lnk") {
    const auto shortcut = ReadShortcut(devicePath);
    return shortcut && StartShortcut(*shortcut);
  }
  return OpenDocument(devicePath);
}

}  // namespace Qor::Services::Launcher
