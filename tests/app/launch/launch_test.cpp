// The start movie's trailer check, movie creation with its language
// fallback, the shell's script modules in new Lua states, and their start
// and stop steps around a launch.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/launch/launch.h"
#include "app/launch/movie_file_trailer.h"
#include "app/launch/script_modules.h"
#include "app/launch/shell_movie.h"
#include "app/window/shell_messages.h"
#include "molvo/engine.h"
#include "molvo/movie_trailer.h"
#include "molvo/test_control.h"
#include "molvo_base/debug.h"
#include "platform/device/device_path.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/text/utf.h"
#include "platform/windows/windows.h"
#include "tests/support/shell_window_fixture.h"

namespace {

// Exercises the launch from its single steps up to the whole: the trailer check, the choice of a
// locale, movies whose Lua states receive the script modules, and a complete launch of the
// application. Most tests work on a temporary device root with an engine initialised for them, and
// write the files they need into its Windows directory first. A module reaches a Lua state in one
// of two ways: it is opened at once into the globals or left as a loader for require. Start and
// stop steps need the running application, so they have a fixture of their own.
const char kMovie[] = R"(<movie library="Start"><strings locale="en-us"><string key="k">English</string></strings>
<strings locale="de-de"><string key="k">Deutsch</string></strings><root><group name="GizmoDock"/></root></movie>)";

// A script global that publishes a plain number, so the test needs no bindings.
class CountingGlobal final : public Lumvik::IScriptGlobal {
 public:
  calvane::SwigScriptObject GetScriptObject() override { return {}; }
  BString GetGlobalName() override { return u"_application"; }
};

// Leaves a global behind as proof that it ran; the 0 tells Lua that there are no results.
int MarkCoreOpened(lua_State* L) {
  lua_pushboolean(L, 1);
  lua_setglobal(L, "core_opened");
  return 0;
}

// luaL_error does not return but jumps to the nearest protected call, so whoever opens the module
// has to call it in protected mode for the shell to survive.
int FailToOpen(lua_State* L) { return luaL_error(L, "this module cannot open"); }

// At namespace scope because CollectTrace is a plain function without an object to write to. Lines
// stay until a test clears them.
std::vector<std::string> traces;
void CollectTrace(BString line) { traces.push_back(text::Utf16ToUtf8(line.view())); }

