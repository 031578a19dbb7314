// The stand-in state of the contacts store (see platform/stand_in): the
// calls a test face counts and makes fail, the chooser's and save-number's
// scripted answers, and the open store of the current root.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pim/pim.h"
#include "platform/stand_in/stand_in.h"

namespace pim::detail {

class Store;

enum class Call {
  CreateApp,
  Logon,
  Logoff,
  GetDefaultFolder,
  FolderSetting,
  GetItems,
  CreateItem,
  GetItemFromOid,
  GetIDsFromNames,
  Restrict,
  Sort,
  GetCount,
  Item,
  GetProps,
  SetProps,
  Save,
  Delete,
  OpenProperty,
  StreamRead,
  Display,
  Edit,
  FindByNumber,
  kCount,
};
inline constexpr std::size_t kCallKinds = static_cast<std::size_t>(Call::kCount);

struct PlannedFailure {
  stand_in::FailurePlan plan;
  HRESULT result = wintypes::E_FAIL;
};

struct TestState {
  std::array<PlannedFailure, kCallKinds> failures;
  std::array<int, kCallKinds> calls{};
  std::vector<std::int32_t> itemIndexes;  // asked of Item, in order
  std::vector<ChooseContactRequest> chooserRequests;
  HRESULT chooserResult = E_ABORT;
  ChooseContactAnswer chooserAnswer;
  bool saveNumberInstalled = false;
  std::vector<std::pair<HWND, std::u16string>> savedNumbers;
};

struct Kept {
  std::shared_ptr<Store> store;
  std::filesystem::path file;
};

using State = stand_in::StandIn<TestState, Kept>;
State& GetState();

// Counts one call while recording; the failure planned for it, else S_OK.
HRESULT Enter(Call call);

}  // namespace pim::detail
