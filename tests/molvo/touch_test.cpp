// Touches: the components under the point, dialogs above pages above the
// start movie, each movie's OnMouseEvent called in its own state with the
// component it was hit on; a handler that consumes the touch ends the search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "molvo/hit_test.h"
#include "tests/support/molvo_fixture.h"

namespace molvo_test {
namespace {

// Every movie logs the touches it gets as "target name;" (or "nil;") and
// consumes those whose target's name is a key of `consume`.
const std::string kLogTouches = R"(
    touches = ""
    consume = {}
    function OnMouseEvent(message, x, y, target)
      local name = target and target:GetName() or "nil"
      touches = touches .. name .. ";"
      return consume[name] == true
    end)";

// The strip takes only the top 60 rows. ModalDock comes after GizmoDock, which puts the dialogs
// placed in it in front of the pages.
const std::string kStart = R"(<movie library="Start"><root>
    <component name="strip" x="0" y="0" width="480" height="60" color="#FF101820"/>
    <group name="GizmoDock"/>
    <group name="ModalDock"/>
  </root><script>)" + kLogTouches +
                           "</script></movie>";

// The page is placed at (0, 100): its label covers (20, 120) to (120, 160) in the window.
const std::string kPages = R"(<movie library="Pages">
  <character id="1" name="Page" type="ComponentClipCharacter">
    <component name="header" x="0" y="0" width="480" height="80" color="#FF2A6FDB">
      <text name="label" x="20" y="20" width="100" height="40"/>
      <component name="hidden" x="200" y="20" width="100" height="40" visible="false"/>
    </component>
  </character>
  <root/><script>)" + kLogTouches +
                           "</script></movie>";

// The dialog is placed at (0, 110): its panel covers (0, 110) to (240, 210).
const std::string kDialogs = R"(<movie library="Dialogs">
  <character id="1" name="Dialog" type="ComponentClipCharacter">
    <component name="panel" width="240" height="100" color="#FF303848"/>
  </character>
  <root/><script>)" + kLogTouches +
                             "</script></movie>";

// Builds one tree out of three movies: the start movie with its two docks, and a page and a dialog
// whose content comes from two referenced movies. Each movie has its own Lua state and so its own
// `touches` and `consume`.
class TouchTest : public MolvoTest {
 protected:
  // The order matters: the start movie must exist before the others are added to its library
  // manager, and both libraries must be there before the update that loads their characters.
  void SetUp() override {
    MolvoTest::SetUp();
    start_ = LoadMovie(kStart);
    pages_ = LoadReferenced("Pages.kv", kPages);
    dialogs_ = LoadReferenced("Dialogs.kv", kDialogs);
    Show(page_, u"GizmoDock", u"Pages", u"Page", 100);
    Show(dialog_, u"ModalDock", u"Dialogs", u"Dialog", 110);
    start_->Update();  // loads both
  }

  // Loads a movie from a file of its own and makes its library known to the start movie, so that
  // Show can name characters in it. The returned reference lets the test reach that movie's Lua
  // state.
  molvo::Ref<molvo::Movie> LoadReferenced(const char* file, const std::string& manifest) {
    molvo::Ref<molvo::Movie> movie(new molvo::Movie);
    EXPECT_TRUE(movie->Load(Path16(WriteMovie(file, manifest)), u"en-us", true));
    EXPECT_TRUE(start_->GetLibraryManager()->AddReferencedLibrary(movie->GetLibrary()));
    return movie;
  }
  // Places the component, hangs it in the named dock and names the character it is to show. The
  // content itself appears with the next update.
  void Show(molvo::Component& component, const char16_t* dock, const char16_t* library, const char16_t* character,
            std::int32_t y) {
    component.SetPosition(0, y);
    start_->FindAsset(dock)->AttachChild(&component, true);
    ASSERT_TRUE(component.SetComponentClipCharacter(library, character));
  }
  static void Consume(molvo::Movie& movie, const char* name) {
    ASSERT_EQ(luaL_dostring(movie.GetLuaState(), (std::string("consume['") + name + "'] = true").c_str()), 0);
  }
  // What each movie was told since the last call: start | pages | dialogs.
  std::string Touches() {
    // Reads each log and clears it, so every call reports only new touches. A touch on the label
    // that nobody consumes reads "nil; | label; | ".
    std::string seen;
    for (molvo::Movie* movie : {start_.get(), pages_.get(), dialogs_.get()}) {
      if (movie != start_.get()) seen += " | ";
      seen += Global(movie->GetLuaState(), "touches");
      luaL_dostring(movie->GetLuaState(), "touches = ''");
    }
    return seen;
  }

  molvo::Ref<molvo::Movie> start_, pages_, dialogs_;
  // Members are destroyed in reverse order, so these two components go before the movies above
  // them.
  molvo::Component page_{u"page"};
  molvo::Component dialog_{u"dialog"};
};