win::LRESULT QuietProcedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  return win::DefWindowProc(window, message, wParam, lParam);
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/lumvik-launch-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ / "Windows");
    device::SetRoot(root_);
    winreg::testing::Reopen();
    molvo::testing::Reset();
    ASSERT_TRUE(molvoInitialize());
    // LC_ALL and LC_MESSAGES outrank LANG by the usual POSIX rule. Left over from the developer's
    // shell, they could override the LANG that the locale test sets.
    setenv("LANG", "C", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
  }
  // The window goes while the engine is still up, and the files are deleted last, when the device
  // root no longer points at them.
  void TearDown() override {
    if (window_) win::DestroyWindow(window_);
    molvoDeinitialize();
    molvo::testing::Reset();
    winreg::testing::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  // The directory written here is what the device sees as \Windows, so tests name the file as
  // "\\Windows\\" plus `name`.
  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(root_ / "Windows" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteBytes(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // Created on first use and kept until tear-down; window_ stays 0 in tests that do not ask for
  // it.
  win::HWND Window() {
    if (!window_) {
      win::WNDCLASS windowClass;
      windowClass.lpfnWndProc = QuietProcedure;
      windowClass.lpszClassName = u"LaunchTestWindow";
      win::RegisterClass(&windowClass);
      window_ = win::CreateWindow(u"LaunchTestWindow", u"", 0, 0, 0, 240, 268, 0, 0, nullptr, nullptr);
    }
    return window_;
  }
  // Looks into the queue without waiting. The equal lower and upper bounds skip other messages,
  // and a request that is found is taken out, so a later call does not report it again.
  bool RenderRequestPosted() {
    win::MSG message;
    return win::PeekMessage(&message, window_, Lumvik::WM_RENDER_REQUEST, Lumvik::WM_RENDER_REQUEST, win::PM_REMOVE);
  }

  std::filesystem::path root_;
  win::HWND window_ = 0;
  CountingGlobal global_;
  // One module opened straight into the globals and two empty ones with loaders, so the tests can
  // tell the two scopes apart.
  const Lumvik::ScriptModules modules_{{{"core", Lumvik::ModuleScope::Globals, &MarkCoreOpened},
                                        Lumvik::EmptyScriptModule("io_svc"),
                                        Lumvik::EmptyScriptModule("RSSReader_svc")}};
};

// A trailer-sized file: A is `size - 64` bytes in, B = A ^ key.
std::vector<std::uint8_t> FileWithTrailerShape(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0x5A);
  // Such a file cannot hold a trailer, and the unsigned subtraction below would wrap round to a
  // huge offset.
  if (size < molvo::kMovieTrailerSize) return bytes;
  // With 65 bytes `a` is 1: A fills bytes 1 to 32 and B bytes 33 to 64, which leaves one byte in
  // front of the trailer.
  const std::size_t a = size - molvo::kMovieTrailerSize;
  for (std::size_t i = 0; i < 32; ++i) {
    bytes[a + i] = static_cast<std::uint8_t>(i * 7);
    bytes[a + 32 + i] = static_cast<std::uint8_t>(bytes[a + i] ^ molvo::kMovieTrailerKey[i]);
  }
  return bytes;
}

TEST_F(LaunchTest, TrailerCheckBySizeAndContent) {
  // The array ends in a zero that is not part of the movie, hence the size less 1.
  std::vector<std::uint8_t> sealed(kMovie, kMovie + sizeof(kMovie) - 1);
  molvo::AppendMovieTrailer(sealed);
  std::vector<std::uint8_t> damaged = sealed;
  // The trailer is at the end, so one flipped bit in the last byte is enough to break the match
  // between its halves.
  damaged.back() ^= 0x01;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool passes;
  };
  // Files of 0 and 20 bytes pass although they are too short for a trailer, while 32 and 40 bytes
  // are refused. A well-formed trailer counts when at least one byte comes before it, so 64 bytes
  // fail and 65 pass.
  const std::vector<Case> cases = {
      {"empty.molvo", {}, true},
      {"twenty.molvo", std::vector<std::uint8_t>(20, 1), true},
      {"thirtytwo.molvo", std::vector<std::uint8_t>(32, 1), false},
      {"forty.molvo", std::vector<std::uint8_t>(40, 1), false},
      // A well-formed trailer with nothing before it: the seek lands on 0.
      {"sixtyfour.molvo", FileWithTrailerShape(64), false},
      {"sixtyfive.molvo", FileWithTrailerShape(65), true},
      {"sealed.molvo", sealed, true},
      {"damaged.molvo", damaged, false},
      {"unsealed.molvo", std::vector<std::uint8_t>(kMovie, kMovie + sizeof(kMovie) - 1), false},
  };
  for (const Case& c : cases) {
    WriteBytes(c.name, c.bytes);
    EXPECT_EQ(Lumvik::VerifyMovieFileTrailer(BString(u"\\Windows\\") + BString(text::Utf8ToUtf16(c.name).c_str())),
              c.passes)
        << c.name;
  }
  // A file that is not there is refused, unlike one that is there but empty, which passes above.
  EXPECT_FALSE(Lumvik::VerifyMovieFileTrailer(u"\\Windows\\missing.molvo"));
  EXPECT_FALSE(Lumvik::VerifyMovieFileTrailer(u"\\Windows\\..\\..\\etc\\passwd"));
}

TEST_F(LaunchTest, AKvThatFailsFallsBackToMolvoInEnglishWithoutARenderRequest) {
  // 1031 selects German, as the second half of the test shows, so the English result below proves
  // that the fallback ignores the override.
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\Lumvik", u"LocaleOverride", 1031);
  WriteText("start.molvo", kMovie);
  molvo::Ref<molvo::Movie> movie;
  // There is no "start.kv" yet, so the first attempt fails and the ".molvo" file of the same name
  // is loaded. The call still reports success; path, locale and the absent render request tell the
  // two cases apart.
  ASSERT_TRUE(Lumvik::CreateMovie({Window(), &global_, &modules_}, calvane::URL(u"\\Windows\\start.kv"), false, movie));
  EXPECT_EQ(movie->GetLocale().GetName(), u"en-us");
  EXPECT_TRUE(movie->GetPath().view().ends_with(u"start.molvo"));
  EXPECT_FALSE(RenderRequestPosted());

  // The same name as ".kv" loads first, in the overriding language, and asks for a frame.
  WriteText("start.kv", kMovie);
  // Both files exist now. The upper-case name still finds "start.kv", so the lookup does not
  // depend on case.
  ASSERT_TRUE(Lumvik::CreateMovie({Window(), &global_, &modules_}, calvane::URL(u"\\Windows\\START.KV"), false, movie));
  EXPECT_EQ(movie->GetLocale().GetName(), u"de-de");
  EXPECT_TRUE(RenderRequestPosted());

  // Closes both ways: the load of "start.kv", which still exists, is made to fail, and the
  // ".molvo" file is removed. With nothing left to fall back on, CreateMovie returns false.
  molvo::testing::FailNextLoad();
  std::filesystem::remove(root_ / "Windows" / "start.molvo");
  EXPECT_FALSE(
      Lumvik::CreateMovie({Window(), &global_, &modules_}, calvane::URL(u"\\Windows\\start.kv"), false, movie));
}

