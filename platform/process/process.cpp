#include "platform/process/process.h"

#include <spawn.h>
#include <sys/wait.h>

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
  const std::size_t slash = program.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos) program.remove_prefix(slash + 1);
  std::string key = text::Utf16ToUtf8(text::ToLower(program));
  if (key.size() > 4 && key.ends_with(".exe")) key.resize(key.size() - 4);
  return key;
}

// The started child's handle, taken before the waiter can reap it.
std::optional<ProcessHandle> Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return std::nullopt;
  std::optional<ProcessHandle> handle = ProcessHandle::Open(child);
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return handle;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::u16string_view commandLine) {
  const std::string line = text::Utf16ToUtf8(commandLine);
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      current += '"';
      ++i;
      inArgument = true;
    } else if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

namespace {

// Records the launch and, when the program is mapped, spawns its command
// followed by `arguments`.
Launched LaunchRecorded(std::u16string_view program, std::string commandLine, std::vector<std::string> arguments) {
  testing::LaunchRecord record{text::Utf16ToUtf8(program), std::move(commandLine), {}, false};
  {
    auto launcher = TheLauncher().Lock();
    const auto& table = launcher.test().table;
    const auto mapped = table.find(TableKey(program));
    if (mapped != table.end()) record.argv = mapped->second;
  }
  Launched launched{true, std::nullopt};
  if (!record.argv.empty()) {
    for (std::string& argument : arguments) record.argv.push_back(std::move(argument));
    launched.process = Spawn(record.argv);
    launched.started = record.spawned = launched.process.has_value();
  }
  TheLauncher().Lock().test().records.push_back(std::move(record));
  return launched;
}

}  // namespace

Launched LaunchProcess(std::u16string_view program, std::u16string_view commandLine) {
  return LaunchRecorded(program, text::Utf16ToUtf8(commandLine), SplitCommandLine(commandLine));
}

bool LaunchWithArguments(std::u16string_view program, const std::vector<std::u16string>& arguments) {
  std::vector<std::string> converted;
  std::string joined;
  for (const std::u16string& argument : arguments) {
    converted.push_back(text::Utf16ToUtf8(argument));
    if (!joined.empty()) joined += ' ';
    joined += converted.back();
  }
  return LaunchRecorded(program, std::move(joined), std::move(converted)).started;
}

bool Launch(std::u16string_view program, std::u16string_view commandLine) {
  return LaunchProcess(program, commandLine).started;
}

void MapProgram(std::u16string_view program, std::vector<std::string> command) {
  auto launcher = TheLauncher().Lock();
  auto& table = launcher.test().table;
  if (command.empty()) {
    table.erase(TableKey(program));
  } else {
    table[TableKey(program)] = std::move(command);
  }
}

void UnmapProgram(std::u16string_view program) { MapProgram(program, {}); }

namespace testing {

std::vector<LaunchRecord> Launches() { return TheLauncher().Lock().test().records; }

void ClearLaunches() { TheLauncher().Lock().test().records.clear(); }

void Reset() { TheLauncher().Reset(); }

}  // namespace testing

}  // namespace process
