// texgate in front of Mesa's real OpenGL ES 1.1 driver, headless.

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/windows/window.h"
#include "tests/texgate/cfc1_container.h"

namespace {

// A current OpenGL ES 1.1 context on a window surface of a 240 x 268 window.
class MesaContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    // A machine without a usable display skips the tests instead of failing them. The skip leaves
    // SetUp here, but TearDown still runs.
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
      GTEST_SKIP() << "no EGL display can be had here (EGL error " << std::hex << eglGetError() << ")";
    }
    // No EGL_SURFACE_TYPE is given, so EGL's default of window surfaces applies, and texgate has
    // to turn that into a request Mesa can meet headless.
    const EGLint wanted[] = {
        EGL_RED_SIZE,      8,       EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_RENDERABLE_TYPE,
        EGL_OPENGL_ES_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display_, wanted, &config, 1, &count));
    ASSERT_EQ(count, 1) << "a config for window surfaces";

    win::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &win::DefWindowProc;
    windowClass.lpszClassName = u"MesaTestWindow";
    win::RegisterClass(&windowClass);
    window_ = win::CreateWindow(u"MesaTestWindow", u"", 0, 0, 26, 240, 268, 0, 0, nullptr, nullptr);
    ASSERT_NE(window_, 0u);
    surface_ = eglCreateWindowSurface(display_, config, window_, nullptr);
    ASSERT_NE(surface_, EGL_NO_SURFACE) << std::hex << eglGetError();
    EGLint width = 0, height = 0;
    // The surface must have the window's own size in device pixels, since PixelAt and the tests
    // address it up to (239, 267).
    eglQuerySurface(display_, surface_, EGL_WIDTH, &width);
    eglQuerySurface(display_, surface_, EGL_HEIGHT, &height);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 268);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, version);
    ASSERT_NE(context_, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(display_, surface_, surface_, context_));
  }

  // Runs after a skip or a failed assertion too, so handles that may never have been made are
  // compared with their initial values first.
  void TearDown() override {
    if (display_ == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context or surface that is current, so both are released before
    // the calls below.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    eglTerminate(display_);
    eglReleaseThread();
    // The window goes last, once the surface made for it is gone.
    if (window_) win::DestroyWindow(window_);
  }

  // Coordinates are device pixels counted from the lower left corner, as glReadPixels takes them.
  // The array starts as zeros, so a failed read gives transparent black.
  static std::array<GLubyte, 4> PixelAt(int x, int y) {
    std::array<GLubyte, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  win::HWND window_ = 0;
};

// One step of tolerance covers rounding to 8 bits: 0.5 x 255 = 127.5 may be stored as 127 or 128.
void ExpectColour(std::array<GLubyte, 4> pixel, std::array<int, 4> expected) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixel[i], expected[i], 1) << "channel " << i;
}

TEST_F(MesaContextTest, ClearsToAColourThatReadsBack) {
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ExpectColour(PixelAt(0, 0), {64, 128, 191, 255});
  // With (0, 0) above, this is the opposite corner, so the clear is seen to span the surface.
  ExpectColour(PixelAt(239, 267), {64, 128, 191, 255});
  EXPECT_TRUE(eglSwapBuffers(display_, surface_));
}

TEST_F(MesaContextTest, AWrappedEtc1TextureUploadsAndDraws) {
  // One 4 x 4 ETC1 block per texel group, individual mode, table 0, every index
  // 0 (+2): base colour (0xF, 0x0, 0x8) gives (255, 2, 138).
  const std::vector<std::uint8_t> block = {0xFF, 0x00, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::vector<std::uint8_t> etc1;
  // Four blocks of 8 bytes make the 8 x 8 texels that the header announces.
  for (int i = 0; i < 4; ++i) etc1.insert(etc1.end(), block.begin(), block.end());
  const auto container = texgate_test::MakeCfc1(etc1, {0x12345678, 8, 8});

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The caller's size is wrong on purpose: the container's header decides.
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 1, 1, 0, static_cast<GLsizei>(container.size()),
                         container.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The default minifying filter needs mipmaps. With level 0 alone the texture would be incomplete
  // and the square would be drawn untextured.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // No matrix is set, so these are clip coordinates and the strip fills the viewport. Both arrays
  // must live until glDrawArrays, which is when OpenGL ES reads them.
  const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  const GLfloat texels[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glTexCoordPointer(2, GL_FLOAT, 0, texels);
  // Black differs from the expected colour, so a draw that did nothing would be noticed.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The middle of the 240 x 268 surface. The current colour is still the default white, which
  // leaves the texel's colour unchanged and supplies the alpha of 255 that ETC1 does not store.
  ExpectColour(PixelAt(120, 134), {255, 2, 138, 255});
  glDeleteTextures(1, &texture);
}

}  // namespace
