#include "platform/device/device_path.h"

#include <cstdlib>
#include <mutex>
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
  std::filesystem::path result = Root();
  for (std::u16string_view part : SplitComponents(devicePath)) {
    if (part == u"..") return std::nullopt;
    if (part == u".") continue;
    result = ResolveEntry(result, part);
  }
  return result;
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

}  // namespace device
