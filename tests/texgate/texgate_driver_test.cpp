// texgate in front of a recording driver: what reaches the driver, exactly.

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/messages.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "tests/texgate/cfc1_container.h"
#include "tests/texgate/fake_driver.h"

namespace {

using ::testing::ElementsAre;
using texgate_test::MakeCfc1;

// Each test starts with an empty log, so what Calls() returns is what reached the driver since
// SetUp or the last ClearCalls(). The log belongs to the driver library, and the fixture holds
// just a pointer to it.
class TexgateDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOLOAD gives a handle to a library already in the process and loads nothing. The log
    // found below is therefore the one texgate's driver writes to, and a null handle means that
    // driver is absent.
    void* driver = dlopen(std::getenv("LUMVIK_GLES_LIBRARY"), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(driver, nullptr) << "texgate did not load the recording driver";
    auto logOf = reinterpret_cast<decltype(&texgate_fake_driver_log)>(dlsym(driver, "texgate_fake_driver_log"));
    log_ = logOf();
    // This gives back the reference taken by the dlopen above. The log pointer stays usable
    // because texgate still has the library loaded.
    dlclose(driver);
    log_->calls.clear();
    log_->lastUpload.clear();
  }

  const std::vector<std::string>& Calls() const { return log_->calls; }
  void ClearCalls() { log_->calls.clear(); }
  const std::vector<std::uint8_t>& LastUpload() const { return log_->lastUpload; }

 private:
  FakeDriverLog* log_ = nullptr;
};

// Each case goes through texgate to the recording driver and is compared with the line logged
// there. Sizes and x are halved, and y is halved and then moved up.
TEST_F(TexgateDriverTest, ViewportAndScissorReachTheDriverInDevicePixels) {
  struct Case {
    void (*function)(GLint, GLint, GLsizei, GLsizei);
    int x, y, width, height;
    const char* expected;
  };
  // In the rows that are not 640 high the shift is 134: y 20 gives 10 + 134 = 144, y 5 gives 2 +
  // 134 = 136, and y -300 gives -150 + 134 = -16. The 640-high row expects 160 instead.
  const Case cases[] = {
      {&glViewport, 0, 0, 480, 536, "glViewport 0 134 240 268"},  // the engine window
      {&glViewport, 0, 0, 480, 640, "glViewport 0 160 240 320"},  // the full screen
      {&glScissor, 10, 20, 100, 50, "glScissor 5 144 50 25"},
      {&glScissor, 0, 0, 480, 536, "glScissor 0 134 240 268"},
      {&glViewport, 3, 5, 101, 33, "glViewport 1 136 50 16"},      // halves truncate
      {&glScissor, 0, -300, 480, 536, "glScissor 0 -16 240 268"},  // toward zero
  };
  for (const Case& c : cases) {
    c.function(c.x, c.y, c.width, c.height);
    // Stops the test before back() is called on an empty vector, which would be undefined.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), c.expected);
  }
  // The log is not cleared between cases, so an equal count shows that one call in makes exactly
  // one call out.
  EXPECT_EQ(Calls().size(), std::size(cases));
}

TEST_F(TexgateDriverTest, OtherCallsReachTheDriverUnchanged) {
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glDrawArrays(GL_TRIANGLE_STRIP, 2, 6);
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "fake driver");
  glBindTexture(GL_TEXTURE_2D, 7);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  const GLuint texture = 7;
  glDeleteTextures(1, &texture);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 3, 4, 5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
  glDrawTexiOES(1, 2, 3, 4, 5);  // an extension: found through eglGetProcAddress
  EXPECT_EQ(eglGetCurrentDisplay(), reinterpret_cast<EGLDisplay>(0x1234));
  EXPECT_EQ(eglTerminate(reinterpret_cast<EGLDisplay>(0x1234)), EGL_TRUE);
  glFinish();  // the driver has none: nothing happens
  EXPECT_EQ(glGetError(), 0u);
  // ElementsAre also fixes the order and allows no extra lines, so eglGetCurrentDisplay, glFinish
  // and glGetError must leave none. Enums are logged in decimal (3553 is GL_TEXTURE_2D). The two
  // image calls end in 1 for the pointer given and 0 for the null one.
  EXPECT_THAT(Calls(),
              ElementsAre("glClearColor 0.25 0.5 0.75 1", "glDrawArrays 5 2 6", "glGetString 7936",
                          "glBindTexture 3553 7", "glTexParameterx 3553 10241 9729", "glDeleteTextures 1 7",
                          "glTexImage2D 3553 1 6408 16 8 0 6408 5121 1", "glTexSubImage2D 3553 0 2 3 4 5 6407 33635 0",
                          "glDrawTexiOES 1 2 3 4 5", "eglTerminate 0x1234"));
}

