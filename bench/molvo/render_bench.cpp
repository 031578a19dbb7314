// Frames of a 20-component page through texgate on Mesa's llvmpipe, headless.
// Baseline: the same 20 quads drawn with plain OpenGL ES calls on the same
// context, so the ratio is the engine's own cost per frame.
//
// A text-heavy page (20 lines that change every frame, 20 that never do)
// against the same 40 textured quads drawn with plain OpenGL ES calls from
// textures made once: the ratio is the engine's cost of laying out and
// rasterising the changed lines on top of drawing. And one changed line
// drawn (rasterised and uploaded) against FreeType drawing the same line
// glyph by glyph into a buffer that is then uploaded.

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <malloc.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "molvo/asset.h"
#include "molvo/engine.h"
#include "molvo/font.h"
#include "molvo/movie.h"
#include "molvo/stage.h"
#include "platform/text/utf.h"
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

constexpr int kTextRows = 20;  // two columns: the left one changes every frame
constexpr int kTextWidth = 236, kTextHeight = 26, kTextFont = 20;

std::string TextPageManifest() {
  std::string manifest = R"(<movie background="#FF000000"><root><group name="GizmoDock">)";
  for (int i = 0; i < 2 * kTextRows; ++i) {
    const int x = (i / kTextRows) * 244, y = (i % kTextRows) * kTextHeight;
    manifest += "<text name=\"line" + std::to_string(i) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
                std::to_string(y) + "\" width=\"" + std::to_string(kTextWidth) + "\" height=\"" +
                std::to_string(kTextHeight) + "\" fontheight=\"" + std::to_string(kTextFont) + "\" text=\"Contact " +
                std::to_string(i) + " +49 40 123456\"/>";
  }
  return manifest + "</group></root></movie>";
}

// What a changing line shows at `frame`.
BString ChangedLine(int line, std::int64_t frame) {
  return __UTF8ToBString(("Track " + std::to_string(line) + "  " + std::to_string(frame / 60) + ":" +
                          std::to_string(frame % 60) + " of 4:31")
                             .c_str());
}

molvo::Ref<molvo::Movie> LoadPage(const char* file, const std::string& manifest) {
  const auto path = std::filesystem::temp_directory_path() / file;
  std::ofstream(path) << manifest;
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  movie->Load(reinterpret_cast<const char16_t*>(path.u16string().c_str()), u"en-us", false);
  return movie;
}

struct Fixture {
  win::HWND window = 0;
  molvo::GLESStage stage;
  molvo::Ref<molvo::Movie> movie;
  molvo::Ref<molvo::Movie> textPage;
  std::vector<molvo::GLESText*> changing;
  molvo::RenderContext context;

