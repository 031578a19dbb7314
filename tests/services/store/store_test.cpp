// The settings store: generated keys, the memory provider's one kind per key,
// and the registry provider whose change events reach the UI thread through
// the Dispatcher, whoever changed the registry.
#include "services/store/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug/debug_output.h"
#include "services/store/persistant_storage_provider.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

using namespace Lumvik::Services;

namespace {

std::u16string Text(const BString& text) { return std::u16string(text.view()); }

BinaryRegistryData Bytes(std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> data(bytes);
  return BinaryRegistryData(data.data(), static_cast<std::uint32_t>(data.size()));
}

// The count is compared first, and memcmp is skipped for empty data because it must not be given a
// null pointer even with length 0.
bool SameBytes(const BinaryRegistryData& a, const BinaryRegistryData& b) {
  return a.GetCount() == b.GetCount() &&
         (a.GetCount() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetCount()) == 0);
}

// The number starts at 0 in a new store and goes up with each call, so generated keys are unique
// only within one store.
TEST(StoreTest, GeneratedKeysCountUp) {
  Store store;
  EXPECT_EQ(Text(store.GenerateKey()), u"store_0");
  EXPECT_EQ(Text(store.GenerateKey()), u"store_1");
  EXPECT_EQ(Text(store.GenerateKey()), u"store_2");
}

TEST(StoreTest, MemoryKeyKeepsItsFirstKind) {
  debugout::DebugOutputCapture output;
  Store store;
  FiringCounter counter;
  // Asking for the event does not settle the kind of the key: the integer write below is still
  // accepted as the first value.
  store.GetValueChangedEvent(Lifetime_Application, u"x")->ConnectMember(&counter, &FiringCounter::OnChanged);

  store.SetIntValue(Lifetime_Application, u"x", 7);
  EXPECT_EQ(counter.count, 1);  // asked for before any value existed
  // The key already holds an integer, so the text is dropped without an event, and reading the key
  // as text gives an empty string while the 7 remains.
  store.SetStringValue(Lifetime_Application, u"x", u"seven");
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(store.GetIntValue(Lifetime_Application, u"x"), 7);
  EXPECT_EQ(Text(store.GetStringValue(Lifetime_Application, u"x")), u"");
  EXPECT_FALSE(store.GetProvider(Lifetime_Application)->SetBinaryValue(u"x", Bytes({1})));

  EXPECT_EQ(store.GetIntValue(Lifetime_Application, u"never"), 0);
  // Only the integer calls appear here, including the read of a key that was never set. The
  // refused writes and the text read leave no line.
  EXPECT_EQ(output.Text(),
            "MemoryStorageProvider::SetIntValue: x 7\n"
            "MemoryStorageProvider::GetIntValue: x\n"
            "MemoryStorageProvider::GetIntValue: never\n");
}

TEST(StoreTest, MemoryBinaryValuesAreCopies) {
  Store store;
  const BString key = store.GenerateKey();
  BinaryRegistryData value = Bytes({1, 2, 3});
  EXPECT_TRUE(store.GetProvider(Lifetime_Application)->SetBinaryValue(key, value));
  // Changes the caller's buffer after the write. The stored bytes must still be 1, 2, 3, so the
  // provider cannot share memory with the value it was given.
  value.GetData()[0] = 9;
  EXPECT_TRUE(SameBytes(store.GetBinaryValue(key), Bytes({1, 2, 3})));
  EXPECT_EQ(store.GetBinaryValue(u"missing").GetCount(), 0u);
  EXPECT_FALSE(store.GetProvider(Lifetime_Application)->SetStringValue(key, u"text"));
}

// For a lifetime without a provider the store drops writes and answers reads with 0 or empty text.
// The event is a null pointer, so callers with a variable lifetime must test it before connecting.
TEST(StoreTest, OtherLifetimesHaveNoProvider) {
  Store store;
  EXPECT_EQ(store.GetProvider(2), nullptr);
  EXPECT_EQ(store.GetProvider(-1), nullptr);
  store.SetIntValue(2, u"x", 1);
  store.SetStringValue(2, u"x", u"y");
  EXPECT_EQ(store.GetIntValue(2, u"x"), 0);
  EXPECT_EQ(Text(store.GetStringValue(2, u"x")), u"");
  EXPECT_EQ(store.GetValueChangedEvent(2, u"x"), nullptr);
}

// The store is owned by its references alone: reset() lowers the count from 2 to 1, and the last
// pointer destroys the store when the test ends.
TEST(StoreTest, CountedReferencesDestroyTheStore) {
  StorePtr first(new Store);
  StorePtr second = first;
  EXPECT_EQ(first->ReferenceCount(), 2);
  first.reset();
  EXPECT_EQ(second->ReferenceCount(), 1);
}

class RegistryStoreTest : public RegistryFixture {
 protected:
  MainDispatcher ui_;
};

