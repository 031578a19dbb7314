// Test face of the contacts store (never called by the system itself):
// changes behind the product's back, notifications of another folder,
// failures of chosen calls, the chooser's and save-number's answers, and
// call counters.
//
// While a TestControl lives, calls are counted and failures may be planned;
// its destructor forgets plans, counters and answers. The store's contents
// stay (tests use fresh device roots; Reopen reads the current one).
// Only one may be alive at a time. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/pim/pim.h"
#include "platform/pim/state.h"

namespace pim::testing {

using detail::Call;

enum class Origin { Device, Sync };

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Drops the open store, so that the next use opens the current device root's.
  static void Reopen();

  // Changes as another program (synchronisation, by default) would make them;
  // notified as such when the folder setting asks for it.
  Oid AddContact(std::vector<PropValue> values, Origin origin = Origin::Sync);
  bool EditContact(Oid oid, std::vector<PropValue> values, Origin origin = Origin::Sync);
  bool DeleteContact(Oid oid, Origin origin = Origin::Sync);
  // A notification as if for another folder.
  void Notify(std::uint32_t message, Oid oid, std::uint32_t folder);
  // The value an item holds, or monostate.
  Value ReadValue(Oid oid, PropId id);
  std::int32_t ContactCount();

  // The n-th call of that kind from now (1 = the next) fails with `result`.
  void FailNth(Call call, int n, HRESULT result = wintypes::E_FAIL);
  // While set, every call of that kind fails with `result`.
  void FailEvery(Call call, bool fail, HRESULT result = wintypes::E_FAIL);
  int Calls(Call call);
  // The 1-based indexes asked of Item, in order.
  std::vector<std::int32_t> ItemIndexes();

  // The chooser's next answers (E_ABORT, nothing chosen, by default).
  void AnswerChooser(HRESULT result, ChooseContactAnswer answer = {});
  std::vector<ChooseContactRequest> ChooserRequests();
  // Whether the save-number dialog's library is installed (not by default).
  void InstallSaveNumber(bool installed);
  std::vector<std::pair<HWND, std::u16string>> SavedNumbers();
};

}  // namespace pim::testing
