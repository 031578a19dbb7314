#include "tests/support/registry_fixture.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "tests/support/tool_paths.h"

extern char** environ;

int RegistryFixture::RunTool(std::initializer_list<std::string> arguments) const {
  std::vector<std::string> words{RegistryToolPath(), "--root", root_.string()};
  words.insert(words.end(), arguments);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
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
  const bool arrived =
      winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kKey, kValue, ++sentinel_) == winreg::S_OK &&
      sentinel.WaitFor(1);
  winreg::RegistryCloseNotification(watch);
  return arrived;
}
