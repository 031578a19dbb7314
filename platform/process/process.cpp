/*
 * Starts Linux programs under device program names and keeps a record of the launches. The public
 * launch calls turn their input into an argument list and meet in Start, which chooses the
 * command, has Spawn run it through posix_spawnp and appends a record whether or not a process
 * came of it. The program table and the records sit in one shared state behind a lock; MapProgram
 * fills the table, so a mapping has to be made before the launch that needs it. The device name
 * travels to the child in an environment variable, and ProgramOfProcess reads it back from there.
 */
#include "platform/process/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "platform/process/test_control.h"
#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

extern char** environ;

namespace process {

namespace {

// The program table and the launch records; the test face's Reset clears both.
struct Launcher {
  std::map<std::string, std::vector<std::string>> table;
  std::vector<testing::LaunchRecord> records;
};

stand_in::StandIn<Launcher>& TheLauncher() {
  static stand_in::StandIn<Launcher> launcher;
  return launcher;
}

// "\Windows\Calc.EXE" -> "calc".
std::string TableKey(std::u16string_view program) {
  // Either kind of slash ends the folder part; a name without one is kept whole.
  const std::size_t slash = program.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos) program.remove_prefix(slash + 1);
  std::string key = text::Utf16ToUtf8(text::ToLower(program));
  // The size test keeps a bare ".exe" (4 characters) from turning into an empty key, while
  // "calc.exe" (8) is cut to its first 4. Lower-casing comes first so that this one comparison
  // also catches ".EXE".
  if (key.size() > 4 && key.ends_with(".exe")) key.resize(key.size() - 4);
  return key;
}

constexpr char kProgramVariable[] = "LUMVIK_DEVICE_PROGRAM";

// The pointers borrow the characters of `strings`, which must stay alive and unchanged for as long
// as the result is used.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& item : strings) pointers.push_back(const_cast<char*>(item.c_str()));
  // posix_spawn finds the end of argv and of the environment by this null; without it, it would
  // read past the array.
  pointers.push_back(nullptr);
  return pointers;
}

// This process's environment with the child's device program name in place of ours.
std::vector<std::string> ChildEnvironment(const std::string& program) {
  const std::string prefix = std::string(kProgramVariable) + "=";
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    // Our own entry is left out because getenv returns the first match, and a child started from a
    // device program would otherwise still see its parent's name. The "=" in the prefix spares
    // variables whose names merely begin the same way.
    if (!std::string_view(*entry).starts_with(prefix)) variables.emplace_back(*entry);
  }
  variables.push_back(prefix + program);
  return variables;
}

// A started program begins with nothing blocked and the signals that end it
// at their defaults, whatever this process blocks (the shell waits for SIGINT
// and SIGTERM on a thread of its own) or ignores (SIGPIPE), so Ctrl+C and
// SIGTERM end it as they would from a terminal.
void StartWithPlainSignals(posix_spawnattr_t& attributes) {
  sigset_t nothing;
  sigemptyset(&nothing);
  posix_spawnattr_setsigmask(&attributes, &nothing);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so they have to be named here; handlers fall back to
  // the default by themselves.
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
}

// The started child's handle, taken before the waiter can reap it.
std::optional<ProcessHandle> Spawn(const std::vector<std::string>& argv, const std::string& program,
                                   std::uint32_t creationFlags) {
  // Both pointer arrays look into `argv` and `environment`, which therefore live until the spawn
  // call is done.
  std::vector<char*> pointers = Pointers(argv);
  const std::vector<std::string> environment = ChildEnvironment(program);
  std::vector<char*> variables = Pointers(environment);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  StartWithPlainSignals(attributes);
  // The mask and the default set in the attributes count only when their flags are set too.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (creationFlags & DETACHED_PROCESS) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, pointers[0], nullptr, &attributes, pointers.data(), variables.data());
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself and leaves no child behind on failure, so there
  // is nothing to reap.
  if (failed != 0) return std::nullopt;
  std::optional<ProcessHandle> handle = ProcessHandle::Open(child);
  // Until waitpid has run, the child's id cannot be given to another process, so the handle opened
  // above surely names this child. The thread holds only a copy of the id and may outlast this
  // call.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return handle;
}

}  // namespace

// Scans the UTF-8 bytes one by one, which is sound because blanks, quotes and backslashes never
// occur inside a multi-byte character. For example, a "b c" "" gives three arguments: a, then b c,
// then an empty one.
std::vector<std::string> SplitCommandLine(std::u16string_view commandLine) {
  const std::string line = text::Utf16ToUtf8(commandLine);
  std::vector<std::string> arguments;
  std::string current;
  // Kept apart from `current` being empty, so that "" still counts as an argument while a run of
  // blanks adds none.
  bool inArgument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Only a backslash right before a quote is special; others are ordinary characters, so
    // \Windows\a.txt keeps both of its own.
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      current += '"';
      ++i;
      inArgument = true;
    } else if (c == '"') {
      // A quote only switches grouping and does not end the argument: ab"c d"e becomes the single
      // argument abc de.
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) arguments.push_back(std::move(current));
      // A moved-from string has no promised content, so it is cleared before the next argument is
      // gathered.
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  // The last argument has no blank after it to end it. An unclosed quote also ends here, having
  // taken in the rest of the line.
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

