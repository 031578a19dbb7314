// Dialogs on the engine stand-in: the stack under "ModalDock", results,
// cancellation top down, clean-up at the next dock update, the item tree.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

// Records what the manager and its requests fire.
struct Recorder {
  void TopIn() { events.push_back("top in"); }
  void TopOut() { events.push_back("top out"); }
  void Out(Lumvik::DialogRequest* request) { outs.push_back(request); }
  void Exit(Lumvik::DialogRequest* request) { exits.push_back(request); }
  void Shown(Lumvik::DialogRequest*) { events.push_back("shown"); }
  // Manager and request signals share this list, so their relative order can be checked; request
  // pointers go to the two lists below.
  std::vector<std::string> events;
  std::vector<Lumvik::DialogRequest*> outs;
  std::vector<Lumvik::DialogRequest*> exits;
};

// Connects the recorder to the manager's signals for top dialogs. OnDialogOut is left to the
// single tests, because a listener on it changes how a request ends: without one Exit finishes at
// once, with one the request waits for DialogOutComplete.
class DialogsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    dialogs().OnTopDialogIn.ConnectMember(&recorder_, &Recorder::TopIn);
    dialogs().OnTopDialogOut.ConnectMember(&recorder_, &Recorder::TopOut);
  }
  // Connects before Show, because Show can already end the request, as it does while dialogs are
  // disabled; a later connection would miss that exit.
  Lumvik::DialogRequest* Open(const char16_t* location = u"System\\confirm.dlg") {
    Lumvik::DialogRequest* request = dialogs().GetDialog(calvane::URL(location));
    request->OnExit.ConnectMember(&recorder_, &Recorder::Exit);
    request->OnShow.ConnectMember(&recorder_, &Recorder::Shown);
    request->Show();
    return request;
  }
  // Lags behind the request stack: a dialog that has exited stays a child of the dock until the
  // next update.
  std::size_t ModalChildren() { return Dock(u"ModalDock").GetChildren().size(); }

  Recorder recorder_;
};

TEST_F(DialogsTest, RequestIsCurrentBeforeShow) {
  Lumvik::DialogRequest* request = dialogs().GetDialog(calvane::URL(u"System\\confirm.dlg"));
  // GetDialog alone puts the request on the stack, before it is shown.
  EXPECT_TRUE(dialogs().CurrentlyShowingDialog());
  EXPECT_EQ(dialogs().GetCurrentRequest(), request);
  EXPECT_EQ(Utf8(request->GetDialog()->GetLocation().ToString()), "System\\confirm.dlg");
  // Three ways to miss: an unknown name under "System", a location without a dialog name, and an
  // unknown first part. They end in the same message, and the request made before them has to stay
  // current, so a failed lookup must leave nothing on the stack.
  for (const char16_t* missing : {u"System\\none.dlg", u"System", u"Nowhere\\confirm.dlg"}) {
    try {
      dialogs().GetDialog(calvane::URL(missing));
      ADD_FAILURE() << Utf8(missing);
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "DialogManager::GetDialog Cannot find dialog");
    }
  }
  EXPECT_EQ(dialogs().GetCurrentRequest(), request);
}

TEST_F(DialogsTest, ShowExitAndCleanUpWithoutListeners) {
  Lumvik::DialogRequest* request = Open(u"System\\confirm.dlg?size=large");
  // Input is off from Show until the next update, and again from Exit until the update that
  // removes the dialog. The softkeys do not wait for an update: they are saved in Show and
  // restored in Exit.
  EXPECT_FALSE(app_.inputEnabled);
  EXPECT_EQ(app_.softkeySaves, 1);
  EXPECT_EQ(ModalChildren(), 1u);
  // The location keeps its own value and takes the reference's others.
  EXPECT_EQ(Utf8(request->GetURL().GetParameter(u"size")), "large");
  EXPECT_EQ(Utf8(request->GetURL().GetParameter(u"tone")), "soft");
  // "top in" and "shown" are raised by the update, so Show has fired nothing yet.
  EXPECT_TRUE(recorder_.events.empty());
  Update();
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"top in", "shown"}));
  EXPECT_TRUE(app_.inputEnabled);

  // Filled in before Exit, since the exit listeners run inside that call and may read the result.
  request->GetResult()->UserValue = u"yes";
  request->Exit(Lumvik::DialogExitType_OK);
  request->Exit(Lumvik::DialogExitType_Cancel);  // the second changes nothing
  EXPECT_EQ(request->GetResult()->ExitType, Lumvik::DialogExitType_OK);
  EXPECT_EQ(recorder_.exits, (std::vector<Lumvik::DialogRequest*>{request}));
  EXPECT_EQ(recorder_.events.back(), "top out");
  EXPECT_FALSE(dialogs().CurrentlyShowingDialog());
  EXPECT_EQ(app_.softkeyRestores, 1);
  EXPECT_EQ(ModalChildren(), 1u);  // still there until the dock updates
  EXPECT_FALSE(app_.inputEnabled);
  Update();
  EXPECT_EQ(ModalChildren(), 0u);
  EXPECT_TRUE(app_.inputEnabled);
}

