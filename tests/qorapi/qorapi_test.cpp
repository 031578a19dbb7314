#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug/debug_output.h"
#include "platform/drivers/led_control_protocol.h"
#include "platform/drivers/nav_sensor_protocol.h"
#include "platform/drivers/test_control.h"
#include "platform/windows/test_control.h"
#include "qorapi/qorapi.h"

namespace {

namespace nav = drivers::nav;
namespace klt = drivers::klt;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Plain strings, looked up with dlsym, so a renamed or unexported function fails the test at run
// time and not at link time.
constexpr const char* kExports[] = {"QorNavOpen",
                                    "QorNavClose",
                                    "QorNavGetInfo",
                                    "QorNavSetSetting",
                                    "QorNavGetSetting",
                                    "QorNavGetData",
                                    "QorNavGetMode",
                                    "QorNavSetMode",
                                    "QorNavRegisterCallback",
                                    "QorLed_Set",
                                    "QorLed_Start",
                                    "QorLed_Stop",
                                    "QorLMisc_Set",
                                    "QorADCParameterControl_Set",
                                    "QorLCMCtrl_Set",
                                    "QorSysLED_Set",
                                    "QorNAVIAutoCtrl_Set",
                                    "QorLEDOffsetCtrl_Set",
                                    "QorMFGTest_Set",
                                    "QorLVer_Read",
                                    "QorLed_Read",
                                    "QorBrightness_Read",
                                    "QorADC_Read",
                                    "QorADCLevel_Read"};

// A freshly loaded copy of the library, unloaded at the end of the test.
class QorApi {
 public:
  // RTLD_NOW resolves undefined symbols here, so a missing dependency fails the load and not a
  // later call. RTLD_LOCAL keeps the library's symbols out of the global lookup.
  QorApi() : handle_(dlopen(QORAPI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~QorApi() { Unload(); }

  bool IsLoaded() const { return handle_ != nullptr; }
  // Call it only while the library is loaded, because dlsym needs a valid handle.
  void* Symbol(const char* name) const { return dlsym(handle_, name); }

  // By the function's type only: a reference to the function itself would
  // make the test link against the library it loads.
  template <class Function>
  Function* Get(const char* name) const {
    // A missing export is recorded as a failure, but null is still returned, and a caller that
    // goes on to call it would crash.
    auto function = reinterpret_cast<Function*>(Symbol(name));
    if (!function) ADD_FAILURE() << "missing export " << name;
    return function;
  }

  // Can be called repeatedly: the handle is cleared after the first dlclose, so the destructor
  // does nothing when a test has already unloaded the library.
  void Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }

 private:
  void* handle_;
};

// Works only where a variable called api is in scope. decltype does not evaluate its operand, so
// the header's declaration gives the type without creating a link reference, and #name gives the
// string for the lookup.
#define QOR(name) api.Get<decltype(name)>(#name)

// Lays the words out in the machine's own byte order, four bytes each, to compare them with a
// driver call's input: three words make 12 bytes.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), std::data(words), bytes.size());
  return bytes;
}

// Copies instead of casting the pointer, so any offset works whatever its alignment. The caller
// must make sure that offset + 4 lies within the bytes.
std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}

// The library is loaded anew for each test, so a device left open or a registered callback does
// not carry over to the next one.
class QorApiTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so no test looks up names through a null handle.
  void SetUp() override { ASSERT_TRUE(api.IsLoaded()) << dlerror(); }

  // Reduces the recorded calls to their control codes, in the order they were sent.
  std::vector<std::uint32_t> Codes(std::u16string_view device) const {
    std::vector<std::uint32_t> codes;
    for (const auto& call : drivers.Calls(device)) codes.push_back(call.code);
    return codes;
  }

  // Member order matters: members are destroyed in reverse, so the library is unloaded, and its
  // thread stopped, while the output capture and the driver control still exist.
  drivers::testing::TestControl drivers;
  debugout::DebugOutputCapture output;
  QorApi api;
};

TEST_F(QorApiTest, ExportsEveryName) {
  for (const char* name : kExports) EXPECT_NE(api.Symbol(name), nullptr) << name;
}

