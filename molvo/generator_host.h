// What every list generator keeps the same way, whatever its indexing: its
// binding to the list that hosts it, its recycle settings and the recycle
// step it posts on the host's Dispatcher, and its pool of released items.
//
//  - GeneratorHost: the binding (host, movie, library, the host's
//    Dispatcher), the settings (immediate recycle, delay hints, threshold,
//    delay), the posted step and the assertion reporter. A step that waits
//    for the list to become quiet waits on a thread timer of the UI thread
//    and is posted when the delay has run out, so waiting posts nothing and
//    leaves the UI loop free to render.
//  - ItemPool: released items kept for reuse, last in, first out.
//  - HostedGenerator<Feed>: a generator interface's settings answered by its
//    GeneratorHost; the generator decides what a change of them recycles
//    (`ScheduleRecycle`).
//
// Rules: a generator owns its GeneratorHost and pools. Deleting a
// GeneratorHost cancels a posted step; deleting a pool deletes its items.
// Misuse is reported through Debug::AssertFailure (unless the generator's
// item type is quiet) under the generator's header name and line, and the
// operation carries on. UI thread only; only the Dispatcher is shared with
// other threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "molvo/list.h"
#include "platform/windows/types.h"

class Dispatcher;

namespace molvo {

// The lines the shared checks report at, per generator kind.
struct GeneratorCheckLines {
  int boundTwice;
  int noHost;
  int noPlatform;
  int noLibrary;
  int notBound;
  int hintUnbalanced;
};

class GeneratorHost {
 public:
  GeneratorHost(bool reportsAssertions, const char* header, const GeneratorCheckLines& lines);
  ~GeneratorHost();
  GeneratorHost(const GeneratorHost&) = delete;
  GeneratorHost& operator=(const GeneratorHost&) = delete;

  // Reports `expression` at `line` of `header` (the generator's own by
  // default) unless it holds or the item type is quiet.
  void Check(bool holds, const char* expression, int line, const char* header = nullptr) const;

  // --- the binding ---
  bool IsBound() const { return m_Bound; }
  // Reports a bound generator and answers false: the caller unbinds it first.
  bool CheckUnbound() const;
  // Reports a null argument and binds all the same; takes the host's Dispatcher.
  void Bind(IListHost* host, Movie* platform, LibraryManager* library);
  void CheckBound() const;
  // Forgets the host; a posted step stays posted (CancelStep).
  void Unbind();
  IListHost* Host() const { return m_Host; }

  // --- the settings ---
  bool GetImmediateRecycle() const { return m_ImmediateRecycle; }
  // Whether the generator should now recycle what waits.
  bool SetImmediateRecycle(bool immediate);
  void BeginHint() { ++m_HintDelayVirtualization; }
  // Whether the last open hint closed (the generator should now recycle).
  bool EndHint();
  bool HintOpen() const { return m_HintDelayVirtualization != 0; }
  std::uint32_t GetRecycleThreshold() const { return m_RecycleThreshold; }
  void SetRecycleThreshold(std::uint32_t threshold) { m_RecycleThreshold = threshold; }
  std::uint32_t GetRecycleDelay() const { return m_RecycleDelay; }
  void SetRecycleDelay(std::uint32_t milliseconds) { m_RecycleDelay = milliseconds; }

  // --- the posted step ---
  // Notes that an index or entry was just handed back (the delay runs from here).
  void NoteHandBack();
  // Posts `step` unless a step is posted or the host gave no Dispatcher; a
  // step waiting for quiet is posted at once instead.
  void PostStep(std::function<void()> step);
  // Posts `step` once the list has been quiet longer than the delay: at once
  // when it already has, else when a thread timer finds the delay run out.
  // Nothing when a step is posted or waits already.
  void PostStepWhenQuiet(std::function<void()> step);
  // Drops a posted or waiting step.
  void CancelStep();
  // The time a running step starts from.
  static std::uint32_t Now();
  // Whether the list has been quiet longer than the delay at `start`.
  bool QuietAt(std::uint32_t start) const { return start - m_LastHandBack > m_RecycleDelay; }
  // Whether a step that began at `start` may go on without yielding to the UI loop.
  static bool WithinSlice(std::uint32_t start);