// A single touch is offered to the dialogs movie, then the pages movie, then the start movie. A
// referenced movie with nothing under the point is not called, while the start movie is called
// with a nil target.
TEST_F(TouchTest, EachMovieGetsTheTouchOnceForItsFrontComponentUntilOneConsumesIt) {
  struct Case {
    const char* name;
    std::int32_t x, y;
    bool dialogShown;
    const char* pagesConsume;    // a target name, or empty
    const char* dialogsConsume;  // a target name, or empty
    bool consumed;
    const char* seen;  // start | pages | dialogs
  };
  // With the page at y 100, window (30, 130) is (30, 30) in the page and inside its label, while
  // (300, 170) is (300, 70), below the label but still in the 80 high header. At x 300 the 240
  // wide dialog panel is missed.
  const Case cases[] = {
      {"page label, nobody consumes", 30, 130, false, "", "", false, "nil; | label; | "},
      {"page label consumed by its page", 30, 130, false, "label", "", true, " | label; | "},
      {"page header beside the label", 300, 170, false, "", "", false, "nil; | header; | "},
      {"a hidden component is not hit", 210, 130, false, "", "", false, "nil; | header; | "},
      {"the start movie's own component", 10, 10, false, "", "", false, "strip; |  | "},
      {"empty space reaches the start movie", 10, 400, false, "", "", false, "nil; |  | "},
      {"the dialog comes before the page", 30, 130, true, "", "", false, "nil; | label; | panel;"},
      {"a dialog that consumes ends the search", 30, 130, true, "label", "panel", true, " |  | panel;"},
      {"beside the dialog the page gets it", 300, 130, true, "", "panel", false, "nil; | header; | "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (molvo::Movie* movie : {start_.get(), pages_.get(), dialogs_.get()}) {
      // Clears the names left by the case before, which would otherwise consume this touch as
      // well.
      ASSERT_EQ(luaL_dostring(movie->GetLuaState(), "consume = {}"), 0);
    }
    if (*test.pagesConsume) Consume(*pages_, test.pagesConsume);
    if (*test.dialogsConsume) Consume(*dialogs_, test.dialogsConsume);
    dialog_.SetVisible(test.dialogShown);
    EXPECT_EQ(start_->ProcessMouseEvent(0x201, test.x, test.y), test.consumed);
    EXPECT_EQ(Touches(), test.seen);
  }
}

TEST_F(TouchTest, HandlersGetTheEventAsTheStartMovieDoesAndAFailingOneCountsAsNotConsumed) {
  // Replaces the logging handler of the pages movie. It records its arguments first and then
  // fails, so `got` shows that it ran although the call ended in an error.
  ASSERT_EQ(luaL_dostring(pages_->GetLuaState(), R"(
    function OnMouseEvent(message, x, y, target)
      got = string.format("%x %d,%d %s %s", message, x, y, target:GetName(), tostring(target:GetParent():GetName()))
      error("page handler failed")
    end)"),
            0);
  dialog_.SetVisible(false);
  // The label covers x 20 to 119 and y 120 to 159, as right and bottom edges are outside.
  EXPECT_FALSE(start_->ProcessMouseEvent(0x202, 119, 159));  // the label's last pixel
  EXPECT_EQ(Global(pages_->GetLuaState(), "got"), "202 119,159 label header");
  EXPECT_TRUE(TraceHas("page handler failed"));
  // The pages entry is empty because the replaced handler no longer writes to `touches`.
  EXPECT_EQ(Touches(), "nil; |  | ") << "the start movie still gets it";
}

TEST_F(TouchTest, TheHitListFollowsPlacementVisibilityAndOpacity) {
  // Joins the names in the order ComponentsAt gives them, front to back, with a space after each.
  const auto names = [this](std::int32_t x, std::int32_t y) {
    std::string joined;
    for (const auto& token : molvo::ComponentsAt(*start_->GetRoot(), x, y)) {
      joined += text::Utf16ToUtf8((*token)->GetName().view()) + " ";
    }
    return joined;
  };
  EXPECT_EQ(names(30, 130), "panel label header ");
  EXPECT_EQ(names(120, 130), "panel header ") << "right edges are outside";
  EXPECT_EQ(names(10, 10), "strip ");
  auto* header = static_cast<molvo::Component*>(page_.FindFirstByName(u"header"));
  header->SetOpacity(0);
  // At x 300 only the header was under the point, so with opacity 0 the list is empty.
  EXPECT_EQ(names(300, 130), "");
  // Opacity is a percentage with 16 fraction bits, so this is the full 100 percent again.
  header->SetOpacity(100 << 16);
  page_.SetPosition(400, 100);  // moves its content with it
  // The label now starts at x 420 and contains 430; the panel ends at 240 and drops out of the
  // list.
  EXPECT_EQ(names(430, 130), "label header ");
  // The header hangs in the start movie's tree but belongs to the movie its character came from,
  // and that movie's state must get its events.
  EXPECT_EQ(molvo::OwnLuaState(*header), pages_->GetLuaState());
  EXPECT_EQ(molvo::OwnLuaState(*static_cast<molvo::Component*>(start_->FindAsset(u"strip"))), start_->GetLuaState());
}

}  // namespace
}  // namespace molvo_test