TEST_F(DialogsTest, TopDialogOutOnlyAfterBothAreGone) {
  dialogs().OnDialogOut.ConnectMember(&recorder_, &Recorder::Out);
  Lumvik::DialogRequest* lower = Open();
  Update();
  Lumvik::DialogRequest* upper = Open(u"System\\menu.dlg");
  Update();
  EXPECT_EQ(upper->GetPreviousRequest(), lower);
  EXPECT_EQ(lower->GetNextRequest(), upper);
  // The second dialog adds just a "shown": "top in" marks the step from an empty stack to one
  // dialog, and "top out" the step back to empty.
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"top in", "shown", "shown"}));

  upper->Exit(Lumvik::DialogExitType_Other);
  EXPECT_EQ(recorder_.outs, (std::vector<Lumvik::DialogRequest*>{upper}));
  EXPECT_TRUE(recorder_.exits.empty());  // the script animates it out first
  dialogs().DialogOutComplete(upper);
  EXPECT_EQ(dialogs().GetCurrentRequest(), lower);
  EXPECT_EQ(lower->GetNextRequest(), nullptr);
  // No "top out" yet, since the lower dialog is still on the stack.
  EXPECT_EQ(recorder_.events.back(), "shown");
  dialogs().DialogOutComplete(upper);  // a second completion is ignored
  // One restore after two completions: a second one would use up the restore that belongs to the
  // lower dialog.
  EXPECT_EQ(app_.softkeyRestores, 1);
  EXPECT_EQ(recorder_.exits.size(), 1u);

  lower->Exit(Lumvik::DialogExitType_OK);
  dialogs().DialogOutComplete(lower);
  EXPECT_EQ(recorder_.events.back(), "top out");
  Update();
  EXPECT_EQ(ModalChildren(), 0u);
}

TEST_F(DialogsTest, ShowWhileDisabledCancelsThroughTheExitPath) {
  dialogs().SetDialogsEnabled(false);
  Lumvik::DialogRequest* request = Open();
  // The exit has run inside Show, without an update and without a dialog ever entering the dock.
  EXPECT_EQ(recorder_.exits, (std::vector<Lumvik::DialogRequest*>{request}));
  EXPECT_EQ(request->GetResult()->ExitType, Lumvik::DialogExitType_Cancel);
  EXPECT_FALSE(dialogs().CurrentlyShowingDialog());
  EXPECT_EQ(ModalChildren(), 0u);
  EXPECT_EQ(app_.softkeySaves, 0);
  EXPECT_EQ(app_.softkeyRestores, 0);  // nothing was saved for it
  Update();                            // cleaned up; nothing left behind
  EXPECT_TRUE(app_.inputEnabled);
}

// Completes the middle request's out step at once (unlinking it), the others later.
struct MiddleCompletesAtOnce {
  void Out(Lumvik::DialogRequest* request) {
    order.push_back(request);
    // Completing inside the signal changes the list while the cancellation is walking it: the
    // middle request is unlinked between the visits to top and bottom, and bottom must still be
    // reached.
    if (request == middle) manager->DialogOutComplete(request);
  }
  Lumvik::DialogManager* manager;
  // Null until the test has opened its three requests, so no request matches before that.
  Lumvik::DialogRequest* middle = nullptr;
  std::vector<Lumvik::DialogRequest*> order;
};

