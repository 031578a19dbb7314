// The device registry: storage, names, types, durability and notifications.

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "platform/debug/debug_output.h"
#include "platform/debug/problem_report.h"
#include "platform/registry/database.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_names.h"
#include "platform/registry/registry_notifier.h"
#include "platform/registry/test_control.h"
#include "tests/support/gate.h"
#include "tests/support/registry_fixture.h"

using namespace winreg;
using ::testing::HasSubstr;

namespace {

// The count includes the descriptor that the directory iteration itself holds open. It is there in
// both counts a test takes, so comparing them is still exact.
std::size_t OpenDescriptorCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

class DeviceRegistry : public RegistryFixture {
 protected:
  // Opens the key under the current user, creating it if needed. The caller closes the handle.
  HKEY CreateKey(const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  std::uint32_t ReadDword(const char16_t* path, const char16_t* name) {
    // A start value that no test stores, so a read that sets nothing cannot pass for a result.
    std::uint32_t value = 0xDEAD;
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, path, name, &value), S_OK);
    return value;
  }
};

TEST_F(DeviceRegistry, KeyAndValueNamesIgnoreCase) {
  std::uint32_t disposition = 0;
  HKEY key = nullptr;
  // The backslashes at both ends of the path are ignored: the same key is found below without
  // them.
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, u"\\Software\\Qor\\Lumvik\\", 0, nullptr, 0, 0, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(RegistrySetDWORD(key, nullptr, u"EnableCrashDumps", 7), S_OK);

  EXPECT_EQ(ReadDword(u"SOFTWARE\\qor\\LUMVIK", u"enablecrashdumps"), 7u);
  HKEY again = nullptr;
  EXPECT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, u"software\\QOR\\lumvik", 0, nullptr, 0, 0, nullptr, &again, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // The spelling of the first creation is kept for listing.
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &software), ERROR_SUCCESS);
  char16_t name[16];
  // Goes in as the room in name and comes back as the length without the terminator, here 3. It is
  // therefore set to 16 again before the next call.
  std::uint32_t chars = 16;
  ASSERT_EQ(RegEnumKeyEx(software, 0, name, &chars), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"Qor");
  chars = 16;
  EXPECT_EQ(RegEnumKeyEx(software, 1, name, &chars), ERROR_NO_MORE_ITEMS);

  // The two roots are separate.
  std::uint32_t value;
  // The same path was created under the current user alone, so it must not be found here.
  EXPECT_NE(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Qor\\Lumvik", u"EnableCrashDumps", &value), S_OK);
  for (HKEY open : {key, again, software}) EXPECT_EQ(RegCloseKey(open), ERROR_SUCCESS);
  // A closed handle is recognised as such and not closed twice.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(DeviceRegistry, ValuesKeepTheirTypeAndReadsOfTheWrongTypeFail) {
  HKEY key = CreateKey(u"Types");
  ASSERT_EQ(RegistrySetString(key, nullptr, u"Text", u"Silent"), S_OK);
  ASSERT_EQ(RegistrySetDWORD(key, nullptr, u"Number", 42), S_OK);
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueEx(key, u"Bytes", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);

  // The two out values start with contents that the reads of the wrong type must leave alone.
  std::uint32_t number = 5;
  char16_t text[8] = u"keep";
  EXPECT_EQ(RegistryGetDWORD(key, nullptr, u"Text", &number), HResultFromWin32(ERROR_DATATYPE_MISMATCH));
  EXPECT_EQ(RegistryGetString(key, nullptr, u"Number", text, 8), HResultFromWin32(ERROR_DATATYPE_MISMATCH));
  EXPECT_EQ(RegistryGetDWORD(key, nullptr, u"Bytes", &number), HResultFromWin32(ERROR_DATATYPE_MISMATCH));
  EXPECT_EQ(number, 5u);
  EXPECT_EQ(std::u16string(text), u"keep");
  EXPECT_EQ(RegistryGetDWORD(key, nullptr, u"Missing", &number), HResultFromWin32(ERROR_FILE_NOT_FOUND));

  // A string is stored as UTF-16LE with its terminator; a short buffer is refused.
  std::uint32_t type = 0, size = 0;
  ASSERT_EQ(RegQueryValueEx(key, u"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Six letters and the terminator are 7 units of 2 bytes, which makes 14. RegistryGetString takes
  // its room in units: 6 is one too few and 7 just fits.
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(RegistryGetString(key, nullptr, u"Text", text, 6), HResultFromWin32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(RegistryGetString(key, nullptr, u"Text", text, 7), S_OK);
  EXPECT_EQ(std::u16string(text), u"Silent");

  std::uint8_t read[3] = {};
  // Two bytes of room for a value of three: the call fails but puts the needed size into size, so
  // the repeated call below succeeds without setting it again.
  size = 2;
  EXPECT_EQ(RegQueryValueEx(key, u"bytes", nullptr, &type, read, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(RegQueryValueEx(key, u"bytes", nullptr, &type, read, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::memcmp(read, bytes, 3), 0);

  // A DWORD must be four bytes.
  EXPECT_EQ(RegSetValueEx(key, u"Number", 0, REG_DWORD, bytes, 3), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(DeviceRegistry, MissingKeysAndBadHandlesFail) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"No\\Such\\Key", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // A failed open leaves the handle null.
  EXPECT_EQ(key, nullptr);
  // A number that was never given out as a handle. Calls of different kinds must refuse it with
  // the same error.
  HKEY bogus = reinterpret_cast<HKEY>(std::uintptr_t{0x1234});
  std::uint32_t value;
  EXPECT_EQ(RegQueryValueEx(bogus, u"", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegistryGetDWORD(bogus, nullptr, u"x", &value), HResultFromWin32(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegFlushKey(bogus), ERROR_INVALID_HANDLE);
}

TEST_F(DeviceRegistry, NamesAreDataNotSql) {
  const char16_t* hostile = u"x'); DROP TABLE keys; --";
  // The text is used both as key path and as value name, so both must reach the database as data.
  // It would end a quoted SQL string and drop the keys table if it were pasted into a statement.
  // The later write to another key shows that the tables are still there.
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, hostile, hostile, 9), S_OK);
  EXPECT_EQ(ReadDword(hostile, hostile), 9u);
  EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"After", u"v", 1), S_OK);
}

TEST_F(DeviceRegistry, WritesOfOtherProcessesAndKilledProcessesAreKept) {
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Tool", "Level", "dword", "0x20"}), 0);
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Tool", "Name", "string", "Zoë"}), 0);
  // 0x20 is 32. The tool wrote the name as Level, and the lookup in small letters finds it.
  EXPECT_EQ(ReadDword(u"Software\\Tool", u"level"), 32u);
  char16_t text[8];
  ASSERT_EQ(RegistryGetString(HKEY_CURRENT_USER, u"Software\\Tool", u"Name", text, 8), S_OK);
  EXPECT_EQ(std::u16string(text), u"Zoë");
  // The tool's exit code is 1 for a missing value or one it cannot store, such as -1 for a dword,
  // and 2 for a command it does not know.
  EXPECT_EQ(RunTool({"get", "HKCU\\Software\\Tool", "Missing"}), 1);
  EXPECT_EQ(RunTool({"set", "HKCU\\Software\\Tool", "Level", "dword", "-1"}), 1);
  EXPECT_EQ(RunTool({"frobnicate", "HKCU\\Software\\Tool"}), 2);

  winreg::testing::Reopen();  // the child starts with no registry state of ours
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The write has to be kept by the time the call returns. SIGKILL cannot be caught, so no
    // destructor or exit handler gets a chance to finish it.
    RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Killed", u"Committed", 77);
    raise(SIGKILL);
  }
  int status = 0;
  // Waiting first makes sure that the child's write is over and that it ended by the signal,
  // before the value is read here.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadDword(u"Software\\Killed", u"Committed"), 77u);
}

TEST_F(DeviceRegistry, WatchesSeeThisProcessAndOtherProcesses) {
  // Three watches on one key: one for a value, one for the whole key through a null name, and one
  // for a value that the early writes do not touch.
  CallbackCounter value, wholeKey, other;
  HREGNOTIFY onValue, onKey, onOther;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Software\\Watched", u"Volume", CallbackCounter::Callback,
                                   value.UserData(), nullptr, &onValue),
            S_OK);
  ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"SOFTWARE\\watched", nullptr, CallbackCounter::Callback,
                                   wholeKey.UserData(), nullptr, &onKey),
            S_OK);
  ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Software\\Watched", u"Other", CallbackCounter::Callback,
                                   other.UserData(), nullptr, &onOther),
            S_OK);

  // The key does not exist yet: another process makes it and the value.
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Watched", "volume", "dword", "3"}), 0);
  EXPECT_TRUE(value.WaitFor(1));
  EXPECT_TRUE(wholeKey.WaitFor(2));  // the key's creation and the value

  // In this process; writing the same value again is no change.
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Watched", u"Volume", 4), S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Watched", u"Volume", 4), S_OK);
  EXPECT_TRUE(value.WaitFor(2));
  // This last change also serves as a marker. Once other has heard of it, a notification for the
  // repeated write would have come before it, so the count of 2 checked below is final.
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Watched", u"Other", 1), S_OK);
  EXPECT_TRUE(other.WaitFor(1));
  EXPECT_EQ(value.Count(), 2);

  for (HREGNOTIFY watch : {onValue, onKey, onOther}) EXPECT_EQ(RegistryCloseNotification(watch), S_OK);
  // The handle of a closed watch is refused, not accepted a second time.
  EXPECT_EQ(RegistryCloseNotification(onValue), E_INVALIDARG);
}

