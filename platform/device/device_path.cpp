#include "platform/device/device_path.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/text/case.h"
#include "platform/text/utf.h"

#ifndef LUMVIK_DEMO_DEVICE_ROOT
#define LUMVIK_DEMO_DEVICE_ROOT "demo"
#endif

namespace device {

namespace {

std::mutex rootLock;
std::filesystem::path overriddenRoot;  // guarded by rootLock

// The entry of `folder` whose name matches `name` without regard to case, or
// `name` itself when there is none.
std::filesystem::path ResolveEntry(const std::filesystem::path& folder, std::u16string_view name) {
  std::string utf8 = text::Utf16ToUtf8(name);
  std::error_code error;
  if (std::filesystem::exists(folder / utf8, error)) return folder / utf8;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::u16string candidate = text::Utf8ToUtf16(entry.path().filename().string());
    if (text::EqualIgnoringCase(candidate, name)) return entry.path();
  }
  return folder / utf8;
}

std::vector<std::u16string_view> SplitComponents(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\' || path[i] == u'/') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup

// The part of `target` below `root`, compared name by name; nothing when
// `target` does not start with `root`.
std::optional<std::filesystem::path> Below(const std::filesystem::path& target, const std::filesystem::path& root) {
  auto rest = target.begin();
  for (const std::filesystem::path& part : root) {
    if (part.empty()) continue;
    if (rest == target.end() || *rest != part) return std::nullopt;
    ++rest;
  }
  std::filesystem::path below;
  for (; rest != target.end(); ++rest) below /= *rest;
  return below;
}

// Walks down from the root one entry at a time. Only real folders are kept
// on the way: a link is replaced by where it leads, and one that leads out
// of the root (or more links than the kernel would follow) ends the walk.
class RootWalk {
 public:
  explicit RootWalk(std::filesystem::path root) : m_root(std::move(root)) {}

  std::filesystem::path Folder() const {
    std::filesystem::path folder = m_root;
    for (const std::filesystem::path& name : m_names) folder /= name;
    return folder;
  }

  // Steps into the entry `name` (matched without regard to case); false when
  // that leaves the root.
  bool Step(std::u16string_view name) {
    if (name == u".") return true;
    if (name == u"..") return StepUp();
    const std::filesystem::path entry = ResolveEntry(Folder(), name);
    if (!IsLink(entry)) {
      m_names.push_back(entry.filename());
      return true;
    }
    return Follow(entry);
  }

  static bool IsLink(const std::filesystem::path& entry) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(entry, error));
  }

 private:
  bool StepUp() {
    if (m_names.empty()) return false;
    m_names.pop_back();
    return true;
  }

  bool Follow(const std::filesystem::path& link) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error || ++m_links > kMaxLinks) return false;
    if (!target.is_absolute()) return StepAll(target);
    const std::optional<std::filesystem::path> below = BelowRoot(target);
    if (!below) return false;
    m_names.clear();
    return StepAll(*below);
  }

  bool StepAll(const std::filesystem::path& relative) {
    for (const std::filesystem::path& part : relative) {
      if (!part.empty() && !Step(text::Utf8ToUtf16(part.string()))) return false;
    }
    return true;
  }

  // An absolute link may name the root as it was given or as it really is.
  std::optional<std::filesystem::path> BelowRoot(const std::filesystem::path& target) const {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(m_root, error);
    if (!error) {
      if (auto below = Below(target, real)) return below;
    }
    return Below(target, std::filesystem::absolute(m_root, error).lexically_normal());
  }

  std::filesystem::path m_root;
  std::vector<std::filesystem::path> m_names;
  int m_links = 0;
};

}  // namespace

std::filesystem::path Root() {
  {
    std::lock_guard<std::mutex> lock(rootLock);
    if (!overriddenRoot.empty()) return overriddenRoot;
  }
  if (const char* fromEnvironment = std::getenv("LUMVIK_DEVICE_ROOT"); fromEnvironment && *fromEnvironment)
    return fromEnvironment;
  return LUMVIK_DEMO_DEVICE_ROOT;
}

void SetRoot(const std::filesystem::path& root) {
  std::lock_guard<std::mutex> lock(rootLock);
  overriddenRoot = root;
}

std::optional<std::filesystem::path> MapPath(std::u16string_view devicePath) {
  std::vector<std::u16string_view> parts;
  for (std::u16string_view part : SplitComponents(devicePath)) {
    if (part == u"..") return std::nullopt;
    if (part != u".") parts.push_back(part);
  }
  RootWalk walk(Root());
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!walk.Step(parts[i])) return std::nullopt;
  }
  if (parts.empty()) return walk.Folder();
  // The last entry keeps its own name, so a link itself can be removed or
  // moved; it is followed only to check that it stays under the root.
  const std::filesystem::path last = ResolveEntry(walk.Folder(), parts.back());
  if (RootWalk::IsLink(last) && !RootWalk(walk).Step(parts.back())) return std::nullopt;
  return last;
}

std::optional<std::u16string> ToDevicePath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path root = std::filesystem::weakly_canonical(Root(), error);
  std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
  std::filesystem::path relative = full.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::u16string devicePath;
  for (const auto& part : relative) {
    if (part == ".") continue;
    devicePath += u'\\';
    devicePath += text::Utf8ToUtf16(part.string());
  }
  return devicePath.empty() ? std::u16string(u"\\") : devicePath;
}

bool ReplaceFile(std::u16string_view devicePath, std::string_view contents) {
  const std::optional<std::filesystem::path> path = MapPath(devicePath);
  if (!path) return false;
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  std::filesystem::path temporary = *path;
  temporary += ".new." + std::to_string(::getpid());
  bool written;
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    written = static_cast<bool>(file.write(contents.data(), static_cast<std::streamsize>(contents.size())).flush());
  }
  if (written) std::filesystem::rename(temporary, *path, error);
  if (!written || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace device
