/*
 * Controls the player by writing commands to its registry key and learns about it by reading the
 * values it keeps there. All commands pass through Send; the getters read afresh on each call and
 * replace a failed read with a default. Hook is the exception: it stores the volume, status and
 * hooked flag in the base class, and PlayPause later decides from that stored status. A true
 * result from a command means it was handed over, not that the player acted on it.
 */
#include "services/music/player/plyx.h"

#include <filesystem>
#include <thread>
#include <variant>
#include <vector>

#include "foundation/log/debug_printf.h"
#include "platform/device/device_path.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/tunedeck/information.h"
#include "platform/windows/window.h"

namespace Lumvik::Services::Tunedeck {

namespace protocol = tunedeck::protocol;
using protocol::Command;

namespace {

constexpr const char16_t* kSelvoClient = u"\\Program Files\\Selvoclient\\Selvoclient.exe";
constexpr const char16_t* kSelvoCatalog = u"catalog";
// The artist follows this prefix directly in the same parameter, so artist "ABC" gives
// "catalog_albums|ABC".
constexpr std::u16string_view kSelvoArtistCatalog = u"catalog_albums|";

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool StartSelvoClient(std::u16string parameter) {
  return process::LaunchArguments(kSelvoClient, {std::move(parameter)});
}

}  // namespace

// No argument, a number or a text.
struct Plyx::Argument : std::variant<std::monostate, std::uint32_t, BString> {
  using variant::variant;
};

Plyx::Plyx() : Plyx(SleepFor) {}

Plyx::Plyx(Sleeper sleeper) : sleep_(std::move(sleeper)) {}

bool Plyx::Send(Command code, const Argument& argument) {
  winreg::HKEY key = nullptr;
  // The key is opened before a sequence number is taken, so a missing key leaves no gap in the
  // sequence.
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, 0, 0, &key) !=
      winreg::ERROR_SUCCESS) {
    return true;
  }
  const std::uint32_t word = sequence_.NextWord(code);
  // A number and a text go to two different registry values. A command without argument writes
  // neither, so whatever an earlier command left there stays.
  if (const auto* number = std::get_if<std::uint32_t>(&argument)) {
    winreg::RegSetValueEx(key, protocol::kCommandValue, 0, winreg::REG_DWORD,
                          reinterpret_cast<const std::uint8_t*>(number), sizeof *number);
  } else if (const auto* text = std::get_if<BString>(&argument)) {
    // The size is in bytes and includes the terminator: a text of 3 units takes (3 + 1) * 2 = 8
    // bytes.
    const auto bytes = static_cast<std::uint32_t>((text->length() + 1) * sizeof(char16_t));
    winreg::RegSetValueEx(key, protocol::kCommandValueString, 0, winreg::REG_SZ,
                          reinterpret_cast<const std::uint8_t*>(text->text()), bytes);
  }
  winreg::RegSetValueEx(key, protocol::kCommand, 0, winreg::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&word),
                        sizeof word);
  winreg::RegCloseKey(key);
  return true;
}

bool Plyx::SendCommand(Command code) { return Send(code, Argument{}); }

bool Plyx::SendCommandValue(Command code, std::uint32_t value) { return Send(code, Argument{value}); }

bool Plyx::SendCommandString(Command code, const BString& text) { return Send(code, Argument{text}); }

std::optional<std::uint32_t> Plyx::ReadNumber(const char16_t* name) { return tunedeck::information::ReadNumber(name); }

std::optional<BString> Plyx::ReadText(const char16_t* name) {
  const auto text = tunedeck::information::ReadText(name);
  if (!text) return std::nullopt;
  return BString(text->c_str());
}

bool Plyx::PlayerWindowExists() { return win::FindWindow(protocol::kWindowClass, nullptr) != 0; }

bool Plyx::SelvoClientExists() {
  // The device path is mapped to a real one first; no mapping counts as not installed. The
  // error_code overload makes a failed file check read as false instead of throwing.
  const auto path = device::MapPath(kSelvoClient);
  std::error_code error;
  return path && std::filesystem::exists(*path, error);
}

bool Plyx::Launch() {
  DebugPrintf(u"Plyx::Launch");
  // A player that already has its window is not started a second time.
  if (PlayerWindowExists()) return true;
  process::Launch(protocol::kProgram, protocol::kMinimizedStart);
  // The window is tested before each sleep, so the wait ends soon after it appears. After 50
  // sleeps of 100 ms, 5 seconds in all, the loop gives up and Launch still returns true; the
  // result does not tell whether the window came.
  for (int poll = 0; poll < kLaunchPolls; ++poll) {
    if (PlayerWindowExists()) break;
    sleep_(kLaunchPollInterval);
  }
  return true;
}

