// The page description reader: attribute rules, the order in which children
// arrive, name and Order clashes, page locations, and files it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/config/application_configuration.h"
#include "app/config/deserializer.h"
#include "app/config/xml_deserializer.h"
#include "app/pages/component_reference.h"
#include "app/pages/page_group.h"
#include "app/pages/page_objects.h"
#include "app/pages/preload_image.h"
#include "platform/text/utf.h"
#include "tests/app/config/inert_page_host.h"

namespace {

using Lumvik::ConfiguredObjectKind;

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// The root element's object: keeps every child with its kind code, in arrival order.
class RecordingRoot final : public Lumvik::IConfiguredObject {
 public:
  struct Child {
    std::int32_t kind;
    std::string name;
    std::unique_ptr<Lumvik::IConfiguredObject> object;
  };
  // Takes ownership and keeps duplicates, so the tests see exactly what the reader delivers and in
  // which sequence.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<Lumvik::IConfiguredObject> object) override {
    children.push_back({kind, Utf8(name), std::move(object)});
  }
  // The start path comes from the root element's own attribute; LoadObjects then hands the child
  // elements back through AttachConfiguredObject.
  void Deserialize(Lumvik::IDeserializer& reader) override {
    reader.ReadMolvoPath(start);
    reader.LoadObjects(*this);
  }
  // The index counts arrivals, not positions in the document. The cast is valid only for a child
  // of the kind T stands for, hence the comparison with T::kKind first; at() throws if there are
  // too few children.
  template <class T>
  T& As(std::size_t index) {
    EXPECT_EQ(children.at(index).kind, static_cast<std::int32_t>(T::kKind));
    return static_cast<T&>(*children.at(index).object);
  }
  calvane::URL start;
  std::vector<Child> children;
};

// Stands for the configured classes that other subsystems register.
template <ConfiguredObjectKind Kind>
class Placeholder final : public Lumvik::IConfiguredObject {
 public:
  // The kind is a template argument, so each instance is a type of its own that can be registered
  // separately.
  static constexpr ConfiguredObjectKind kKind = Kind;
  void Deserialize(Lumvik::IDeserializer& reader) override { reader.LoadObjects(*this); }
};