TEST_F(TexgateDriverTest, NamesTheDriverLacksAreStubsReturningZero) {
  for (const char* name : {"glSetAPIMode", "eglInitializeD3DM", "_wglSwapBuffers", "glBindBufferARB"}) {
    // The stubs are called through a pointer-sized return type, so a result with stray upper bits
    // would not pass as zero.
    auto stub = reinterpret_cast<std::intptr_t (*)()>(dlsym(RTLD_DEFAULT, name));
    ASSERT_NE(stub, nullptr) << name;
    EXPECT_EQ(stub(), 0) << name;
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(TexgateDriverTest, ExportsTheWholeInterface) {
  // As in SetUp, RTLD_NOLOAD takes the copy already in use, so the names are looked up in the
  // library under test.
  void* texgate = dlopen(TEXGATE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(texgate, nullptr);
  std::ifstream names(REQUIRED_EXPORTS_PATH);
  int count = 0;
  for (std::string name; std::getline(names, name); ++count) {
    EXPECT_NE(dlsym(texgate, name.c_str()), nullptr) << name;
  }
  // Guards the list itself: a file that is missing or cut short would run the loop too few times
  // and otherwise pass unnoticed. The number must change along with the list.
  EXPECT_EQ(count, 272);
  dlclose(texgate);
}

// --- compressed textures ---------------------------------------------------------

std::vector<std::uint8_t> Payload(std::size_t size) {
  // Steps of 7 modulo 256 go through all 256 byte values before repeating (3, 10, 17, ...), so
  // shifted or lost bytes show up in a comparison.
  std::vector<std::uint8_t> payload(size);
  for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return payload;
}

// The default 8 x 4 differs from the 64 x 64 in the test's container header, so the logged size
// tells which of the two was used.
void Upload(const std::vector<std::uint8_t>& data, GLsizei width = 8, GLsizei height = 4) {
  glCompressedTexImage2D(GL_TEXTURE_2D, 1, GL_ETC1_RGB8_OES, width, height, 0, static_cast<GLsizei>(data.size()),
                         data.data());
}

TEST_F(TexgateDriverTest, CompressedTextureContainers) {
  // 2048 bytes is exactly a 64 x 64 ETC1 image: 16 x 16 blocks of 8 bytes.
  const auto payload = Payload(2048);
  const auto valid = MakeCfc1(payload, {0xDEADBEEF, 64, 64});

  // A valid container reaches the driver inflated, with the header's size.
  Upload(valid);
  EXPECT_THAT(Calls(), ElementsAre("glCompressedTexImage2D 3553 1 36196 64 64 0 2048"));
  EXPECT_EQ(LastUpload(), payload);

  // Data not recognised as a container must arrive byte for byte, with the caller's own 16 x 8 and
  // data length.
  struct PassThrough {
    const char* why;
    std::vector<std::uint8_t> data;
  };
  auto shortOne = valid;
  // One byte less than the 24-byte header, so the magic alone does not make a container.
  shortOne.resize(23);
  auto noMagic = valid;
  noMagic[3] = '2';
  for (const PassThrough& c : {PassThrough{"23 bytes with the magic", shortOne}, PassThrough{"no magic", noMagic}}) {
    ClearCalls();
    Upload(c.data, 16, 8);
    EXPECT_THAT(Calls(), ElementsAre("glCompressedTexImage2D 3553 1 36196 16 8 0 " + std::to_string(c.data.size())))
        << c.why;
    EXPECT_EQ(LastUpload(), c.data) << c.why;
  }

  // These keep the magic and a full header but contradict themselves or do not inflate. The driver
  // must then see no call at all, not even the raw data.
  struct Refused {
    const char* why;
    std::vector<std::uint8_t> data;
  };
  auto damaged = valid;
  // Byte 30 lies past the 24-byte header, so the header stays intact and the stream is what
  // breaks.
  damaged[30] ^= 0x55;
  auto streamPastTheData = valid;
  // The word at offset 16 is the compressed size; here it claims one byte more than follows the
  // header.
  texgate_test::PutWord(streamPastTheData, 16, static_cast<std::uint32_t>(valid.size() - 24 + 1));
  auto hugeTexture = valid;
  // The word at offset 20 is the uncompressed size. This one asks for almost 4 GiB, and the next
  // case gives 100 for a stream that inflates to 2048.
  texgate_test::PutWord(hugeTexture, 20, 0xFFFFFFF0);
  auto sizeTooSmall = valid;
  texgate_test::PutWord(sizeTooSmall, 20, 100);
  auto cut = valid;
  cut.resize(valid.size() - 1);
  const Refused refused[] = {{"damaged stream", damaged},
                             {"compressed size beyond the data", streamPastTheData},
                             {"uncompressed size over the cap", hugeTexture},
                             {"uncompressed size smaller than the stream's", sizeTooSmall},
                             {"data cut short", cut}};
  ClearCalls();
  for (const Refused& c : refused) {
    Upload(c.data);
    EXPECT_TRUE(Calls().empty()) << c.why;
  }
}

// --- the shell window ---------------------------------------------------------------

std::vector<win::MSG> shellReceived;

// Records what gets through to the window's original procedure. The 42 lets the test see that its
// result travels back to the sender.
win::LRESULT ShellProcedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  shellReceived.push_back({window, message, wParam, lParam, 0, {}});
  return 42;
}

TEST_F(TexgateDriverTest, TheShellWindowGetsTouchesInEnginePixels) {
  win::WNDCLASS shellClass;
  shellClass.lpfnWndProc = &ShellProcedure;
  shellClass.lpszClassName = u"Lumvik";
  ASSERT_NE(win::RegisterClass(&shellClass), 0);
  win::HWND shell = win::CreateWindow(u"Lumvik", u"Start", 0, 0, 26, 240, 268, 0, 0, nullptr, nullptr);
  ASSERT_NE(shell, 0u);
  // After this call the window's procedure is no longer ShellProcedure: texgate has put its own in
  // front, and the messages below pass through it.
  glViewport(0, 0, 480, 536);
  EXPECT_NE(win::GetWindowLong(shell, win::GWL_WNDPROC), reinterpret_cast<win::LONG_PTR>(&ShellProcedure));

  // Drops anything received while the window was set up, so that index 0 is the button press
  // below.
  shellReceived.clear();
  EXPECT_EQ(win::SendMessage(shell, win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(100, 134)), 42);
  win::SendMessage(shell, win::WM_MOUSEMOVE, 1, win::MAKELPARAM(1, 267));
  // Doubling overflows 16 bits here: 80000 - 65536 = 14464 for x, and 131070 - 65536 = 65534 for
  // y.
  win::SendMessage(shell, win::WM_LBUTTONUP, 0, win::MAKELPARAM(40000, 65535));
  win::SendMessage(shell, win::WM_LBUTTONDBLCLK, 0, win::MAKELPARAM(100, 134));
  win::SendMessage(shell, win::WM_KEYDOWN, 38, win::MAKELPARAM(100, 134));
  ASSERT_EQ(shellReceived.size(), 5u);
  EXPECT_EQ(shellReceived[0].lParam, win::MAKELPARAM(200, 268));
  EXPECT_EQ(shellReceived[0].wParam, 1u);
  EXPECT_EQ(shellReceived[1].lParam, win::MAKELPARAM(2, 534));
  EXPECT_EQ(shellReceived[2].lParam, win::MAKELPARAM(14464, 65534));  // both kept to 16 bits
  EXPECT_EQ(shellReceived[3].lParam, win::MAKELPARAM(100, 134));      // other messages pass unchanged
  EXPECT_EQ(shellReceived[4].message, win::WM_KEYDOWN);
  EXPECT_EQ(shellReceived[4].wParam, 38u);
  EXPECT_EQ(shellReceived[4].lParam, win::MAKELPARAM(100, 134));

  // Subclassed once only: a later viewport leaves the procedure as it is.
  const auto shim = win::GetWindowLong(shell, win::GWL_WNDPROC);
  glViewport(0, 0, 480, 536);
  EXPECT_EQ(win::GetWindowLong(shell, win::GWL_WNDPROC), shim);
  win::DestroyWindow(shell);
}

TEST_F(TexgateDriverTest, WindowSurfacesOfOurWindowsArePbuffersOfTheirSize) {
  win::WNDCLASS surfaceClass;
  surfaceClass.lpfnWndProc = &win::DefWindowProc;
  surfaceClass.lpszClassName = u"SurfaceTest";
  win::RegisterClass(&surfaceClass);
  win::HWND window = win::CreateWindow(u"SurfaceTest", u"", 0, 0, 0, 240, 268, 0, 0, nullptr, nullptr);
  ASSERT_NE(window, 0u);
  auto display = reinterpret_cast<EGLDisplay>(0x1234);
  // The recording driver answers 0x5678 for a pbuffer and 0x9ABC for a window surface, so the
  // handle also shows which function was used.
  EXPECT_EQ(eglCreateWindowSurface(display, nullptr, window, nullptr), reinterpret_cast<EGLSurface>(0x5678));
  // 0x7777 (30583 in the log) is not a window made here, so the call goes on as it came.
  EXPECT_EQ(eglCreateWindowSurface(display, nullptr, 0x7777, nullptr), reinterpret_cast<EGLSurface>(0x9ABC));
  // 12375 and 12374 are EGL_WIDTH and EGL_HEIGHT, filled in from the window's 240 x 268.
  EXPECT_THAT(Calls(), ElementsAre("eglCreatePbufferSurface 12375 240 12374 268", "eglCreateWindowSurface 30583"));
  win::DestroyWindow(window);
}

// EGL takes a missing EGL_SURFACE_TYPE to mean window surfaces, so a list without one, or a null
// list, gains the pbuffer bit (3033 1, in hex). An explicit window bit is exchanged for it while
// others stay: window 4 + pixmap 2 becomes pbuffer 1 + pixmap 2 = 3. EGL_DONT_CARE is left alone.
TEST_F(TexgateDriverTest, ConfigsForWindowsAreAskedForAsPbufferConfigs) {
  EGLint count = 0;
  const EGLint byDefault[] = {EGL_RED_SIZE, 8, EGL_NONE};
  const EGLint windowAndPixmap[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PIXMAP_BIT, EGL_NONE};
  const EGLint anySurface[] = {EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
  eglChooseConfig(nullptr, byDefault, nullptr, 0, &count);
  eglChooseConfig(nullptr, windowAndPixmap, nullptr, 0, &count);
  eglChooseConfig(nullptr, anySurface, nullptr, 0, &count);
  eglChooseConfig(nullptr, nullptr, nullptr, 0, &count);
  EXPECT_THAT(Calls(), ElementsAre("eglChooseConfig 3024 8 3033 1", "eglChooseConfig 3033 3",
                                   "eglChooseConfig 3033 ffffffff", "eglChooseConfig 3033 1"));
}

}  // namespace
