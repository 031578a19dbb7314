// Shared set-up of the engine tests: the engine started, test switches reset,
// movie files written to a scratch folder, a copy of the demo device as the
// device root, and the trace collected.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "molvo/engine.h"
#include "molvo/list.h"
#include "molvo/movie.h"
#include "molvo/movie_trailer.h"
#include "molvo/test_control.h"
#include "molvo_base/debug.h"
#include "platform/clock/clock.h"
#include "platform/device/device_path.h"
#include "platform/text/utf.h"
#include "tests/support/demo_device.h"

namespace molvo_test {

inline std::vector<std::string>& TraceLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline void CollectTrace(BString text) { TraceLines().push_back(text::Utf16ToUtf8(text.view())); }

class MolvoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    molvo::testing::Reset();
    ASSERT_TRUE(molvoInitialize());
    TraceLines().clear();
    molvo::Debug::OnTrace.ConnectFunction(&CollectTrace);
    folder_ =
        std::filesystem::temp_directory_path() / ("molvo_test_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    // Unless a test gave a device root of its own, the demo device is read
    // from a copy, never in place.
    std::error_code error;
    const std::filesystem::path demo = std::filesystem::path(std::getenv("LUMVIK_SOURCE_DIR")) / "demo";
    if (!std::filesystem::exists(device::Root()) || std::filesystem::equivalent(device::Root(), demo, error)) {
      CopyDemoDevice(folder_ / "device");
      device::SetRoot(folder_ / "device");
      demoCopied_ = true;
    }
  }
  void TearDown() override {
    molvo::Debug::OnTrace.DisconnectFunction(&CollectTrace);
    molvoDeinitialize();
    molvo::testing::Reset();
    if (demoCopied_) device::SetRoot({});
    std::filesystem::remove_all(folder_);
  }

  // Writes `manifest` (sealed with the trailer when asked) to a file of the scratch folder.
  std::filesystem::path WriteMovie(const std::string& name, const std::string& manifest, bool sealed = false) {
    std::vector<std::uint8_t> bytes(manifest.begin(), manifest.end());
    if (sealed) molvo::AppendMovieTrailer(bytes);
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static BString Path16(const std::filesystem::path& path) { return __UTF8ToBString(path.string().c_str()); }

  // A new movie loaded from `manifest`; the test fails when it does not load.
  molvo::Ref<molvo::Movie> LoadMovie(const std::string& manifest, const char* locale = "en-us") {
    molvo::Ref<molvo::Movie> movie(new molvo::Movie);
    EXPECT_TRUE(movie->Load(Path16(WriteMovie("movie.kv", manifest)), __UTF8ToBString(locale), false))
        << (TraceLines().empty() ? std::string() : TraceLines().back());
    return movie;
  }

  static bool TraceHas(const std::string& part) {
    for (const std::string& line : TraceLines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // The global `name` of L as text ("nil" when unset).
  static std::string Global(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    std::string value = lua_isnil(L, -1)       ? "nil"
                        : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                               : std::string(lua_tostring(L, -1));
    lua_pop(L, 1);
    return value;
  }

  std::filesystem::path folder_;
  bool demoCopied_ = false;
};

// A test around one movie whose root holds a list named "list": the main
// dispatcher registered (it runs the generators' recycle steps when the
// test dispatches) and the clock set by hand. `Manifest` gives the movie.
class ListMovieTest : public MolvoTest {
 protected:
  virtual const std::string& Manifest() const = 0;

  void SetUp() override {
    MolvoTest::SetUp();
    Dispatcher::Register(&dispatcher_);
    movie_ = LoadMovie(Manifest());
    list_ = dynamic_cast<molvo::List*>(movie_->FindAsset(u"list"));
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    movie_ = molvo::Ref<molvo::Movie>();
    Dispatcher::Unregister();
    MolvoTest::TearDown();
  }

  sysclock::ManualClock clock_;
  Dispatcher dispatcher_;
  molvo::Ref<molvo::Movie> movie_;
  molvo::List* list_ = nullptr;
};

}  // namespace molvo_test