TEST_F(LaunchTest, LocaleOverrideMustBeADword) {
  setenv("LANG", "fr_FR.UTF-8", 1);
  // The encoding after the dot is dropped, the underscore becomes a hyphen and the country is put
  // in lower case.
  EXPECT_EQ(Lumvik::MovieLocaleName(), u"fr-fr");
  // The same number as a string: a value of the wrong type is passed over, and LANG decides as if
  // there were no override.
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\Lumvik", u"LocaleOverride", u"1031");
  EXPECT_EQ(Lumvik::MovieLocaleName(), u"fr-fr");
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\Lumvik", u"LocaleOverride", 1031);
  EXPECT_EQ(Lumvik::MovieLocaleName(), u"de-de");
  setenv("LANG", "xx_YY", 1);
  // Replaces the DWORD, so neither source is usable now: LANG names an unknown language and the
  // override is a string. That leaves en-us as the last resort.
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\Lumvik", u"LocaleOverride", u"x");
  EXPECT_EQ(Lumvik::MovieLocaleName(), u"en-us");
}

TEST_F(LaunchTest, NewStatesGetTheGlobalModulesAndTheLoadersOfTheOthers) {
  WriteText("start.kv", kMovie);
  molvo::Ref<molvo::Movie> movie;
  ASSERT_TRUE(Lumvik::CreateMovie({Window(), &global_, &modules_}, calvane::URL(u"\\Windows\\start.kv"), false, movie));
  lua_State* L = movie->GetLuaState();
  // The checks run inside Lua, and the text of a failed assert comes back as the error message
  // printed below. next() gives nil on a table exactly when the table is empty.
  const char* script = R"(
    assert(core_opened == true, "core module")
    assert(package.preload["core"] == nil, "the core module is not required")
    assert(type(package.preload["io_svc"]) == "function", "io_svc")
    assert(type(require("io_svc")) == "table", "io_svc loads")
    assert(next(require("RSSReader_svc")) == nil, "empty modules are empty")
  )";
  ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
  // Registering the modules and running the script must leave the Lua stack as it was; a forgotten
  // value would show here.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LaunchTest, AModuleThatFailsToOpenIsReportedAndTheOthersStillRegister) {
  // The broken module is first in the list, so a registration that stopped at the first error
  // would leave both "core" and "io_svc" missing.
  const Lumvik::ScriptModules modules({{"broken", Lumvik::ModuleScope::Globals, &FailToOpen},
                                       {"core", Lumvik::ModuleScope::Globals, &MarkCoreOpened},
                                       Lumvik::EmptyScriptModule("io_svc")});
  traces.clear();
  molvo::Debug::OnTrace.ConnectFunction(&CollectTrace);
  WriteText("start.kv", kMovie);
  molvo::Ref<molvo::Movie> movie;
  ASSERT_TRUE(Lumvik::CreateMovie({Window(), &global_, &modules}, calvane::URL(u"\\Windows\\start.kv"), false, movie));
  lua_State* L = movie->GetLuaState();
  ASSERT_EQ(luaL_dostring(L, "assert(core_opened == true) assert(require('io_svc'))"), 0) << lua_tostring(L, -1);
  molvo::Debug::OnTrace.DisconnectFunction(&CollectTrace);
  // Creating the movie succeeds all the same; the failure shows as a single trace line that
  // contains the Lua message.
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0].find("this module cannot open"), std::string::npos) << traces[0];
}

// What the start and stop steps of the modules "a" to "d" saw, in order.
std::vector<std::string> steps;

