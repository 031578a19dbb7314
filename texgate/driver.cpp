/*
 * Opens the three libraries and resolves the functions that texgate calls by name, all in the
 * constructor of one global object. Two routes lead out of it: entryPoints() gives the pointers
 * resolved here, for the exports that texgate writes by hand, while GlFunction,
 * GlExtensionFunction and EglFunction look a name up on demand for the generated forwarders. The
 * headless setting has to be in the environment before EGL loads, so it is made while the first
 * library's name is being worked out. A pointer may be null on either route, and callers test it
 * before the call.
 */
#include "texgate/driver.h"

#include <cstdlib>
#include <string>

namespace texgate {

namespace {

// Runs before the EGL library loads (it is the first member initialised).
std::string HeadlessGlesLibraryName() {
  // The last argument, 0, means do not overwrite, so a platform that the user has already chosen
  // stays in force.
  setenv("EGL_PLATFORM", "surfaceless", 0);
  return RuntimeLibrary::NameFromEnvironment("LUMVIK_GLES_LIBRARY", "libGLESv1_CM.so.1");
}

// Function is deduced from the field that receives the pointer, so the cast takes the field's own
// type. The compiler cannot check that the name belongs to that field: a mismatched pair would
// compile and then be called with the wrong signature.
template <typename Function>
void Look(const RuntimeLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.Symbol(name));
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order of this list.
// gles_ must therefore stay declared before egl_, or EGL would load before HeadlessGlesLibraryName
// has set the platform. The lookups in the body come after all three libraries have been opened.
Driver::Driver()
    : gles_(HeadlessGlesLibraryName()),
      egl_(RuntimeLibrary::NameFromEnvironment("LUMVIK_EGL_LIBRARY", "libEGL.so.1")),
      zlib_(RuntimeLibrary::NameFromEnvironment("LUMVIK_ZLIB_LIBRARY", "libz.so.1")) {
  // This pointer stays out of entryPoints_ because only GlExtensionFunction uses it. It comes from
  // the EGL library although the functions it finds are OpenGL ES ones.
  Look(egl_, "eglGetProcAddress", getProcAddress_);
  // The eight GL names looked up from here on are also names that texgate exports itself. These
  // fields hold the driver's versions, which the exports call once they have adapted the arguments
  // or passed them along as they are.
  Look(gles_, "glViewport", entryPoints_.viewport);
  Look(gles_, "glScissor", entryPoints_.scissor);
  Look(gles_, "glBindTexture", entryPoints_.bindTexture);
  Look(gles_, "glDeleteTextures", entryPoints_.deleteTextures);
  Look(gles_, "glTexParameterx", entryPoints_.texParameterx);
  Look(gles_, "glTexImage2D", entryPoints_.texImage2D);
  Look(gles_, "glTexSubImage2D", entryPoints_.texSubImage2D);
  Look(gles_, "glCompressedTexImage2D", entryPoints_.compressedTexImage2D);
  // These three serve two exports. eglChooseConfig uses the first; eglCreateWindowSurface uses the
  // pbuffer function for texgate's own windows and the window function for other native windows.
  Look(egl_, "eglChooseConfig", entryPoints_.chooseConfig);
  Look(egl_, "eglCreateWindowSurface", entryPoints_.createWindowSurface);
  Look(egl_, "eglCreatePbufferSurface", entryPoints_.createPbufferSurface);
  // If this stays null, Unpack refuses each container and glCompressedTexImage2D uploads nothing
  // for it, while compressed data that is not in a container still reaches the driver.
  Look(zlib_, "uncompress", entryPoints_.uncompress);
}

// Each forwarder made from TEXGATE_GL_FUNCTIONS calls this once and keeps the answer in a static
// local, a null answer included, so a failed lookup is not tried again.
void* Driver::GlFunction(const char* name) const { return gles_.Symbol(name); }

// Gives null when the EGL library did not supply eglGetProcAddress, so the forwarder returns 0
// just as it does for an unknown name. A pointer that is not null does not prove that the current
// context supports the extension: EGL allows an address to be returned either way, and callers
// still have to check the extension string.
void* Driver::GlExtensionFunction(const char* name) const {
  return getProcAddress_ ? reinterpret_cast<void*>(getProcAddress_(name)) : nullptr;
}

void* Driver::EglFunction(const char* name) const { return egl_.Symbol(name); }

namespace {
// Being at namespace scope, it is built during static initialisation and not on first use, so the
// libraries are opened even if no export is ever called. It is const, and its pointers do not
// change after the constructor, so the exports read them without a lock.
const Driver driver;
}  // namespace

// The reference stays valid until the globals are destroyed. The constructor of a global in
// another source file should not call this, since C++ leaves the order of initialisation between
// source files open and the driver might not be built yet.
const Driver& TheDriver() { return driver; }

}  // namespace texgate