// Gives the bytes of a dword as they lie in memory, the form in which notifications carry it.
std::vector<std::uint8_t> DwordBytes(std::uint32_t value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Each notification carries the value its change wrote, so quick writes are
// told apart; a watch the test face refuses watches nothing.
TEST_F(DeviceRegistry, NotificationsCarryTheValueWrittenAndARefusedWatchNothing) {
  CallbackCounter value, refused;
  HREGNOTIFY onValue, onRefused = nullptr;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"Software\\Quick", u"Level", CallbackCounter::Callback,
                                   value.UserData(), nullptr, &onValue),
            S_OK);
  {
    // The planned failure ends with this block, so it does not reach the rest of the test.
    winreg::testing::WatchControl watches;
    watches.FailNth(1);
    EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"Software\\Quick", u"Level", CallbackCounter::Callback,
                                     refused.UserData(), nullptr, &onRefused),
              wintypes::E_OUTOFMEMORY);
  }
  // The refused call must leave the handle as it was, since there is no watch to close.
  EXPECT_EQ(onRefused, nullptr);
  // Two dwords and a string follow quickly in this process, then a dword from another one. If the
  // callback were given the value as it stands at delivery, 5 could already show as 6.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quick", u"Level", 5), S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quick", u"Level", 6), S_OK);
  ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Quick", u"Level", u"ab"), S_OK);
  ASSERT_EQ(RunTool({"set", "HKLM\\Software\\Quick", "Level", "dword", "7"}), 0);
  ASSERT_TRUE(value.WaitFor(4));
  // The text arrives as stored: two letters and the terminator in UTF-16LE, 6 bytes.
  const std::vector<std::uint8_t> text = {'a', 0, 'b', 0, 0, 0};
  EXPECT_EQ(value.Written(), (std::vector{DwordBytes(5), DwordBytes(6), text, DwordBytes(7)}));
  // Checked after the fourth change was delivered, when a refused watch that listened after all
  // would have been called.
  EXPECT_EQ(refused.Count(), 0);
  EXPECT_EQ(RegistryCloseNotification(onValue), S_OK);
}

