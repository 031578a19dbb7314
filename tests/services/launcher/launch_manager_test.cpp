// The managers: live views, Update with its writes and OnUpdate, the kinds
// that cannot be updated, and the items that are refused.
#include <gtest/gtest.h>

#include "molvo_base/test_control.h"
#include "services/launcher/launch_manager.h"
#include "tests/services/launcher/launcher_fixture.h"

namespace {

using namespace Qor::Services::Launcher;

// OnUpdate is connected to a plain function, which carries no object, so the indexes are gathered
// in a static list. Every manager listened to appends to this list, in the order of the calls.
std::vector<std::int32_t>& Updates() {
  static std::vector<std::int32_t> updates;
  return updates;
}
void RecordUpdate(std::int32_t index) { Updates().push_back(index); }

class LaunchManagerTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    Updates().clear();
    // One test counts the assertions its own calls raise, so the log must start empty.
    molvo::testing::ClearAssertionLog();
  }

  template <class Manager>
  struct Listening {
    // Connects for the lifetime of the object. Managers are single instances that outlive a test,
    // so a connection left behind would add its indexes to later tests as well.
    Listening() { Manager::Instance().OnUpdate().ConnectFunction(&RecordUpdate); }
    ~Listening() { Manager::Instance().OnUpdate().DisconnectFunction(&RecordUpdate); }
  };

  // Fills in what Update is expected to write: name, path and icon path. ReadOnly keeps its
  // default.
  static CompositeItem LauncherItem(std::int32_t index, const char16_t* name) {
    CompositeItem item;
    item.Index = index;
    item.Name = name;
    item.Path = u"\\Windows\\new.exe";
    item.IconPath = u"\\Windows\\new.png";
    return item;
  }
};

TEST_F(LaunchManagerTest, EveryViewShowsTheListAfterARebuild) {
  AddEntry(kCompositeSource, u"0", u"", u"First");
  auto before = CompositeManager::Instance().GetLaunchItems();
  ASSERT_EQ(before->GetCount(), 1);
  AddEntry(kCompositeSource, u"1", u"", u"Second");
  auto after = CompositeManager::Instance().GetLaunchItems();
  // This view was taken while there was one entry, yet it counts two now: views share the
  // manager's list and do not hold a snapshot.
  EXPECT_EQ(before->GetCount(), 2);
  EXPECT_EQ(before->GetItem(1)->Name, u"Second");
  EXPECT_EQ(after->GetItem(1)->Name, u"Second");
  // The caller holds the single reference to the view, so each call hands out a view of its own.
  EXPECT_EQ(after->ReferenceCount(), 1);
  // An index past the end gives a default item with index -1, not null, so scripts can read its
  // fields without a check.
  const CompositeItem* outside = after->GetItem(2);
  EXPECT_EQ(outside->Index, -1);
  EXPECT_EQ(outside->Name.length(), 0);
  EXPECT_EQ(PhoneManager::Instance().GetLaunchItems()->GetCount(), 0);
}

TEST_F(LaunchManagerTest, UpdateCopiesIntoTheListedEntryAndWritesItBack) {
  AddEntry(kCompositeSource, u"0", u"\\Windows\\old.exe", u"Old");
  Lumvik::Services::RegistryKey(winreg::HKEY_LOCAL_MACHINE, BString(kCompositeSource) + u"\\0")
      .SetDWORD(u"IsReadOnly", 1);
  auto view = CompositeManager::Instance().GetLaunchItems();
  Listening<CompositeManager> listening;
  CompositeItem edited = LauncherItem(0, u"Edited");
  edited.ReadOnly = false;
  EXPECT_TRUE(CompositeManager::Instance().Update(edited));
  EXPECT_EQ(view->GetItem(0)->Name, u"Edited");
  EXPECT_EQ(view->GetItem(0)->IconPath, u"\\Windows\\new.png");
  // The edit said false, but the read-only flag is not among the copied fields: it stays as the
  // registry had it, both in the list and in the stored value.
  EXPECT_TRUE(view->GetItem(0)->ReadOnly);
  EXPECT_EQ(ReadEntry(kCompositeSource, u"0", u"DispName"), u"Edited");
  std::uint32_t readOnly = 0;
  Lumvik::Services::RegistryKey(winreg::HKEY_LOCAL_MACHINE, BString(kCompositeSource) + u"\\0")
      .GetDWORD(u"IsReadOnly", readOnly);
  EXPECT_EQ(readOnly, 1u);
  EXPECT_EQ(Updates(), std::vector<std::int32_t>{0});
}

