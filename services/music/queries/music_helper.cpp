/*
 * Wraps clock, file, text and debug calls for the pages, with failures turned into plain return
 * values or silence.
 */
#include "services/music/queries/music_helper.h"

#include <filesystem>

#include "foundation/log/debug_printf.h"
#include "platform/clock/clock.h"
#include "platform/device/device_path.h"
#include "services/music/queries/music_random.h"
#include "services/music/queries/music_records.h"

namespace Lumvik::database::MusicHelper {

std::int32_t Random(std::int32_t n) {
  // Calls within one tick start from the same seed and draw the same number. The reseeding also
  // restarts the sequence the now-playing shuffle draws from, even for n = 0.
  MusicRandom::Seed(sysclock::GetTickCount());
  if (n == 0) return 0;
  return MusicRandom::Next() % n;
}

BString FormatTime(std::int32_t seconds) {
  // 125 seconds gives 2 and 125 - 120 = 5, so "2:05"; hours stay in the minutes.
  return ToBString(formatting::Format(u"%d:%02d", seconds / 60, seconds - 60 * (seconds / 60)));
}

bool FileExists(const BString& path) {
  const auto file = device::MapPath(path.view());
  std::error_code error;
  return file && std::filesystem::exists(*file, error);
}

std::int64_t IntDevide(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  return std::int64_t{a} / b;  // wide, so that the lowest number over -1 fits
}

std::int32_t LogicAnd(std::int32_t a, std::int32_t b) { return a & b; }

void RetailMsg(const BString& text) { KernelDebugPrintf(u"[MG] %s", text.view()); }

void DeleteFile(const BString& path) {
  const auto file = device::MapPath(path.view());
  if (!file) return;
  std::error_code error;
  // An absent file or a failed removal is passed over silently.
  std::filesystem::remove(*file, error);
}

std::int32_t GetStringWidth(const molvo::GLESText& component, const BString& text) {
  return component.GetStringWidth(text);
}

}  // namespace Lumvik::database::MusicHelper
