// The SIM check run once after start-up (WM_SIM_CHECK): when the phone is
// locked behind its SIM, the SIM manager "Cardell.exe" is started so the
// user can unlock it.
//
// ISimCard is the cellular core's SIM interface as the check uses it (open a
// handle, read the phone-locked state, close). The device gives it through
// ShellState::simCard; without one, the handle cannot be opened and the check
// ends. UI thread.
#pragma once

#include <cstdint>

namespace Lumvik {

class ISimCard {
 public:
  virtual ~ISimCard() = default;
  virtual bool Open() = 0;
  // An HRESULT; on success `state` holds the locked state (0 and 1: not locked).
  virtual std::int32_t GetPhoneLockedState(std::uint32_t* state) = 0;
  virtual void Close() = 0;
};

// Results of the locked-state read that end the check at once.
inline constexpr std::int32_t kSimNotPresent = static_cast<std::int32_t>(0x88000207);
inline constexpr std::int32_t kSimUnavailable = static_cast<std::int32_t>(0x88000064);

void CheckSimState(ISimCard* card);

}  // namespace Lumvik
