/*
 * Controls the outside player through one registry key and its window. The track values are bound
 * to that key, and their text functions read the registry again rather than use the value handed
 * to them. The play methods all go through SetCommand, which writes a single command word there; a
 * true answer means the word was stored, not that the player has acted on it. IsAduioEngin and
 * LaunchAudio look for the player's window instead, so they do not need the key.
 */
#include "services/launcher/player/player_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "foundation/log/debug_printf.h"
#include "foundation/string/formatter.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_library.h"
#include "platform/tunedeck/information.h"
#include "platform/windows/window.h"

namespace Qor::Services::Launcher {

namespace protocol = tunedeck::protocol;
using protocol::Command;

namespace {

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// A missing value counts as 0, so a track without numbers shows "0:00" and offers no next or
// previous song.
std::uint32_t ReadNumber(const char16_t* name) { return tunedeck::information::ReadNumber(name).value_or(0); }

// The track's texts read their values afresh: the shared key may have been
// tried before the player created it.
BString TextOf(const char16_t* name) {
  const std::optional<std::u16string> text = tunedeck::information::ReadText(name);
  return text ? BString(text->data(), static_cast<std::int32_t>(text->size())) : BString();
}

BString TitleOf(const BString&) { return TextOf(protocol::kTitle); }

BString ArtistOf(const BString&) { return TextOf(protocol::kArtist); }

BString AsWritten(const BString&, const BString& text) { return text; }

BString DurationOf(const unsigned int&) { return DurationText(ReadNumber(protocol::kDuration)); }

// The value is bound to the position alone, but the text needs the duration too, so both are read
// here and the argument is ignored.
BString RemainingOf(const unsigned int&) {
  return RemainingTimeText(ReadNumber(protocol::kDuration), ReadNumber(protocol::kPosition));
}

Lumvik::Services::RegistryKeyPtr InformationKey() {
  return std::make_shared<Lumvik::Services::RegistryKey>(winreg::HKEY_LOCAL_MACHINE,
                                                         BString(protocol::kInformationKey));
}

bool PlayerWindowExists() { return win::FindWindow(protocol::kWindowClass, nullptr) != 0; }

}  // namespace

BString DurationText(std::uint32_t seconds) {
  // Minutes are not folded into hours: 3725 seconds give "62:05".
  return BString(formatting::Format(u"%d:%02d", seconds / 60, seconds % 60).c_str());
}

BString RemainingTimeText(std::uint32_t duration, std::uint32_t position) {
  // The subtraction is unsigned: position 250 in a track of 245 would wrap to a huge number
  // without the test. At position 200 the 45 seconds left give "-0:45".
  const std::uint32_t remaining = position < duration ? duration - position : 0;
  return BString(formatting::Format(u"-%d:%02d", remaining / 60, remaining % 60).c_str());
}

// Lives until process exit, like the other services' singletons.
PlayerController& PlayerController::Instance() {
  static PlayerController controller;
  return controller;
}

PlayerController::PlayerController() : PlayerController(SleepFor) {}

PlayerController::PlayerController(Sleeper sleeper) : PlayerController(std::move(sleeper), InformationKey()) {}

// All six values get copies of the same pointer, so they share one key object. The two texts also
// get AsWritten, which passes a written text through unchanged.
PlayerController::PlayerController(Sleeper sleeper, Lumvik::Services::RegistryKeyPtr informationKey)
    : Title(informationKey, BString(protocol::kTitle), &TitleOf, &AsWritten),
      ArtistName(informationKey, BString(protocol::kArtist), &ArtistOf, &AsWritten),
      RemainTime(informationKey, BString(protocol::kPosition), &RemainingOf),
      Duration(informationKey, BString(protocol::kDuration), &DurationOf),
      PlayingIndex(informationKey, BString(protocol::kNowPlayingIndex)),
      Status(informationKey, BString(protocol::kStatus)),
      sleep_(std::move(sleeper)) {}

bool PlayerController::SetCommand(Command code) {
  const auto number = static_cast<std::uint32_t>(code);
  DebugPrintf(u"+[PlayerController::SetCommand] cmd: %d", number);
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, 0, 0, &key) !=
      winreg::ERROR_SUCCESS) {
    DebugPrintf(u"[PlayerController::SetCommand] <Error> Open registry failed!");
    return false;
  }
  DebugPrintf(u"[PlayerController::SetCommand] open MY_MUSIC_ENG_INFORMATION_SUBKEY successfully.");
  // Drawn only after the key has opened, so a failed open uses up no sequence number. Sequence 3
  // with code 2 makes 0x00030002.
  const std::uint32_t word = sequence_.NextWord(code);
  if (winreg::RegSetValueEx(key, protocol::kCommand, 0, winreg::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&word),
                            sizeof word) != winreg::ERROR_SUCCESS) {
    DebugPrintf(u"[PlayerController::SetCommand] <Error> set registry value failed! Creating the plyaing list failed!");
    winreg::RegCloseKey(key);
    return false;
  }
  // The result of the flush is not looked at, so only the open and the write decide the answer.
  winreg::RegFlushKey(winreg::HKEY_LOCAL_MACHINE);
  DebugPrintf(u"[PlayerController::SetCommand] set command to %d (%d)successfully.", word, number);
  winreg::RegCloseKey(key);
  DebugPrintf(u"-[PlayerController::SetCommand] cmd: %d", number);
  return true;
}

