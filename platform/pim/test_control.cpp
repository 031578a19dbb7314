/*
 * Lets a test act on the store and on the recorded test state from outside the product's own
 * calls. Contact changes go through the current root's Store, so they are saved and notified like
 * others, with the origin choosing the kind of message. Planned failures, answers and counters
 * live in the shared state instead, and are read or set under its lock.
 */
#include "platform/pim/test_control.h"

#include <algorithm>

#include "platform/pim/store.h"

namespace pim::testing {

namespace {

using detail::ChangeKind;
using detail::GetState;
using detail::Store;

StoredProps Sorted(std::vector<PropValue> values) {
  StoredProps props;
  for (PropValue& value : values) props.push_back({value.id, std::move(value.value)});
  // Stable, so values with the same id keep the caller's order; Store::Write then saves them in
  // turn and the last one stays in the file.
  std::stable_sort(props.begin(), props.end(), [](const StoredProp& a, const StoredProp& b) { return a.id < b.id; });
  return props;
}

ChangeKind KindOf(Origin origin) { return origin == Origin::Device ? ChangeKind::Device : ChangeKind::Sync; }

// The reference points into the locked state, so the caller must hold the access object for as
// long as it uses it.
detail::PlannedFailure& Failure(detail::TestState& state, Call call) {
  return state.failures[static_cast<std::size_t>(call)];
}

}  // namespace

TestControl::TestControl() { GetState().StartRecording(); }
TestControl::~TestControl() { GetState().Reset(); }

void TestControl::Reopen() { Store::Forget(); }

Oid TestControl::AddContact(std::vector<PropValue> values, Origin origin) {
  return Store::ForCurrentRoot()->Create(Sorted(std::move(values)), KindOf(origin));
}

bool TestControl::EditContact(Oid oid, std::vector<PropValue> values, Origin origin) {
  return Store::ForCurrentRoot()->Write(oid, Sorted(std::move(values)), KindOf(origin));
}

bool TestControl::DeleteContact(Oid oid, Origin origin) { return Store::ForCurrentRoot()->Remove(oid, KindOf(origin)); }

void TestControl::Notify(std::uint32_t message, Oid oid, std::uint32_t folder) {
  Store::ForCurrentRoot()->Notify(message, oid, folder);
}

Value TestControl::ReadValue(Oid oid, PropId id) {
  std::optional<Value> value;
  Store::ForCurrentRoot()->ReadValue(oid, id, value);
  // A missing item and a missing property both end up as a monostate here, since the result of
  // Store::ReadValue is not looked at.
  return value ? std::move(*value) : Value{};
}

std::int32_t TestControl::ContactCount() {
  std::uint64_t generation = 0;
  // An empty list of restrictions matches every item, so the size of the selection is the number
  // of contacts.
  return static_cast<std::int32_t>(Store::ForCurrentRoot()->Select({}, std::nullopt, generation).size());
}

void TestControl::FailNth(Call call, int n, HRESULT result) {
  auto access = GetState().Lock();
  Failure(access.test(), call).plan.FailNth(n);
  Failure(access.test(), call).result = result;
}

void TestControl::FailEvery(Call call, bool fail, HRESULT result) {
  auto access = GetState().Lock();
  Failure(access.test(), call).plan.FailEvery(fail);
  Failure(access.test(), call).result = result;
}

// The temporary lock lasts until the end of the full expression, so the count is copied out before
// it is released.
int TestControl::Calls(Call call) { return GetState().Lock().test().calls[static_cast<std::size_t>(call)]; }

std::vector<std::int32_t> TestControl::ItemIndexes() { return GetState().Lock().test().itemIndexes; }

void TestControl::AnswerChooser(HRESULT result, ChooseContactAnswer answer) {
  auto access = GetState().Lock();
  access.test().chooserResult = result;
  access.test().chooserAnswer = answer;
}

std::vector<ChooseContactRequest> TestControl::ChooserRequests() { return GetState().Lock().test().chooserRequests; }

void TestControl::InstallSaveNumber(bool installed) { GetState().Lock().test().saveNumberInstalled = installed; }

std::vector<std::pair<HWND, std::u16string>> TestControl::SavedNumbers() {
  return GetState().Lock().test().savedNumbers;
}

}  // namespace pim::testing