// A callback that stays busy for 200 ms and shows when it is running. The members are atomic
// because the callback runs on the notifier's thread while the test reads them.
struct SlowCallback {
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
  static void Callback(HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t) {
    auto* state = reinterpret_cast<SlowCallback*>(self);
    // Set before the sleep and cleared after it, so a test that sees it true has most of the 200
    // ms left in which to act.
    state->inside = true;
    ++state->calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state->inside = false;
  }
};

TEST_F(DeviceRegistry, ClosingAWatchWaitsForItsCallbackAndEndsIt) {
  SlowCallback state;
  HREGNOTIFY watch;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"Slow", u"v", SlowCallback::Callback,
                                   reinterpret_cast<std::uintptr_t>(&state), nullptr, &watch),
            S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Slow", u"v", 1), S_OK);
  while (!state.inside) std::this_thread::yield();
  // Called while the callback still sleeps. state is a local of this test, so a close that
  // returned early would leave the callback using an object its owner may already have given up.
  ASSERT_EQ(RegistryCloseNotification(watch), S_OK);
  EXPECT_FALSE(state.inside);
  // Taken once the close has returned; from here on the count must not rise, whether the write
  // comes from this process or another.
  int callsAtClose = state.calls;

  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Slow", u"v", 2), S_OK);
  ASSERT_EQ(RunTool({"set", "HKLM\\Slow", "v", "dword", "3"}), 0);
  // A watch registered after these writes fires for the next change only.
  CallbackCounter marker;
  HREGNOTIFY markerWatch;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"Slow", u"v", CallbackCounter::Callback, marker.UserData(),
                                   nullptr, &markerWatch),
            S_OK);
  // The marker hears of this change after the notifier has gone past the writes of 2 and 3. A late
  // call for the closed watch would have happened by then, so no sleep is needed.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Slow", u"v", 4), S_OK);
  EXPECT_TRUE(marker.WaitFor(1));
  EXPECT_EQ(state.calls, callsAtClose);
  RegistryCloseNotification(markerWatch);
}

