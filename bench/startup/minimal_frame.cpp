// The least a shell has to do to show its first frame: EGL on a headless
// pbuffer, an OpenGL ES 1.1 context through texgate, a Lua state, and the
// frame the shell draws first on the demo device (its home page) drawn with
// plain OpenGL ES calls: the same eleven quads in the same order, colours and
// blending, five of them plain and the six text lines textured. The text lines'
// pictures come from one atlas, first_frame_text.png (the line textures the
// shell uploads for that frame, white on transparent, packed into one
// picture), decoded with the codec library the shell uses. Both programs make
// Mesa compile the same vertex and fragment programs. The quads below follow
// the demo's home page by hand: when it changes, take them again and check
// that both first frames look alike.
//
// The frame is written as PNG to $LUMVIK_FRAME_PNG, as the shell writes each
// frame; the program then stays, as the shell does, until SIGTERM or SIGINT
// ends it with exit code 0, so both can be measured while running. Exits 1 at
// once when the frame cannot be made.

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/imaging/codecs.h"
#include "platform/imaging/pixels.h"
#include "platform/lua/state.h"

namespace {

constexpr EGLint kWidth = 240;
constexpr EGLint kHeight = 268;
// The shell draws in a window twice the device window's size.
constexpr GLfloat kEngineWidth = 2 * kWidth;
constexpr GLfloat kEngineHeight = 2 * kHeight;

struct Rgb {
  GLubyte r, g, b;
};

// A part of the atlas in its pixels, rows from the top.
struct AtlasPart {
  GLfloat x, y, width, height;
};

// One quad of the frame in the engine window's coordinates: a plain colour,
// or (with `text`) a part of the atlas drawn in white at full opacity.
struct Quad {
  GLfloat left, top, right, bottom;
  Rgb color;
  const AtlasPart* text;
};

constexpr AtlasPart kTitle{0, 0, 440, 40}, kBattery{0, 42, 180, 30}, kSignal{182, 42, 180, 30}, kClock{0, 74, 180, 30},
    kLeftKey{182, 74, 200, 30}, kRightKey{0, 106, 170, 30};
constexpr Rgb kWhite{255, 255, 255};

// The home page as the shell draws it: the page's background, the title
// bar and its title, two tiles with their lines, the soft-key bar and its keys.
constexpr Quad kFrame[] = {
    {0, 0, 480, 536, {16, 24, 32}, nullptr},
    {0, 0, 480, 80, {42, 111, 219}, nullptr},
    {20, 20, 460, 60, kWhite, &kTitle},
    {20, 120, 220, 280, {61, 190, 122}, nullptr},
    {260, 120, 460, 280, {232, 162, 58}, nullptr},
    {30, 140, 210, 170, kWhite, &kBattery},
    {30, 190, 210, 220, kWhite, &kSignal},
    {270, 140, 450, 170, kWhite, &kClock},
    {0, 476, 480, 536, {48, 56, 72}, nullptr},
    {10, 490, 210, 520, kWhite, &kLeftKey},
    {300, 490, 470, 520, kWhite, &kRightKey},
};
constexpr Rgb kBackground{16, 24, 32};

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

// The atlas as a bound texture; its size in `width` and `height`.
bool LoadAtlas(const char* path, GLfloat& width, GLfloat& height) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  imaging::Pixels pixels;
  if (imaging::Failed(imaging::codecs::Decode(imaging::codecs::Container::Png, bytes, 0, 0, pixels)) ||
      pixels.format != imaging::PixelFormat::Format32bppARGB || pixels.stride != pixels.width * 4) {
    return false;
  }
  for (std::size_t i = 0; i < pixels.bytes.size(); i += 4) std::swap(pixels.bytes[i], pixels.bytes[i + 2]);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const auto textureWidth = static_cast<GLsizei>(pixels.width), textureHeight = static_cast<GLsizei>(pixels.height);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.bytes.data());
  width = static_cast<GLfloat>(textureWidth);
  height = static_cast<GLfloat>(textureHeight);
  return glGetError() == GL_NO_ERROR;
}

void DrawFrame(GLfloat atlasWidth, GLfloat atlasHeight) {
  glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glOrthof(0, kEngineWidth, kEngineHeight, 0, -1, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (const Quad& quad : kFrame) {
    const GLfloat vertices[] = {quad.left,  quad.top, quad.left,  quad.bottom,
                                quad.right, quad.top, quad.right, quad.bottom};
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColor4f(quad.color.r / 255.0f, quad.color.g / 255.0f, quad.color.b / 255.0f, 1);
    if (!quad.text) {
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      continue;
    }
    const AtlasPart& part = *quad.text;
    const GLfloat u0 = part.x / atlasWidth, u1 = (part.x + part.width) / atlasWidth;
    const GLfloat tTop = part.y / atlasHeight, tBottom = (part.y + part.height) / atlasHeight;
    const GLfloat coordinates[] = {u0, tTop, u0, tBottom, u1, tTop, u1, tBottom};
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  eglSwapBuffers(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW));
}

// The frame as top-down ARGB rows (bytes B, G, R, A), encoded as PNG.
bool WriteFramePng(const char* path) {
  std::vector<GLubyte> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  imaging::Pixels pixels;
  if (imaging::Failed(imaging::Allocate(kWidth, kHeight, imaging::PixelFormat::Format32bppARGB, pixels))) return false;
  for (EGLint y = 0; y < kHeight; ++y) {
    const GLubyte* source = rgba.data() + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4;
    std::uint8_t* target = pixels.Row(y);
    for (EGLint x = 0; x < kWidth; ++x, source += 4, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      target[3] = source[3];
    }
  }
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
  // Blocked before any thread starts, so every thread leaves them to sigwait.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &endSignals, nullptr);

  setenv("EGL_PLATFORM", "surfaceless", 0);
  if (!MakeContext()) {
    std::fputs("no OpenGL ES 1.1 context\n", stderr);
    return 1;
  }
  lua_State* state = CreateLuaState();
  GLfloat atlasWidth = 0, atlasHeight = 0;
  if (!LoadAtlas(FIRST_FRAME_TEXT_PNG, atlasWidth, atlasHeight)) {
    std::fputs("could not load " FIRST_FRAME_TEXT_PNG "\n", stderr);
    return 1;
  }
  DrawFrame(atlasWidth, atlasHeight);
  if (!WriteFramePng(framePath)) {
    std::fprintf(stderr, "could not write the frame to %s\n", framePath);
    return 1;
  }
  int received = 0;
  sigwait(&endSignals, &received);
  CloseLuaState(state);
  return 0;
}
