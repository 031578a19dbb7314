// Lumvik::Services::RegistryKey and BinaryRegistryData over the device registry.

#include <cstring>
#include <string>
#include <utility>

#include "foundation/registry/registry_key.h"
#include "platform/registry/registry.h"
#include "tests/support/registry_fixture.h"

using Lumvik::Services::BinaryRegistryData;
using Lumvik::Services::RegistryKey;
using namespace winreg;

namespace {

class RegistryKeyTest : public RegistryFixture {
 protected:
  // Fills count bytes counting up from first, so Bytes(2, 7) is {7, 8}. Different starts make old
  // and new contents easy to tell apart.
  static BinaryRegistryData Bytes(std::uint32_t count, std::uint8_t first) {
    BinaryRegistryData data;
    data.Reset(count);
    for (std::uint32_t i = 0; i < count; ++i) data.GetData()[i] = static_cast<std::uint8_t>(first + i);
    return data;
  }
};

TEST_F(RegistryKeyTest, AMissingKeyIsTriedOnceUntilForced) {
  RegistryKey key(HKEY_CURRENT_USER, u"Software\\Later");
  std::uint32_t value = 11;
  // Calls are counted as differences from here. The first read costs one call, the failed open;
  // the next two are answered from the remembered failure and add none.
  auto before = winreg::testing::CallCount();
  EXPECT_FALSE(key.GetDWORD(u"Count", value));
  EXPECT_EQ(winreg::testing::CallCount() - before, 1u);
  EXPECT_FALSE(key.GetDWORD(u"Count", value));
  EXPECT_FALSE(key.ValueExists(u"Count"));
  EXPECT_EQ(winreg::testing::CallCount() - before, 1u);
  EXPECT_EQ(value, 11u);

  // The key now exists, made without this object's help, yet reads go on failing until Open(true)
  // forces a new attempt.
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Later", "Count", "dword", "5"}), 0);
  EXPECT_FALSE(key.GetDWORD(u"Count", value));  // the failure is remembered
  EXPECT_TRUE(key.Open(true));
  EXPECT_TRUE(key.GetDWORD(u"Count", value));
  EXPECT_EQ(value, 5u);
}

// Constructing the object does not open the key, so there is nothing to close either.
TEST_F(RegistryKeyTest, DestroyingAnUnusedKeyCallsNothing) {
  auto before = winreg::testing::CallCount();
  { RegistryKey key(HKEY_LOCAL_MACHINE, u"Unused"); }
  EXPECT_EQ(winreg::testing::CallCount(), before);
}

TEST_F(RegistryKeyTest, WritesCreateAMissingKeyAndStayOpen) {
  RegistryKey key(HKEY_CURRENT_USER, u"Software\\Qor\\Lumvik");
  // No level of this path has been made by the test; the first write creates what is missing, and
  // the second uses the same object.
  ASSERT_TRUE(key.SetDWORD(u"DisableLogging", 1));
  ASSERT_TRUE(key.SetString(u"EnableLandscape", u"true"));
  std::uint32_t value = 0;
  BString text;
  EXPECT_TRUE(key.GetDWORD(u"disablelogging", value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(key.GetString(u"EnableLandscape", text));
  EXPECT_EQ(text.view(), u"true");

  // A second key object sees them; a key opened read-only writes too.
  RegistryKey other(HKEY_CURRENT_USER, u"software\\qor\\lumvik");
  EXPECT_TRUE(other.Open(false));
  EXPECT_TRUE(other.SetDWORD(u"DisableLogging", 0));
  // The first object reads the new value without being opened again, so it does not keep values of
  // its own.
  EXPECT_TRUE(key.GetDWORD(u"DisableLogging", value));
  EXPECT_EQ(value, 0u);
}

TEST_F(RegistryKeyTest, TheDefaultValueHasAnEmptyName) {
  RegistryKey key(HKEY_LOCAL_MACHINE, u"Defaults");
  EXPECT_TRUE(key.SetDWORD(u"Named", 1));
  // Writing a named value creates the key but not its default value, which exists once it has been
  // set under the empty name.
  EXPECT_FALSE(key.ValueExists(BString()));
  EXPECT_TRUE(key.SetString(BString(), u"default"));
  EXPECT_TRUE(key.ValueExists(BString()));
  EXPECT_TRUE(key.ValueExists(u"NAMED"));
}

TEST_F(RegistryKeyTest, StringsUpTo4095UnitsAreRead) {
  RegistryKey key(HKEY_CURRENT_USER, u"Long");
  struct Case {
    std::size_t units;
    bool read;
  };
  // 4095 units and the terminator make 4096. One unit more can still be written but not read back,
  // and the failed read leaves the out string as it was.
  for (Case c : {Case{0, true}, Case{4095, true}, Case{4096, false}}) {
    SCOPED_TRACE(c.units);
    std::u16string text(c.units, u'x');
    ASSERT_TRUE(key.SetString(u"Text", BString(text.c_str())));
    BString read(u"untouched");
    EXPECT_EQ(key.GetString(u"Text", read), c.read);
    EXPECT_EQ(read.view(), c.read ? std::u16string_view(text) : u"untouched");
  }
}

// Some peers store a string without its terminating NUL: written so, its data
// is the characters alone, and every reader still gets the whole text.
TEST_F(RegistryKeyTest, AStringWithoutItsTerminatorIsWrittenSoAndReadWhole) {
  RegistryKey key(HKEY_LOCAL_MACHINE, u"Counted");
  ASSERT_TRUE(key.SetStringWithoutTerminator(u"Sum", u"12"));
  ASSERT_TRUE(key.SetStringWithoutTerminator(u"Empty", u""));
  // The sizes are asked for through the plain registry calls, since GetString would hide whether a
  // terminator is stored.
  HKEY handle = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Counted", 0, KEY_READ, &handle), ERROR_SUCCESS);
  // Two UTF-16 units take 4 bytes, where a terminated "12" would take 6. The empty text takes none
  // at all.
  for (auto [name, bytes] : {std::pair{u"Sum", 4u}, std::pair{u"Empty", 0u}}) {
    std::uint32_t type = 0;
    // Starts at 99 so that the 0 expected for Empty has to come from the call.
    std::uint32_t size = 99;
    EXPECT_EQ(RegQueryValueEx(handle, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, bytes);
  }
  RegCloseKey(handle);

  BString text;
  EXPECT_TRUE(key.GetString(u"Sum", text));
  EXPECT_EQ(text.view(), u"12");
  EXPECT_TRUE(key.GetString(u"Empty", text));
  EXPECT_EQ(text.view(), u"");
  std::string shown;
  EXPECT_EQ(RunTool({"get", "HKLM\\Counted", "Sum"}, nullptr, &shown), 0);
  EXPECT_EQ(shown, "string:12\n");
}

TEST_F(RegistryKeyTest, ReadsOfTheWrongTypeLeaveTheOutValue) {
  RegistryKey key(HKEY_CURRENT_USER, u"Mixed");
  ASSERT_TRUE(key.SetDWORD(u"Number", 3));
  ASSERT_TRUE(key.SetString(u"Text", u"Vibrate"));
  HKEY raw;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Mixed", 0, KEY_READ, &raw), ERROR_SUCCESS);
  // Makes a binary value of no bytes through the plain calls, because SetBinary does not create
  // values. GetBinary treats it as a failure, just like a wrong type or a missing value.
  ASSERT_EQ(RegSetValueEx(raw, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  RegCloseKey(raw);

  // The out values start with known contents, which have to survive the failed reads below.
  std::uint32_t number = 9;
  BString text(u"keep");
  BinaryRegistryData data = Bytes(2, 7);
  EXPECT_FALSE(key.GetDWORD(u"Text", number));
  EXPECT_FALSE(key.GetString(u"Number", text));
  EXPECT_FALSE(key.GetBinary(u"Number", data));
  EXPECT_FALSE(key.GetBinary(u"Empty", data));
  EXPECT_FALSE(key.GetBinary(u"Missing", data));
  EXPECT_EQ(number, 9u);
  EXPECT_EQ(text.view(), u"keep");
  ASSERT_EQ(data.GetCount(), 2u);
  EXPECT_EQ(data.GetData()[0], 7);
}

TEST_F(RegistryKeyTest, SetBinaryOnlyReplacesAnExistingBinaryValue) {
  RegistryKey key(HKEY_CURRENT_USER, u"Software\\Times");
  // Neither a missing value nor one of another type is written, and the refused call leaves no
  // Alarm behind.
  EXPECT_FALSE(key.SetBinary(u"Alarm", Bytes(8, 1)));
  EXPECT_FALSE(key.ValueExists(u"Alarm"));
  ASSERT_TRUE(key.SetDWORD(u"Number", 1));
  EXPECT_FALSE(key.SetBinary(u"Number", Bytes(4, 1)));

  HKEY raw;
  // The first binary value has to come from the plain calls; after that SetBinary may replace it.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Times", 0, KEY_READ, &raw), ERROR_SUCCESS);
  BinaryRegistryData eight = Bytes(8, 1);
  ASSERT_EQ(RegSetValueEx(raw, u"Alarm", 0, REG_BINARY, eight.GetData(), 8), ERROR_SUCCESS);
  RegCloseKey(raw);

  // The stored value is 8 bytes at first, then grows to 16 and shrinks to 4. The count read back
  // must follow, with no rest of the longer value.
  for (std::uint32_t count : {16u, 4u}) {
    SCOPED_TRACE(count);
    BinaryRegistryData written = Bytes(count, 40);
    ASSERT_TRUE(key.SetBinary(u"Alarm", written));
    BinaryRegistryData read;
    ASSERT_TRUE(key.GetBinary(u"alarm", read));
    ASSERT_EQ(read.GetCount(), count);
    EXPECT_EQ(std::memcmp(read.GetData(), written.GetData(), count), 0);
  }
}

TEST(BinaryRegistryData, CopiesOwnTheirBytes) {
  const std::uint8_t bytes[] = {1, 2, 3};
  BinaryRegistryData original(bytes, 3);
  // Copying gives the new object a buffer of its own, so the write to copy leaves original at 1.
  // Assigning an empty object drops that buffer and leaves a null pointer with count 0.
  BinaryRegistryData copy = original;
  copy.GetData()[0] = 9;
  EXPECT_EQ(original.GetData()[0], 1);
  EXPECT_NE(copy.GetData(), original.GetData());
  BinaryRegistryData empty;
  copy = empty;
  EXPECT_EQ(copy.GetCount(), 0u);
  EXPECT_EQ(copy.GetData(), nullptr);
}

}  // namespace
