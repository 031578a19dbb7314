/*
 * Formats a report as one line for the debug output, then passes its unformatted parts to a
 * process-wide sink.
 */
#include "platform/debug/problem_report.h"

#include <mutex>
#include <string>
#include <utility>

#include "platform/debug/debug_output.h"

namespace debugout {

namespace {

std::mutex sinkLock;
ProblemSink installedSink;  // guarded by sinkLock

}  // namespace

void SetProblemSink(ProblemSink sink) {
  std::lock_guard<std::mutex> guard(sinkLock);
  installedSink = std::move(sink);
}

void ReportProblem(ProblemLevel level, std::string_view source, std::string_view message) {
  // Built as a single write so that other threads' text cannot land inside the line.
  WriteUtf8("[Lumvik][" + std::string(source) + "] " + std::string(message) + "\n");
  std::lock_guard<std::mutex> guard(sinkLock);
  if (installedSink) installedSink(level, source, message);
}

}  // namespace debugout
