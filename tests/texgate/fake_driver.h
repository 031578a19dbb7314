// The recording OpenGL ES and EGL driver that texgate loads in its tests (in
// place of Mesa, through LUMVIK_GLES_LIBRARY and LUMVIK_EGL_LIBRARY). Each
// call it receives is written as one line of text with its exact arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeDriverLog {
  std::vector<std::string> calls;
  std::vector<std::uint8_t> lastUpload;  // the data of the last glCompressedTexImage2D
};

// Exported by the fake driver; tests find it with dlsym.
extern "C" FakeDriverLog* texgate_fake_driver_log();
