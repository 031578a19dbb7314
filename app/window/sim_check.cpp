#include "app/window/sim_check.h"

#include "platform/process/process.h"

namespace Lumvik {

void CheckSimState(ISimCard* card) {
  if (!card || !card->Open()) return;
  std::uint32_t state = 0;
  const std::int32_t result = card->GetPhoneLockedState(&state);
  const bool ended = result == kSimNotPresent || result == kSimUnavailable;
  if (!ended && result >= 0 && state != 0 && state != 1) process::Launch(u"Cardell.exe", u"");
  card->Close();
}

}  // namespace Lumvik
