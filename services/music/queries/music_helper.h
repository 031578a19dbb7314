// MusicHelper: small stateless operations of the music pages. Paths are
// device paths (mapped under the device root; one that leaves it is
// refused). UI thread.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"
#include "molvo/asset.h"

namespace Lumvik::database::MusicHelper {

// Reseeds the music generator from the tick count; 0 to n - 1 (0 for n = 0).
std::int32_t Random(std::int32_t n);
// "m:ss".
BString FormatTime(std::int32_t seconds);
bool FileExists(const BString& path);
// Truncated toward zero; 0 for b = 0.
std::int64_t IntDevide(std::int32_t a, std::int32_t b);
std::int32_t LogicAnd(std::int32_t a, std::int32_t b);
// "[MG] " and the text to the kernel debug output.
void RetailMsg(const BString& text);
void DeleteFile(const BString& path);
// The width of `text` in the component's font, in engine pixels.
std::int32_t GetStringWidth(const molvo::GLESText& component, const BString& text);

}  // namespace Lumvik::database::MusicHelper
