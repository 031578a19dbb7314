// texgate's exports: the OpenGL ES 1.1 and EGL functions. Most go to the
// driver unchanged (forwarded_functions.h); the ones below adapt the engine's
// double-size window to the device window, unpack CFC1 textures and give the
// shell's windows headless surfaces.

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/windows/window.h"
#include "texgate/cfc1.h"
#include "texgate/driver.h"
#include "texgate/forwarded_functions.h"
#include "texgate/rectangle_mapping.h"
#include "texgate/shell_window.h"

#define TEXGATE_EXPORT extern "C" __attribute__((visibility("default")))

// Each forwarder looks its driver function up on the first call; without one it returns 0.
#define TEXGATE_FORWARD(lookup, returnType, name, parameters, arguments)                                        \
  TEXGATE_EXPORT returnType name parameters {                                                                   \
    static const auto driverFunction = reinterpret_cast<decltype(&::name)>(texgate::TheDriver().lookup(#name)); \
    if (!driverFunction) return static_cast<returnType>(0);                                                     \
    return driverFunction arguments;                                                                            \
  }
#define TEXGATE_FORWARD_GL(...) TEXGATE_FORWARD(GlFunction, __VA_ARGS__)
#define TEXGATE_FORWARD_GL_EXTENSION(...) TEXGATE_FORWARD(GlExtensionFunction, __VA_ARGS__)
#define TEXGATE_FORWARD_EGL(...) TEXGATE_FORWARD(EglFunction, __VA_ARGS__)
#define TEXGATE_STUB(name) \
  TEXGATE_EXPORT std::intptr_t name() { return 0; }

TEXGATE_GL_FUNCTIONS(TEXGATE_FORWARD_GL)
TEXGATE_GL_EXTENSION_FUNCTIONS(TEXGATE_FORWARD_GL_EXTENSION)
TEXGATE_EGL_FUNCTIONS(TEXGATE_FORWARD_EGL)
TEXGATE_STUB_FUNCTIONS(TEXGATE_STUB)

namespace {

const texgate::DriverEntryPoints& Driver() { return texgate::TheDriver().entryPoints(); }

// Calls the driver's viewport or scissor function with the rectangle in device pixels.
template <typename Function>
void CallWithDeviceRectangle(Function function, GLint x, GLint y, GLsizei width, GLsizei height) {
  texgate::ViewRectangle device = texgate::MapToDevice({x, y, width, height}, texgate::DeviceMetrics());
  function(device.x, device.y, device.width, device.height);
}

}  // namespace

TEXGATE_EXPORT void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (!Driver().viewport) return;
  texgate::SubclassShellWindowWhenFound();
  CallWithDeviceRectangle(Driver().viewport, x, y, width, height);
}

TEXGATE_EXPORT void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (Driver().scissor) CallWithDeviceRectangle(Driver().scissor, x, y, width, height);
}

TEXGATE_EXPORT void glBindTexture(GLenum target, GLuint texture) {
  if (Driver().bindTexture) Driver().bindTexture(target, texture);
}

TEXGATE_EXPORT void glDeleteTextures(GLsizei count, const GLuint* textures) {
  if (Driver().deleteTextures) Driver().deleteTextures(count, textures);
}

TEXGATE_EXPORT void glTexParameterx(GLenum target, GLenum name, GLfixed value) {
  if (Driver().texParameterx) Driver().texParameterx(target, name, value);
}

TEXGATE_EXPORT void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLint border, GLenum format, GLenum type, const void* pixels) {
  if (Driver().texImage2D) {
    Driver().texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
  }
}

TEXGATE_EXPORT void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                    GLenum format, GLenum type, const void* pixels) {
  if (Driver().texSubImage2D) Driver().texSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

// CFC1 containers are inflated and uploaded with the header's size; a
// container that cannot be unpacked uploads nothing. Other data goes through.
TEXGATE_EXPORT void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                           GLsizei height, GLint border, GLsizei imageSize, const void* data) {
  const auto upload = Driver().compressedTexImage2D;
  if (!upload) return;
  std::span<const std::uint8_t> bytes;
  if (data && imageSize > 0) bytes = {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(imageSize)};
  if (!texgate::cfc1::IsContainer(bytes)) {
    upload(target, level, internalFormat, width, height, border, imageSize, data);
    return;
  }
  if (auto texture = texgate::cfc1::Unpack(bytes, Driver().uncompress)) {
    upload(target, level, internalFormat, static_cast<GLsizei>(texture->width), static_cast<GLsizei>(texture->height),
           border, static_cast<GLsizei>(texture->size), texture->data.get());
  }
}

// There is no screen, so window surfaces are pbuffers (below): a request for
// window configs asks the driver for pbuffer configs instead, and the default
// surface type (window) is asked for explicitly as pbuffer.
TEXGATE_EXPORT EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint* attributes, EGLConfig* configs,
                                          EGLint capacity, EGLint* count) {
  if (!Driver().chooseConfig) return EGL_FALSE;
  std::vector<EGLint> headless;
  bool surfaceTypeGiven = false;
  for (const EGLint* attribute = attributes; attribute && *attribute != EGL_NONE; attribute += 2) {
    EGLint value = attribute[1];
    if (attribute[0] == EGL_SURFACE_TYPE) {
      surfaceTypeGiven = true;
      if (value != EGL_DONT_CARE && (value & EGL_WINDOW_BIT)) value = (value & ~EGL_WINDOW_BIT) | EGL_PBUFFER_BIT;
    }
    headless.insert(headless.end(), {attribute[0], value});
  }
  if (!surfaceTypeGiven) headless.insert(headless.end(), {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT});
  headless.push_back(EGL_NONE);
  return Driver().chooseConfig(display, headless.data(), configs, capacity, count);
}

// There is no screen: a surface for one of our windows is an off-screen
// pbuffer of the window's client size. Other native windows go to the driver.
TEXGATE_EXPORT EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, EGLNativeWindowType window,
                                                 const EGLint* attributes) {
  const auto handle = static_cast<win::HWND>(reinterpret_cast<std::uintptr_t>(window));
  win::RECT client;
  if (reinterpret_cast<std::uintptr_t>(window) == handle && win::IsWindow(handle) &&
      win::GetClientRect(handle, &client)) {
    if (!Driver().createPbufferSurface) return EGL_NO_SURFACE;
    const EGLint size[] = {EGL_WIDTH, client.right - client.left, EGL_HEIGHT, client.bottom - client.top, EGL_NONE};
    return Driver().createPbufferSurface(display, config, size);
  }
  if (!Driver().createWindowSurface) return EGL_NO_SURFACE;
  return Driver().createWindowSurface(display, config, window, attributes);
}
