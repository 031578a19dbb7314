// LumvikDesktop on this machine: the desktop library the Today item
// initialises once the phone has booted. The phone's desktop needs nothing
// prepared here, so "Initialize" only reports success.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t Initialize() { return 1; }
