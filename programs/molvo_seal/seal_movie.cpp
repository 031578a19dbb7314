// molvo_seal FILE...: appends the movie trailer to each file that lacks it.
#include <cstdio>
#include <fstream>

#include "molvo/file_path.h"
#include "molvo/movie_trailer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: molvo_seal FILE...\n");
    return 2;
  }
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    // The whole file is held in memory before the stream below truncates it, because input and
    // output are the same path.
    auto bytes = molvo::ReadWholeFile(argv[i]);
    if (!bytes) {
      std::fprintf(stderr, "molvo_seal: cannot read %s\n", argv[i]);
      // A failed file is counted and skipped, so later files are still processed; one failure is
      // enough to make the exit status 1.
      ++failures;
      continue;
    }
    molvo::AppendMovieTrailer(*bytes);
    std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!out) {
      std::fprintf(stderr, "molvo_seal: cannot write %s\n", argv[i]);
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
