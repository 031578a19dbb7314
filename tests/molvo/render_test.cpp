// Frames drawn through texgate on Mesa's OpenGL ES 1.1, headless.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "molvo/file_path.h"
#include "molvo/list.h"
#include "molvo/render_request.h"
#include "molvo/stage.h"
#include "platform/imaging/codecs.h"
#include "platform/text/utf.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "tests/molvo/freetype_reference.h"
#include "tests/support/molvo_fixture.h"

namespace molvo_test {
namespace {

// A 240 x 268 window (the device window) and a stage on it.
class RenderTest : public MolvoTest {
 protected:
  // gtest still calls TearDown after a failed assertion or a skip here, but not the test body. So
  // a test body can rely on both a window and an initialized stage.
  void SetUp() override {
    MolvoTest::SetUp();
    win::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &win::DefWindowProc;
    windowClass.lpszClassName = u"MolvoRenderTest";
    win::RegisterClass(&windowClass);
    window_ = win::CreateWindow(u"MolvoRenderTest", u"", 0, 0, 26, 240, 268, 0, 0, nullptr, nullptr);
    ASSERT_NE(window_, 0u);
    if (!stage_.Initialize(window_)) GTEST_SKIP() << "no OpenGL ES here";
  }
  // window_ is still 0 when CreateWindow failed in SetUp, so there may be nothing to destroy.
  void TearDown() override {
    if (window_) win::DestroyWindow(window_);
    MolvoTest::TearDown();
  }

  // A 4 x 4 PNG: the top half green, the bottom half yellow.
  std::string WritePicture() {
    imaging::Pixels pixels;
    imaging::Allocate(4, 4, imaging::PixelFormat::Format32bppARGB, pixels);
    for (std::uint32_t y = 0; y < 4; ++y) {
      for (std::uint32_t x = 0; x < 4; ++x) {
        std::uint8_t* p = pixels.Row(y) + x * 4;
        // Rows 0 and 1 get red 0, which with full green is green; rows 2 and 3 get red 255, which
        // makes yellow.
        p[0] = 0, p[1] = 255, p[2] = y < 2 ? 0 : 255, p[3] = 255;  // B G R A
      }
    }
    std::vector<std::uint8_t> png;
    imaging::codecs::Encode(imaging::codecs::Container::Png, pixels, 0, png);
    const auto path = folder_ / "picture.png";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a movie opens it by the returned path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    return path.string();
  }

  // Compares one device pixel with a tolerance of 2 per channel, since blending may round either
  // way: 255 at half opacity is 127.5, read as 127 or 128. Alpha is not compared.
  void ExpectPixel(int x, int y, molvo::Color expected) {
    const molvo::Color seen = stage_.ReadPixel(x, y);
    EXPECT_NEAR(seen.r, expected.r, 2) << x << "," << y;
    EXPECT_NEAR(seen.g, expected.g, 2) << x << "," << y;
    EXPECT_NEAR(seen.b, expected.b, 2) << x << "," << y;
  }

  win::HWND window_ = 0;
  molvo::GLESStage stage_;
};

// The movie is laid out in 480 x 536 engine pixels and shown in a 240 x 268 viewport, so an engine
// position is halved to find its device pixel. The four large components each fill one quarter of
// the frame, and the small child lies inside the last quarter, over the hidden one.
TEST_F(RenderTest, AFrameShowsColoursImagesAndOpacityWhereTheyBelong) {
  const std::string picture = WritePicture();
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie background="#FF000000"><root>
      <component name="red" width="240" height="268" color="#FFFF0000"/>
      <component name="blue" x="240" width="240" height="268" color="#FF0000FF" opacity="50"/>
      <component name="picture" y="268" width="240" height="268" image=")" +
                                             picture + R"("/>
      <component name="hidden" x="240" y="268" width="240" height="268" color="#FFFFFFFF" visible="false"/>
      <group name="GizmoDock"><component name="page" x="250" y="300" opacity="50">
        <component name="child" width="20" height="20" color="#FFFFFFFF" opacity="50"/></component></group>
    </root></movie>)");
  molvo::RenderContext context;
  context.viewport = {0, 0, 240, 268};
  const auto framePath = folder_ / "frame.png";
  // The variable is set only around this one call, so that this frame is written to the file and
  // later frames in the same process are not.
  setenv("LUMVIK_FRAME_PNG", framePath.c_str(), 1);
  EXPECT_FALSE(movie->UpdateAndRender(stage_, context));
  unsetenv("LUMVIK_FRAME_PNG");
  ASSERT_EQ(stage_.GetWidth(), 240);
  ASSERT_EQ(stage_.GetHeight(), 268);