TEST_F(DialogsTest, CancelGoesTopDownAndReachesEveryRequest) {
  // Without a listener a request finishes inside its own exit, which gives the order top, middle,
  // bottom. With the listener the same order shows in the out signals, but just the middle request
  // finishes during the cancellation.
  for (bool listener : {false, true}) {
    SCOPED_TRACE(listener);
    MiddleCompletesAtOnce handler{&dialogs(), nullptr, {}};
    if (listener) dialogs().OnDialogOut.ConnectMember(&handler, &MiddleCompletesAtOnce::Out);
    // The recorder serves both rounds, so the exits of the first would spoil the comparison in the
    // second.
    recorder_.exits.clear();
    Lumvik::DialogRequest* bottom = Open();
    Lumvik::DialogRequest* middle = Open();
    Lumvik::DialogRequest* top = Open();
    handler.middle = middle;
    Update();

    dialogs().CancelCurrentRequests();
    for (Lumvik::DialogRequest* request : {bottom, middle, top}) {
      EXPECT_TRUE(request->HasExited());
      EXPECT_EQ(request->GetResult()->ExitType, Lumvik::DialogExitType_Cancel);
    }
    if (listener) {
      EXPECT_EQ(handler.order, (std::vector<Lumvik::DialogRequest*>{top, middle, bottom}));
      EXPECT_EQ(recorder_.exits, (std::vector<Lumvik::DialogRequest*>{middle}));
      // These two have exited but are still waiting for their out step; until it completes they
      // stay on the stack.
      dialogs().DialogOutComplete(top);
      dialogs().DialogOutComplete(bottom);
      // The handler dies with this round while the manager lives on, so the connection has to go
      // first.
      dialogs().OnDialogOut.DisconnectMember(&handler, &MiddleCompletesAtOnce::Out);
    } else {
      EXPECT_EQ(recorder_.exits, (std::vector<Lumvik::DialogRequest*>{top, middle, bottom}));
    }
    EXPECT_FALSE(dialogs().CurrentlyShowingDialog());
    Update();
    EXPECT_EQ(ModalChildren(), 0u);
  }
}

TEST_F(DialogsTest, NavigationCancelsDialogsAndKeepsNewOnesOff) {
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  Lumvik::DialogRequest* open = Open();
  Update();
  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\b.page")));
  // Navigate cancels the open dialog within the call and leaves dialogs disabled, so the one
  // opened next is cancelled by its own Show.
  EXPECT_EQ(recorder_.exits, (std::vector<Lumvik::DialogRequest*>{open}));
  EXPECT_FALSE(dialogs().GetDialogsEnabled());
  Lumvik::DialogRequest* late = Open();
  EXPECT_EQ(late->GetResult()->ExitType, Lumvik::DialogExitType_Cancel);
  Update(2);  // the new page's first update
  EXPECT_TRUE(dialogs().GetDialogsEnabled());
  EXPECT_TRUE(app_.inputEnabled);
}

TEST_F(DialogsTest, ItemTreesAndTheirErrors) {
  Lumvik::DialogRequest* plain = dialogs().GetDialog(calvane::URL(u"System\\confirm.dlg"));
  try {
    // The tree is read from the dialog itself, so neither request has to be shown in this test.
    Lumvik::DialogManager::GetDialogTree(plain->GetDialog());
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Dialog passed is not a SimpleDialog.");
  }
  Lumvik::DialogRequest* menu = dialogs().GetDialog(calvane::URL(u"System\\menu.dlg"));
  EXPECT_EQ(menu->GetType(), Lumvik::DialogType_Simple);
  const std::shared_ptr<Lumvik::DialogItem> root = Lumvik::DialogManager::GetDialogTree(menu->GetDialog());
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->GetHasChildren());
  Lumvik::DialogItemCollection* children = root->GetChildren();
  ASSERT_EQ(children->GetCount(), 2);
  EXPECT_EQ(Utf8(children->GetItem(0)->GetName()), "one");
  // The title has passed through the localizer, as its prefix shows, while the name comes back
  // bare.
  EXPECT_EQ(Utf8(children->GetItem(1)->GetTitle()), "localized [[Two]]");
  // With a count of 2 the valid indexes are 0 and 1; an index equal to the count gives null, not
  // an exception.
  EXPECT_EQ(children->GetItem(2), nullptr);
  Lumvik::DialogItem* added = children->GetItem(0)->AddChildItem(u"three");
  EXPECT_EQ(Utf8(added->GetName()), "three");
  EXPECT_FALSE(added->GetHasChildren());
}

TEST_F(DialogsTest, MissingDockOrComponentIsRefused) {
  Lumvik::DialogRequest* bare = Open(u"System\\bare.dlg");  // no "dialogItem": ends as cancelled
  EXPECT_EQ(bare->GetResult()->ExitType, Lumvik::DialogExitType_Cancel);
  // The request was refused before the softkeys were saved, so no restore is due either.
  EXPECT_EQ(app_.softkeySaves, 0);
  EXPECT_FALSE(dialogs().CurrentlyShowingDialog());

  // This movie lacks the dock itself. Here GetDialog throws and no request exists, whereas
  // "bare.dlg" still produced one that ended as cancelled.
  dialogs().SetMovie(LoadMovie(u"\\Windows\\Bare.kv"));
  try {
    dialogs().GetDialog(calvane::URL(u"System\\confirm.dlg"));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "DialogManager::GetDialogDock could not find the molvo group ModalDock");
  }
  EXPECT_FALSE(dialogs().CurrentlyShowingDialog());
  // Puts the fixture's own movie back before tear-down.
  dialogs().SetMovie(movie_);
}

}  // namespace
}  // namespace shelltest