TEST_F(QorApiTest, OpenRetriesAMissingDeviceAndLaterOpensSendOnlyTheOpenCode) {
  // A failed open must not be remembered: the same call succeeds once the device is back.
  drivers.SetDeviceMissing(nav::kDeviceName, true);
  EXPECT_EQ(QOR(QorNavOpen)(0x1000, 1), 0);
  EXPECT_THAT(output.Text(), HasSubstr("Fail to Create QorNav Device\r\n"));
  EXPECT_TRUE(drivers.Calls(nav::kDeviceName).empty());

  drivers.SetDeviceMissing(nav::kDeviceName, false);
  EXPECT_EQ(QOR(QorNavOpen)(0x1000, 1), 1);
  EXPECT_EQ(QOR(QorNavOpen)(0x1000, 1), 1);
  auto calls = drivers.Calls(nav::kDeviceName);
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.code, nav::kOpen);
    EXPECT_EQ(call.in, Words({0x1000, 1, 0xFFFFFFFF}));
    EXPECT_EQ(call.outSize, 0u);
  }
  // Two successful opens sent two open codes, but the device itself was opened once, so the
  // library keeps its handle between calls.
  EXPECT_EQ(drivers.OpenCount(nav::kDeviceName), 1);
  EXPECT_EQ(drivers.NavWindow(), 0x1000u);
  EXPECT_THAT(output.Text(), HasSubstr("+QorNavOpen\r\n"));
  EXPECT_THAT(output.Text(), HasSubstr("-QorNavOpen\r\n"));
}

TEST_F(QorApiTest, FailedOpenCodeIsTracedAndReturnsZero) {
  drivers.FailNthCall(nav::kDeviceName, 1);
  EXPECT_EQ(QOR(QorNavOpen)(0x1000, 1), 0);
  EXPECT_THAT(output.Text(), HasSubstr("-IOCTL_QORNAV_OPEN Fail!\r\n"));
}

TEST_F(QorApiTest, ModeWordsTravelAndAFailedReadGivesZero) {
  ASSERT_EQ(QOR(QorNavOpen)(0x1000, 1), 1);
  // Drops the open code, so the two calls checked below are the set and the get.
  drivers.ClearCalls();
  EXPECT_EQ(QOR(QorNavSetMode)(0x1000, 32), 1);
  EXPECT_EQ(QOR(QorNavGetMode)(), 32u);
  auto calls = drivers.Calls(nav::kDeviceName);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, nav::kSetMode);
  EXPECT_EQ(calls[0].in, Words({0x1000, 255, 32}));
  EXPECT_EQ(calls[1].code, nav::kGetMode);
  EXPECT_EQ(calls[1].in.size(), 4u);

  // The count starts when the failure is armed, so 1 means the next call, whatever was sent
  // before.
  drivers.FailNthCall(nav::kDeviceName, 1);
  EXPECT_EQ(QOR(QorNavGetMode)(), 0u);
}

TEST_F(QorApiTest, InfoAndSettingsComeBackFromTheDriver) {
  ASSERT_EQ(QOR(QorNavOpen)(0x1000, 1), 1);
  drivers.SetNavInfo({2, 7, 0x10, 0, 0xF0, 0xFF, 9, 0, 1, 0, 2, 0, 5, 0, 0x2C, 0x01, 0x40, 0x01});
  QorNavInfo info{};
  EXPECT_EQ(QOR(QorNavGetInfo)(&info), 1);
  EXPECT_EQ(info.m_cMajorVersion, 2);
  EXPECT_EQ(info.m_cMinorVersion, 7);
  EXPECT_EQ(info.m_ptLRegion.x, 16);
  // The negative value shows that the coordinates are signed; read as unsigned, it would come back
  // as a large positive number.
  EXPECT_EQ(info.m_ptLRegion.y, -16);
  EXPECT_EQ(info.m_ptMRegion, 9);
  EXPECT_EQ(info.m_ptRRegion.y, 2);
  EXPECT_EQ(info.cModeNum, 5);
  EXPECT_EQ(info.GiantCoordinate.x, 300);
  EXPECT_EQ(info.GiantCoordinate.y, 320);
  EXPECT_THAT(output.Text(), HasSubstr("m_ptLRegion.y = -16\r\n"));
  EXPECT_THAT(output.Text(), HasSubstr("GiantCoordinate.y = 320\r\n"));

  QorNavSetting written{};
  // Neighbouring bytes differ, so a shifted or shortened copy does not pass the comparison below.
  for (std::size_t i = 0; i < sizeof written.bytes; ++i) written.bytes[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(QOR(QorNavSetSetting)(&written), 1);
  QorNavSetting read{};
  EXPECT_EQ(QOR(QorNavGetSetting)(&read), 1);
  EXPECT_EQ(std::memcmp(read.bytes, written.bytes, sizeof read.bytes), 0);

  drivers.FailNthCall(nav::kDeviceName, 1);
  EXPECT_EQ(QOR(QorNavSetSetting)(&written), 0);
  EXPECT_THAT(output.Text(), HasSubstr("QorNav_SetSetting fail!\r\n"));
}

// Collects what the data thread hands to the callback.
struct Delivered {
  // Guards records and lastSize, which the library's thread writes while the test thread waits.
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::pair<QorNavData, void*>> records;
  std::uint32_t lastSize = 0;

  // Static, because the library takes a plain function pointer; the receiver comes back through
  // the user value. When that value is null the record goes to fallback, which must be set by
  // then. The record is copied, so the data pointer is not used after the return.
  static void Callback(const QorNavData* data, std::uint32_t size, void* user) {
    auto* self = static_cast<Delivered*>(user ? user : fallback);
    std::lock_guard<std::mutex> guard(self->lock);
    self->records.emplace_back(*data, user);
    self->lastSize = size;
    self->arrived.notify_all();
  }

  // Returns false if fewer than count records have come after five seconds. The condition is
  // tested under the lock before waiting, so records that arrived earlier count too. The tests
  // then read records without the lock, which relies on nothing more being injected at that
  // moment.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, std::chrono::seconds(5), [&] { return records.size() >= count; });
  }

  static inline Delivered* fallback = nullptr;  // receives records sent with user value 0
};

