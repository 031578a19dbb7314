// A shared library loaded at run time (dlopen), closed when this goes.
//
// texgate reaches the OpenGL ES and EGL driver and zlib this way, so that a
// missing library only disables what needs it. The file names come from the
// environment when set (tests load a recording driver in place of Mesa).
#pragma once

#include <string>

namespace texgate {

class RuntimeLibrary {
 public:
  RuntimeLibrary() = default;
  explicit RuntimeLibrary(const std::string& fileName);
  ~RuntimeLibrary();
  RuntimeLibrary(RuntimeLibrary&& other) noexcept;
  RuntimeLibrary& operator=(RuntimeLibrary&& other) noexcept;

  bool IsLoaded() const { return handle_ != nullptr; }
  // The address of an exported name; null when missing or not loaded.
  void* Symbol(const char* name) const;

  // The library's file name: the environment variable's value when set, else the default.
  static std::string NameFromEnvironment(const char* variable, const char* defaultName);

 private:
  void* handle_ = nullptr;
};

}  // namespace texgate
