// Drawing: the stage (an OpenGL ES 1.1 context on the shell window through
// texgate) and the render context of a frame.
//
// `GLESStage::Initialize` makes an EGL window surface on the window (texgate
// gives a pbuffer of the window's size; EGL_PLATFORM defaults to
// "surfaceless", so it runs headless) and a GLES 1.1 context. `Render` draws
// one frame of a movie: the background colour, then every visible component
// of the tree, parents before children, as a quad in the engine's window
// coordinates (y grows downwards).
//
// The render context's viewport is the device window's rectangle (the
// application sets it from the window: {0, 0, 240, 268}); the engine window is
// twice its size (480 x 536), and texgate halves the engine's viewport back
// onto the device window.
//
// After each frame the picture is written to the PNG file named by the
// environment variable LUMVIK_FRAME_PNG when it is set; `SaveFramePng` and
// `ReadPixel` serve tests and tools. The thread that initialised the stage
// renders with it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "molvo_base/types.h"
#include "platform/windows/types.h"

namespace molvo {

class Movie;

struct RenderContext {
  struct Rectangle {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 480;
    std::int32_t height = 640;
  };
  Rectangle viewport;
};

class GLESStage {
 public:
  GLESStage() = default;
  ~GLESStage();
  GLESStage(const GLESStage&) = delete;
  GLESStage& operator=(const GLESStage&) = delete;

  // False when no display, surface or context can be had (or on demand,
  // test_control.h); the stage then draws nothing.
  bool Initialize(win::HWND window);
  bool IsInitialized() const { return context_ != nullptr; }

  void Render(const Movie& movie, const RenderContext& context);

  // The surface in device pixels.
  std::int32_t GetWidth() const { return width_; }
  std::int32_t GetHeight() const { return height_; }
  // The colour of the last frame at (x, y), top-left origin, device pixels.
  Color ReadPixel(std::int32_t x, std::int32_t y) const;
  // Writes the last frame as PNG; false when there is no frame or the file
  // cannot be written.
  bool SaveFramePng(const std::filesystem::path& path) const;

 private:
  bool MakeCurrent() const;

  void* display_ = nullptr;
  void* surface_ = nullptr;
  void* context_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool drawn_ = false;
};

}  // namespace molvo