// Fills twelve consecutive values: Record(10) holds 10 to 21, so both the first and the last byte
// identify the record.
std::array<std::uint8_t, 12> Record(std::uint8_t first) {
  std::array<std::uint8_t, 12> record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(first + i);
  return record;
}

TEST_F(QorApiTest, RecordsReachTheCallbackInOrderAndKeepComingAfterClose) {
  Delivered delivered;
  // Set before the first record can arrive, since the one sent after the close comes with a null
  // user value.
  Delivered::fallback = &delivered;
  EXPECT_EQ(QOR(QorNavRegisterCallback)(0x1000, &Delivered::Callback, &delivered), 1);
  ASSERT_EQ(QOR(QorNavOpen)(0x1000, 1), 1);
  for (std::uint8_t first : {10, 40, 70}) drivers.InjectNavRecord(Record(first));
  ASSERT_TRUE(delivered.WaitFor(3));
  EXPECT_EQ(delivered.lastSize, 12u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The first bytes are 10, 40 and 70 and the last ones 21, 51 and 81, so both the order and the
    // full length of each record are checked.
    EXPECT_EQ(delivered.records[i].first.bytes[0], 10 + 30 * i);
    EXPECT_EQ(delivered.records[i].first.bytes[11], 21 + 30 * i);
    EXPECT_EQ(delivered.records[i].second, &delivered);
  }

  EXPECT_EQ(QOR(QorNavClose)(0x1000), 1);
  EXPECT_EQ(drivers.Calls(nav::kDeviceName).back().in, Words({0x1000}));
  drivers.InjectNavRecord(Record(100));
  ASSERT_TRUE(delivered.WaitFor(4));
  // Closing drops the registered user value but neither the callback nor the thread, so this
  // record could only arrive through fallback.
  EXPECT_EQ(delivered.records[3].second, nullptr);
  // Must come before fallback is cleared and delivered is destroyed, since the data thread could
  // still call back until then.
  api.Unload();
  Delivered::fallback = nullptr;
}

