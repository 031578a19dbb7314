// Registry values: reading through converters, writing through setters and
// unconverters, and change events that reach the UI thread once per change.
#include "services/machine_status/registryvalue/registryvalue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "molvo_base/test_control.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

using namespace Lumvik::Services;

namespace {

const char16_t* const kPath = u"System\\State\\Phone";
// The same key in the notation of the registry tool, which plays the part of another process. The
// two must be changed together.
const char* const kToolPath = "HKCU\\System\\State\\Phone";

std::vector<std::string> calls;  // what the plain functions below did, in order

// Stored numbers are 100 above the shown ones: raw 142 reads as 42. SignedToRaw is the inverse, so
// 1 is stored as 101.
int SignedFromRaw(const unsigned int& raw) { return static_cast<int>(raw) - 100; }
unsigned int SignedToRaw(const unsigned int& current, const int& value) {
  // Recorded before the range check, so a call that throws still leaves its trace.
  calls.push_back("unconvert " + std::to_string(current) + " " + std::to_string(value));
  if (value < -100) throw std::invalid_argument("below range");
  return static_cast<unsigned int>(value + 100);
}
void SetSigned(const int& value) { calls.push_back("set " + std::to_string(value)); }
bool BitFromRaw(const unsigned int& raw) { return (raw & 0x10) != 0; }
unsigned int CountOf(const BinaryRegistryData& raw) { return raw.GetCount(); }

class RegistryValueTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The call list and the assertion log are global and would otherwise carry entries over from
    // the test before.
    calls.clear();
    molvo::testing::ClearAssertionLog();
  }
  // Every call makes a separate key object for the same path, so values share an open key only
  // when a test passes them the same pointer.
  RegistryKeyPtr NewKey() { return std::make_shared<RegistryKey>(winreg::HKEY_CURRENT_USER, BString(kPath)); }
  // Runs the UI thread until a change of `name`, written after every earlier
  // change, has fired: every earlier notification has been handled by then.
  void Fence(const RegistryKeyPtr& key) {
    RegistryValue<unsigned int> fence(key, u"Fence");
    FiringCounter fired;
    fence.ConnectMember(&fired, &FiringCounter::OnChanged);
    // Adding one makes the stored number differ from the last, also when a test calls Fence again;
    // the first use goes from 0 to 1.
    fence.SetValue(fence.GetValue() + 1);
    // A failed ASSERT in a helper leaves only the helper, and the calling test goes on.
    ASSERT_TRUE(ui_.RunUntil([&] { return fired.count == 1; }));
  }

  MainDispatcher ui_;
};

TEST_F(RegistryValueTest, WritableValueFiresOncePerChangeOnTheUiThread) {
  RegistryKeyPtr key = NewKey();
  // The arguments after the name are the reader, the unconverter and the setter. The unconverter
  // gets the current raw number as well as the new value.
  RegistryValue<unsigned int, int> value(key, u"Signal", &SignedFromRaw, &SignedToRaw, &SetSigned);
  FiringCounter first;
  FiringCounter second;
  int seen = 0;
  // Reads the value inside the handler, which shows that the new number is already visible when
  // the event fires.
  first.onFire = [&] { seen = value.GetValue(); };
  EXPECT_TRUE(value.ConnectMember(&first, &FiringCounter::OnChanged));
  EXPECT_TRUE(value.ConnectMember(&second, &FiringCounter::OnChanged));  // still one notification

  value.SetValue(-7);
  // The setter runs first, then the unconverter, which sees 0 because nothing is stored yet. It
  // returns -7 + 100 = 93 for the registry.
  EXPECT_EQ(calls, (std::vector<std::string>{"set -7", "unconvert 0 -7"}));
  // Writing does not call the handlers directly; the firing waits for the dispatcher.
  EXPECT_EQ(first.count, 0);
  // The fence makes the count of one below meaningful: a second firing for the same write would
  // have arrived by now.
  Fence(key);
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(second.count, 1);
  EXPECT_EQ(first.thread, std::this_thread::get_id());
  EXPECT_EQ(seen, -7);

  // A change by another process.
  ASSERT_EQ(RunTool({"set", kToolPath, "Signal", "dword", "142"}), 0);
  ASSERT_TRUE(ui_.RunUntil([&] { return first.count == 2; }));
  EXPECT_EQ(second.count, 2);
  EXPECT_EQ(seen, 42);

  // Disconnecting every handler keeps watching: the change still posts a firing.
  EXPECT_TRUE(value.DisconnectMember(&first, &FiringCounter::OnChanged));
  EXPECT_TRUE(value.DisconnectMember(&second, &FiringCounter::OnChanged));
  value.SetValue(1);
  // The wait succeeds only if something was posted, so it is the proof that the watch is still on,
  // while the unchanged count proves that no handler is left.
  ASSERT_TRUE(ui_.WaitForPost());
  ui_.RunPending();
  EXPECT_EQ(second.count, 2);
}

