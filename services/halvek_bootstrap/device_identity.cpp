#include "services/halvek_bootstrap/device_identity.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/log/debug_printf.h"
#include "platform/ril/ril.h"
#include "services/machine_status/status/machine_status.h"

namespace Lumvik::Services::HalvekBootstrap {
namespace {

constexpr std::uint32_t kRadioPort = 1;
constexpr std::uint32_t kAllNotificationClasses = 0x00FF0000;
constexpr auto kAnswerWait = std::chrono::milliseconds(2000);
constexpr std::size_t kMeidBytes = 15;
constexpr std::size_t kNaiBytes = 72;
// Two little-endian 32-bit words: 3020 (the NAI query) and 0.
constexpr std::uint8_t kNaiCommand[8] = {0xCC, 0x0B, 0, 0, 0, 0, 0, 0};
constexpr ril::HRESULT kNoCommand = -1;

// 8-bit text up to its first zero byte and at most `limit` bytes, each byte one character.
BString Widened(const void* data, std::uint32_t size, std::size_t limit) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t available = bytes ? std::min<std::size_t>(size, limit) : 0;
  std::u16string text;
  for (std::size_t i = 0; i < available && bytes[i] != 0; ++i) text.push_back(bytes[i]);
  return BString(text.data(), static_cast<std::int32_t>(text.size()));
}

void IgnoreNotification(std::uint32_t, const void*, std::uint32_t, std::uint32_t) {}

// One identity read: the radio's answers arrive on its thread, through the
// result callback, while the reading thread waits.
class RadioReader {
 public:
  enum class Query { Meid, Nai };

  RadioReader();
  ~RadioReader();
  RadioReader(const RadioReader&) = delete;
  RadioReader& operator=(const RadioReader&) = delete;

  static void OnResult(std::uint32_t code, ril::HRESULT command, const void* data, std::uint32_t size,
                       std::uint32_t param);

  // Sends the query (through `send`, which answers the command id or a
  // failure) and waits for its answer unless the radio refused it. When the
  // id is kept, answers that come before `send` has returned it are held
  // until it is known, so the awaited one is recognised whenever it comes.
  template <class Send>
  void Ask(Query query, bool keepCommandId, Send&& send) {
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Query = query;
      m_Signalled = false;
      m_Pending = kNoCommand;
      m_IdUnknown = keepCommandId;
    }
    const ril::HRESULT command = send();
    std::unique_lock<std::mutex> guard(m_Lock);
    m_IdUnknown = false;
    std::vector<Answer> early = std::exchange(m_Early, {});
    if (command < 0) return;
    if (keepCommandId) m_Pending = command;
    for (const Answer& answer : early) {
      TakeLocked(answer.code, answer.command, answer.data.data(), static_cast<std::uint32_t>(answer.data.size()));
    }
    m_Answered.wait_for(guard, kAnswerWait, [this] { return m_Signalled; });
  }

  std::uint32_t Param() const { return m_Param; }
  BString Meid() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Meid;
  }
  BString Nai() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Nai;
  }

 private:
  struct Answer {
    std::uint32_t code;
    ril::HRESULT command;
    std::vector<std::uint8_t> data;
  };

  void Take(std::uint32_t code, ril::HRESULT command, const void* data, std::uint32_t size);
  void TakeLocked(std::uint32_t code, ril::HRESULT command, const void* data, std::uint32_t size);

  std::mutex m_Lock;
  std::condition_variable m_Answered;
  bool m_Signalled = false;
  ril::HRESULT m_Pending = kNoCommand;
  bool m_IdUnknown = false;     // the kept id is not returned yet
  std::vector<Answer> m_Early;  // answers that came meanwhile
  Query m_Query = Query::Meid;
  BString m_Meid;
  BString m_Nai;
  std::uint32_t m_Param = 0;
};

// The readers alive, by the 32-bit parameter the radio hands back.
struct Readers {
  std::mutex lock;
  std::uint32_t next = 1;
  std::map<std::uint32_t, RadioReader*> alive;
};

// Never destroyed: a reader may end during the process's exit.
Readers& AllReaders() {
  static Readers& readers = *new Readers;
  return readers;
}

RadioReader::RadioReader() {
  Readers& readers = AllReaders();
  std::lock_guard<std::mutex> guard(readers.lock);
  m_Param = readers.next++;
  readers.alive[m_Param] = this;
}

RadioReader::~RadioReader() {
  Readers& readers = AllReaders();
  std::lock_guard<std::mutex> guard(readers.lock);
  readers.alive.erase(m_Param);
}

void RadioReader::OnResult(std::uint32_t code, ril::HRESULT command, const void* data, std::uint32_t size,
                           std::uint32_t param) {
  Readers& readers = AllReaders();
  std::lock_guard<std::mutex> guard(readers.lock);
  const auto found = readers.alive.find(param);
  if (found != readers.alive.end()) found->second->Take(code, command, data, size);
}

// An answer to the query asked before any id was known counts only when it
// succeeded; one carrying the awaited id counts whatever its code. Any answer
// ends the wait.
void RadioReader::Take(std::uint32_t code, ril::HRESULT command, const void* data, std::uint32_t size) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_IdUnknown) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_Early.push_back({code, command, std::vector<std::uint8_t>(bytes, bytes + (bytes ? size : 0))});
    return;
  }
  TakeLocked(code, command, data, size);
}

void RadioReader::TakeLocked(std::uint32_t code, ril::HRESULT command, const void* data, std::uint32_t size) {
  const bool counts = m_Pending == kNoCommand ? code == ril::RIL_RESULT_OK : m_Pending == command;
  if (counts && m_Query == Query::Meid) {
    m_Meid = Widened(data, size, kMeidBytes);
    DebugPrintf(u"MEID : %s \n", m_Meid);
  } else if (counts) {
    m_Nai = Widened(data, size, kNaiBytes);
    DebugPrintf(u"NAI : %s \n", m_Nai);
  }
  m_Signalled = true;
  m_Answered.notify_all();
}

}  // namespace

DeviceIdentity ReadDeviceIdentity() {
  DeviceIdentity identity;
  RadioReader reader;
  ril::HRIL radio = 0;
  if (ril::RIL_Initialize(kRadioPort, &RadioReader::OnResult, &IgnoreNotification, kAllNotificationClasses,
                          reader.Param(), &radio) != ril::S_OK ||
      radio == 0) {
    DebugPrintf(u"RIL_Initialize failed\n");
    return identity;
  }
  DebugPrintf(u"RIL_Initialize succeeded\n");
  reader.Ask(RadioReader::Query::Meid, false, [&] { return ril::RIL_GetUserIdentity(radio); });
  identity.msisdn = MachineStatus::GetPhoneNumber();
  DebugPrintf(u"MSISDN : %s \n", identity.msisdn);
  reader.Ask(RadioReader::Query::Nai, true,
             [&] { return ril::RIL_DevSpecific(radio, kNaiCommand, sizeof kNaiCommand); });
  ril::RIL_Deinitialize(radio);
  identity.meid = reader.Meid();
  identity.nai = reader.Nai();
  return identity;
}

}  // namespace Lumvik::Services::HalvekBootstrap
