/*
 * Owns one dlopen handle, with null meaning not loaded. A failed load leaves it null, and both the
 * lookup and the destructor test for that.
 */
#include "texgate/runtime_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>

namespace texgate {

RuntimeLibrary::RuntimeLibrary(const std::string& fileName)
    : handle_(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

RuntimeLibrary::~RuntimeLibrary() {
  if (handle_) dlclose(handle_);
}

RuntimeLibrary::RuntimeLibrary(RuntimeLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

RuntimeLibrary& RuntimeLibrary::operator=(RuntimeLibrary&& other) noexcept {
  // After the swap, other holds the library this object had and closes it when it is destroyed,
  // not here.
  std::swap(handle_, other.handle_);
  return *this;
}

void* RuntimeLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

std::string RuntimeLibrary::NameFromEnvironment(const char* variable, const char* defaultName) {
  const char* value = std::getenv(variable);
  // An empty variable counts as unset.
  return value && *value ? value : defaultName;
}

}  // namespace texgate
