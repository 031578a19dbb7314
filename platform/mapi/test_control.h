// Test face of the message stores: the names the table holds, or a logon
// that fails. Reset to "no stores" when the Control goes. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace mapi::testing {

class Control {
 public:
  Control() = default;
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  void SetStoreNames(std::vector<std::u16string> names);
  void FailLogon(bool fail);
};

}  // namespace mapi::testing