  ExpectPixel(60, 60, {255, 0, 0, 255});     // engine (120, 120): red
  ExpectPixel(180, 60, {0, 0, 128, 255});    // blue at half opacity over black
  ExpectPixel(60, 140, {0, 255, 0, 255});    // the picture's top half
  // The picture fills device rows 134 to 267, with its colours meeting at row 201. Rows 140 and
  // 262 are far from that edge, so smoothing of the enlarged picture does not disturb them.
  ExpectPixel(60, 262, {255, 255, 0, 255});  // its bottom half
  ExpectPixel(200, 200, {0, 0, 0, 255});     // hidden: the background
  // The page at engine (250, 300) puts its 20 x 20 child at device (125, 150), 10 pixels wide and
  // high, so (128, 153) is inside. White at 0.5 x 0.5 over black gives 255 / 4, about 64.
  ExpectPixel(128, 153, {64, 64, 64, 255});  // opacity multiplies down the tree: 25% white

  const auto png = molvo::ReadWholeFile(framePath);
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 8u);
  // A PNG file starts with the byte 0x89 and then the letters PNG, so the P is at index 1. The
  // size check above keeps this index in range.
  EXPECT_EQ((*png)[1], 'P');
  imaging::Pixels decoded;
  ASSERT_TRUE(imaging::Succeeded(imaging::codecs::Decode(imaging::codecs::Container::Png, *png, 0, 0, decoded)));
  EXPECT_EQ(decoded.width, 240u);
  // Pixels are stored as B, G, R, A, so offset 2 is red. With red and blue swapped this byte would
  // be 0.
  EXPECT_EQ(decoded.Row(60)[60 * 4 + 2], 255) << "red at the same place in the file";
}

// The box covers the whole 480 x 536 layout, so any pixel shows its colour. The first frame proves
// that black was really drawn before the key handler turns the box green.
TEST_F(RenderTest, ScriptChangesShowInTheNextFrame) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie><root>
      <component name="box" width="480" height="536" color="#FF000000"/></root>
      <script>function OnKeyEvent() molvo.movie:FindAsset("box"):SetColor(0xFF00FF00) return true end</script>
    </movie>)");
  molvo::RenderContext context;
  context.viewport = {0, 0, 240, 268};
  movie->UpdateAndRender(stage_, context);
  ExpectPixel(10, 10, {0, 0, 0, 255});
  // The result is true because the script's handler returns true.
  EXPECT_TRUE(movie->ProcessKeyEvent(1, 13, 0));
  movie->UpdateAndRender(stage_, context);
  ExpectPixel(10, 10, {0, 255, 0, 255});
}

// The forced failure is used up by one Initialize call. The same object can then be initialized on
// the same window, so a failed attempt must leave it fit for another try.
TEST_F(RenderTest, AStageFailsOnDemand) {
  molvo::testing::FailNextStageInitialize();
  molvo::GLESStage failing;
  EXPECT_FALSE(failing.Initialize(window_));
  EXPECT_FALSE(failing.IsInitialized());
  EXPECT_TRUE(failing.Initialize(window_));
}

