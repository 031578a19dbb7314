#include "qorapi/trace.h"

#include <string>

#include "platform/debug/debug_output.h"

namespace qorapi {

namespace {

void TraceMarked(char mark, std::string_view name) {
  std::string line(1, mark);
  line.append(name).append("\r\n");
  Trace(line);
}

// The library's entry point: one line when it is loaded and one when it goes.
struct EntryPointTrace {
  EntryPointTrace() { Trace("QorAPI: PROCESS_ATTACH\r\n"); }
  ~EntryPointTrace() { Trace("QorAPI: PROCESS_DETACH\r\n"); }
} entryPointTrace;

}  // namespace

void Trace(std::string_view line) { debugout::WriteUtf8(line); }

ExportTrace::ExportTrace(std::string_view exportName) : name_(exportName) { TraceMarked('+', name_); }

ExportTrace::~ExportTrace() { TraceMarked('-', name_); }

}  // namespace qorapi
