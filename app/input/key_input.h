// The shell's key vocabulary between the window procedure and the engine
// movie: the movie key codes the shell adds to the platform's virtual keys,
// the mapping of platform keys onto them (ProcessKey), and which typed
// characters reach the movie at all.
//
// Pure functions and calls on the movie the caller gives. Callers test the
// application's input-enabled flag first. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace molvo {
class Movie;
}

namespace Lumvik {

// Kinds of key events given to molvo::Movie::ProcessKeyEvent.
enum KeyEventKind : std::int32_t { KeyEvent_Down = 1, KeyEvent_Up = 2 };

// Platform keys that the movie sees under codes of their own.
namespace PlatformKey {
inline constexpr std::int32_t LeftSystem = 91;
inline constexpr std::int32_t RightSystem = 92;
inline constexpr std::int32_t Talk = 114;
inline constexpr std::int32_t End = 115;
}  // namespace PlatformKey

// Movie key codes produced by the shell in addition to the platform's keys.
namespace MovieKey {
inline constexpr std::int32_t LeftSystem = 224;
inline constexpr std::int32_t RightSystem = 225;
inline constexpr std::int32_t Talk = 226;
inline constexpr std::int32_t End = 227;
inline constexpr std::int32_t Up = 228;     // flick OnUp, sensor swipe up
inline constexpr std::int32_t Down = 229;   // flick OnDown, sensor swipe down
inline constexpr std::int32_t Right = 230;  // flick OnRight
inline constexpr std::int32_t Left = 231;   // flick OnLeft
}  // namespace MovieKey

// 91 -> 224, 92 -> 225, 114 -> 226, 115 -> 227; every other code unchanged.
std::int32_t MapKeyCode(std::int32_t platformKey);

// Maps the key and hands it with kind and flag to the movie; true when the
// movie consumed it.
bool ProcessKey(molvo::Movie& movie, std::int32_t kind, std::int32_t keyCode, std::int32_t flag = 0);

// A key down followed by the same key up; what the movie did with each.
struct KeyPress {
  bool downConsumed = false;
  bool upConsumed = false;
};
KeyPress SendKeyPress(molvo::Movie& movie, std::int32_t keyCode);

// The keys that reach the movie as key-down and key-up messages: the arrows
// (37 to 40), return (13) and space (32).
bool IsNavigationKey(std::int32_t key);

// The movie key of a typed character: letters a to z as upper case, others
// unchanged, and nothing for the characters whose codes equal the navigation
// keys ('(' is 40, '&' is 38, ...), which arrive as key messages instead.
std::optional<std::int32_t> KeyOfCharacter(std::int32_t character);

}  // namespace Lumvik
