// The messaging store's stand-in state: what the test face plans and reads
// (failing calls, the notification thread mode, the recorded requests) and
// the initialisation count the production face keeps. Thread-safe through
// stand_in::StandIn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapi/mapi.h"
#include "platform/mapi/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace mapi::detail {

struct TestState {
  int failingCalls = 0;
  bool logonFails = false;
  bool notifyOnOwnThread = false;
  std::vector<std::pair<std::u16string, std::uint32_t>> syncs;
  std::vector<std::u16string> composes;
  std::vector<testing::ComposeRecord> composeRecords;
  std::vector<EntryId> displays;
  std::vector<testing::SubmittedMessage> submissions;
  std::vector<std::uint32_t> rowBatches;  // rows asked for by each QueryRows of a contents table
};

struct KeptState {
  int initializeCount = 0;
};

stand_in::StandIn<TestState, KeptState>& State();

// Counts one production call; the failure it is planned to give, or S_OK.
HRESULT Gate();

}  // namespace mapi::detail
