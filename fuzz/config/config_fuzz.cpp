// Feeds arbitrary files to the lumvik.xml reader: every input is either
// refused with an error or becomes a page tree whose locations can be
// assigned; nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "app/config/application_configuration.h"
#include "app/config/deserializer.h"
#include "app/pages/page_group.h"
#include "app/pages/page_objects.h"
#include "tests/app/config/inert_page_host.h"

namespace {

// Keeps page groups under a navigation-like element; other kinds go.
class Container final : public Lumvik::IConfiguredObject {
 public:
  static constexpr Lumvik::ConfiguredObjectKind kKind = Lumvik::ConfiguredObjectKind::Navigation;
  void AttachConfiguredObject(std::int32_t kind, const BString&,
                              std::unique_ptr<Lumvik::IConfiguredObject> object) override {
    if (auto group = Lumvik::KindCast<Lumvik::PageGroup>(kind, std::move(object))) {
      group->SetPath(calvane::URL(u"Lumvik://"), 0);
      group_ = std::move(group);
    } else if (auto child = Lumvik::KindCast<Container>(kind, std::move(object))) {
      children_ = std::move(child);
    }
  }
  void Deserialize(Lumvik::IDeserializer& reader) override { reader.LoadObjects(*this); }

 private:
  std::unique_ptr<Lumvik::PageGroup> group_;
  std::unique_ptr<Container> children_;
};

class Root final : public Lumvik::IConfiguredObject {
 public:
  void Deserialize(Lumvik::IDeserializer& reader) override {
    calvane::URL start;
    reader.ReadMolvoPath(start);
    reader.LoadObjects(*this);
  }
  void AttachConfiguredObject(std::int32_t, const BString&,
                              std::unique_ptr<Lumvik::IConfiguredObject> object) override {
    kept_ = std::move(object);
  }

 private:
  std::unique_ptr<Lumvik::IConfiguredObject> kept_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InertPageHost host;
  static const Lumvik::ConfiguredObjectFactory factory = [] {
    Lumvik::ConfiguredObjectFactory made;
    Lumvik::RegisterPageObjects(made, host);
    made.Register<Container>();
    return made;
  }();
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  Lumvik::ApplicationConfiguration configuration;
  if (!configuration.LoadUnits(units)) return 0;
  Root root;
  try {
    configuration.Apply(root, factory);
  } catch (const std::exception&) {
    // refused with its error
  }
  return 0;
}
