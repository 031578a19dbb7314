/*
 * Answers the radio calls from state held in one process-wide object, with no modem behind it.
 * Each call locks that object, checks the handle and returns either a set error or, when a test
 * has supplied a result, a command id from Deliver. Deliver passes the result to the client's
 * callback on a separate thread, and JoinDeliveries waits for those threads before an interface
 * closes or a TestControl ends. TestControl changes the answers and reads back what was recorded.
 */
#include "platform/ril/ril.h"

#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ril/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace ril {
namespace {

// A result on its way to a client, from the thread that delivers it.
struct Delivery {
  // The interface the result belongs to, so that closing one waits for its own deliveries only.
  HRIL ril = 0;
  std::thread thread;
};

// The initial values are the production answers. An empty optional means that the command is not
// taken.
struct TestState {
  HRESULT initializeResult = S_OK;
  HRESULT devSpecificResult = E_NOTIMPL;
  std::optional<testing::Result> userIdentity;
  std::optional<testing::Result> devSpecific;
  bool answerBeforeReturning = false;
  std::vector<testing::Opening> openings;
  std::vector<std::vector<std::uint8_t>> commands;
};

struct Client {
  RILRESULTCALLBACK onResult = nullptr;
  std::uint32_t param = 0;
};

// Handles start at 1 because JoinDeliveries reads 0 as "every interface". Command ids start at 1
// so that they are positive and cannot be mistaken for S_OK or an error.
struct OpenInterfaces {
  HRIL nextHandle = 1;
  HRESULT nextCommand = 1;
  std::map<HRIL, Client> open;
  std::vector<Delivery> deliveries;
};

using Radio = stand_in::StandIn<TestState, OpenInterfaces>;

// Everlasting: the application closes the radio during process exit.
Radio& TheRadio() { return stand_in::Everlasting<Radio>(); }

// Takes the command: its result goes to the client from a thread of its own,
// which starts once the call has returned the command id (the lock is free),
// or has finished before it returns when the test face asks for that.
HRESULT Deliver(Radio::Access& radio, HRIL ril, const testing::Result& result) {
  // The caller must have checked, under this same lock, that `ril` is open, or at() throws. The
  // client is copied so that the thread does not need the map.
  const Client client = radio.kept().open.at(ril);
  const HRESULT command = radio.kept().nextCommand++;
  // Without a callback the command still gets its id, and the result is dropped.
  if (!client.onResult) return command;
  auto deliver = [client, command, result] {
    client.onResult(result.code, command, result.data.data(), static_cast<std::uint32_t>(result.data.size()),
                    client.param);
  };
  if (radio.test().answerBeforeReturning) {
    // The caller still holds the lock during this join, so in this mode the callback must not call
    // the radio.
    std::thread(deliver).join();
  } else {
    radio.kept().deliveries.push_back({ril, std::thread([deliver] {
                                         // Blocks until the caller's access ends and releases the
                                         // lock again at once, so the callback runs without it and
                                         // may call the radio.
                                         TheRadio().Lock();  // the call has returned
                                         deliver();
                                       })});
  }
  return command;
}

// Waits for the deliveries of `ril` (every one when 0), outside the lock.
void JoinDeliveries(HRIL ril) {
  // The threads are moved out under the lock but joined after it is released. Each may still be
  // waiting for that lock, and joining while holding it would never end.
  std::vector<Delivery> finishing;
  {
    auto radio = TheRadio().Lock();
    auto& deliveries = radio.kept().deliveries;
    for (auto it = deliveries.begin(); it != deliveries.end();) {
      if (ril == 0 || it->ril == ril) {
        finishing.push_back(std::move(*it));
        it = deliveries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Delivery& delivery : finishing) delivery.thread.join();
}

}  // namespace

HRESULT RIL_Initialize(std::uint32_t port, RILRESULTCALLBACK resultCallback, RILNOTIFYCALLBACK,
                       std::uint32_t notificationClasses, std::uint32_t param, HRIL* ril) {
  if (!ril || port == 0) return E_INVALIDARG;
  auto radio = TheRadio().Lock();
  // Recorded before the answer is chosen, so refused openings appear in Openings too.
  if (radio.Recording()) radio.test().openings.push_back({port, notificationClasses});
  // Only a negative result refuses. Any other value set by a test still opens the interface and
  // returns S_OK.
  if (radio.test().initializeResult < 0) return radio.test().initializeResult;
  *ril = radio.kept().nextHandle++;
  radio.kept().open[*ril] = Client{resultCallback, param};
  return S_OK;
}

HRESULT RIL_GetUserIdentity(HRIL ril) {
  auto radio = TheRadio().Lock();
  if (!radio.kept().open.contains(ril)) return E_INVALIDARG;
  if (!radio.test().userIdentity) return E_NOTIMPL;
  return Deliver(radio, ril, *radio.test().userIdentity);
}

HRESULT RIL_DevSpecific(HRIL ril, const std::uint8_t* params, std::uint32_t size) {
  auto radio = TheRadio().Lock();
  // A null pointer is accepted with size 0, which records an empty command.
  if (!radio.kept().open.contains(ril) || (!params && size)) return E_INVALIDARG;
  if (radio.Recording()) radio.test().commands.emplace_back(params, params + size);
  // A supplied result takes precedence over the plain return code set with SetDevSpecificResult.
  if (radio.test().devSpecific) return Deliver(radio, ril, *radio.test().devSpecific);
  return radio.test().devSpecificResult;
}

HRESULT RIL_Deinitialize(HRIL ril) {
  // Joining comes first, so the client is still registered while its last results arrive. An
  // unknown handle has nothing to join and fails below.
  JoinDeliveries(ril);
  return TheRadio().Lock().kept().open.erase(ril) ? S_OK : E_INVALIDARG;
}

namespace testing {

TestControl::TestControl() { TheRadio().StartRecording(); }

TestControl::~TestControl() {
  // Waits before the reset, so no callback from this test runs into the next one.
  JoinDeliveries(0);
  TheRadio().Reset();
}

void TestControl::SetInitializeResult(HRESULT result) { TheRadio().Lock().test().initializeResult = result; }

void TestControl::SetDevSpecificResult(HRESULT result) { TheRadio().Lock().test().devSpecificResult = result; }

void TestControl::AnswerUserIdentity(Result result) { TheRadio().Lock().test().userIdentity = std::move(result); }

void TestControl::AnswerDevSpecific(Result result) { TheRadio().Lock().test().devSpecific = std::move(result); }

void TestControl::AnswerBeforeReturning(bool before) { TheRadio().Lock().test().answerBeforeReturning = before; }

// Returns a copy made while the lock is held, so later calls do not alter it.
std::vector<Opening> TestControl::Openings() const { return TheRadio().Lock().test().openings; }

std::vector<std::vector<std::uint8_t>> TestControl::Commands() const { return TheRadio().Lock().test().commands; }

int TestControl::OpenCount() const { return static_cast<int>(TheRadio().Lock().kept().open.size()); }

}  // namespace testing
}  // namespace ril
