// The check of a start movie's 64-byte trailer before the shell loads it.
//
// The trailer (molvo/movie_trailer.h) is an integrity marker, not a
// security measure: its key is a fixed table shared with the movie tool, so
// it only tells a complete, sealed movie file from a truncated or foreign
// one. Pure function over one file; any thread.
#pragma once

#include "foundation/string/bstring.h"

namespace Lumvik {

// A file of fewer than 32 bytes passes; one of 32 to 64 bytes (inclusive)
// fails; a longer file passes when its last 32 bytes equal the 32 before
// them combined with the trailer key. A file that cannot be opened or read fails.
bool VerifyMovieFileTrailer(const BString& path);

}  // namespace Lumvik
