// The device's OpenGL ES and EGL driver and zlib, as texgate reaches them.
//
// Loaded once when texgate is loaded and freed when it is unloaded. The
// libraries are "libGLESv1_CM.so.1", "libEGL.so.1" and "libz.so.1" unless
// LUMVIK_GLES_LIBRARY, LUMVIK_EGL_LIBRARY or LUMVIK_ZLIB_LIBRARY name others.
// A library that does not load leaves its entry points null. Rendering is
// headless: unless EGL_PLATFORM is set, it is set to "surfaceless" before
// EGL is loaded. Read-only after
// loading, so any thread may use it.
#pragma once

#include <EGL/egl.h>
#include <GLES/gl.h>

#include "texgate/cfc1.h"
#include "texgate/runtime_library.h"

namespace texgate {

// The driver functions that texgate's own exports call.
struct DriverEntryPoints {
  decltype(&::glViewport) viewport = nullptr;
  decltype(&::glScissor) scissor = nullptr;
  decltype(&::glBindTexture) bindTexture = nullptr;
  decltype(&::glDeleteTextures) deleteTextures = nullptr;
  decltype(&::glTexParameterx) texParameterx = nullptr;
  decltype(&::glTexImage2D) texImage2D = nullptr;
  decltype(&::glTexSubImage2D) texSubImage2D = nullptr;
  decltype(&::glCompressedTexImage2D) compressedTexImage2D = nullptr;
  decltype(&::eglChooseConfig) chooseConfig = nullptr;
  decltype(&::eglCreateWindowSurface) createWindowSurface = nullptr;
  decltype(&::eglCreatePbufferSurface) createPbufferSurface = nullptr;
  cfc1::UncompressFunction uncompress = nullptr;
};

class Driver {
 public:
  Driver();

  const DriverEntryPoints& entryPoints() const { return entryPoints_; }
  // A core OpenGL ES function of the GLES library.
  void* GlFunction(const char* name) const;
  // An OpenGL ES extension function, through the driver's eglGetProcAddress.
  void* GlExtensionFunction(const char* name) const;
  void* EglFunction(const char* name) const;

 private:
  RuntimeLibrary gles_;
  RuntimeLibrary egl_;
  RuntimeLibrary zlib_;
  decltype(&::eglGetProcAddress) getProcAddress_ = nullptr;
  DriverEntryPoints entryPoints_;
};

// The process-wide driver, loaded with texgate.
const Driver& TheDriver();

}  // namespace texgate