// Changes committed before a watch was made are never reported to it, even
// when the notifier reads them only after: here it is busy in a slow callback
// while they are written and the watch is made.
TEST_F(DeviceRegistry, AWatchHearsOnlyOfChangesCommittedAfterIt) {
  SlowCallback busy;
  HREGNOTIFY busyWatch;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"Busy", u"v", SlowCallback::Callback,
                                   reinterpret_cast<std::uintptr_t>(&busy), nullptr, &busyWatch),
            S_OK);
  // Occupies the notifier: once inside is true it sleeps in the callback, and the changes to Later
  // pile up unread.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Busy", u"v", 1), S_OK);
  while (!busy.inside) std::this_thread::yield();
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Later", u"v", 2), S_OK);
  ASSERT_EQ(RunTool({"set", "HKLM\\Later", "v", "dword", "3"}), 0);
  CallbackCounter later;
  HREGNOTIFY laterWatch;
  // Made while 2 and 3 are committed but most likely not yet read by the notifier. The watch must
  // skip them by their place in the change log and start with 4.
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"Later", u"v", CallbackCounter::Callback, later.UserData(),
                                   nullptr, &laterWatch),
            S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Later", u"v", 4), S_OK);
  ASSERT_EQ(RunTool({"set", "HKLM\\Later", "v", "dword", "5"}), 0);
  ASSERT_TRUE(later.WaitFor(2));
  // Comparing the values, not just the number of calls, shows which changes came through: 4 from
  // this process and 5 from the other, without 2 or 3.
  EXPECT_EQ(later.Written(), (std::vector{DwordBytes(4), DwordBytes(5)}));
  for (HREGNOTIFY watch : {busyWatch, laterWatch}) EXPECT_EQ(RegistryCloseNotification(watch), S_OK);
}

// Opens the gate given as user data: the notifier thread delivered a change.
void OpenGate(HREGNOTIFY, std::uintptr_t gate, const void*, std::uint32_t) {
  reinterpret_cast<lumvik_test::Gate*>(gate)->Open();
}