  Fixture() {
    molvoInitialize();
    win::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &win::DefWindowProc;
    windowClass.lpszClassName = u"MolvoBench";
    win::RegisterClass(&windowClass);
    window = win::CreateWindow(u"MolvoBench", u"", 0, 0, 26, 240, 268, 0, 0, nullptr, nullptr);
    movie = LoadPage("molvo_bench_page.kv", PageManifest());
    textPage = LoadPage("molvo_bench_text_page.kv", TextPageManifest());
    for (int i = 0; i < kTextRows; ++i) {
      changing.push_back(
          static_cast<molvo::GLESText*>(textPage->FindAsset(u"line" + text::Utf8ToUtf16(std::to_string(i)))));
    }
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

// What the engine does before the quads of a frame, in plain calls.
void BeginRawFrame() {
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
}

void Frame_RawGles(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.stage.IsInitialized()) return state.SkipWithError("no OpenGL ES here");
  for (auto _ : state) {
    BeginRawFrame();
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

void Frame_TextPage(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.stage.IsInitialized()) return state.SkipWithError("no OpenGL ES here");
  std::int64_t frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTextRows; ++i) f.changing[i]->SetText(ChangedLine(i, frame));
    ++frame;
    f.textPage->UpdateAndRender(f.stage, f.context);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Frame_TextPage)->Unit(benchmark::kMicrosecond);

// The 40 lines as textures made once, drawn as textured quads.
void Frame_TextPageRawGles(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.stage.IsInitialized()) return state.SkipWithError("no OpenGL ES here");
  std::vector<molvo::SPTextureResource> lines;
  for (int i = 0; i < 2 * kTextRows; ++i) {
    molvo::Image image;
    molvo::TextLayout layout;
    layout.font.height = kTextFont;
    layout.width = kTextWidth;
    layout.height = kTextHeight;
    molvo::RenderText(ChangedLine(i, 0).view(), layout, image);
    lines.emplace_back(new molvo::TextureResource(image));
  }
  for (auto _ : state) {
    BeginRawFrame();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    for (int i = 0; i < 2 * kTextRows; ++i) {
      lines[i]->Bind();
      const float x = (i / kTextRows) * 244.0f, y = (i % kTextRows) * static_cast<float>(kTextHeight);
      const float u = lines[i]->GetU(), v = lines[i]->GetV();
      const GLfloat quad[] = {x, y, x, y + kTextHeight, x + kTextWidth, y, x + kTextWidth, y + kTextHeight};
      const GLfloat uv[] = {0, v, 0, 0, u, v, u, 0};
      glVertexPointer(2, GL_FLOAT, 0, quad);
      glTexCoordPointer(2, GL_FLOAT, 0, uv);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    eglSwapBuffers(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW));
    glFinish();
  }
}
BENCHMARK(Frame_TextPageRawGles)->Unit(benchmark::kMicrosecond);

// One changed line: laid out, rasterised into its texture and uploaded.
void Text_DrawChanged(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.stage.IsInitialized()) return state.SkipWithError("no OpenGL ES here");
  molvo::GLESText* line = f.changing.front();
  std::int64_t frame = 0;
  for (auto _ : state) {
    line->SetText(ChangedLine(0, frame++));
    line->GetTextTexture()->Bind();
    glFinish();
  }
}
BENCHMARK(Text_DrawChanged)->Unit(benchmark::kMicrosecond);

// The same line drawn by FreeType glyph by glyph into a coverage buffer and
// uploaded into a texture of the same size.
void Text_FreeTypeDirect(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.stage.IsInitialized()) return state.SkipWithError("no OpenGL ES here");
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Init_FreeType(&library);
  if (FT_New_Face(library, (std::string(molvo::kFontFolder) + "DejaVuSans.ttf").c_str(), 0, &face) != 0) {
    return state.SkipWithError("no DejaVu Sans");
  }
  FT_Set_Pixel_Sizes(face, 0, kTextFont);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  std::vector<std::uint32_t> pixels(kTextWidth * kTextHeight);
  std::int64_t frame = 0;
  for (auto _ : state) {
    const std::u16string text(ChangedLine(0, frame++).view());
    std::fill(pixels.begin(), pixels.end(), 0u);
    int pen = 0;
    const int baseline = kTextHeight - 6;
    for (char16_t c : text) {
      FT_Load_Char(face, c, FT_LOAD_RENDER);
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = baseline - face->glyph->bitmap_top + static_cast<int>(row);
        for (unsigned column = 0; column < bitmap.width; ++column) {
          const int x = pen + face->glyph->bitmap_left + static_cast<int>(column);
          if (x < 0 || y < 0 || x >= kTextWidth || y >= kTextHeight) continue;
          pixels[y * kTextWidth + x] = std::uint32_t{bitmap.buffer[row * bitmap.pitch + column]} << 24 | 0xFFFFFFu;
        }
      }
      pen += static_cast<int>(face->glyph->advance.x >> 6);
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextWidth, kTextHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glFinish();
  }
  glDeleteTextures(1, &name);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(Text_FreeTypeDirect)->Unit(benchmark::kMicrosecond);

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
  return bench::RunWithRatios(argc, argv,
                              {{"20-component frame", "Frame_Movie", "Frame_RawGles"},
                               {"40-line text frame, 20 changed", "Frame_TextPage", "Frame_TextPageRawGles"},
                               {"a changed line drawn", "Text_DrawChanged", "Text_FreeTypeDirect"}});
}
