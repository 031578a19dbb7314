// Test face of the phone library: the calls log views and calls placed,
// oldest first. Recording while a Control lives. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phone::testing {

struct PlacedCall {
  std::uint32_t recordSize;
  std::uint32_t flags;
  std::optional<std::u16string> destination;  // nullopt: no text was given
  std::optional<std::u16string> appName;
  std::optional<std::u16string> calledParty;
  std::optional<std::u16string> comment;
};

class Control {
 public:
  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  std::vector<std::int32_t> CallLogViews() const;
  std::vector<PlacedCall> Calls() const;
};

}  // namespace phone::testing