// A change committed after a watch's position was noted reaches the watch,
// even when the notifier thread reads it at once. The seam commits it right
// after the position is noted and lets the thread go as far as it can before
// Add goes on: through the change's delivery, or up to the watch table.
TEST_F(DeviceRegistry, AChangeCommittedWhileAWatchIsAddedReachesIt) {
  // Creates the key and value beforehand, so that the later writes are plain changes of an
  // existing value.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Race", u"v", 1), S_OK);
  // The notifier is used directly here, so the test itself builds the full path with its root and
  // folds it for comparison.
  const std::u16string keyPath = detail::Fold(detail::JoinKeyPath(u"HKEY_LOCAL_MACHINE", u"Race"));
  lumvik_test::Gate threadWentOn;  // through a delivery, or up to a held watch table
  // Stays false during the first Add, which also passes through positionNoted and must not set off
  // the race.
  bool armed = false;
  detail::Notifier* notifier = nullptr;
  detail::Notifier::Steps steps;
  steps.positionNoted = [&] {
    // Disarms as it checks, so the write below happens once, inside the Add of the late watch.
    if (!std::exchange(armed, false)) return;
    EXPECT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Race", u"v", 2), S_OK);
    // Urges the notifier thread to read the change at once, while Add has its position but the
    // watch may not be in the table yet.
    notifier->Wake();
    // Holds Add back until the gate opens. Either the first watch is told of value 2 and opens it,
    // or the thread finds the watch table held and watchesBusy does.
    threadWentOn.Pass();
  };
  steps.watchesBusy = [&] { threadWentOn.Open(); };
  detail::Notifier raceNotifier(winreg::testing::DatabaseFile(), std::move(steps));
  // The steps are needed to construct the notifier, and positionNoted needs the notifier, so the
  // pointer is filled in afterwards. It is not used before armed is set.
  notifier = &raceNotifier;

  // This watch opens the gate when value 2 is delivered. The gate is its user data and is declared
  // before the notifier, so it outlives it.
  raceNotifier.Add(keyPath, u"v", &OpenGate, reinterpret_cast<std::uintptr_t>(&threadWentOn));
  CallbackCounter late;
  armed = true;
  const std::uintptr_t lateWatch = raceNotifier.Add(keyPath, u"v", &CallbackCounter::Callback, late.UserData());
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Race", u"v", 3), S_OK);
  raceNotifier.Wake();
  EXPECT_TRUE(late.WaitFor(2));
  // Value 2 was committed inside Add and 3 after it. A watch entered too late would miss 2, and
  // one that started too early would list 1.
  EXPECT_EQ(late.Written(), (std::vector{DwordBytes(2), DwordBytes(3)}));
  // late is destroyed before the notifier, being declared after it, so its watch has to go first.
  raceNotifier.Remove(lateWatch);
}

// Closes its own watch from within the callback and then writes the value it was watching.
struct SelfClosing {
  HREGNOTIFY watch = nullptr;
  std::atomic<int> calls{0};
  static void Callback(HREGNOTIFY notification, std::uintptr_t self, const void*, std::uint32_t) {
    auto* state = reinterpret_cast<SelfClosing*>(self);
    ++state->calls;
    // Closing normally waits for a running callback. Called from that callback it must not, or the
    // thread would wait for itself.
    RegistryCloseNotification(notification);
    RegistrySetDWORD(HKEY_CURRENT_USER, u"Self", u"v", 100);  // registry calls work from a callback
  }
};

TEST_F(DeviceRegistry, ACallbackMayCloseItsOwnWatchAndWrite) {
  SelfClosing state;
  CallbackCounter after;
  HREGNOTIFY afterWatch;
  // The handle is stored in state.watch, while the callback closes the one it is given as its
  // argument.
  ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Self", u"v", SelfClosing::Callback,
                                   reinterpret_cast<std::uintptr_t>(&state), nullptr, &state.watch),
            S_OK);
  ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Self", u"v", CallbackCounter::Callback, after.UserData(),
                                   nullptr, &afterWatch),
            S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Self", u"v", 1), S_OK);
  // The second watch sees 1 and then 100, which shows that the write made inside the callback was
  // committed and reported.
  EXPECT_TRUE(after.WaitFor(2));  // the first write and the callback's own
  // The watch was closed before 100 was written, so that write does not call it again. Without the
  // close the callback would have heard of its own write.
  EXPECT_EQ(state.calls, 1);
  RegistryCloseNotification(afterWatch);
}

TEST_F(DeviceRegistry, TheDatabaseAndItsCompanionsAreForTheirUserOnly) {
  // A write comes first so that the database and the files beside it exist when their modes are
  // read.
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Private", u"v", 1), S_OK);
  for (const std::filesystem::path& file : DatabaseFiles()) {
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0) << file;
    // 0777 keeps the permission bits and drops the file type. 0600 leaves reading and writing to
    // the owner and nothing to group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << file;
  }
}

