// Frames of a 20-component page through texgate on Mesa's llvmpipe, headless.
// Baseline: the same 20 quads drawn with plain OpenGL ES calls on the same
// context, so the ratio is the engine's own cost per frame.

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/ratio_reporter.h"
#include "molvo/engine.h"
#include "molvo/movie.h"
#include "molvo/stage.h"
#include "platform/windows/window.h"

namespace {

constexpr int kComponents = 20;

// A 4 x 5 grid of coloured tiles, half of them translucent.
std::string PageManifest() {
  std::string manifest = R"(<movie background="#FF000000"><root><group name="GizmoDock">)";
  for (int i = 0; i < kComponents; ++i) {
    const int x = (i % 4) * 120, y = (i / 4) * 107;
    manifest += "<component name=\"tile" + std::to_string(i) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
                std::to_string(y) + "\" width=\"110\" height=\"100\" color=\"#FF" + (i % 2 ? "3366CC" : "CC6633") +
                "\" opacity=\"" + (i % 3 ? "100" : "50") + "\"/>";
  }
  return manifest + "</group></root></movie>";
}

struct Fixture {
  win::HWND window = 0;
  molvo::GLESStage stage;
  molvo::Ref<molvo::Movie> movie;
  molvo::RenderContext context;

  Fixture() {
    molvoInitialize();
    win::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &win::DefWindowProc;
    windowClass.lpszClassName = u"MolvoBench";
    win::RegisterClass(&windowClass);
    window = win::CreateWindow(u"MolvoBench", u"", 0, 0, 26, 240, 268, 0, 0, nullptr, nullptr);
    const auto path = std::filesystem::temp_directory_path() / "molvo_bench_page.kv";
    std::ofstream(path) << PageManifest();
    movie = new molvo::Movie;
    movie->Load(reinterpret_cast<const char16_t*>(path.u16string().c_str()), u"en-us", false);
    context.viewport = {0, 0, 240, 268};
    stage.Initialize(window);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Frame_Movie(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.stage.IsInitialized()) return state.SkipWithError("no OpenGL ES here");
  for (auto _ : state) {
    f.movie->UpdateAndRender(f.stage, f.context);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Frame_Movie)->Unit(benchmark::kMicrosecond);

void Frame_RawGles(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.stage.IsInitialized()) return state.SkipWithError("no OpenGL ES here");
  for (auto _ : state) {
    glViewport(0, -268, 480, 536);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 480, 536, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < kComponents; ++i) {
      const float x = (i % 4) * 120.0f, y = (i / 4) * 107.0f;
      const GLfloat quad[] = {x, y, x, y + 100, x + 110, y, x + 110, y + 100};
      glColor4f(i % 2 ? 0.2f : 0.8f, 0.4f, i % 2 ? 0.8f : 0.2f, i % 3 ? 1.0f : 0.5f);
      glVertexPointer(2, GL_FLOAT, 0, quad);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    eglSwapBuffers(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW));
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Frame_RawGles)->Unit(benchmark::kMicrosecond);

// The software driver allocates and frees large buffers every frame. Under
// glibc's sliding thresholds those are fresh mappings, faulted in page by page,
// for the first seconds of a run (about 2 ms a frame instead of 0.3 ms), so
// whichever benchmark ran in that phase decided the ratio. Fixed thresholds
// keep both in the steady state from the first frame.
void KeepFrameBuffersMapped() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  KeepFrameBuffersMapped();
  setenv("EGL_PLATFORM", "surfaceless", 0);
  return bench::RunWithRatios(argc, argv, {{"20-component frame", "Frame_Movie", "Frame_RawGles"}});
}
