// Lumvik::SoftkeyState: the current left and right soft keys, their stacks
// of saved soft keys and the lock.
//
// Which side: 0 left (menu-bar command 40000), 1 right (40001); any other
// value changes nothing. Setting a soft key while unlocked makes it current
// and shows its text through the bar. While locked (a dialog owns the keys)
// the bar does not change: the newest saved soft key of that side is replaced
// by the one given (or it is saved when the stack is empty, after the stacks
// were cleared), so the key shown after the unlock is the last one set during
// the lock. Restore pops one saved soft key per side back into the current
// ones; an empty stack logs "Attempted to restore a LSK that isn't in the
// stack!" (or RSK) to the given logger at level 0 and leaves that side.
//
// Input gating and bringing the window forward before a press are the
// application's; Press runs the current soft key of a side.
//
// Owned by the application; UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "app/softkeys/softkey.h"
#include "foundation/log/scoped_log.h"

namespace Lumvik {

// Where the current soft keys are shown: the menu bar of the window.
class ISoftkeyBar {
 public:
  virtual ~ISoftkeyBar() = default;
  // The soft key of `which` became current with `text`.
  virtual void ShowSoftkeyText(std::int32_t which, const BString& text) = 0;
};

class SoftkeyState {
 public:
  static constexpr std::int32_t kLeft = 0;
  static constexpr std::int32_t kRight = 1;
  static constexpr std::int32_t kLeftCommand = 40000;
  static constexpr std::int32_t kRightCommand = 40001;

  SoftkeyState(ISoftkeyBar& bar, boost::intrusive_ptr<Log::IScopedLog> log) : m_Bar(bar), m_Log(std::move(log)) {}

  void SetSoftkey(std::int32_t which, const Softkey& softkey);
  // Pushes a copy of each current soft key onto its stack.
  void Save();
  void Restore();
  // Unlocks first when locked; saves, sets both keys and locks.
  void Lock(const Softkey& left, const Softkey& right);
  // Clears the lock and restores.
  void Unlock();
  // Empties both stacks (a page change begins).
  void ClearStacks();
  // Runs the current soft key of `which`.
  void Press(std::int32_t which) const;

  bool IsLocked() const { return m_Locked; }
  // The current soft key of a side; an empty one for any other value.
  const Softkey& GetSoftkey(std::int32_t which) const;
  const std::vector<Softkey>& GetStack(std::int32_t which) const;

 private:
  static bool IsSide(std::int32_t which) { return which == kLeft || which == kRight; }
  void RestoreSide(std::int32_t which, const char16_t* emptyMessage);

  ISoftkeyBar& m_Bar;
  boost::intrusive_ptr<Log::IScopedLog> m_Log;
  std::array<Softkey, 2> m_Current;
  std::array<std::vector<Softkey>, 2> m_Stacks;
  bool m_Locked = false;
};

}  // namespace Lumvik