// Another holder of the whole file (here a second connection, in exclusive
// locking mode, so readers wait too) while a phase of bounded waits reads:
// together its calls wait the allowance, then fail.
TEST_F(DeviceRegistry, CallsUnderAWaitAllowanceWaitForALockedDatabaseOnlyThatLongInAll) {
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Kept", u"v", 7), S_OK);
  // Drops this process's own connection, which could otherwise keep the second one from taking the
  // exclusive lock, and makes the next call open the file again.
  winreg::testing::Reopen();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(winreg::testing::DatabaseFile().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);

  const auto start = std::chrono::steady_clock::now();
  {
    // The five calls share these 300 ms. What the first one waits is gone for the others, which
    // then fail without a full wait of their own.
    WaitAllowance allowance(std::chrono::milliseconds(300));
    std::uint32_t value = 0;
    for (int call = 0; call < 5; ++call)
      EXPECT_NE(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Kept", u"v", &value), S_OK);
    EXPECT_TRUE(allowance.RanOut());
  }
  // The bound leaves a slow machine room beyond the 300 ms, yet still catches calls that wait much
  // longer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // Ends the transaction and closes the holder, so the lock is free for the final read.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // A new allowance starts with its full time. The read succeeds without using it up, so the
  // earlier failures did no lasting harm.
  WaitAllowance allowance(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadDword(u"Software\\Kept", u"v"), 7u);
  EXPECT_FALSE(allowance.RanOut());
}

// Reads the first column of the first row over a connection of its own, past the registry code.
// Any failure gives -1, which none of the expected results equals.
std::int64_t QueryInteger(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
      value = sqlite3_column_int64(statement, 0);
    // The statement has to be finalized before the connection can close. It does no harm on a null
    // statement, which is what a failed prepare leaves.
    sqlite3_finalize(statement);
  }
  // Also needed after a failed open, because SQLite usually hands out a connection object even
  // then.
  sqlite3_close(db);
  return value;
}

