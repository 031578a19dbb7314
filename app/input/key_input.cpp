/*
 * Translates key codes and delivers key events to a movie. Sending goes through ProcessKey, which
 * applies MapKeyCode, so callers may pass platform keys or the movie's own codes: 224 to 231 match
 * no case of the mapping and pass unchanged.
 */
#include "app/input/key_input.h"

#include "molvo/movie.h"

namespace Lumvik {

std::int32_t MapKeyCode(std::int32_t platformKey) {
  switch (platformKey) {
    case PlatformKey::LeftSystem: return MovieKey::LeftSystem;
    case PlatformKey::RightSystem: return MovieKey::RightSystem;
    case PlatformKey::Talk: return MovieKey::Talk;
    case PlatformKey::End: return MovieKey::End;
    default: return platformKey;
  }
}

bool ProcessKey(molvo::Movie& movie, std::int32_t kind, std::int32_t keyCode, std::int32_t flag) {
  return movie.ProcessKeyEvent(kind, MapKeyCode(keyCode), flag);
}

// The key up is sent even when the key down was consumed, so the movie sees a complete pair.
KeyPress SendKeyPress(molvo::Movie& movie, std::int32_t keyCode) {
  KeyPress press;
  press.downConsumed = ProcessKey(movie, KeyEvent_Down, keyCode);
  press.upConsumed = ProcessKey(movie, KeyEvent_Up, keyCode);
  return press;
}

bool IsNavigationKey(std::int32_t key) {
  switch (key) {
    case 37:
    case 38:
    case 39:
    case 40:  // left, up, right, down
    case 13:  // return
    case 32:  // space
      return true;
    default: return false;
  }
}

// For example, 'a' (97) gives 97 - 97 + 65 = 65, while '%' (37) gives nothing because it equals
// the left arrow.
std::optional<std::int32_t> KeyOfCharacter(std::int32_t character) {
  if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
  if (IsNavigationKey(character)) return std::nullopt;
  return character;
}

}  // namespace Lumvik