TEST_F(LaunchManagerTest, UpdateOfAnUnlistedIndexStillWritesAndTells) {
  AddEntry(kCompositeSource, u"0", u"", u"Only");
  auto view = CompositeManager::Instance().GetLaunchItems();
  Listening<CompositeManager> listening;
  // Index 5 is not in a list of one entry. The write goes to the key named 5 and listeners hear 5,
  // but the list neither grows nor changes.
  EXPECT_TRUE(CompositeManager::Instance().Update(LauncherItem(5, u"Five")));
  EXPECT_EQ(view->GetCount(), 1);
  EXPECT_EQ(view->GetItem(0)->Name, u"Only");
  EXPECT_EQ(ReadEntry(kCompositeSource, u"5", u"Path"), u"\\Windows\\new.exe");
  EXPECT_EQ(ReadEntry(kCompositeSource, u"5", u"IconPath"), u"\\Windows\\new.png");
  EXPECT_EQ(Updates(), std::vector<std::int32_t>{5});
}

TEST_F(LaunchManagerTest, UpdateWithoutASourceKeyAnswersFalseButTells) {
  Listening<ProgramManager> listening;
  ProgramItem item;
  item.Index = 2;
  // No entry was added for programs, so their source key does not exist. The write fails and
  // nothing can be read back, but listeners are still told; compare the unlisted index above,
  // whose source key is there.
  EXPECT_FALSE(ProgramManager::Instance().Update(item));
  EXPECT_EQ(Updates(), std::vector<std::int32_t>{2});
  EXPECT_EQ(ReadEntry(kProgramSource, u"2", u"Path"), u"");
}

TEST_F(LaunchManagerTest, ItemsThatCannotBeSourceEntriesAreRefused) {
  AddEntry(kCompositeSource, u"0", u"", u"Only");
  Listening<CompositeManager> listening;
  // One character over the limit: 261 is refused for a name and for a path, and a name of 260 is
  // accepted at the end of the test.
  const std::u16string tooLong(261, u'a');
  const struct {
    const char* what;
    CompositeItem item;
  } cases[] = {
      {"default item", CompositeItem()},
      {"negative index", LauncherItem(-3, u"Minus")},
      {"long name", LauncherItem(1, tooLong.c_str())},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(CompositeManager::Instance().Update(c.item)) << c.what;
  }
  CompositeItem longPath = LauncherItem(1, u"Path");
  longPath.Path = tooLong.c_str();
  EXPECT_FALSE(CompositeManager::Instance().Update(longPath));
  // A refusal comes before the write and before the event, unlike a failed write, which still
  // tells its listeners.
  EXPECT_TRUE(Updates().empty());
  // A default item has index -1, so this is the key it would have been written to.
  EXPECT_EQ(ReadEntry(kCompositeSource, u"-1", u"Path"), u"");
  EXPECT_EQ(ReadEntry(kCompositeSource, u"1", u"Path"), u"");
  CompositeItem longest = LauncherItem(1, std::u16string(260, u'b').c_str());
  EXPECT_TRUE(CompositeManager::Instance().Update(longest));
}

TEST_F(LaunchManagerTest, KindsWithoutAWritableSourceOnlyReportAndTell) {
  Listening<ProgramFolderManager> folders;
  Listening<LumvikManager> pages;
  Listening<OperatorManager> operators;
  Listening<PhoneManager> phone;
  ProgramFolderItem folderItem(u"x", u"\\Windows\\x.lnk");
  folderItem.Index = 4;
  EXPECT_FALSE(ProgramFolderManager::Instance().Update(folderItem));
  EXPECT_FALSE(LumvikManager::Instance().Update(LumvikItem()));
  EXPECT_FALSE(OperatorManager::Instance().Update(OperatorItem()));
  EXPECT_FALSE(PhoneManager::Instance().Update(PhoneItem()));
  // The indexes appear in call order: 4 from the folder item, then -1 from each of the three
  // default items. Each of the four calls also raises one assertion.
  EXPECT_EQ(Updates(), (std::vector<std::int32_t>{4, -1, -1, -1}));
  EXPECT_EQ(molvo::testing::AssertionLog().size(), 4u);
}

TEST_F(LaunchManagerTest, TheActiveIndexIsKeptForScripts) {
  EXPECT_EQ(GetActiveIndex(), -1);
  SetActiveIndex(3);
  EXPECT_EQ(GetActiveIndex(), 3);
  // The index is global and outlives the test, which itself expects to find -1 at its start.
  SetActiveIndex(-1);
}

}  // namespace