// Opening a file whose tables are already current only reads it, so it goes
// on while another connection writes; a new file or one of an older layout
// (a change log without data, no recorded layout) waits for the write lock,
// then is set up and keeps what it held.
TEST_F(DeviceRegistry, OnlyAFileNeedingSetUpWaitsForAnotherWriterWhenOpened) {
  enum class File { kCurrent, kNew, kOldLayout };
  for (File kind : {File::kCurrent, File::kNew, File::kOldLayout}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::filesystem::path file = winreg::testing::DatabaseFile();
    // The registry lets go of its connection before the files are removed, so it cannot go on
    // using the deleted ones.
    winreg::testing::Reopen();
    for (const std::filesystem::path& companion : DatabaseFiles()) std::filesystem::remove(companion);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    // In WAL mode readers go on while another connection writes, which the kCurrent case depends
    // on.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    if (kind == File::kCurrent) {
      // Lets the registry itself build the current tables, then closes them again so that the read
      // under the lock has to open the file.
      ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Kept", u"v", 7), S_OK);
      winreg::testing::Reopen();
    } else if (kind == File::kOldLayout) {
      // Builds the older tables by hand: changes has no data column and user_version is left at 0.
      // The rows form the path from the root through Software to Kept, whose value v is the dword
      // 7, least significant byte first.
      ASSERT_EQ(sqlite3_exec(holder,
                             "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
                             " path TEXT NOT NULL UNIQUE);"
                             "CREATE INDEX keys_by_parent ON keys(parent, id);"
                             "CREATE TABLE registry_values(key INTEGER NOT NULL, folded TEXT NOT NULL,"
                             " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                             " PRIMARY KEY(key, folded)) WITHOUT ROWID;"
                             "CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL,"
                             " name TEXT, at INTEGER NOT NULL);"
                             "INSERT INTO keys VALUES(1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');"
                             "INSERT INTO keys VALUES(2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');"
                             "INSERT INTO keys VALUES(3, 2, 'Software', 'hkey_current_user\\software');"
                             "INSERT INTO keys VALUES(4, 3, 'Kept', 'hkey_current_user\\software\\kept');"
                             "INSERT INTO registry_values VALUES(4, 'v', 'v', 4, x'07000000');",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
    // In WAL mode this holds the write lock but lets readers in. Reading a current file can
    // therefore succeed, while creating or changing tables has to wait.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::uint32_t value = 0;
    {
      WaitAllowance allowance(std::chrono::milliseconds(100));
      const HRESULT read = RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Kept", u"v", &value);
      // A new or old file needs the write lock for its set-up and uses up the 100 ms waiting for
      // it. A current file is read without touching the allowance.
      EXPECT_EQ(allowance.RanOut(), kind != File::kCurrent);
      if (kind == File::kCurrent) {
        EXPECT_EQ(read, S_OK);
        EXPECT_EQ(value, 7u);
      }
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // With the lock gone, the registry opens the file afresh and can do the set-up that the wait
    // prevented.
    winreg::testing::Reopen();
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Kept", u"v", &value),
              kind == File::kNew ? HResultFromWin32(ERROR_FILE_NOT_FOUND) : S_OK);
    // Written after the set-up, to see that the file takes new changes whichever of the three
    // kinds it was.
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Kept", u"w", 8), S_OK);
    EXPECT_EQ(ReadDword(u"Software\\Kept", u"w"), 8u);
    // Closes the registry's connection, so the two queries read what is in the file.
    winreg::testing::Reopen();
    EXPECT_EQ(QueryInteger(file, "PRAGMA user_version"), 1);
    // The old layout had no data column, so finding the dword 8 in it shows that the change log
    // was brought up to date. Exactly one entry means that the write was logged once.
    EXPECT_EQ(QueryInteger(file, "SELECT count(*) FROM changes WHERE name = 'w' AND data = x'08000000'"), 1);
  }
}

TEST_F(DeviceRegistry, ADamagedDatabaseFailsEveryCallWithoutLeakingAndIsReportedOnce) {
  { std::ofstream(DatabaseFiles()[0], std::ios::binary) << std::string(8192, 'x'); }
  winreg::testing::Reopen();
  // Catches the debug output from before the first failing call, so that no report is missed.
  debugout::DebugOutputCapture output;
  std::vector<std::string> logged;  // what the shell's log would get
  debugout::SetProblemSink([&](debugout::ProblemLevel level, std::string_view source, std::string_view message) {
    logged.push_back(std::to_string(static_cast<int>(level)) + " " + std::string(source) + " - " +
                     std::string(message));
  });
  // Counted after the reopening and before the first call, so a descriptor left behind by a failed
  // open shows as a difference.
  const std::size_t descriptorsBefore = OpenDescriptorCount();
  // The calls take turns reading, writing and opening, and each finds the damaged file. The first
  // two kinds return an HRESULT, while RegOpenKeyEx returns the plain error code.
  for (int call = 0; call < 100; ++call) {
    std::uint32_t value = 0;
    HKEY key = nullptr;
    switch (call % 3) {
      case 0:
        EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software", u"v", &value),
                  HResultFromWin32(ERROR_REGISTRY_IO_FAILED));
        break;
      case 1:
        EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software", u"v", 1),
                  HResultFromWin32(ERROR_REGISTRY_IO_FAILED));
        break;
      default: EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_REGISTRY_IO_FAILED);
    }
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);

  const std::string reason = UnavailableReason();
  EXPECT_THAT(reason, HasSubstr("registry.db: file is not a database"));
  const std::string report = "[Lumvik][Registry] The registry is unavailable: " + reason + "\n";
  // The whole output is compared, so a second report from any of the 100 calls would fail here.
  EXPECT_EQ(output.Text(), report);
  // The sink refers to logged, a local of this test, so it is taken out before that goes away.
  debugout::SetProblemSink({});
  EXPECT_THAT(logged, ::testing::ElementsAre("3 Registry - The registry is unavailable: " + reason));

  std::string errors;
  // The tool is a process of its own and meets the same file: it exits with 1 and gives the reason
  // on its error output.
  EXPECT_EQ(RunTool({"get", "HKCU\\Software", "v"}, &errors), 1);
  EXPECT_THAT(errors, HasSubstr("lumvik-reg: the registry is unavailable: cannot open "));
  EXPECT_THAT(errors, HasSubstr("registry.db: file is not a database\n"));
}

}  // namespace