namespace {

// Records the launch and spawns `command` (else a mapped program's table
// command) with `arguments`.
Launched Start(std::u16string_view program, std::u16string_view commandLine, std::vector<std::string> arguments,
               std::uint32_t creationFlags, std::vector<std::string> command = {}) {
  testing::LaunchRecord record{
      text::Utf16ToUtf8(program), text::Utf16ToUtf8(commandLine), arguments, std::move(command), false, creationFlags};
  if (record.argv.empty()) {
    // The lock ends with this block: the spawn below runs without it, and the record is added
    // under a fresh one.
    auto launcher = TheLauncher().Lock();
    const auto& table = launcher.test().table;
    const auto mapped = table.find(TableKey(program));
    if (mapped != table.end()) record.argv = mapped->second;
  }
  // A program with no command counts as started, so an unmapped name returns true with no process.
  Launched launched{true, std::nullopt};
  if (!record.argv.empty()) {
    // The mapped command's own arguments come first: {"foo", "-x"} launched with {"a"} runs foo -x
    // a.
    record.argv.insert(record.argv.end(), arguments.begin(), arguments.end());
    launched.process = Spawn(record.argv, record.program, creationFlags);
    // An empty handle is reported as a failed start, and the record says the same.
    launched.started = record.spawned = launched.process.has_value();
  }
  TheLauncher().Lock().test().records.push_back(std::move(record));
  return launched;
}

// An argument as a command line would show it: quoted when empty or holding
// a blank or a quote, an inner quote written as \".
std::u16string Quoted(std::u16string_view argument) {
  // For example, a "b" is shown as "a \"b\"", while ab is returned as it is.
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
    return std::u16string(argument);
  std::u16string quoted = u"\"";
  for (const char16_t unit : argument) {
    if (unit == u'"') quoted += u'\\';
    quoted += unit;
  }
  return quoted + u'"';
}

}  // namespace

Launched LaunchProcess(std::u16string_view program, std::u16string_view commandLine, std::uint32_t creationFlags) {
  return Start(program, commandLine, SplitCommandLine(commandLine), creationFlags);
}

bool Launch(std::u16string_view program, std::u16string_view commandLine, std::uint32_t creationFlags) {
  return LaunchProcess(program, commandLine, creationFlags).started;
}

namespace {

// Starts `program` (or `command` when given) with `arguments` exactly as given.
bool StartWithArguments(std::u16string_view program, const std::vector<std::u16string>& arguments,
                        std::uint32_t creationFlags, std::vector<std::string> command) {
  std::u16string commandLine;
  std::vector<std::string> argv;
  for (const std::u16string& argument : arguments) {
    // An empty first argument is shown as "", so after it the line is no longer empty and the
    // blank is still added.
    if (!commandLine.empty()) commandLine += u' ';
    commandLine += Quoted(argument);
    argv.push_back(text::Utf16ToUtf8(argument));
  }
  return Start(program, commandLine, std::move(argv), creationFlags, std::move(command)).started;
}

}  // namespace

bool LaunchArguments(std::u16string_view program, const std::vector<std::u16string>& arguments,
                     std::uint32_t creationFlags) {
  return StartWithArguments(program, arguments, creationFlags, {});
}

bool LaunchExecutable(const std::string& executable, const std::vector<std::u16string>& arguments) {
  // A leading slash means posix_spawnp does no PATH search, and passing the path as a ready
  // command makes Start skip the table.
  if (!executable.starts_with('/')) return false;
  return StartWithArguments(text::Utf8ToUtf16(executable), arguments, 0, {executable});
}

void MapProgram(std::u16string_view program, std::vector<std::string> command) {
  auto launcher = TheLauncher().Lock();
  auto& table = launcher.test().table;
  // An empty command removes the mapping, so the table holds no empty entries; UnmapProgram relies
  // on this.
  if (command.empty()) {
    table.erase(TableKey(program));
  } else {
    table[TableKey(program)] = std::move(command);
  }
}

void UnmapProgram(std::u16string_view program) { MapProgram(program, {}); }

std::u16string ProgramOfProcess(std::uint32_t processId) {
  if (processId == static_cast<std::uint32_t>(getpid())) {
    const char* own = std::getenv(kProgramVariable);
    return own ? text::Utf8ToUtf16(own) : std::u16string();
  }
  // This file holds the environment the process was started with, its entries ended by NUL bytes.
  // If it cannot be opened, the loop does not run and the result is empty.
  std::ifstream file("/proc/" + std::to_string(processId) + "/environ", std::ios::binary);
  const std::string prefix = std::string(kProgramVariable) + "=";
  std::string variable;
  while (std::getline(file, variable, '\0')) {
    if (variable.starts_with(prefix)) return text::Utf8ToUtf16(variable.substr(prefix.size()));
  }
  return {};
}

namespace testing {

// The records are copied while the lock is held, so later launches do not change what the caller
// got.
std::vector<LaunchRecord> Launches() { return TheLauncher().Lock().test().records; }

void ClearLaunches() { TheLauncher().Lock().test().records.clear(); }

void Reset() { TheLauncher().Reset(); }

}  // namespace testing

}  // namespace process
