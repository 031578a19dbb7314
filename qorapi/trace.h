// The library's trace lines to the debug output, and the entry and exit
// lines that every sensor export writes around its work.
#pragma once

#include <string_view>

namespace qorapi {

void Trace(std::string_view line);

// Writes "+<name>\r\n" now and "-<name>\r\n" when it goes out of scope.
class ExportTrace {
 public:
  explicit ExportTrace(std::string_view exportName);
  ~ExportTrace();
  ExportTrace(const ExportTrace&) = delete;
  ExportTrace& operator=(const ExportTrace&) = delete;

 private:
  std::string_view name_;
};

}  // namespace qorapi
