// The precompiled header of every test binary: the test framework and the
// standard headers most tests use. Nothing of the system's own goes here, so
// a change to the system never rebuilds it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
