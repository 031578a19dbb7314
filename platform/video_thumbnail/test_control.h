// The test face of the video thumbnailer: makes the next grabs fail as a
// video the thumbnailer cannot read would. Thread-safe.
#pragma once

#include <cstdint>

namespace video::testing {

void FailNextGrabs(std::uint32_t count);

}  // namespace video::testing
