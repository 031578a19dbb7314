/*
 * Draws a movie's asset tree with fixed-function OpenGL ES and reads finished frames back.
 * Initialize sets up display, surface and context in that order, and a non-null `context_` marks
 * the stage as ready; until then Render does nothing. Render sets the GL state a frame needs, then
 * DrawTree walks down from the root with a Placement, and DrawComponent turns each box into quads.
 * ReadPixel and SaveFramePng answer only once a frame has been drawn.
 */
#include "molvo/stage.h"

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <cstdlib>
#include <vector>

#include "molvo/asset.h"
#include "molvo/movie.h"
#include "molvo/test_control.h"
#include "molvo_base/debug.h"
#include "platform/imaging/codecs.h"

namespace molvo {

namespace {

// What a node takes over from its ancestors: the sum of their offsets and the product of their
// opacities.
struct Placement {
  float x = 0;
  float y = 0;
  float opacity = 1;  // 0..1, the product of the chain
};

// The corners form a triangle strip, so texture coordinates must come in the same order: left top,
// left bottom, right top, right bottom. Render has to enable the vertex array first. The arrays
// may live on the stack because glDrawArrays reads them before it returns.
void DrawQuad(float left, float top, float right, float bottom, const GLfloat* textureCoordinates) {
  const GLfloat vertices[] = {left, top, left, bottom, right, top, right, bottom};
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  if (textureCoordinates) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, textureCoordinates);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (textureCoordinates) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Draws the part `uv` (16.16) of `texture` over the box.
void DrawTexture(TextureResource& texture, const RectF& uv, float left, float top, float right, float bottom,
                 float opacity) {
  // Binding comes first because the upload it may trigger is what sets GetU and GetV.
  if (!texture.Bind()) return;
  const float u0 = uv.left / 65536.0f * texture.GetU(), u1 = uv.right / 65536.0f * texture.GetU();
  // Rows are bottom-up: the picture's top is at t = v.
  const float tTop = (1.0f - uv.top / 65536.0f) * texture.GetV();
  // With a GetV of 0.75, a rectangle over the full height gives tTop 0.75 and tBottom 0.
  const float tBottom = (1.0f - uv.bottom / 65536.0f) * texture.GetV();
  const GLfloat coordinates[] = {u0, tTop, u0, tBottom, u1, tTop, u1, tBottom};
  glEnable(GL_TEXTURE_2D);
  // White leaves the texture's colours as they are, so only its alpha is scaled by the opacity.
  glColor4f(1, 1, 1, opacity);
  DrawQuad(left, top, right, bottom, coordinates);
  glDisable(GL_TEXTURE_2D);
}

// Layers are painted from back to front: fill colour, picture, then text. With the depth test off,
// this order alone decides what covers what.
void DrawComponent(const Component& component, const Placement& at) {
  const float left = at.x, top = at.y;
  const float right = left + static_cast<float>(component.GetWidth());
  const float bottom = top + static_cast<float>(component.GetHeight());
  const Color color = component.GetColor();
  if (color.a > 0) {
    glColor4f(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f * at.opacity);
    DrawQuad(left, top, right, bottom, nullptr);
  }
  if (const SPTextureResource& texture = component.GetTexture()) {
    DrawTexture(*texture, component.GetTextureRect(), left, top, right, bottom, at.opacity);
  }
  if (const auto* text = dynamic_cast<const GLESText*>(&component)) {
    if (const SPTextureResource& line = text->GetTextTexture()) {
      DrawTexture(*line, RectF{0, 0, kFixedOne, kFixedOne}, left, top, right, bottom, at.opacity);
    }
  }
}

// `at` is passed by value, so a node's offset and opacity reach its descendants but not its
// siblings. A hidden or fully transparent component ends the walk for its whole subtree, while one
// without a size is merely not drawn and its children still are.
void DrawTree(const Asset& asset, Placement at) {
  if (const auto* component = dynamic_cast<const Component*>(&asset)) {
    if (!component->IsVisible()) return;
    at.x += static_cast<float>(component->GetX());
    at.y += static_cast<float>(component->GetY());
    // Opacity is a percentage in 16.16: 50 * 65536 gives 0.5, and a child at 50 percent inside it
    // ends up at 0.25.
    at.opacity *= static_cast<float>(component->GetOpacity()) / (100.0f * kFixedOne);
    if (at.opacity <= 0) return;
    if (component->GetWidth() > 0 && component->GetHeight() > 0) DrawComponent(*component, at);
  }
  for (const Asset* child : asset.GetChildren()) DrawTree(*child, at);
}

}  // namespace

GLESStage::~GLESStage() {
  if (!display_) return;
  // The context is released first, since EGL puts off destroying a context or surface that is
  // still current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_) eglDestroyContext(display_, context_);
  if (surface_) eglDestroySurface(display_, surface_);
}

bool GLESStage::Initialize(win::HWND window) {
  // Tested before the early return below, so a requested failure also hits a stage that is already
  // initialised.
  if (testing::TakeStageFailure()) {
    Debug::Trace("GLESStage::Initialize failed on demand");
    return false;
  }
  if (context_) return true;
  setenv("EGL_PLATFORM", "surfaceless", 0);  // headless unless the caller chose otherwise
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    Debug::Trace("GLESStage::Initialize found no EGL display");
    return false;
  }
  display_ = display;
  const EGLint wanted[] = {
      EGL_RED_SIZE,      8,       EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_RENDERABLE_TYPE,
      EGL_OPENGL_ES_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
    Debug::Trace("GLESStage::Initialize found no OpenGL ES 1 configuration");
    return false;
  }
  surface_ = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
  if (surface_ == EGL_NO_SURFACE) {
    surface_ = nullptr;
    Debug::Trace("GLESStage::Initialize could not make a surface on the window");
    return false;
  }
  const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  if (context_ == EGL_NO_CONTEXT || !MakeCurrent()) {
    // `context_` must go back to null on failure, because IsInitialized, Render and a repeated
    // Initialize all judge by it.
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display, context_);
    context_ = nullptr;
    Debug::Trace("GLESStage::Initialize could not make an OpenGL ES 1 context");
    return false;
  }
  // The size comes from the surface itself; ReadPixel and SaveFramePng use it for bounds and for
  // turning rows over.
  EGLint width = 0, height = 0;
  eglQuerySurface(display, surface_, EGL_WIDTH, &width);
  eglQuerySurface(display, surface_, EGL_HEIGHT, &height);
  width_ = width;
  height_ = height;
  return true;
}