// Text lines of the frame against FreeType's own drawing of them: each
// device pixel is the mean of the 2 x 2 engine pixels it shows.
struct TextCase {
  // One of "left", "center" or "right"; it goes into the manifest and also picks the start
  // position in the reference drawing.
  const char* align;
  const char* text;  // UTF-8
  int y;             // engine pixels; every box is at x = 40, 400 x 40, size 28
};

// All lines are drawn in one frame. Each is then drawn again by FreeType into a 400 x 40 coverage
// bitmap, reduced by half and compared pixel by pixel with its part of the frame.
TEST_F(RenderTest, TextLinesShowFreeTypeGlyphsInPlaceAndClippedToTheirBox) {
  // Between them the lines cover the three alignments, accented Latin, Cyrillic and Greek letters,
  // and a text wider than its box. Every y is even, so halving it gives an exact device row.
  const std::vector<TextCase> cases = {
      {"left", "Hamburg 12:45 \u00c5ngstr\u00f6m", 40},
      {"center", "\u041f\u0440\u0438\u0432\u0435\u0442 \u03a9 caf\u00e9", 120},
      {"right", "+49 40 1234567", 200},
      {"left", "A line far too long for its box, so that it runs past the right edge", 280},
  };
  // Over a black background the red channel can be read as glyph coverage, from 0 for none to 255
  // for full, which is what the reference bitmap holds.
  std::string manifest = R"(<movie background="#FF000000"><root>)";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    manifest += "<text name=\"line" + std::to_string(i) + "\" x=\"40\" y=\"" + std::to_string(cases[i].y) +
                "\" width=\"400\" height=\"40\" fontheight=\"28\" align=\"" + cases[i].align + "\" text=\"" +
                cases[i].text + "\"/>";
  }
  molvo::Ref<molvo::Movie> movie = LoadMovie(manifest + "</root></movie>");
  molvo::RenderContext context;
  context.viewport = {0, 0, 240, 268};
  movie->UpdateAndRender(stage_, context);

  ReferenceFace face("DejaVuSans.ttf", 28);
  for (const TextCase& line : cases) {
    const std::u16string text = text::Utf8ToUtf16(line.text);
    const int textWidth = face.AdvanceSum(text);
    // The std::string makes this a comparison of characters; two const char pointers would be
    // compared by address. For a text 150 wide the start is 0, 125 or 250 for left, center and
    // right.
    const int start = line.align == std::string("left")     ? 0
                      : line.align == std::string("center") ? (400 - textWidth) / 2
                                                            : 400 - textWidth;
    const std::vector<std::uint8_t> reference = face.Draw(text, start, 400, 40);
    int inked = 0, worst = 0;
    for (int dy = 0; dy < 20; ++dy) {
      for (int dx = 0; dx < 200; ++dx) {
        const auto at = [&](int x, int y) { return static_cast<int>(reference[y * 400 + x]); };
        // Integer mean of four reference pixels: two full and two empty ones give 510 / 4 = 127.
        const int expected =
            (at(2 * dx, 2 * dy) + at(2 * dx + 1, 2 * dy) + at(2 * dx, 2 * dy + 1) + at(2 * dx + 1, 2 * dy + 1)) / 4;
        // The box starts at engine x 40, which is device x 20, and is 200 x 20 device pixels.
        const int seen = stage_.ReadPixel(20 + dx, line.y / 2 + dy).r;
        worst = std::max(worst, std::abs(seen - expected));
        // Counts pixels more than half covered. Without this count an empty reference would match
        // an empty frame and the test would pass with no text drawn.
        if (expected > 128) ++inked;
      }
    }
    EXPECT_GT(inked, 40) << line.text;
    EXPECT_LE(worst, 8) << line.text;
    // The box covers device columns 20 to 219, so 19 and 220 are its direct neighbours. The long
    // line would leave ink in column 220 if it were not clipped.
    for (int dy = 0; dy < 20; ++dy) {
      EXPECT_EQ(stage_.ReadPixel(19, line.y / 2 + dy).r, 0) << "nothing left of the box";
      EXPECT_EQ(stage_.ReadPixel(220, line.y / 2 + dy).r, 0) << "nothing right of the box";
    }
  }
}