 private:
  static void QuietTimerFired(win::HWND window, win::UINT message, win::UINT_PTR timerId, win::DWORD tickCount);
  void StopWaiting();

  const bool m_ReportsAssertions;
  const char* const m_Header;
  const GeneratorCheckLines m_Lines;
  bool m_Bound = false;
  IListHost* m_Host = nullptr;
  Movie* m_Platform = nullptr;
  LibraryManager* m_Library = nullptr;
  Dispatcher* m_Dispatcher = nullptr;  // the host's, taken at Bind
  std::int32_t m_PostId = -1;
  bool m_StepPosted = false;
  win::UINT_PTR m_QuietTimer = 0;       // the thread timer of a waiting step; 0 when none waits
  std::function<void()> m_WaitingStep;  // posted when the quiet timer fires
  std::uint32_t m_LastHandBack = 0;
  std::int32_t m_HintDelayVirtualization = 0;
  bool m_ImmediateRecycle = false;
  std::uint32_t m_RecycleThreshold = 10;
  std::uint32_t m_RecycleDelay = 1000;
};

class ItemPool {
 public:
  ItemPool() = default;
  ~ItemPool();
  ItemPool(const ItemPool&) = delete;
  ItemPool& operator=(const ItemPool&) = delete;

  bool Reuses() const { return m_Reuse; }
  void SetReuse(bool reuse) { m_Reuse = reuse; }
  bool Empty() const { return m_Items.empty(); }
  // The last item put in; null when reuse is off or the pool is empty.
  IListItem* Take();
  // Keeps `item` once (null is not kept); the caller checks Reuses first.
  void Put(IListItem* item);
  // Empties the pool, handing its items to the caller.
  std::vector<IListItem*> TakeAll();

 private:
  bool m_Reuse = false;
  std::vector<IListItem*> m_Items;
};

template <class Feed>
class HostedGenerator : public Feed {
 public:
  bool GetImmediateRecycle() const override { return m_Link.GetImmediateRecycle(); }
  // True recycles what waits at once, and later hand-backs too.
  void SetImmediateRecycle(bool immediate) override {
    if (m_Link.SetImmediateRecycle(immediate)) ScheduleRecycle();
  }
  void BeginHintDelayVirtualization() override { m_Link.BeginHint(); }
  void EndHintDelayVirtualization() override {
    if (m_Link.EndHint()) ScheduleRecycle();
  }
  std::uint32_t GetRecycleThreshold() const override { return m_Link.GetRecycleThreshold(); }
  void SetRecycleThreshold(std::uint32_t threshold) override { m_Link.SetRecycleThreshold(threshold); }
  std::uint32_t GetRecycleDelay() const override { return m_Link.GetRecycleDelay(); }
  void SetRecycleDelay(std::uint32_t milliseconds) override { m_Link.SetRecycleDelay(milliseconds); }
  bool IsInitialized() const override { return m_Link.IsBound(); }

  IListHost* GetHost() const { return m_Link.Host(); }
  // The component of the entry that holds `asset` (EntryComponentOf).
  Asset* GetEntryComponent(Asset* asset) const { return EntryComponentOf(m_Link.Host(), asset); }

 protected:
  HostedGenerator(bool reportsAssertions, const char* header, const GeneratorCheckLines& lines)
      : m_Link(reportsAssertions, header, lines) {}

  void Check(bool holds, const char* expression, int line, const char* header = nullptr) const {
    m_Link.Check(holds, expression, line, header);
  }
  // Recycles what waits at once when immediate, else posts a step when one is due.
  virtual void ScheduleRecycle() = 0;

  GeneratorHost m_Link;
};

}  // namespace molvo
