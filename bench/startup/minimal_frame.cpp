// The least a shell has to do before its first frame: EGL on a headless
// pbuffer, an OpenGL ES 1.1 context through texgate, a Lua state, one cleared
// frame of the device window's size, written as PNG to $LUMVIK_FRAME_PNG.
// Exits 0 when the frame is written, 1 otherwise.

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/imaging/codecs.h"
#include "platform/imaging/pixels.h"
#include "platform/lua/state.h"

namespace {

constexpr EGLint kWidth = 240;
constexpr EGLint kHeight = 268;

bool MakeContext() {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
  const EGLint wanted[] = {EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_ALPHA_SIZE,
                           8,
                           EGL_SURFACE_TYPE,
                           EGL_PBUFFER_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_ES_BIT,
                           EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) return false;
  const EGLint size[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, size);
  const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  return surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT &&
         eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

// The frame as top-down ARGB rows (bytes B, G, R, A), encoded as PNG. The
// clear colour has equal red and blue, so OpenGL's RGBA rows are those bytes.
bool WriteFramePng(const char* path) {
  imaging::Pixels pixels;
  if (imaging::Failed(imaging::Allocate(kWidth, kHeight, imaging::PixelFormat::Format32bppARGB, pixels))) return false;
  for (EGLint y = 0; y < kHeight; ++y)
    glReadPixels(0, kHeight - 1 - y, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.Row(y));
  std::vector<std::uint8_t> encoded;
  if (imaging::Failed(imaging::codecs::Encode(imaging::codecs::Container::Png, pixels, 0, encoded))) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main() {
  const char* framePath = std::getenv("LUMVIK_FRAME_PNG");
  if (!framePath || !*framePath) {
    std::fputs("LUMVIK_FRAME_PNG names no file\n", stderr);
    return 1;
  }
  setenv("EGL_PLATFORM", "surfaceless", 0);
  if (!MakeContext()) {
    std::fputs("no OpenGL ES 1.1 context\n", stderr);
    return 1;
  }
  lua_State* state = CreateLuaState();
  glClearColor(0.25f, 0.5f, 0.25f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  eglSwapBuffers(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW));
  const bool written = WriteFramePng(framePath);
  CloseLuaState(state);
  return written ? 0 : 1;
}