TEST_F(QorApiTest, AFailedRecordReadIsTracedAndTheThreadGoesOn) {
  Delivered delivered;
  QOR(QorNavRegisterCallback)(0, &Delivered::Callback, &delivered);
  ASSERT_EQ(QOR(QorNavOpen)(0x1000, 1), 1);
  // Armed after the open, so the next call to the device is the data thread's read.
  drivers.FailNthCall(nav::kDeviceName, 1);
  drivers.InjectNavRecord(Record(1));
  const char* failure = " QorNav_API:IOCTL_QORNAV_GET_DATA Fail!\r\n";
  // A failed read does not reach the callback, so the trace text is polled instead, for up to 500
  // times 10 ms, or 5 s.
  for (int i = 0; i < 500 && output.Text().find(failure) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_THAT(output.Text(), HasSubstr(failure));
  drivers.InjectNavRecord(Record(2));  // the driver signals again; both records are still there
  ASSERT_TRUE(delivered.WaitFor(2));
  EXPECT_EQ(delivered.records[0].first.bytes[0], 1);
  EXPECT_EQ(delivered.records[1].first.bytes[0], 2);
  api.Unload();
}

TEST_F(QorApiTest, UnloadingStopsTheDataThread) {
  Delivered delivered;
  QOR(QorNavRegisterCallback)(0, &Delivered::Callback, &delivered);
  ASSERT_EQ(QOR(QorNavOpen)(0x1000, 1), 1);
  api.Unload();
  // RTLD_NOLOAD returns a handle only if the library is still in the process, so null proves that
  // the one dlclose really removed it.
  EXPECT_EQ(dlopen(QORAPI_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "library stayed loaded";
  EXPECT_THAT(output.Text(), HasSubstr("QorAPI: PROCESS_DETACH\r\n"));
  drivers.InjectNavRecord(Record(1));
  // Gives a thread that had wrongly survived time to deliver the record before the list is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> guard(delivered.lock);
  EXPECT_TRUE(delivered.records.empty());
}

TEST_F(QorApiTest, SensorMessagesGoToTheOpeningWindowOnlyWhenAsked) {
  win::testing::StandInWindow shell(u"Lumvik", u"Start");
  // With 0 as the second argument the open succeeds, but sensor messages are not posted; opening
  // again with 1 turns them on for the same window.
  ASSERT_EQ(QOR(QorNavOpen)(shell.Handle(), 0), 1);
  EXPECT_FALSE(drivers.PostNavMessage(1232, 1, 114));
  ASSERT_EQ(QOR(QorNavOpen)(shell.Handle(), 1), 1);
  EXPECT_TRUE(drivers.PostNavMessage(1232, 1, 114));
  auto received = shell.Received(1232);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wParam, 1u);
  EXPECT_EQ(received[0].lParam, 114);
  ASSERT_EQ(QOR(QorNavClose)(shell.Handle()), 1);
  EXPECT_FALSE(drivers.PostNavMessage(1232, 2, 114));
}

// --- LED, ADC and miscellaneous controls ------------------------------------------

TEST_F(QorApiTest, LedPatternSendsTheBlockWithThreeCodes) {
  const QorLedPair pairs[] = {{1, 2}, {3, 4}, {5, 6}};
  EXPECT_EQ(QOR(QorLed_Set)(7, 3, pairs, 100, 200, 300), 1);
  auto calls = drivers.Calls(klt::kDeviceName);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].code, 0xB2EE0u);
  EXPECT_EQ(calls[1].code, 0xB2EE4u);
  EXPECT_EQ(calls[2].code, 0xB2EE8u);
  const auto& block = calls[0].in;
  ASSERT_EQ(block.size(), 224u);
  EXPECT_EQ(WordAt(block, 0), 7u);
  EXPECT_EQ(WordAt(block, 4), 3u);
  // The three pairs take six bytes from offset 8, and the unused pair space after them stays zero.
  EXPECT_THAT(std::vector<std::uint8_t>(block.begin() + 8, block.begin() + 16), ElementsAre(1, 2, 3, 4, 5, 6, 0, 0));
  // The pair space ends at 8 + 70 * 2 = 148, where the three following arguments begin.
  EXPECT_EQ(WordAt(block, 148), 100u);
  EXPECT_EQ(WordAt(block, 152), 200u);
  EXPECT_EQ(WordAt(block, 156), 300u);
  EXPECT_EQ(calls[2].in, block);
  EXPECT_EQ(drivers.OpenCount(klt::kDeviceName), 1);
}

TEST_F(QorApiTest, LedPatternStopsAtTheFirstFailingCode) {
  const QorLedPair pairs[] = {{1, 2}, {3, 4}, {5, 6}};
  // The second of the three codes fails, so the third must not be sent and the whole call returns
  // 0.
  drivers.FailNthCall(klt::kDeviceName, 2);
  EXPECT_EQ(QOR(QorLed_Set)(7, 3, pairs, 0, 0, 0), 0);
  EXPECT_THAT(Codes(klt::kDeviceName), ElementsAre(0xB2EE0u, 0xB2EE4u));
}

