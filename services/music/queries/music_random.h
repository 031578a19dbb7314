// The music pages' one random generator, standing where the C library's
// generator stood: MusicHelper::Random reseeds it, the now-playing shuffle
// draws from it. Tests seed it to get a known order. UI thread.
#pragma once

#include <cstdint>

namespace Lumvik::database::MusicRandom {

void Seed(std::uint32_t seed);
// The next number, 0 to 32767.
std::int32_t Next();

}  // namespace Lumvik::database::MusicRandom
