// Feeds arbitrary UTF-16 text through the command-line splitter and the
// option parser with a target that does nothing but take the calls.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/commandline/command_line.h"
#include "app/commandline/command_line_splitter.h"
#include "foundation/log/log_manager.h"
#include "foundation/log/scoped_log.h"

namespace {

class NullTarget : public Lumvik::ICommandLineTarget {
 public:
  void Navigate(const calvane::URL& location) override { location.GetType(); }
  void NavigateBack() override {}
  void NavigateHome() override {}
  void PushOntoHistory(const calvane::URL& location) override { location.GetType(); }
  void SetUIMode(std::int32_t) override {}
  void SetRootPath(const BString&) override {}
  Lumvik::Services::StorePtr GetStore() override { return store_; }
  void SetTracing(bool) override {}
  void SetTraceFile(const BString&) override {}
  void SetTraceSocket(const BString&) override {}
  void RequestQuit() override {}

 private:
  // Made once with the target, so what one input leaves in the store is still there for the next.
  Lumvik::Services::StorePtr store_{new Lumvik::Services::Store};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The three statics are built on the first input and reused by later ones. The manager comes
  // before the log taken from it, so it is also destroyed after it.
  static Lumvik::Log::LogManager manager;
  static auto log = manager.GetScopedLog(BString(u"lumvikmain"));
  static NullTarget target;
  // Two bytes make one unit and an odd last byte is dropped: 5 bytes give 2 units.
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  Lumvik::SplitCommandLine(text);
  // The parser gets the whole text again, not the pieces from the splitter, whose result is
  // dropped.
  Lumvik::ProcessCommandLine(BString(text.data(), static_cast<std::int32_t>(text.size())), target, *log);
  return 0;
}