TEST_F(RenderTest, ATextLineIsDrawnAgainOnlyWhenWhatItShowsChanges) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie><root>
      <text name="clock" width="200" height="40" text="12:45"/></root></movie>)");
  // The cast is unchecked and relies on the manifest's text element being created as a GLESText.
  auto* clock = static_cast<molvo::GLESText*>(movie->FindAsset(u"clock"));
  molvo::RenderContext context;
  context.viewport = {0, 0, 240, 268};
  const auto frame = [&] { movie->UpdateAndRender(stage_, context); };
  frame();
  frame();
  EXPECT_EQ(clock->GetTextRedrawCount(), 1u) << "drawn once, then reused";
  // Sets the text to an equal value and changes only where the line stands and what is behind it.
  // None of this alters the drawn glyphs, so the count must stay at 1.
  clock->SetText(BString(u"12:45"));
  clock->SetPosition(10, 10);
  clock->SetColor(molvo::Color{0, 0, 255, 255});
  frame();
  EXPECT_EQ(clock->GetTextRedrawCount(), 1u) << "the same text, moved, over another colour";
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"text", [&] { clock->SetText(BString(u"12:46")); }},
      {"font size", [&] { clock->SetFontHeight(30); }},
      {"font style",
       [&] {
         // Starts from the current font so that the bold flag is the only difference.
         molvo::FontDescription font = clock->GetFont();
         font.bold = true;
         clock->SetFont(font);
       }},
      {"box", [&] { clock->SetSize(240, 40); }},
  };
  // Carries on from the one redraw counted so far: 2 after the text, 3 after the font size, 4
  // after the style and 5 after the box.
  std::uint32_t redraws = 1;
  for (const auto& [what, change] : changes) {
    change();
    frame();
    // The second frame shows that a change costs one redraw and not one for every later frame.
    frame();
    EXPECT_EQ(clock->GetTextRedrawCount(), ++redraws) << what;
  }
}

// Does nothing on purpose: the test needs only a handler that is connected to OnUpdate.
void NothingToDo(molvo::Asset*) {}

// Takes the window's waiting messages (bounded) and counts its WM_PAINTs.
int TakePaints(win::HWND window) {
  int paints = 0;
  win::MSG msg;
  // Windows keeps reporting WM_PAINT while part of a window is invalid, so without the limit a
  // window that is never validated would hang the test.
  for (int i = 0; i < 100 && win::PeekMessage(&msg, window, 0, 0, win::PM_REMOVE); ++i) {
    if (msg.message == win::WM_PAINT) ++paints;
    win::DispatchMessage(&msg);  // the default procedure validates the window
  }
  return paints;
}

// Each step first has an empty queue, because TakePaints drained it in the step before. A count of
// 1 therefore belongs to the change just made.
TEST_F(RenderTest, TreeChangesAndWaitingUpdateHandlersAskTheWindowForPainting) {
  molvo::Ref<molvo::Movie> movie = LoadMovie("<movie><root><group name='GizmoDock'/></root></movie>");
  movie->Initialize(window_);
  win::ShowWindow(window_, win::SW_SHOW);
  // Discards the paints caused by showing the window, which would otherwise be counted in the
  // first check.
  TakePaints(window_);
  molvo::Asset* dock = movie->FindAsset(u"GizmoDock");
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(TakePaints(window_), 0) << "an unchanged movie asks for nothing";

  dock->OnUpdate.ConnectFunction(&NothingToDo);
  EXPECT_EQ(TakePaints(window_), 1) << "a handler waiting for the next update";

  molvo::Asset* child = dock->AdoptChild(std::make_unique<molvo::Group>(BString(u"page")));
  EXPECT_EQ(TakePaints(window_), 1) << "an attached asset";
  dock->DetachChild(child);
  EXPECT_EQ(TakePaints(window_), 1) << "a detached asset";
}

