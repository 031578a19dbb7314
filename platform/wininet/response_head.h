// The head of an HTTP response as it arrives line by line: the status line
// and the header fields, with folded (continued) lines joined to the field
// before them. A new status line (an interim or redirect response) starts the
// head over. Malformed lines are dropped, never trusted. Plain value, one
// thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wininet {

class ResponseHead {
 public:
  // One line as the server sent it, with or without its CR LF.
  void AddLine(std::string_view line);

  // 0 until a valid status line arrived.
  int StatusCode() const { return statusCode_; }
  // The last field of this name (any case), its value without surrounding blanks.
  std::optional<std::string> Find(std::string_view name) const;

 private:
  int statusCode_ = 0;
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace wininet
