// The state behind the telephony lines (tapi.cpp), shared with the test face
// in telephony.cpp. Not for callers of the platform.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/stand_in/stand_in.h"
#include "platform/telephony/test_control.h"

namespace telephony::line_state {

struct Test {
  std::optional<std::vector<testing::Line>> lines;  // none: the device's own line
  std::int32_t initializeResult = 0;
  std::vector<testing::LineSession> sessions;
  int shutdowns = 0;
};

struct Kept {
  HLINEAPP next = 1;
  std::map<HLINEAPP, std::vector<testing::Line>> open;  // each session sees the lines it started with
};

stand_in::StandIn<Test, Kept>& Lines();

}  // namespace telephony::line_state
