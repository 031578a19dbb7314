/*
 * Hands out numbered SIM handles and answers the phone-locked state for them. The open handles,
 * the next number and the test's plans sit in one object behind TheSim(), reached through its
 * Lock(). A state read needs a handle still in the open set; its answer is the test's if one is
 * set, otherwise the state file's.
 */
#include "platform/cellcore/sim.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/cellcore/test_control.h"
#include "platform/device/device_path.h"
#include "platform/stand_in/stand_in.h"

namespace cellcore {

namespace {

struct Answer {
  HRESULT result = S_OK;
  std::uint32_t lockedState = 0;
};

struct Test {
  bool failOpening = false;
  std::optional<Answer> answer;  // in place of the state file
};

struct Kept {
  std::set<HSIM> open;
  HSIM next = 1;
};

stand_in::StandIn<Test, Kept>& TheSim() {
  static stand_in::StandIn<Test, Kept> sim;
  return sim;
}

// The state file's first line; without the file, a ready SIM.
Answer ReadStateFile() {
  const auto path = device::MapPath(kSimStateFile);
  std::ifstream file;
  if (path) file.open(*path);
  std::string line;
  // An empty file or an unmapped path ends here too, as S_OK with state 0; a blank first line
  // gives E_FAIL below.
  if (!file || !std::getline(file, line)) return {};
  if (line.ends_with('\r')) line.pop_back();
  if (line == "absent") return {kSimNotPresent};
  if (line == "unavailable") return {kSimUnavailable};
  Answer answer;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), answer.lockedState);
  // The number must fill the whole line: "1" gives state 1, while "1x" stops early, "-1" does not
  // parse and "4294967296" is out of range.
  if (line.empty() || error != std::errc() || end != line.data() + line.size()) return {E_FAIL};
  return answer;
}

}  // namespace

HRESULT SimInitialize(HSIM* sim) {
  if (!sim) return E_POINTER;
  auto access = TheSim().Lock();
  if (access.test().failOpening) return E_FAIL;
  Kept& kept = access.kept();
  *sim = kept.next++;
  kept.open.insert(*sim);
  return S_OK;
}

HRESULT SimGetPhoneLockedState(HSIM sim, std::uint32_t* lockedState) {
  if (!lockedState) return E_POINTER;
  std::optional<Answer> answer;
  {
    // The test's answer is copied out, so the file is read after `access` is gone.
    auto access = TheSim().Lock();
    if (!access.kept().open.contains(sim)) return E_INVALIDARG;
    answer = access.test().answer;
  }
  if (!answer) answer = ReadStateFile();
  if (answer->result == S_OK) *lockedState = answer->lockedState;
  return answer->result;
}

// erase counts what it removed, so a second close of the same handle gives E_INVALIDARG.
HRESULT SimDeinitialize(HSIM sim) { return TheSim().Lock().kept().open.erase(sim) == 1 ? S_OK : E_INVALIDARG; }

namespace testing {

Control::Control() { TheSim().StartRecording(); }

Control::~Control() { TheSim().Reset(); }

void Control::FailOpening(bool fail) { TheSim().Lock().test().failOpening = fail; }

void Control::AnswerLockedState(HRESULT result, std::uint32_t lockedState) {
  TheSim().Lock().test().answer = Answer{result, lockedState};
}

int Control::OpenHandles() const { return static_cast<int>(TheSim().Lock().kept().open.size()); }

}  // namespace testing

}  // namespace cellcore