bool Plyx::Hook() {
  // A failed read keeps the volume stored by an earlier Hook.
  if (const auto volume = ReadNumber(protocol::kVolume)) volume_ = *volume;
  // Without a window the state stays Closed, whatever status the registry may still hold from a
  // player that is gone.
  std::uint32_t state = static_cast<std::uint32_t>(protocol::PlayerState::Closed);
  if (PlayerWindowExists()) {
    if (const auto read = ReadNumber(protocol::kStatus)) {
      state = *read;
      hooked_ = state != static_cast<std::uint32_t>(protocol::PlayerState::Closed);
    } else {
      // A window without a readable status is taken as a player still starting up: the status
      // becomes searching and the hooked flag keeps its earlier value.
      state = static_cast<std::uint32_t>(protocol::PlayerState::Searching);
    }
  } else {
    hooked_ = false;
  }
  DebugPrintf(u"Plyx::Hook() dwStatus = %d, m_bHooked = %d, m_dwVolume = %d", state, hooked_.load(), volume_.load());
  if (const auto status = StatusOfPlayerState(state)) {
    // The flag is cleared for the mapped closed status too, so a closed player is not reported as
    // hooked.
    if (*status == MP_STATUS_CLOSE) hooked_ = false;
    status_ = *status;
  }
  return hooked_;
}

bool Plyx::UnHook() {
  DebugPrintf(u"Plyx::UnHook()");
  hooked_ = false;
  return true;
}

// Decides from the registry's current status, not the stored one, so it does not depend on an
// earlier Hook. Ready needs PlayAll, while a paused or stopped player gets a plain Play. Already
// playing counts as success without a command; other states are refused.
bool Plyx::StartPlay() {
  const auto state = ReadNumber(protocol::kStatus);
  DebugPrintf(u"Plyx::StartPlay() dwStatus = %d", state.value_or(0));
  if (!state) return false;
  switch (static_cast<protocol::PlayerState>(*state)) {
    case protocol::PlayerState::Ready: return SendCommand(Command::PlayAll);
    case protocol::PlayerState::Playing: return true;
    case protocol::PlayerState::Paused:
    case protocol::PlayerState::Stopped: return SendCommand(Command::Play);
    default: return false;
  }
}

bool Plyx::PlayPause() {
  // One copy of the atomic is taken because the notification thread may change it; the log and the
  // switch then see the same status.
  const MP_STATUS status = status_;
  DebugPrintf(u"Plyx::PlayPause() m_eStatus = %d", static_cast<std::int32_t>(status));
  switch (status) {
    case MP_STATUS_PLAYING: return SendCommand(Command::Pause);
    case MP_STATUS_STOPPED:
    case MP_STATUS_PAUSED: return SendCommand(Command::Play);
    default: return false;
  }
}

bool Plyx::Stop() {
  DebugPrintf(u"Plyx::Stop()");
  return SendCommand(Command::Stop);
}

bool Plyx::Forward() {
  DebugPrintf(u"Plyx::Forward()");
  return SendCommand(Command::Next);
}

bool Plyx::Rewind() {
  DebugPrintf(u"Plyx::Rewind()");
  return SendCommand(Command::Previous);
}

bool Plyx::VolumeUp() {
  const std::uint32_t volume = ReadNumber(protocol::kVolume).value_or(0);
  DebugPrintf(u"Plyx::VolumeUp() current dwVolume = %d", volume);
  if (volume >= protocol::kMaximumVolume) return false;
  // The sum is capped, so the last step up may be shorter than kVolumeStep. An unreadable volume
  // counts as 0 and the step starts from there.
  return SendCommandValue(Command::SetVolume, std::min(volume + protocol::kVolumeStep, protocol::kMaximumVolume));
}

bool Plyx::VolumeDown() {
  const std::uint32_t volume = ReadNumber(protocol::kVolume).value_or(0);
  DebugPrintf(u"Plyx::VolumeDown() current dwVolume = %d", volume);
  if (volume == 0) return false;
  // The volume is unsigned, so a plain subtraction could wrap to a huge number. A volume of one
  // step or less goes straight to 0.
  return SendCommandValue(Command::SetVolume, volume > protocol::kVolumeStep ? volume - protocol::kVolumeStep : 0);
}

// The cast keeps the bits, so -1 would reach the player as 0xFFFFFFFF. The other commands that
// take a list number or an index do the same.
bool Plyx::ReloadList(std::int32_t number) {
  return SendCommandValue(Command::ReloadList, static_cast<std::uint32_t>(number));
}

bool Plyx::ReloadListPlay(std::int32_t number) {
  return SendCommandValue(Command::ReloadListAndPlay, static_cast<std::uint32_t>(number));
}

namespace {

// On a failed read `out` is left untouched, so the caller's earlier value survives and only the
// result shows the failure.
bool Assign(const std::optional<BString>& read, BString& out) {
  if (!read) return false;
  out = *read;
  return true;
}

bool Assign(const std::optional<std::uint32_t>& read, std::uint32_t& out) {
  if (!read) return false;
  out = *read;
  return true;
}

}  // namespace

bool Plyx::GetTitle(BString& title) { return Assign(ReadText(protocol::kTitle), title); }

bool Plyx::GetAlbum(BString& album) { return Assign(ReadText(protocol::kAlbum), album); }

