// Problem reports: real errors of code that has no logger of its own (the
// platform below the log, worker threads that may outlive the shell's
// objects). Each report is written on the debug output as one line,
// "[Lumvik][<source>] <message>", and handed to the report sink the shell
// installs, which puts it in the shell's log (so it reaches the log file and
// stderr even while the debug output is silent).
//
// Any thread. The sink is called under a lock: installing another sink, or
// none, waits for the reports in flight, so a sink may refer to objects that
// outlive its installation. A sink must not report problems itself.
#pragma once

#include <functional>
#include <string_view>

namespace debugout {

// The log levels of the two kinds of report.
enum class ProblemLevel { Warning = 2, Error = 3 };

using ProblemSink = std::function<void(ProblemLevel level, std::string_view source, std::string_view message)>;

// Installs the sink (an empty one: reports reach the debug output only).
void SetProblemSink(ProblemSink sink);

// Writes the report on the debug output and hands it to the sink.
void ReportProblem(ProblemLevel level, std::string_view source, std::string_view message);

}  // namespace debugout