PlayerController::BOOL PlayerController::Play() {
  DebugPrintf(u"[PlayerController::Play]");
  return SetCommand(Command::Play);
}

PlayerController::BOOL PlayerController::Pause() {
  DebugPrintf(u"[PlayerController::Pause]");
  return SetCommand(Command::Pause);
}

PlayerController::BOOL PlayerController::PlayNextSong() {
  DebugPrintf(u"[PlayerController::PlayNextSong]");
  return SetCommand(Command::Next);
}

PlayerController::BOOL PlayerController::PlayPreviousSong() {
  DebugPrintf(u"[PlayerController::PlayPreviousSong]");
  return SetCommand(Command::Previous);
}

bool PlayerController::LoadAllSongs() {
  DebugPrintf(u"+[PlayerController::LoadAllSongs]");
  const bool sent = SetCommand(Command::PlayAll);
  DebugPrintf(u"_[PlayerController::LoadAllSongs] Success? %d", sent ? 1 : 0);
  return sent;
}

// Tests one bit of the availability flags, which are read again on each call.
bool PlayerController::IsNextSong() { return (ReadNumber(protocol::kAvailable) & protocol::kAvailableNext) != 0; }

bool PlayerController::IsPrevSong() { return (ReadNumber(protocol::kAvailable) & protocol::kAvailablePrevious) != 0; }

bool PlayerController::IsAduioEngin() {
  DebugPrintf(u"+[PlayerController::IsAduioEngin]");
  const bool exists = PlayerWindowExists();
  DebugPrintf(u"-[PlayerController::IsAduioEngin] Exist? %d", exists ? 1 : 0);
  return exists;
}

bool PlayerController::LaunchAudio() {
  DebugPrintf(u"+[PlayerController::LaunchAudio]");
  shell::SHELLEXECUTEINFO start;
  start.lpFile = protocol::kProgram;
  start.lpParameters = protocol::kMinimizedStart;
  // Shows the window without activating it, so the launcher keeps the focus.
  start.nShow = win::SW_SHOWNA;
  // The result of the start is not used; the appearance of the window alone decides success.
  shell::ShellExecuteEx(&start);
  // The window is looked for before each sleep, so a player already running is found without
  // waiting. Otherwise the calling thread is held for up to 50 x 100 ms, about 5 seconds.
  for (int poll = 0; poll < kLaunchPolls; ++poll) {
    if (PlayerWindowExists()) {
      DebugPrintf(u"[PlayerController::LaunchAudio] Launch Tunedeck engine successfully");
      DebugPrintf(u"-[PlayerController::LaunchAudio]");
      return true;
    }
    sleep_(kLaunchPollInterval);
  }
  DebugPrintf(u"-[PlayerController::LaunchAudio]");
  return false;
}

}  // namespace Qor::Services::Launcher