bool Plyx::GetArtist(BString& artist) { return Assign(ReadText(protocol::kArtist), artist); }

bool Plyx::GetCurTrackPosition(std::uint32_t& seconds) { return Assign(ReadNumber(protocol::kPosition), seconds); }

bool Plyx::SetTimePos(std::uint32_t seconds) { return SendCommandValue(Command::Seek, seconds); }

bool Plyx::GetCurTrackDuration(std::uint32_t& seconds) { return Assign(ReadNumber(protocol::kDuration), seconds); }

std::uint32_t Plyx::GetVolume() { return ReadNumber(protocol::kVolume).value_or(0); }

// Sends the opposite of the flag the player last published. An unreadable setting counts as clear,
// so 1 is sent.
bool Plyx::ToggleSettingFlag() {
  const bool set = GetSettingFlag();
  return SendCommandValue(Command::SetPlayerFlag, set ? 0 : 1);
}

bool Plyx::GetSettingFlag() { return (ReadNumber(protocol::kSetting).value_or(0) & protocol::kSettingPlayerFlag) != 0; }

bool Plyx::GetForward() {
  const std::uint32_t available = ReadNumber(protocol::kAvailable).value_or(0);
  DebugPrintf(u"Plyx::GetForward() dwStatus = %d", available);
  return (available & protocol::kAvailableNext) != 0;
}

std::uint32_t Plyx::GetRewind() {
  const std::uint32_t available = ReadNumber(protocol::kAvailable).value_or(0);
  DebugPrintf(u"Plyx::GetRewind() dwStatus = %d", available);
  return available & protocol::kAvailablePrevious;
}

std::int32_t Plyx::GetCurTrackIndex() {
  // An unreadable index gives 0, which a caller cannot tell from a real index 0.
  return static_cast<std::int32_t>(ReadNumber(protocol::kNowPlayingIndex).value_or(0));
}

bool Plyx::SetCurTrackIndex(std::int32_t index) {
  return SendCommandValue(Command::PlayIndex, static_cast<std::uint32_t>(index));
}

MP_REPEAT_STATUS Plyx::GetRepeat() { return RepeatOfSetting(ReadNumber(protocol::kSetting).value_or(0)); }

// The enum's own numbers are sent, 0 off, 1 on and 2 one, so they must not be renumbered.
// GetRepeat reads the mode back from separate bits of the setting instead.
bool Plyx::SetRepeat(MP_REPEAT_STATUS mode) {
  return SendCommandValue(Command::SetRepeat, static_cast<std::uint32_t>(mode));
}

bool Plyx::GetShuffle() { return ShuffleOfSetting(ReadNumber(protocol::kSetting).value_or(0)); }

bool Plyx::SetShuffle(bool on) { return SendCommandValue(Command::SetShuffle, on ? 1 : 0); }

bool Plyx::EditPlaylist(std::int32_t number) {
  return SendCommandValue(Command::EditPlaylist, static_cast<std::uint32_t>(number));
}

bool Plyx::AddPlaylist() { return SendCommand(Command::AddPlaylist); }

bool Plyx::DeletePlaylist(std::int32_t number) {
  return SendCommandValue(Command::DeletePlaylist, static_cast<std::uint32_t>(number));
}

bool Plyx::RenamePlaylist(std::int32_t number) {
  return SendCommandValue(Command::RenamePlaylist, static_cast<std::uint32_t>(number));
}

bool Plyx::CopytoPlaylist(std::int32_t number) {
  return SendCommandValue(Command::CopyToPlaylist, static_cast<std::uint32_t>(number));
}

bool Plyx::AddtoPlaylist(const BString& text) { return SendCommandString(Command::AddToPlaylist, text); }

bool Plyx::ShowDRMInfo(const BString& text) { return SendCommandString(Command::ShowRightsInfo, text); }

bool Plyx::Activated() { return SendCommand(Command::Activated); }

bool Plyx::OpenSelvoMusic() {
  DebugPrintf(u"Plyx::OpenSelvoMusic");
  if (!SelvoClientExists()) {
    DebugPrintf(u"Selvoclient.exe is not exist.");
    return false;
  }
  // The start's result is dropped: true means that the client program was found, not that it came
  // up.
  StartSelvoClient(kSelvoCatalog);
  return true;
}

bool Plyx::OpenSelvoMusic_by_Artist(const BString& artist) {
  DebugPrintf(u"Plyx::OpenSelvoMusic_by_Artist");
  if (!SelvoClientExists()) {
    DebugPrintf(u"Selvoclient.exe is not exist.");
    return false;
  }
  if (artist.length() == 0) return false;
  std::u16string parameter(kSelvoArtistCatalog);
  parameter += artist.view();
  // The limit covers the prefix too. The prefix takes 15 units, so an artist of 244 units just
  // fits at 259 and one of 245 is refused.
  if (parameter.size() > kMaximumParameterLength) return false;
  StartSelvoClient(std::move(parameter));
  return true;
}

}  // namespace Lumvik::Services::Tunedeck