class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    Lumvik::RegisterPageObjects(factory_, host_);
    factory_.Register<Placeholder<ConfiguredObjectKind::Navigation>>();
    factory_.Register<Placeholder<ConfiguredObjectKind::DialogManager>>();
  }

  // Loads `children` under a root element and applies it; the error text, or "" on success.
  std::string Apply(const std::u16string& children) {
    // The byte-order mark is required, as LoadUnits refuses a file without it. The MolvoPath
    // attribute is there because the root object reads it before its children.
    const std::u16string file = u"\uFEFF<Lumvik MolvoPath=\"Windows\\Lumvik.kv\">" + children + u"</Lumvik>";
    Lumvik::ApplicationConfiguration configuration;
    // This text differs from "", so a file that fails to parse cannot pass for a success in a test
    // that expects no error.
    if (!configuration.LoadUnits(file)) return "not loaded";
    try {
      // Children attached before an exception stay in root_, and nothing here empties it. A test
      // that calls Apply repeatedly clears the children itself.
      configuration.Apply(root_, factory_);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  // Members are destroyed in reverse order, so the objects held by root_ go first, then the
  // factory, and the host they were registered with last.
  InertPageHost host_;
  Lumvik::ConfiguredObjectFactory factory_;
  RecordingRoot root_;
};

TEST_F(ConfigTest, PageAttributesFollowTheValueRules) {
  struct Case {
    std::u16string attributes;
    std::string error;
    std::int32_t order;
    bool isDefault, visible;
    std::string title;
  };
  // Order skips leading blanks and stops at the first character that is no digit, so ' 7abc' is 7,
  // and a value too large is held at 2147483647. Without a digit, or without the attribute,
  // loading fails, as it does without PackageName. A flag is true for the word true in any of the
  // letter cases tried; 'yes' and '1' are false. Left out, Visibility counts as true and Default
  // as false.
  const std::vector<Case> cases = {
      {u"Order='1' PackageName='p'", "", 1, false, true, ""},
      {u"Order='2' PackageName='p' Visibility='TRUE' Default='True' Title='Home'", "", 2, true, true, "Home"},
      {u"Order='3' PackageName='p' Visibility='yes' Default='1'", "", 3, false, false, ""},
      {u"Order=' 7abc' PackageName='p'", "", 7, false, true, ""},
      {u"Order='-12' PackageName='p'", "", -12, false, true, ""},
      {u"Order='99999999999' PackageName='p'", "", 2147483647, false, true, ""},
      {u"Order='abc' PackageName='p'", "deserialization error", 0, false, true, ""},
      {u"Order='' PackageName='p'", "deserialization error", 0, false, true, ""},
      {u"PackageName='p'", "deserialization error", 0, false, true, ""},
      {u"Order='1'", "deserialization error", 0, false, true, ""},
  };
  for (const Case& c : cases) {
    // The cases share root_, so without this As(0) below would return the group of the first case.
    root_.children.clear();
    const std::string error = Apply(u"<PageGroup><Page Name='a.page' " + c.attributes + u"/></PageGroup>");
    SCOPED_TRACE(text::Utf16ToUtf8(c.attributes));
    EXPECT_EQ(error, c.error);
    // After an expected error there is no page to examine; the remaining columns of such a row are
    // only fillers.
    if (!c.error.empty()) continue;
    const Lumvik::Page* page = root_.As<Lumvik::PageGroup>(0).FindPage(u"a.page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetOrder(), c.order);
    EXPECT_EQ(page->IsDefault(), c.isDefault);
    EXPECT_EQ(page->GetVisibility(), c.visible);
    EXPECT_EQ(Utf8(page->GetRawTitle()), c.title);
    EXPECT_EQ(Utf8(page->GetPackageName()), "p");
  }
}

TEST_F(ConfigTest, ChildrenArriveByKindThenInDocumentOrder) {
  // The elements are deliberately out of kind order: the image stands first but has to arrive
  // last. Application, Pages and the unregistered Dialog do not arrive at all, and neither does
  // the group inside Pages.
  ASSERT_EQ(Apply(u"<PreloadImage Name='img' Path='\\Textures\\a.png'/>"
                  u"<PageGroup Name='g2'/>"
                  u"<Application Name='app'/>"
                  u"<Pages Name='ignored'><PageGroup Name='inside'/></Pages>"
                  u"<Navigation Name='nav1'/>"
                  u"<PageGroup Name='g1'/>"
                  u"<DialogManager Name='dm'/>"
                  u"<Navigation Name='nav2'/>"
                  u"<ComponentReference Name='c' MolvoPath='pages.kv' Component='Card' SmartComponent='TRUE'/>"
                  u"<Dialog Name='not registered' PackageName='p'/>"),
            "");
  std::vector<std::pair<std::int32_t, std::string>> received;
  for (const auto& child : root_.children) received.emplace_back(child.kind, child.name);
  // Kind codes ascend, and within one kind the document decides: g2 stays ahead of g1, so names
  // are not sorted.
  const std::vector<std::pair<std::int32_t, std::string>> expected = {{0, "c"},    {2, "g2"}, {2, "g1"},  {3, "nav1"},
                                                                      {3, "nav2"}, {5, "dm"}, {10, "img"}};
  EXPECT_EQ(received, expected);
  EXPECT_EQ(Utf8(root_.start.ToString()), Utf8(calvane::URL(u"Windows\\Lumvik.kv").ToString()));

  const auto& reference = root_.As<Lumvik::ComponentReference>(0);
  EXPECT_TRUE(reference.IsSmartComponent());
  EXPECT_EQ(Utf8(reference.GetComponentName()), "Card");
  // The relative path of a reference is resolved against the module's location, whereas the image
  // path below is expected just as written.
  const calvane::URL resolved = calvane::URL::MakeAbsolute(calvane::URL::GetCurrentModuleUrl(), u"pages.kv");
  EXPECT_EQ(Utf8(reference.GetMolvoPath().ToString()), Utf8(resolved.ToString()));
  // Index 6 is the last of the seven arrivals, although the image is the first element in the
  // document.
  EXPECT_EQ(Utf8(root_.As<Lumvik::PreloadImage>(6).GetPath().ToString()),
            Utf8(calvane::URL(u"\\Textures\\a.png").ToString()));
}

TEST_F(ConfigTest, FirstOfANameStaysAndALaterPageTakesItsOrder) {
  // Names and Order values clash separately. The first a.page takes Order 3 and then loses that
  // place to b.page. The second a.page is dropped for its name, so nothing appears under 9.
  ASSERT_EQ(Apply(u"<PageGroup>"
                  u"<Page Name='a.page' Order='3' PackageName='first'/>"
                  u"<Page Name='b.page' Order='3' PackageName='later'/>"
                  u"<Page Name='a.page' Order='9' PackageName='same name'/>"
                  u"<Page Name='c.page' Order='1' PackageName='p'>"
                  u"  <ComponentReference Name='page' MolvoPath='x.kv' Component='One'/>"
                  u"  <ComponentReference Name='page' MolvoPath='y.kv' Component='Two'/>"
                  u"  <Page Name='nested.page' Order='1' PackageName='p'/>"
                  u"</Page>"
                  u"<PageGroup Name='Sub'><Page Name='s.page' Order='1' PackageName='first'/></PageGroup>"
                  u"<PageGroup Name='Sub'/>"
                  u"</PageGroup>"),
            "");
  const auto& group = root_.As<Lumvik::PageGroup>(0);
  std::vector<std::pair<std::int32_t, std::string>> ordered;
  for (const auto& [order, page] : group.GetOrderedPages()) ordered.emplace_back(order, Utf8(page->GetPackageName()));
  EXPECT_EQ(ordered, (std::vector<std::pair<std::int32_t, std::string>>{{1, "p"}, {3, "later"}}));
  EXPECT_EQ(Utf8(group.FindPage(u"a.page")->GetPackageName()), "first");  // still reachable by name
  // These are a.page, b.page and c.page: losing its place in the order does not remove a page from
  // the group.
  EXPECT_EQ(group.GetPages().Items().size(), 3u);

  const Lumvik::Page* page = group.FindPage(u"c.page");
  EXPECT_EQ(Utf8(page->FindComponentReference(u"page")->GetComponentName()), "One");
  // Only the first reference called page is kept.
  EXPECT_EQ(page->GetComponentReferences().Items().size(), 1u);  // the nested Page is no reference
  ASSERT_NE(group.FindGroup(u"Sub"), nullptr);
  // The second, empty Sub must not replace the first, or s.page would be gone.
  EXPECT_NE(group.FindGroup(u"Sub")->FindPage(u"s.page"), nullptr);
}

TEST_F(ConfigTest, LocationsAndLevelsComeDownFromTheTopGroup) {
  ASSERT_EQ(Apply(u"<PageGroup><PageGroup Name='Home'>"
                  u"<Page Name='main.page' Order='1' PackageName='p' Default='true'/>"
                  u"<PageGroup Name='Deep'><Page Name='x.page' Order='1' PackageName='p'/></PageGroup>"
                  u"</PageGroup></PageGroup>"),
            "");
  auto& top = root_.As<Lumvik::PageGroup>(0);
  // Loading alone is not relied on for locations: this call gives the top group its path and
  // level, and the groups below derive theirs. Home gets level 1 and Deep level 2, each adding its
  // name to the path of its parent.
  top.SetPath(calvane::URL(u"Lumvik://"), 0);
  const Lumvik::PageGroup* home = top.FindGroup(u"Home");
  EXPECT_EQ(home->GetLevel(), 1);
  EXPECT_EQ(Utf8(home->GetPath().ToString()), "Lumvik://Home");
  EXPECT_EQ(Utf8(home->FindPage(u"main.page")->GetLocation().ToString()), "Lumvik://Home\\main.page");
  const Lumvik::PageGroup* deep = home->FindGroup(u"Deep");
  EXPECT_EQ(deep->GetLevel(), 2);
  EXPECT_EQ(Utf8(deep->FindPage(u"x.page")->GetLocation().ToString()), "Lumvik://Home\\Deep\\x.page");
}

TEST_F(ConfigTest, BadValuesStopLoadingAndKeepWhatWasAttached) {
  struct Case {
    std::u16string children;
    bool errorIsDeserialization;
  };
  // An empty Path fails just like a missing one. The last two rows have a path that starts with a
  // backslash where a relative one is wanted; for them some error is required, but its text is
  // left open.
  const std::vector<Case> cases = {
      {u"<PreloadImage/>", true},
      {u"<PreloadImage Path=''/>", true},
      {u"<ComponentReference MolvoPath='x.kv'/>", true},
      {u"<ComponentReference Component='c'/>", true},
      {u"<ComponentReference MolvoPath='\\Windows\\x.kv' Component='c'/>", false},
      {u"<PageGroup><Page Order='1' PackageName='p' ExternalScriptPath='\\abs.lua'/></PageGroup>", false},
  };
  for (const Case& c : cases) {
    root_.children.clear();
    SCOPED_TRACE(text::Utf16ToUtf8(c.children));
    const std::string error = Apply(u"<Navigation Name='kept'/>" + c.children);
    EXPECT_FALSE(error.empty());
    if (c.errorIsDeserialization) {
      EXPECT_EQ(error, "deserialization error");
    }
  }
  // Kinds before the failing one were attached already.
  root_.children.clear();
  // Navigation has kind 3 and PreloadImage kind 10, so the navigation is already attached when the
  // image fails. A failing ComponentReference, with kind 0, would come before it.
  EXPECT_EQ(Apply(u"<Navigation Name='kept'/><PreloadImage/>"), "deserialization error");
  ASSERT_EQ(root_.children.size(), 1u);
  EXPECT_EQ(root_.children[0].name, "kept");
}

TEST_F(ConfigTest, AbsentRootPathAndUnreadableFilesAreRefused) {
  Lumvik::ApplicationConfiguration configuration;
  // Loading checks the form of the file only; the missing root path comes to light when the root
  // object reads its attributes in Apply.
  ASSERT_TRUE(configuration.LoadUnits(u"\uFEFF<Lumvik/>"));
  EXPECT_THROW(configuration.Apply(root_, factory_), Lumvik::DeserializationError);

  // Besides the missing mark, these are a root element left open, a file with nothing after the
  // mark, and a long run of opening brackets that never forms an element.
  for (const std::u16string& file : {std::u16string(u"<Lumvik MolvoPath='a.kv'/>"),  // no byte-order mark
                                     std::u16string(u"\uFEFF<Lumvik MolvoPath='a.kv'>"), std::u16string(u"\uFEFF"),
                                     std::u16string(u"\uFEFF") + std::u16string(5000, u'<')}) {
    EXPECT_FALSE(configuration.LoadUnits(file));
  }
  std::u16string deep = u"\uFEFF<Lumvik MolvoPath='a.kv'>";
  // Each group is closed again below, so the text is well formed and only its depth, 300 groups
  // inside the root, is left as a ground for refusal.
  for (int i = 0; i < 300; ++i) deep += u"<PageGroup>";
  for (int i = 0; i < 300; ++i) deep += u"</PageGroup>";
  EXPECT_FALSE(configuration.LoadUnits(deep + u"</Lumvik>"));
  // A file that cannot be opened is reported by the return value, the same way as one that cannot
  // be parsed.
  EXPECT_FALSE(configuration.Load(calvane::URL(u"\\no\\such\\lumvik.xml")));
}

TEST(ConfigScanTest, DecimalScanReadsLikePercentD) {
  // White space may come before the sign but not after it, so "- 1" has no number. The absence of
  // digits gives nullopt rather than 0, which keeps it apart from "-0". Values below the 32-bit
  // range stop at INT32_MIN instead of wrapping round.
  const std::vector<std::pair<std::u16string, std::optional<std::int32_t>>> cases = {
      {u"7", 7},
      {u" 7abc", 7},
      {u"\t+8", 8},
      {u"-0", 0},
      {u"- 1", std::nullopt},
      {u"", std::nullopt},
      {u"x1", std::nullopt},
      {u"-2147483648", INT32_MIN},
      {u"-99999999999", INT32_MIN},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Lumvik::ScanDecimal(text), value) << text::Utf16ToUtf8(text);
}

}  // namespace