// Skips the switch when this context and surface are already current. Callers first make sure that
// a context exists, through `context_` or `drawn_`.
bool GLESStage::MakeCurrent() const {
  if (eglGetCurrentContext() == context_ && eglGetCurrentSurface(EGL_DRAW) == surface_) return true;
  return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

void GLESStage::Render(const Movie& movie, const RenderContext& context) {
  if (!context_ || !MakeCurrent()) return;
  // The viewport is the device window's rectangle; the engine draws into a
  // window twice its size, which texgate halves again. texgate measures y
  // from the middle of the engine window.
  const RenderContext::Rectangle& view = context.viewport;
  const std::int32_t engineWidth = view.width * 2;
  const std::int32_t engineHeight = view.height * 2;
  // For the viewport {0, 0, 240, 268} this gives x 0, y 0 * 2 - 268 = -268, width 480 and height
  // 536.
  glViewport(view.x * 2, view.y * 2 - view.height, engineWidth, engineHeight);
  const Color background = movie.GetBackground();
  glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, background.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are swapped on purpose: y 0 lands on the upper edge and grows downwards, as
  // component coordinates do.
  glOrthof(0, static_cast<GLfloat>(engineWidth), static_cast<GLfloat>(engineHeight), 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (const Group* root = movie.GetRoot()) DrawTree(*root, Placement{});
  glDisableClientState(GL_VERTEX_ARRAY);
  eglSwapBuffers(display_, surface_);
  drawn_ = true;
  // Looked up at every frame, so the variable can change while running. An empty value counts as
  // unset, and a failed write is only traced.
  if (const char* framePath = std::getenv("LUMVIK_FRAME_PNG"); framePath && *framePath) {
    if (!SaveFramePng(framePath)) Debug::Trace(std::string("GLESStage could not write the frame to ") + framePath);
  }
}

Color GLESStage::ReadPixel(std::int32_t x, std::int32_t y) const {
  // Without a frame or outside the surface the answer is transparent black, which a caller can't
  // tell from a pixel of that colour.
  if (!drawn_ || !MakeCurrent() || x < 0 || y < 0 || x >= width_ || y >= height_) return Color{0, 0, 0, 0};
  GLubyte pixel[4] = {};
  // GL counts rows from the bottom: with a height of 268, y 0 reads row 267.
  glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return Color{pixel[0], pixel[1], pixel[2], pixel[3]};
}

bool GLESStage::SaveFramePng(const std::filesystem::path& path) const {
  if (!drawn_ || !MakeCurrent() || width_ <= 0 || height_ <= 0) return false;
  std::vector<GLubyte> rgba(static_cast<std::size_t>(width_) * height_ * 4);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  imaging::Pixels pixels;
  if (imaging::Failed(imaging::Allocate(width_, height_, imaging::PixelFormat::Format32bppARGB, pixels))) return false;
  for (std::int32_t y = 0; y < height_; ++y) {
    // The last GL row is the top of the picture, so it fills row 0 of the target.
    const GLubyte* source = rgba.data() + static_cast<std::size_t>(height_ - 1 - y) * width_ * 4;
    std::uint8_t* target = pixels.Row(y);
    for (std::int32_t x = 0; x < width_; ++x, source += 4, target += 4) {
      // Format32bppARGB lies in memory as blue, green, red, alpha, so red and blue trade places.
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      target[3] = source[3];
    }
  }
  return imaging::codecs::WritePngFile(pixels, path);
}

}  // namespace molvo