TEST_F(RegistryStoreTest, OwnWriteFiresOnTheUiThreadAfterTheCall) {
  Store store;
  FiringCounter counter;
  int seen = -1;
  // The handler reads the setting back, which proves that the new value is already stored when the
  // event fires. The initial -1 differs from both the written 1 and the 0 of a missing value.
  counter.onFire = [&] { seen = store.GetIntValue(Lifetime_Permanent, u"AllowLocalHostProxy"); };
  ValueChangedEvent* changed = store.GetValueChangedEvent(Lifetime_Permanent, u"AllowLocalHostProxy");
  // Repeated requests for one setting return the same event object, so all its listeners share it.
  EXPECT_EQ(changed, store.GetValueChangedEvent(Lifetime_Permanent, u"AllowLocalHostProxy"));
  changed->ConnectMember(&counter, &FiringCounter::OnChanged);

  store.SetIntValue(Lifetime_Permanent, u"AllowLocalHostProxy", 1);
  // The write only leads to a call posted to this thread. Nothing fires until the thread
  // dispatches, so a caller is never re-entered from its own SetIntValue().
  EXPECT_EQ(counter.count, 0);
  ASSERT_TRUE(ui_.RunUntil([&] { return counter.count == 1; }));
  EXPECT_EQ(counter.thread, std::this_thread::get_id());
  EXPECT_EQ(seen, 1);
}

TEST_F(RegistryStoreTest, ChangeByAnotherProcessFiresOnlyWhenTheUiThreadDispatches) {
  Store store;
  EXPECT_EQ(Text(store.GetStringValue(Lifetime_Permanent, u"EnableLandscape")), u"");  // key missing yet
  FiringCounter counter;
  store.GetValueChangedEvent(Lifetime_Permanent, u"EnableLandscape")
      ->ConnectMember(&counter, &FiringCounter::OnChanged);

  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Qor\\Lumvik", "EnableLandscape", "string", "true"}), 0);
  // Waits until the call is queued but does not run it. Without this wait a count of 0 could just
  // mean that the notification had not arrived yet.
  ASSERT_TRUE(ui_.WaitForPost());
  EXPECT_EQ(counter.count, 0);
  ui_.RunPending();
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(counter.thread, std::this_thread::get_id());
  // The key did not exist at the first read; the change made it readable.
  EXPECT_EQ(Text(store.GetStringValue(Lifetime_Permanent, u"EnableLandscape")), u"true");
  // Another setting of the same key does not fire this one.
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Qor\\Lumvik", "DisableLogging", "dword", "1"}), 0);
  // The event now stands at one firing for "true" and gets its second from "false"; the
  // DisableLogging write in between adds none.
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Qor\\Lumvik", "EnableLandscape", "string", "false"}), 0);
  ASSERT_TRUE(ui_.RunUntil([&] { return counter.count == 2; }));
  EXPECT_EQ(store.GetIntValue(Lifetime_Permanent, u"DisableLogging"), 1);
}

TEST_F(RegistryStoreTest, DestroyedProviderRunsNoPendingCall) {
  FiringCounter counter;
  {
    Store store;
    store.GetValueChangedEvent(Lifetime_Permanent, u"EnableBroadcastMsg")
        ->ConnectMember(&counter, &FiringCounter::OnChanged);
    store.SetIntValue(Lifetime_Permanent, u"EnableBroadcastMsg", 1);
    // The call must be in the queue before the store goes out of scope, or the test would show
    // nothing about pending calls. The counter is declared outside the block because it has to
    // outlive the store.
    ASSERT_TRUE(ui_.WaitForPost());
  }
  ui_.RunPending();
  EXPECT_EQ(counter.count, 0);
}

TEST_F(RegistryStoreTest, BinarySettingsAreCreatedAndSaved) {
  {
    Store store;
    IStorageProvider* registry = store.GetProvider(Lifetime_Permanent);
    EXPECT_EQ(registry->GetBinaryValue(u"Blob").GetCount(), 0u);
    EXPECT_TRUE(registry->SetBinaryValue(u"Blob", Bytes({1, 2, 3, 4})));
    EXPECT_TRUE(SameBytes(registry->GetBinaryValue(u"Blob"), Bytes({1, 2, 3, 4})));
    // Six bytes replace four, so the stored length must change along with the content.
    EXPECT_TRUE(registry->SetBinaryValue(u"Blob", Bytes({5, 6, 7, 8, 9, 10})));
    // A setting of another kind becomes binary.
    store.SetIntValue(Lifetime_Permanent, u"Kind", 3);
    EXPECT_TRUE(registry->SetBinaryValue(u"Kind", Bytes({0xAB})));
  }
  // The first store is gone by now, and reopening the registry makes the checks below depend on
  // what was saved, not on values still held in memory.
  winreg::testing::Reopen();
  Store reopened;
  IStorageProvider* registry = reopened.GetProvider(Lifetime_Permanent);
  EXPECT_TRUE(SameBytes(registry->GetBinaryValue(u"Blob"), Bytes({5, 6, 7, 8, 9, 10})));
  EXPECT_TRUE(SameBytes(registry->GetBinaryValue(u"Kind"), Bytes({0xAB})));
  // The setting was the integer 3 before it became binary, so an integer read now gives 0. The
  // memory provider differs here: it refuses such a change of kind.
  EXPECT_EQ(reopened.GetIntValue(Lifetime_Permanent, u"Kind"), 0);
}

}  // namespace