// Takes the window's waiting render requests (bounded); each must be an ordinary one (no flags).
int TakeRenderRequests(win::HWND window) {
  int requests = 0;
  win::MSG msg;
  // Both ends of the filter are the same message, so everything else stays in the queue.
  for (int i = 0; i < 100 && win::PeekMessage(&msg, window, molvo::kRenderRequestMessage, molvo::kRenderRequestMessage,
                                              win::PM_REMOVE);
       ++i) {
    EXPECT_EQ(msg.wParam, molvo::kOrdinaryRenderRequest);
    ++requests;
  }
  return requests;
}

TEST_F(RenderTest, ChangesToWhatIsDrawnAskTheWindowForOneFrameUntilItIsDrawn) {
  const std::string picture = WritePicture();
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie><root>
      <component name="box" width="100" height="100" color="#FF000000"/>
      <text name="clock" width="200" height="40" text="12:45"/>
      <list name="list" width="480" height="400"/></root>
      <script>tick = 0
        function OnUpdate() tick = tick + 1 molvo.movie:FindAsset("clock"):SetText("tick " .. tick) end</script>
    </movie>)");
  auto* box = static_cast<molvo::Component*>(movie->FindAsset(u"box"));
  auto* clock = static_cast<molvo::GLESText*>(movie->FindAsset(u"clock"));
  auto* list = static_cast<molvo::List*>(movie->FindAsset(u"list"));
  movie->Initialize(window_);
  molvo::RenderContext context;
  context.viewport = {0, 0, 240, 268};
  movie->UpdateAndRender(stage_, context);
  // Updating ran the script once and set the clock to "tick 1". That change was made before
  // drawing, so no further frame is needed for it.
  ASSERT_EQ(TakeRenderRequests(window_), 0) << "the update's own change is in its frame";

  // Each entry sets a value that differs from the current one. The box stays hidden after the
  // visibility entry, and its later changes are still expected to ask for a frame.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"text", [&] { clock->SetText(BString(u"12:46")); }},
      {"text colour",
       [&] {
         clock->SetTextColor(molvo::Color{255, 0, 0, 255});
       }},
      {"visibility", [&] { box->SetVisible(false); }},
      {"position", [&] { box->SetPosition(10, 20); }},
      {"size", [&] { box->SetSize(50, 50); }},
      {"colour",
       [&] {
         box->SetColor(molvo::Color{0, 255, 0, 255});
       }},
      {"opacity", [&] { box->SetOpacity(50 * molvo::kFixedOne); }},
      {"image", [&] { box->SetImage(__UTF8ToBString(picture.c_str())); }},
      {"list items", [&] { list->SetFirstVisible(5); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    EXPECT_EQ(TakeRenderRequests(window_), 1) << what;
    // Plays the part of the message loop, telling the movie that its request was received. Without
    // it the next change would post nothing.
    movie->RenderRequestTaken();
  }

  // These are the values set in the loop above. No update has run since, so the script has not
  // replaced the text in between.
  clock->SetText(BString(u"12:46"));
  box->SetPosition(10, 20);
  EXPECT_EQ(TakeRenderRequests(window_), 0) << "values that did not change";

  clock->SetText(BString(u"12:47"));
  box->SetColor(molvo::Color{0, 0, 255, 255});
  list->SetFirstVisible(0);
  EXPECT_EQ(TakeRenderRequests(window_), 1) << "several changes before the loop takes the request";
  // TakeRenderRequests removed the message from the queue, but the movie was not told, so it still
  // counts its request as pending.
  clock->SetText(BString(u"12:48"));
  EXPECT_EQ(TakeRenderRequests(window_), 0) << "the request was not taken yet";
  // Drawing a frame also ends the pending state, without a call to RenderRequestTaken.
  movie->UpdateAndRender(stage_, context);
  clock->SetText(BString(u"12:49"));
  EXPECT_EQ(TakeRenderRequests(window_), 1) << "a change after the frame asks again";
}

}  // namespace
}  // namespace molvo_test
