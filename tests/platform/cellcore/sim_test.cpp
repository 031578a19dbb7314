// The SIM stand-in: the phone-locked state from the device root's state file,
// and its handles.
#include "platform/cellcore/sim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/cellcore/test_control.h"
#include "tests/support/device_root.h"

namespace {

using namespace cellcore;

// Each test works in a device root of its own, where the state file does not exist until
// WriteState creates it.
class SimTest : public lumvik_test::DeviceRootTest {
 protected:
  // Binary mode keeps line ends as given, so the case with \r\n really reaches the reader. Every
  // call replaces the earlier contents, and the file is closed before the function returns.
  void WriteState(const std::string& contents) {
    std::filesystem::create_directories(root_ / "Windows");
    std::ofstream(root_ / "Windows" / "sim_state.txt", std::ios::binary) << contents;
  }
  // What a read through a fresh handle answers, and the state it gave.
  std::pair<HRESULT, std::optional<std::uint32_t>> Read() {
    HSIM sim = 0;
    EXPECT_EQ(SimInitialize(&sim), S_OK);
    // 12345 marks a variable that was not written. If it is still there after the call, no state
    // was given, and the result holds no value rather than a stale number.
    std::uint32_t state = 12345;
    const HRESULT result = SimGetPhoneLockedState(sim, &state);
    EXPECT_EQ(SimDeinitialize(sim), S_OK);
    return {result, state == 12345 ? std::nullopt : std::optional<std::uint32_t>(state)};
  }
};

TEST_F(SimTest, TheStateFileGivesTheLockedStateOrTheSimsAbsence) {
  EXPECT_EQ(Read(), std::make_pair(S_OK, std::optional<std::uint32_t>(0))) << "no file: a ready SIM";
  struct Case {
    const char* contents;
    HRESULT result;
    std::optional<std::uint32_t> state;
  };
  // The first line decides, and it must be a plain number or one of the two words. An empty file
  // counts as a ready SIM, yet an empty first line followed by "2" is an error, as are a sign or a
  // trailing space. 4294967296 is 2^32, one more than 32 bits can hold.
  const Case cases[] = {{"2\n", S_OK, 2},
                        {"1\r\nmore\n", S_OK, 1},
                        {"0", S_OK, 0},
                        {"", S_OK, 0},
                        {"absent\n", kSimNotPresent, std::nullopt},
                        {"unavailable\n", kSimUnavailable, std::nullopt},
                        {"locked\n", E_FAIL, std::nullopt},
                        {"\n2\n", E_FAIL, std::nullopt},
                        {"-1\n", E_FAIL, std::nullopt},
                        {"2 \n", E_FAIL, std::nullopt},
                        {"4294967296\n", E_FAIL, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    WriteState(c.contents);
    EXPECT_EQ(Read(), std::make_pair(c.result, c.state));
  }
}

TEST_F(SimTest, OnlyOpenHandlesAnswerAndTheTestFaceReplacesTheFile) {
  WriteState("2\n");
  cellcore::testing::Control control;
  HSIM sim = 0;
  ASSERT_EQ(SimInitialize(&sim), S_OK);
  EXPECT_EQ(control.OpenHandles(), 1);
  EXPECT_EQ(SimGetPhoneLockedState(sim, nullptr), E_POINTER);
  // The file still says 2, so the answer below shows that the planned one takes its place. The
  // failure must also leave the caller's 7 alone.
  control.AnswerLockedState(kSimUnavailable, 0);
  std::uint32_t state = 7;
  EXPECT_EQ(SimGetPhoneLockedState(sim, &state), kSimUnavailable);
  EXPECT_EQ(state, 7u);
  EXPECT_EQ(SimDeinitialize(sim), S_OK);
  // A handle closes once. Afterwards its number is refused both for closing and for reading.
  EXPECT_EQ(SimDeinitialize(sim), E_INVALIDARG);
  EXPECT_EQ(SimGetPhoneLockedState(sim, &state), E_INVALIDARG);
  EXPECT_EQ(control.OpenHandles(), 0);

  control.FailOpening(true);
  EXPECT_EQ(SimInitialize(&sim), E_FAIL);
  // The missing pointer is reported even while opening is set to fail, so the argument is checked
  // before the planned failure applies.
  EXPECT_EQ(SimInitialize(nullptr), E_POINTER);
  EXPECT_EQ(control.OpenHandles(), 0);
}

}  // namespace