TEST_F(RegistryValueTest, MissingKeyReadsTheDefaultUntilAChangeIsHandled) {
  RegistryValue<BString> operatorName(NewKey(), u"Current Operator Name", BString(u"none"));
  EXPECT_EQ(std::u16string(operatorName.GetValue().view()), u"none");
  EXPECT_FALSE(operatorName.GetExists());
  FiringCounter changed;
  operatorName.ConnectMember(&changed, &FiringCounter::OnChanged);

  ASSERT_EQ(RunTool({"set", kToolPath, "Current Operator Name", "string", "Qor Mobile"}), 0);
  ASSERT_TRUE(ui_.WaitForPost());
  EXPECT_EQ(std::u16string(operatorName.GetValue().view()), u"none");  // the failed open is remembered
  // Running the posted call drops the remembered failure, so the next read opens the key that now
  // exists.
  ui_.RunPending();
  EXPECT_EQ(changed.count, 1);
  EXPECT_EQ(std::u16string(operatorName.GetValue().view()), u"Qor Mobile");
  EXPECT_TRUE(operatorName.GetExists());
  // A text stored without its terminating NUL is read whole too.
  RegistryKey(winreg::HKEY_CURRENT_USER, BString(kPath)).SetStringWithoutTerminator(u"Current Operator Name", u"Zeb");
  EXPECT_EQ(std::u16string(operatorName.GetValue().view()), u"Zeb");
}

TEST_F(RegistryValueTest, DestroyedValueRunsNoPendingCall) {
  // Declared outside the block so that it outlives the value; a firing that still ran would be
  // counted and not lost.
  FiringCounter changed;
  {
    RegistryValue<unsigned int> missed(NewKey(), u"Missed Call Count");
    missed.ConnectMember(&changed, &FiringCounter::OnChanged);
    missed.SetValue(3);
    // The firing must be queued before the block ends, otherwise there would be nothing for the
    // destructor to cancel.
    ASSERT_TRUE(ui_.WaitForPost());
  }
  ui_.RunPending();
  EXPECT_EQ(changed.count, 0);
}

TEST_F(RegistryValueTest, WritesFollowTheWriters) {
  RegistryKeyPtr key = NewKey();
  RegistryValue<unsigned int> angle(key, u"Angle");  // identity both ways
  ASSERT_TRUE(key->SetDWORD(u"Angle", 90));
  angle.SetValue(5);
  EXPECT_EQ(angle.GetValue(), 5u);

  RegistryValue<BString> path(key, u"Sound", BString());
  path.SetValue(u"\\Windows\\ring.wav");
  EXPECT_EQ(std::u16string(path.GetValue().view()), u"\\Windows\\ring.wav");

  // The unconverter starts from the default when nothing is stored.
  RegistryValue<unsigned int, int> level(key, u"Level", 250u, &SignedFromRaw, &SignedToRaw, nullptr);
  level.SetValue(1);
  EXPECT_EQ(calls.back(), "unconvert 250 1");
  EXPECT_EQ(level.GetValue(), 1);

  // A setter runs even when the unconverter then throws; the registry stays.
  RegistryValue<unsigned int, int> guarded(key, u"Level", &SignedFromRaw, &SignedToRaw, &SetSigned);
  calls.clear();
  EXPECT_THROW(guarded.SetValue(-500), std::invalid_argument);
  EXPECT_EQ(calls, (std::vector<std::string>{"set -500", "unconvert 101 -500"}));
  EXPECT_EQ(guarded.GetValue(), 1);

  // Written only by the setter: the registry is not touched.
  RegistryValue<unsigned int, int> radio(key, u"Radio", &SignedFromRaw, &SetSigned);
  calls.clear();
  radio.SetValue(4);
  EXPECT_EQ(calls, (std::vector<std::string>{"set 4"}));
  EXPECT_FALSE(radio.GetExists());
}

TEST_F(RegistryValueTest, ReadOnlyValuesReportOrStaySilent) {
  RegistryKeyPtr key = NewKey();
  ASSERT_TRUE(key->SetDWORD(u"Status", 0x10));
  RegistryValue<unsigned int, bool> radioOff(key, u"Status", &BitFromRaw);
  // A value with a reader but neither writer refuses the write and logs an assertion. The stored
  // 0x10 keeps its bit, so the read still gives true.
  radioOff.SetValue(false);
  EXPECT_TRUE(radioOff.GetValue());
  // The whole text is compared, including the line number in it, so the number is part of what
  // callers see.
  EXPECT_EQ(molvo::testing::AssertionLog(),
            (std::vector<std::string>{"Assertion failed: _unconverter != NULL || _setter != NULL "
                                      "(registryvalue, line 170)"}));

  molvo::testing::ClearAssertionLog();
  // Here the stored and shown types are the same and a reader alone is given. The write is dropped
  // without an assertion, unlike above where the types differ.
  RegistryValue<unsigned int> status(key, u"Status", [](const unsigned int& raw) { return raw; });
  status.SetValue(0);
  EXPECT_EQ(status.GetValue(), 0x10u);
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
}

TEST_F(RegistryValueTest, BinaryValueOfAnotherTypeReadsTheEmptyRecord) {
  RegistryKeyPtr key = NewKey();
  ASSERT_TRUE(key->SetDWORD(u"Blob", 7));
  RegistryValue<BinaryRegistryData, unsigned int> blob(key, u"Blob", &CountOf);
  // The stored number is not binary data, so the reader gets an empty record and counts 0.
  // GetExists asks whether the value is there and not whether its type fits.
  EXPECT_EQ(blob.GetValue(), 0u);
  EXPECT_TRUE(blob.GetExists());
}

// Uses no fixture, because the fixture's MainDispatcher would make construction succeed. The
// failure shows at once in the constructor and not at the first change.
TEST(RegistryValueWithoutDispatcher, ConstructionThrows) {
  auto key = std::make_shared<RegistryKey>(winreg::HKEY_CURRENT_USER, BString(kPath));
  EXPECT_THROW(RegistryValue<unsigned int>(key, u"Angle"), std::runtime_error);
}

}  // namespace
