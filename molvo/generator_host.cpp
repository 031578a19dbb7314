/*
 * Binds a list generator to its host and defers its recycle work to that host's Dispatcher. At
 * most one step is outstanding: PostStep hands it over at once, while PostStepWhenQuiet parks it
 * behind a one-shot timer measured from the last NoteHandBack. The timer callback has no object
 * pointer, so a process-wide table leads from timer id to host. CancelStep undoes either state,
 * and the destructor relies on it because the posted callback captures `this`. ItemPool stands
 * apart and owns the raw item pointers it holds.
 */
#include "molvo/generator_host.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "foundation/dispatch/dispatcher.h"
#include "molvo_base/debug.h"
#include "platform/clock/clock.h"
#include "platform/windows/timer.h"

namespace molvo {

namespace {

// A recycle step works this long before it yields to the UI loop.
constexpr std::uint32_t kRecycleSliceMs = 20;

// The hosts whose step waits for quiet, by their timer. Never destroyed:
// generators that scripts own go while the program's statics go at exit.
std::unordered_map<win::UINT_PTR, GeneratorHost*>& WaitingHosts() {
  static auto* const table = new std::unordered_map<win::UINT_PTR, GeneratorHost*>;
  return *table;
}

}  // namespace

GeneratorHost::GeneratorHost(bool reportsAssertions, const char* header, const GeneratorCheckLines& lines)
    : m_ReportsAssertions(reportsAssertions), m_Header(header), m_Lines(lines) {}

GeneratorHost::~GeneratorHost() { CancelStep(); }

void GeneratorHost::Check(bool holds, const char* expression, int line, const char* header) const {
  if (!holds && m_ReportsAssertions) Debug::AssertFailure(expression, header ? header : m_Header, line);
}

// --- the binding ---

bool GeneratorHost::CheckUnbound() const {
  Check(!m_Bound, "!m_Initialized", m_Lines.boundTwice);
  return !m_Bound;
}

void GeneratorHost::Bind(IListHost* host, Movie* platform, LibraryManager* library) {
  Check(host != nullptr, "pHost != NULL", m_Lines.noHost);
  Check(platform != nullptr, "pPlatform != NULL", m_Lines.noPlatform);
  Check(library != nullptr, "pLibrary != NULL", m_Lines.noLibrary);
  m_Host = host;
  m_Platform = platform;
  m_Library = library;
  m_Dispatcher = host ? host->GetDispatcher() : nullptr;
  // The id is what CancelStep later passes to the Dispatcher; -1 means there was no Dispatcher,
  // and PostStep then drops every step.
  m_PostId = m_Dispatcher ? m_Dispatcher->NewId() : -1;
  m_Bound = true;
}

void GeneratorHost::CheckBound() const { Check(m_Bound, "m_Initialized", m_Lines.notBound); }

void GeneratorHost::Unbind() {
  m_Host = nullptr;
  m_Platform = nullptr;
  m_Library = nullptr;
  m_Dispatcher = nullptr;
  m_Bound = false;
}

// --- the settings ---

bool GeneratorHost::SetImmediateRecycle(bool immediate) {
  m_ImmediateRecycle = immediate;
  return immediate;
}

bool GeneratorHost::EndHint() {
  Check(m_HintDelayVirtualization > 0, "m_HintDelayVirtualization > 0", m_Lines.hintUnbalanced);
  return --m_HintDelayVirtualization == 0;
}

// --- the posted step ---

void GeneratorHost::NoteHandBack() { m_LastHandBack = Now(); }

void GeneratorHost::PostStep(std::function<void()> step) {
  if (m_StepPosted || !m_Dispatcher) return;
  StopWaiting();
  m_StepPosted = true;
  // The flag is cleared before the step runs, so a step with work left can post itself again.
  m_Dispatcher->Post(m_PostId, [this, step = std::move(step)] {
    m_StepPosted = false;
    step();
  });
}

void GeneratorHost::PostStepWhenQuiet(std::function<void()> step) {
  // Unsigned subtraction stays right when the tick count wraps past zero.
  const std::uint32_t quietFor = Now() - m_LastHandBack;
  if (quietFor > m_RecycleDelay) {
    PostStep(std::move(step));
    return;
  }
  if (m_StepPosted || m_QuietTimer != 0 || !m_Dispatcher) return;
  // The extra millisecond satisfies the strict comparison above: with a delay of 1000 and 300
  // already quiet, the timer runs 701, which makes 1001.
  m_QuietTimer = win::SetTimer(0, 0, m_RecycleDelay - quietFor + 1, &GeneratorHost::QuietTimerFired);
  if (m_QuietTimer == 0) {
    PostStep(std::move(step));  // without a timer the step polls
    return;
  }
  m_WaitingStep = std::move(step);
  WaitingHosts()[m_QuietTimer] = this;
}

void GeneratorHost::QuietTimerFired(win::HWND, win::UINT, win::UINT_PTR timerId, win::DWORD) {
  const auto found = WaitingHosts().find(timerId);
  if (found == WaitingHosts().end()) return;
  GeneratorHost& host = *found->second;
  // The step is moved out first because StopWaiting clears m_WaitingStep; StopWaiting also kills
  // the timer, which would otherwise keep firing.
  std::function<void()> step = std::move(host.m_WaitingStep);
  host.StopWaiting();
  host.PostStep(std::move(step));
}

void GeneratorHost::StopWaiting() {
  if (m_QuietTimer == 0) return;
  win::KillTimer(0, m_QuietTimer);
  WaitingHosts().erase(m_QuietTimer);
  m_QuietTimer = 0;
  m_WaitingStep = nullptr;
}

void GeneratorHost::CancelStep() {
  StopWaiting();
  if (!m_StepPosted) return;
  m_StepPosted = false;
  // Unbind may have cleared m_Dispatcher while a step was still posted, so the lookup falls back
  // to Dispatcher::Find.
  if (Dispatcher* dispatcher = m_Dispatcher ? m_Dispatcher : Dispatcher::Find()) dispatcher->Cancel(m_PostId);
}

std::uint32_t GeneratorHost::Now() { return sysclock::GetTickCount(); }

bool GeneratorHost::WithinSlice(std::uint32_t start) { return Now() - start < kRecycleSliceMs; }

// --- the pool ---

ItemPool::~ItemPool() {
  for (IListItem* item : m_Items) delete item;
}

IListItem* ItemPool::Take() {
  if (!m_Reuse || m_Items.empty()) return nullptr;
  IListItem* item = m_Items.back();
  m_Items.pop_back();
  return item;
}

void ItemPool::Put(IListItem* item) {
  // The linear search keeps an item from entering twice, which would hand it out twice and delete
  // it twice.
  if (item && std::find(m_Items.begin(), m_Items.end(), item) == m_Items.end()) m_Items.push_back(item);
}

std::vector<IListItem*> ItemPool::TakeAll() { return std::exchange(m_Items, {}); }

}  // namespace molvo
