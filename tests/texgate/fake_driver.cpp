/*
 * Stands in for the GLES and EGL driver and draws nothing. Most entry points write their name and
 * arguments as one line of text into a single log, in call order, and return fixed values that
 * mean success. A test fetches that log through the one exported function that is not part of GL
 * or EGL and compares the lines. The last compressed upload is also kept byte for byte.
 */
#include "tests/texgate/fake_driver.h"

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cstring>
#include <sstream>

// C linkage keeps the plain names that callers link to or look up, and default visibility exports
// them even if the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One log for the whole library, without a lock.
FakeDriverLog driverLog;

// Joins the name and the arguments with single spaces. GL constants come out as decimal numbers:
// binding texture 7 to GL_TEXTURE_2D gives "glBindTexture 3553 7".
template <typename... Arguments>
void Note(const char* name, Arguments... arguments) {
  std::ostringstream line;
  line << name;
  ((line << ' ' << arguments), ...);
  driverLog.calls.push_back(line.str());
}

// Not exported, so callers reach it only through eglGetProcAddress, as they would an extension of
// a real driver.
void DrawTexiOES(GLint x, GLint y, GLint z, GLint width, GLint height) {
  Note("glDrawTexiOES", x, y, z, width, height);
}

}  // namespace

// Returns the library's own log, not a copy, so a caller that clears it clears it for the calls
// that follow. The library keeps ownership.
FAKE_EXPORT FakeDriverLog* texgate_fake_driver_log() { return &driverLog; }

FAKE_EXPORT void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  Note("glViewport", x, y, width, height);
}
FAKE_EXPORT void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) { Note("glScissor", x, y, width, height); }
FAKE_EXPORT void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  Note("glClearColor", red, green, blue, alpha);
}
FAKE_EXPORT void glDrawArrays(GLenum mode, GLint first, GLsizei count) { Note("glDrawArrays", mode, first, count); }
FAKE_EXPORT const GLubyte* glGetString(GLenum name) {
  Note("glGetString", name);
  return reinterpret_cast<const GLubyte*>("fake driver");
}
FAKE_EXPORT void glBindTexture(GLenum target, GLuint texture) { Note("glBindTexture", target, texture); }
FAKE_EXPORT void glDeleteTextures(GLsizei count, const GLuint* textures) {
  // Only the first name is logged, so the array must hold at least one.
  Note("glDeleteTextures", count, textures[0]);
}
FAKE_EXPORT void glTexParameterx(GLenum target, GLenum name, GLfixed value) {
  Note("glTexParameterx", target, name, value);
}
FAKE_EXPORT void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                              GLint border, GLenum format, GLenum type, const void* pixels) {
  // The pixels are logged as 1 or 0, for given or null, since an address would differ from run to
  // run.
  Note("glTexImage2D", target, level, internalFormat, width, height, border, format, type, pixels != nullptr);
}
FAKE_EXPORT void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* pixels) {
  Note("glTexSubImage2D", target, level, x, y, width, height, format, type, pixels != nullptr);
}
FAKE_EXPORT void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                        GLsizei height, GLint border, GLsizei imageSize, const void* data) {
  Note("glCompressedTexImage2D", target, level, internalFormat, width, height, border, imageSize);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Replaces the bytes of the upload before it. The data must be readable for the full imageSize.
  driverLog.lastUpload.assign(bytes, bytes + imageSize);
}

// A made-up handle that isn't null and that nothing here dereferences. The call isn't logged.
FAKE_EXPORT EGLDisplay eglGetCurrentDisplay() { return reinterpret_cast<EGLDisplay>(0x1234); }
FAKE_EXPORT EGLBoolean eglTerminate(EGLDisplay display) {
  Note("eglTerminate", display);
  return EGL_TRUE;
}
FAKE_EXPORT EGLBoolean eglChooseConfig(EGLDisplay, const EGLint* attributes, EGLConfig*, EGLint, EGLint* count) {
  std::ostringstream line;
  line << "eglChooseConfig";
  // Walks the name and value pairs up to EGL_NONE, so the list must be there and end with it. Both
  // come out in hexadecimal without a prefix: a red size of 8 reads "3024 8", but 16 would read
  // "10".
  for (; *attributes != EGL_NONE; ++attributes) line << ' ' << std::hex << *attributes;
  driverLog.calls.push_back(line.str());
  *count = 1;
  return EGL_TRUE;
}
FAKE_EXPORT EGLSurface eglCreatePbufferSurface(EGLDisplay, EGLConfig, const EGLint* attributes) {
  std::ostringstream line;
  line << "eglCreatePbufferSurface";
  // Decimal here, unlike the config attributes: a width of 64 reads "12375 64".
  for (; *attributes != EGL_NONE; ++attributes) line << ' ' << *attributes;
  driverLog.calls.push_back(line.str());
  return reinterpret_cast<EGLSurface>(0x5678);
}
FAKE_EXPORT EGLSurface eglCreateWindowSurface(EGLDisplay, EGLConfig, EGLNativeWindowType window, const EGLint*) {
  Note("eglCreateWindowSurface", window);
  return reinterpret_cast<EGLSurface>(0x9ABC);
}
FAKE_EXPORT __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name) {
  // The one extension this driver knows. Other names give null, which is how a caller learns that
  // a function is missing.
  if (std::strcmp(name, "glDrawTexiOES") == 0) {
    return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&DrawTexiOES);
  }
  return nullptr;
}
