// A shell window on a fresh device root: the application singleton, the main
// window procedure, a test movie, and the window-side values reset; every
// record the application logs is kept. Messages are pumped with bounded
// PeekMessage loops only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application/application.h"
#include "app/application/test_control.h"
#include "app/window/main_window.h"
#include "app/window/shell_state.h"
#include "molvo/counted.h"
#include "molvo/movie.h"
#include "molvo/test_control.h"
#include "platform/power/test_control.h"
#include "platform/registry/registry.h"
#include "platform/shell/test_control.h"
#include "platform/text/utf.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "tests/support/registry_fixture.h"

namespace lumvik_test {

class ShellWindowTest : public RegistryFixture, public Lumvik::Log::ILogSink {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    setenv("LUMVIK_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    molvo::testing::Reset();
    power::testing::Reset();
    Lumvik::GetShellState() = Lumvik::ShellState{};
    Lumvik::RegisterShellMessages();
    app().GetLogManager().AddSink(this, 0, BString());
    static const bool registered = [] {
      win::WNDCLASS shellClass;
      shellClass.style = win::CS_HREDRAW | win::CS_VREDRAW;
      shellClass.lpfnWndProc = &Lumvik::MainWindowProc;
      shellClass.lpszClassName = u"LumvikTestShell";
      return win::RegisterClass(&shellClass) != 0;
    }();
    ASSERT_TRUE(registered);
    window_ =
        win::CreateWindowEx(0x4, u"LumvikTestShell", u"Start", 0x80010000, 0, 26, 240, 268, 0, 0, nullptr, nullptr);
    ASSERT_NE(window_, 0u);
    app().SetHWND(window_);
    Lumvik::GetShellState().mainWindow = window_;
  }

  void TearDown() override {
    if (win::IsWindow(window_)) win::DestroyWindow(window_);
    Drain();
    app().GetLogManager().RemoveSink(this);
    Lumvik::testing::DestroyApplication();
    Lumvik::GetShellState() = Lumvik::ShellState{};
    shell::testing::SetVisibilityFlag(0);
    power::testing::Reset();
    molvo::testing::Reset();
    unsetenv("LUMVIK_RUNTIME_DIR");
    RegistryFixture::TearDown();
  }

  static Lumvik::Application& app() { return Lumvik::Application::Instance(); }

  // Loads a movie made of `script` and gives it to the application.
  molvo::Movie& UseMovie(const std::string& script) {
    const auto path = root_ / "test.kv";
    std::ofstream(path) << "<movie><root/><script><![CDATA[" << script << "]]></script></movie>";
    molvo::Ref<molvo::Movie> movie(new molvo::Movie);
    EXPECT_TRUE(movie->Load(__UTF8ToBString(path.c_str()), u"en-us", false));
    app().SetMovie(movie);
    return *app().GetMovie();
  }

  // A global of the movie's script as text ("nil" when unset).
  std::string Global(const char* name) {
    lua_State* L = app().GetMovie()->GetLuaState();
    lua_getglobal(L, name);
    const std::string value = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
  }
  void SetGlobal(const char* name, double value) {
    lua_State* L = app().GetMovie()->GetLuaState();
    lua_pushnumber(L, value);
    lua_setglobal(L, name);
  }

  // Takes the waiting messages (at most `limit`) and returns them
  // undispatched; paint requests are answered by validating the window.
  static std::vector<win::MSG> Drain(int limit = 100) {
    std::vector<win::MSG> taken;
    win::MSG message;
    for (int step = 0; step < limit && win::PeekMessage(&message, 0, 0, 0, win::PM_REMOVE); ++step) {
      if (message.message == win::WM_PAINT) {
        win::ValidateRect(message.hwnd, nullptr);
      } else {
        taken.push_back(message);
      }
    }
    return taken;
  }
  static bool HasQuit(const std::vector<win::MSG>& messages) {
    for (const win::MSG& message : messages) {
      if (message.message == win::WM_QUIT) return true;
    }
    return false;
  }

  // Log records "<level>|<logger>|<text>" whose text contains `part`.
  std::vector<std::string> Logged(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& record : records_) {
      if (record.find(part) != std::string::npos) found.push_back(record);
    }
    return found;
  }
  void Write(std::uint64_t, std::int32_t level, BString loggerName, BString message) override {
    records_.push_back(std::to_string(level) + "|" + text::Utf16ToUtf8(loggerName.view()) + "|" +
                       text::Utf16ToUtf8(message.view()));
  }

  win::HWND window_ = 0;
  std::vector<std::string> records_;
};

}  // namespace lumvik_test
