/*
 * Wraps one shared generator, which starts from seed 1.
 */
#include "services/music/queries/music_random.h"

#include <random>

namespace Lumvik::database::MusicRandom {

namespace {
std::minstd_rand& Generator() {
  static std::minstd_rand generator{1};
  return generator;
}
}  // namespace

// Seed 0 counts as 1, so both give the same sequence.
void Seed(std::uint32_t seed) { Generator().seed(seed == 0 ? 1 : seed); }

std::int32_t Next() { return static_cast<std::int32_t>(Generator()() % 32768u); }

}  // namespace Lumvik::database::MusicRandom