// The step's name, and whether the shell's context is the application's
// with its start movie loaded (its script has run).
std::string StepSeen(const std::string& step, const Lumvik::ShellContext& shell) {
  Lumvik::Application& application = Lumvik::Application::Instance();
  lua_State* L = shell.movie.GetLuaState();
  lua_getglobal(L, "started_by");
  // lua_tostring gives null for a global that was not set, and a std::string must not be built
  // from null, so the type is tested first.
  const bool loaded = lua_isstring(L, -1) && std::string(lua_tostring(L, -1)) == "the start movie";
  lua_pop(L, 1);
  // Compares addresses, not contents: the step has to work on the application's own movie, logs
  // and dispatcher, not on equal copies.
  const bool sameShell = &shell.movie == application.GetMovie() && &shell.logs == &application.GetLogManager() &&
                         shell.window == application.GetHWND() && &shell.dispatcher == &application.GetDispatcher();
  // A step that saw the right state yields its bare name, such as "start c". Otherwise the text
  // says what was wrong, and the comparison with the expected list fails with that reason in it.
  return step + (sameShell ? "" : " elsewhere") + (loaded ? "" : " before the movie loaded");
}
// A template because the module takes plain function pointers, which cannot carry data; the letter
// is compiled into the function.
template <char Module>
void Start(const Lumvik::ShellContext& shell) {
  steps.push_back(StepSeen(std::string("start ") + Module, shell));
}
template <char Module>
void Stop(const Lumvik::ShellContext& shell) {
  steps.push_back(StepSeen(std::string("stop ") + Module, shell));
}
template <char Module>
Lumvik::ScriptModule StartedModule(const char* name, Lumvik::StartPhase phase) {
  return {name, Lumvik::ModuleScope::Preload, &Lumvik::OpenEmptyModule, &Start<Module>, &Stop<Module>, phase};
}

class LaunchModulesTest : public lumvik_test::ShellWindowTest {
 protected:
  void WriteStartFiles() {
    // The description is UTF-16 and is written as raw units with the byte order mark in front, so
    // its length in bytes is the number of units times the size of one.
    const std::u16string description = u"\uFEFF<Lumvik MolvoPath='Start.kv'/>";
    std::ofstream(root_ / "Windows" / "lumvik.xml", std::ios::binary)
        .write(reinterpret_cast<const char*>(description.data()),
               static_cast<std::streamsize>(description.size() * sizeof(char16_t)));
    std::ofstream(root_ / "Windows" / "Start.kv")
        << "<movie><root/><script><![CDATA[started_by = 'the start movie']]></script></movie>";
  }
};

// Phase by phase (stores warmed up, databases opened, services run), in list
// order within a phase; the stop steps in exactly the reverse order.
TEST_F(LaunchModulesTest, StartStepsRunOncePhaseByPhaseOnTheLoadedMovieAndStopStepsInReverseAtShutDown) {
  using Lumvik::StartPhase;
  std::filesystem::create_directories(root_ / "Windows");
  WriteStartFiles();
  // The list order differs from the phase order on purpose of the check: "c" is fourth in the list
  // but starts first, while "a" and "d" share a phase and keep their list order. The module "none"
  // has no steps and leaves no entry.
  const Lumvik::ScriptModules modules({{"core", Lumvik::ModuleScope::Globals, &MarkCoreOpened},
                                       StartedModule<'a'>("a", StartPhase::RunServices),
                                       Lumvik::EmptyScriptModule("none"),
                                       StartedModule<'b'>("b", StartPhase::OpenDatabases),
                                       StartedModule<'c'>("c", StartPhase::WarmUpStores),
                                       StartedModule<'d'>("d", StartPhase::RunServices)});
  steps.clear();
  {
    // The stop steps run when this object is destroyed at the end of the block, so a caller has to
    // hold it for as long as the modules should run; dropping the result would stop them at once.
    const Lumvik::StartedModules started = Lumvik::Launch(app(), modules);
    EXPECT_EQ(steps, (std::vector<std::string>{"start c", "start b", "start a", "start d"}));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"start c", "start b", "start a", "start d", "stop d", "stop a", "stop b",
                                             "stop c"}));
}

TEST_F(LaunchTest, AStateWithoutPackageGetsNoServiceModules) {
  // Has to come before CreateMovie, because the modules are registered while the movie's new Lua
  // state is being set up.
  molvo::testing::SetLuaStateOptions({.withPackage = false});
  WriteText("start.kv", kMovie);
  molvo::Ref<molvo::Movie> movie;
  ASSERT_TRUE(Lumvik::CreateMovie({Window(), &global_, &modules_}, calvane::URL(u"\\Windows\\start.kv"), false, movie));
  lua_State* L = movie->GetLuaState();
  // The "core" module writes a global and does not need `package`, so it opens even here; just the
  // loaders are left out.
  ASSERT_EQ(luaL_dostring(L, "assert(package == nil) assert(core_opened == true)"), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_gettop(L), 0);

  // A "package" without "preload" is left alone as well.
  ASSERT_EQ(luaL_dostring(L, "package = {}"), 0);
  // Registers by hand on the same state, which now has a `package` table but no "preload" in it.
  // The step must neither fail nor create that table.
  modules_.Register(L);
  ASSERT_EQ(luaL_dostring(L, "assert(package.preload == nil)"), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
