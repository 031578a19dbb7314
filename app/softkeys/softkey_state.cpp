/*
 * Keeps the soft keys of both sides and routes each change either to the bar or, under the lock,
 * to the saved stack. Lock and Unlock are built from Save, SetSoftkey and Restore, so the moment
 * at which m_Locked changes decides where SetSoftkey writes.
 */
#include "app/softkeys/softkey_state.h"

namespace Lumvik {

void SoftkeyState::SetSoftkey(std::int32_t which, const Softkey& softkey) {
  if (!IsSide(which)) return;
  if (m_Locked) {
    std::vector<Softkey>& stack = m_Stacks[which];
    if (stack.empty()) {
      stack.push_back(softkey);
    } else {
      stack.back() = softkey;
    }
    return;
  }
  m_Current[which] = softkey;
  m_Bar.ShowSoftkeyText(which, softkey.GetText());
}

void SoftkeyState::Save() {
  m_Stacks[kLeft].push_back(m_Current[kLeft]);
  m_Stacks[kRight].push_back(m_Current[kRight]);
}

void SoftkeyState::RestoreSide(std::int32_t which, const char16_t* emptyMessage) {
  std::vector<Softkey>& stack = m_Stacks[which];
  if (stack.empty()) {
    if (m_Log && m_Log->IsEnabled(0)) *m_Log->CreateStream(0) << emptyMessage;
    return;
  }
  const Softkey saved = stack.back();
  SetSoftkey(which, saved);
  stack.pop_back();
}

void SoftkeyState::Restore() {
  RestoreSide(kLeft, u"Attempted to restore a LSK that isn't in the stack!");
  RestoreSide(kRight, u"Attempted to restore a RSK that isn't in the stack!");
}

void SoftkeyState::Lock(const Softkey& left, const Softkey& right) {
  if (m_Locked) Unlock();
  Save();
  SetSoftkey(kLeft, left);
  SetSoftkey(kRight, right);
  // Set last, so the two keys above still reach the bar. With A current, locking with D stacks A
  // and shows D; setting B now replaces the stacked A, and Unlock shows B.
  m_Locked = true;
}

void SoftkeyState::Unlock() {
  // Must come before Restore: while still locked, SetSoftkey would write the saved key back to the
  // stack and the pop would then drop it.
  m_Locked = false;
  Restore();
}

void SoftkeyState::ClearStacks() {
  m_Stacks[kLeft].clear();
  m_Stacks[kRight].clear();
}

void SoftkeyState::Press(std::int32_t which) const {
  if (!IsSide(which)) return;
  const Softkey pressed = m_Current[which];  // the callback may replace the current key
  pressed.Press();
}

const Softkey& SoftkeyState::GetSoftkey(std::int32_t which) const {
  static const Softkey kEmpty;
  return IsSide(which) ? m_Current[which] : kEmpty;
}

const std::vector<Softkey>& SoftkeyState::GetStack(std::int32_t which) const {
  static const std::vector<Softkey> kNone;
  return IsSide(which) ? m_Stacks[which] : kNone;
}

}  // namespace Lumvik