TEST_F(QorApiTest, LedPatternRefusesMorePairsThanTheBlockHoldsAndMissingPairs) {
  // One pair more than the block holds. Both refusals must happen before anything reaches the
  // driver.
  std::vector<QorLedPair> pairs(71, QorLedPair{9, 9});
  EXPECT_EQ(QOR(QorLed_Set)(1, 71, pairs.data(), 0, 0, 0), 0);
  EXPECT_EQ(QOR(QorLed_Set)(1, 2, nullptr, 0, 0, 0), 0);
  EXPECT_TRUE(drivers.Calls(klt::kDeviceName).empty());
  EXPECT_EQ(QOR(QorLed_Set)(1, 70, pairs.data(), 0, 0, 0), 1);
  // Byte 147 is the second half of the 70th pair, the last byte before the fields at 148.
  EXPECT_EQ(drivers.Calls(klt::kDeviceName)[0].in[147], 9);
  // A null pointer is accepted when the pair count is 0.
  EXPECT_EQ(QOR(QorLed_Set)(1, 0, nullptr, 0, 0, 0), 1);
}

// The setters share one block that is sent whole each time, so a value set by one call is still
// there in later calls with other codes.
TEST_F(QorApiTest, SettersWriteTheirFieldsAndEarlierFieldsTravelAlong) {
  EXPECT_EQ(QOR(QorLed_Start)(5), 1);
  EXPECT_EQ(QOR(QorLed_Stop)(6), 1);
  EXPECT_EQ(QOR(QorSysLED_Set)(11, 12), 1);
  EXPECT_EQ(QOR(QorLMisc_Set)(21, 22), 1);
  EXPECT_EQ(QOR(QorADCParameterControl_Set)(31, 32, 33, 34), 1);
  EXPECT_EQ(QOR(QorLCMCtrl_Set)(41, 42), 1);
  EXPECT_EQ(QOR(QorNAVIAutoCtrl_Set)(51, 52), 1);
  EXPECT_EQ(QOR(QorLEDOffsetCtrl_Set)(61, 62), 1);
  EXPECT_EQ(QOR(QorMFGTest_Set)(9), 1);
  auto calls = drivers.Calls(klt::kDeviceName);
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_THAT(Codes(klt::kDeviceName), ElementsAreArray({0xB2EECu, 0xB2EECu, 0xB2F5Cu, 0xB2EF0u, 0xB2EF4u, 0xB2EF8u,
                                                         0xB2F68u, 0xB2F8Cu, 0xB2F80u}));
  EXPECT_EQ(WordAt(calls[0].in, 160), 1u);
  EXPECT_EQ(WordAt(calls[0].in, 164), 5u);
  // Start and stop send the same code; the word at 160 tells them apart, 1 for start and 0 for
  // stop.
  EXPECT_EQ(WordAt(calls[1].in, 160), 0u);
  EXPECT_EQ(WordAt(calls[1].in, 164), 6u);
  EXPECT_EQ(WordAt(calls[3].in, 200), 11u);  // the system LED values ride along with the misc code
  EXPECT_EQ(WordAt(calls[3].in, 204), 12u);
  EXPECT_EQ(WordAt(calls[3].in, 168), 21u);
  const auto& last = calls[8].in;
  // Offset 160 holds 9 because the last setter writes the word that start and stop use, while 164
  // still has the 6 from the stop call.
  const std::pair<std::size_t, std::uint32_t> fields[] = {{168, 21}, {172, 22}, {176, 31}, {188, 34},
                                                          {192, 41}, {196, 42}, {208, 51}, {212, 52},
                                                          {216, 61}, {220, 62}, {160, 9},  {164, 6}};
  for (auto [offset, value] : fields) EXPECT_EQ(WordAt(last, offset), value) << "offset " << offset;
}

TEST_F(QorApiTest, ReadsAnswerOneByteAndLeaveItWhenTheDeviceIsMissing) {
  drivers.SetLedControlReading(klt::kAdcRead, 0x5A);
  std::uint8_t value = 0;
  EXPECT_EQ(QOR(QorADC_Read)(&value), 1);
  EXPECT_EQ(value, 0x5A);
  auto calls = drivers.Calls(klt::kDeviceName);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 0xB2F10u);
  EXPECT_EQ(calls[0].outSize, 1u);

  drivers.SetDeviceMissing(klt::kDeviceName, true);
  // A value the reading did not give, so a write by the failing call would show.
  value = 0xEE;
  EXPECT_EQ(QOR(QorLVer_Read)(&value), 0);
  EXPECT_EQ(QOR(QorLed_Set)(1, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(value, 0xEE);
  EXPECT_EQ(QOR(QorADC_Read)(nullptr), 0);
}

}  // namespace
