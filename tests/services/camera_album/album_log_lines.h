// The album's debug lines as captured, without their time stamps, one string
// per line, for comparing texts whole.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace album_test {

inline std::vector<std::string> AlbumLines(const std::string& output) {
  static const std::regex stamp("^[0-9]{2}:[0-9]{2}:[0-9]{2} Album Gizmo: ");
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    if (std::regex_search(line, stamp)) lines.push_back(std::regex_replace(line, stamp, ""));
  }
  return lines;
}

}  // namespace album_test
