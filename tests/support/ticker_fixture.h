// The news ticker's test world: a fresh registry, the test thread as the UI
// thread with a frozen clock, and stand-in provider libraries made of this
// fixture's functions ("brevodcddll.dll" by ordinals, "mProRssInterface.dll"
// by name) whose next message a test sets. Program launches are recorded and
// trace output is captured.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/debug/debug_output.h"
#include "platform/library/test_control.h"
#include "platform/process/test_control.h"
#include "services/rss/kqmx_policy.h"
#include "services/rss/qvh_policy.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"
#include "tests/support/window_test_support.h"

namespace tickertest {

using Qor::Services::RSSReader::KqmxMessage;
using Qor::Services::RSSReader::QvhEntry;

// What the stand-in providers answer next; a message is filled only while `has` holds.
struct Providers {
  bool has = false;
  KqmxMessage kqmx{};
  unsigned int speed = 0;
  QvhEntry qvh{};
  std::vector<std::string> opened;         // ordinal 4's application texts
  std::vector<std::int32_t> detailClicks;  // "OnDetailClick" ids
};
inline Providers& Provider() {
  static Providers providers;
  return providers;
}

inline int NextMessage(KqmxMessage* record) {
  if (Provider().has) *record = Provider().kqmx;
  return Provider().has;
}
inline unsigned int ScrollSpeed() { return Provider().speed; }
inline int OpenApplication(char* application) {
  Provider().opened.emplace_back(application);
  return 1;
}
inline int GetNextEntry(QvhEntry* record) {
  if (Provider().has) *record = Provider().qvh;
  return Provider().has;
}
inline int OnDetailClick(std::int32_t id) {
  Provider().detailClicks.push_back(id);
  return 1;
}

// Copies `text` into a record field, cut at the field's size (no terminator then).
template <class Unit, std::size_t Size>
void SetField(Unit (&field)[Size], std::basic_string_view<Unit> text) {
  std::fill(std::begin(field), std::end(field), Unit{});
  std::copy_n(text.begin(), std::min(Size, text.size()), field);
}

class TickerFixture : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    Provider() = Providers{};
    process::testing::Reset();
    wintest::Pump();
  }
  void TearDown() override {
    process::testing::Reset();
    RegistryFixture::TearDown();
  }
  // Both stand-in libraries with every function.
  void InstallProviders() {
    libraries_.AddOrdinal(u"brevodcddll.dll", 1, &NextMessage);
    libraries_.AddOrdinal(u"brevodcddll.dll", 2, &ScrollSpeed);
    libraries_.AddOrdinal(u"brevodcddll.dll", 4, &OpenApplication);
    libraries_.AddFunction(u"mProRssInterface.dll", u"GetNextEntry", &GetNextEntry);
    libraries_.AddFunction(u"mProRssInterface.dll", u"OnDetailClick", &OnDetailClick);
  }
  // Moves the clock and runs the UI thread's messages and posts once.
  void Elapse(int milliseconds) {
    clock_.Advance(std::chrono::milliseconds(milliseconds));
    wintest::Pump();
    ui_.RunPending();
  }

  MainDispatcher ui_;
  sysclock::ManualClock clock_;
  library::testing::TestControl libraries_;
  debugout::DebugOutputCapture trace_;
};

}  // namespace tickertest
