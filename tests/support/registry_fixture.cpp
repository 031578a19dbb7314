/*
 * Runs the registry tool as a child process on the test's own device root, and flushes out pending
 * change notifications. The child's streams go to files under that root, which are read back and
 * deleted once it has exited. The notification helper watches a value, writes it and waits for the
 * callback to count the change.
 */
#include "tests/support/registry_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/tool_paths.h"

extern char** environ;

namespace {

std::string TakeFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  std::filesystem::remove(file);
  return text;
}

}  // namespace

int RegistryFixture::RunTool(std::initializer_list<std::string> arguments, std::string* errors,
                             std::string* output) const {
  std::vector<std::string> words{RegistryToolPath(), "--root", root_.string()};
  words.insert(words.end(), arguments);
  // These pointers borrow the buffers in `words`, so `words` must be complete by now and stay
  // unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::filesystem::path errorFile = root_ / "lumvik-reg.stderr";
  const std::filesystem::path outputFile = root_ / "lumvik-reg.stdout";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With files instead of pipes, a child that writes a lot cannot block on a full pipe while the
  // parent sits in waitpid.
  if (errors) posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (output) posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  if (errors) *errors = TakeFile(errorFile);
  if (output) *output = TakeFile(outputFile);
  // A child ended by a signal gives -1, the same as a failed spawn; exit status 3 gives 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RegistryFixture::AwaitEarlierNotifications() {
  constexpr const char16_t* kKey = u"Software\\LumvikTests";
  constexpr const char16_t* kValue = u"Sentinel";
  CallbackCounter sentinel;
  winreg::HREGNOTIFY watch = nullptr;
  if (winreg::RegistryNotifyCallback(winreg::HKEY_CURRENT_USER, kKey, kValue, &CallbackCounter::Callback,
                                     sentinel.UserData(), nullptr, &watch) != winreg::S_OK) {
    return false;
  }
  // The number grows with each call, 1 and then 2, so a repeated call in one test still changes
  // the stored value.
  const bool arrived = winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kKey, kValue, ++sentinel_) == winreg::S_OK &&
                       sentinel.WaitFor(1);
  // The watch holds a raw pointer to the local counter, so it is closed before the counter goes
  // out of scope, also after a timeout.
  winreg::RegistryCloseNotification(watch);
  return arrived;
}
