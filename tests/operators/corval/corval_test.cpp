// The Corval edition over a recording stand-in of its download library: the
// category walk, thumbnails, new content, missing libraries and exports, the
// photo status, the operator's programs and the clock settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operators/corval/corval.h"
#include "operators/corval/corval_downloads.h"
#include "operators/corval/corval_status.h"
#include "platform/library/test_control.h"
#include "platform/process/test_control.h"
#include "tests/support/status_fixture.h"

namespace {

using namespace Lumvik::Operators::Corval;

constexpr std::u16string_view kDownloads = u"CorvalDownloads.DLL";

// The stand-in library's state: what it was asked, and what it answers.
struct Category {
  const char16_t* icon;
  const char16_t* name;
  std::int32_t id;
};
struct DownloadsLibrary {
  // One entry for each logged call, in order, so a test can check the sequence as well as the
  // results.
  std::vector<std::string> calls;
  std::vector<Category> categories;
  // Index of the next category to hand out; equal to the size once the walk is over.
  std::size_t walk = 0;
  std::uint8_t thumbnailAnswer = 1;
  bool newContent = false;
  void* constructed = nullptr;  // the object the constructor ran on
};
DownloadsLibrary& Library() {
  static DownloadsLibrary library;
  return library;
}

void Construct(void* self) {
  Library().calls.push_back("construct");
  // The library's object holds its function-table pointer.
  *static_cast<void**>(self) = &Library();
  Library().constructed = self;
}
// Logs a different text when the pointer is not the one Construct was given, so a mismatched
// object shows up in the call list.
void Destroy(void* self) {
  Library().calls.push_back(self == Library().constructed ? "destroy" : "destroy unconstructed");
}
void ResetCategories(void*) {
  Library().calls.push_back("reset");
  Library().walk = 0;
}
// Counts what is left of the walk, not the total: after both of two categories were handed out it
// answers 0. A caller that wants the total must reset first.
std::int32_t CategoryCount(void*) {
  Library().calls.push_back("count");
  return static_cast<std::int32_t>(Library().categories.size() - Library().walk);
}
// At the end it returns 0 and leaves the three outputs untouched, so they may be read only after a
// 1.
std::uint8_t NextCategory(void*, const char16_t** icon, const char16_t** name, std::int32_t* id) {
  Library().calls.push_back("next");
  if (Library().walk >= Library().categories.size()) return 0;
  const Category& category = Library().categories[Library().walk++];
  *icon = category.icon;
  *name = category.name;
  *id = category.id;
  return 1;
}
std::uint8_t NextThumbnail(void*, std::int32_t id, const char16_t** icon, const char16_t** title,
                           const char16_t** copyright, bool* isNew) {
  Library().calls.push_back("thumbnail " + std::to_string(id));
  *icon = u"thumb.png";
  *title = u"Sunset";
  *copyright = nullptr;
  *isNew = true;
  return Library().thumbnailAnswer;
}
// Not written to the call list, so the expected sequences contain only the accept that may follow.
std::uint8_t NewContentAvailable(void*) { return Library().newContent; }
void AcceptNewContent(void*) {
  Library().calls.push_back("accept");
  Library().newContent = false;
}
std::uint8_t LaunchCategory(void*, std::int32_t id) {
  Library().calls.push_back("launch " + std::to_string(id));
  return 1;
}

// Knows a single item. For any other it returns 0 and does not write the status.
std::int32_t UploadStatus(const char16_t* item, void* status) {
  if (std::u16string_view(item) != u"holiday.jpg") return 0;
  *static_cast<std::int32_t*>(status) = 7;
  return 1;
}

class CorvalDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override { Library() = DownloadsLibrary(); }

  // Registers `function` under its plain name and the decorated export name.
  template <class Function>
  void AddExport(std::u16string_view decorated, std::u16string_view plain, Function function) {
    libraries_.AddFunction(kDownloads, plain, function);
    libraries_.AddFunctionName(kDownloads, decorated, plain);
  }
  void AddEveryExport(bool withConstructor = true) {
    if (withConstructor) AddExport(u"??0CorvalDownloads@@QAA@XZ", u"Construct", &Construct);
    AddExport(u"??1CorvalDownloads@@UAA@XZ", u"Destroy", &Destroy);
    AddExport(u"?resetCategories@CorvalDownloads@@QAAXXZ", u"ResetCategories", &ResetCategories);
    AddExport(u"?getCategoryCount@CorvalDownloads@@QAAHXZ", u"CategoryCount", &CategoryCount);
    AddExport(u"?getNextCategory@CorvalDownloads@@QAA_NPAPA_W0PAH@Z", u"NextCategory", &NextCategory);
    AddExport(u"?getNextThumbnail@CorvalDownloads@@QAA_NHPAPA_W00PA_N@Z", u"NextThumbnail", &NextThumbnail);
    AddExport(u"?newContentAvailable@CorvalDownloads@@QAA_NXZ", u"NewContentAvailable", &NewContentAvailable);
    AddExport(u"?acceptNewContent@CorvalDownloads@@QAAXXZ", u"AcceptNewContent", &AcceptNewContent);
    AddExport(u"?launchCategory@CorvalDownloads@@QAA_NH@Z", u"LaunchCategory", &LaunchCategory);
  }

  // Declared before downloads_, so it is there first and is destroyed last.
  library::testing::TestControl libraries_;
  OutsideLibrary downloads_{std::u16string(kDownloads)};
};

TEST_F(CorvalDownloadsTest, CategoriesAreWalkedFromTheStartAndCopied) {
  AddEveryExport();
  // The missing icon of the second category checks how a null text is copied.
  Library().categories = {{u"news.png", u"News", 11}, {nullptr, u"Games", 12}};
  {
    // The inner block ends the wrapper's life before the call list is compared, so that "destroy"
    // is part of it.
    CorvalDownloadsWrapper wrapper(downloads_);
    const CorvalCategoryCollectionPtr categories = wrapper.GetCategories();
    ASSERT_EQ(categories->GetCount(), 2);
    EXPECT_EQ(categories->GetItem(0)->Name.view(), u"News");
    EXPECT_EQ(categories->GetItem(0)->Icon.view(), u"news.png");
    EXPECT_EQ(categories->GetItem(1)->Icon.view(), u"");  // a null text is empty
    EXPECT_EQ(categories->GetItem(1)->Id, 12);
    EXPECT_FALSE(categories->GetItem(1)->ThumbnailIsNew);
    // Counting starts the walk again, so it counts every category.
    EXPECT_EQ(wrapper.GetCategoryCount(), 2);
    EXPECT_TRUE(wrapper.LaunchCategory(*categories->GetItem(1)));
  }
  // Two categories take three "next" calls, as only the third answers 0 and ends the walk. The
  // second "reset" comes from GetCategoryCount; without it the count would be 0.
  EXPECT_EQ(Library().calls, (std::vector<std::string>{"construct", "reset", "next", "next", "next", "reset", "count",
                                                       "launch 12", "destroy"}));
}

// The result and the copying follow different rules: any answer but 0 is reported as true, yet
// only exactly 1 takes over the texts and the new flag.
TEST_F(CorvalDownloadsTest, OnlyAThumbnailAnswerOfOneChangesTheCategory) {
  AddEveryExport();
  const struct {
    std::uint8_t answer;
    bool result;
    bool changed;
  } cases[] = {{1, true, true}, {2, true, false}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Library().thumbnailAnswer = c.answer;
    CorvalDownloadsWrapper wrapper(downloads_);
    CorvalCategory category;
    category.Id = 5;
    category.ThumbnailCopyright = u"old";
    EXPECT_EQ(wrapper.GetNextThumbnail(category), c.result);
    EXPECT_EQ(category.ThumbnailTitle.view(), c.changed ? u"Sunset" : u"");
    EXPECT_EQ(category.ThumbnailCopyright.view(), c.changed ? u"" : u"old");
    EXPECT_EQ(category.ThumbnailIsNew, c.changed);
  }
}

// The first call finds new content and accepts it, which clears the library's flag, so the second
// call answers false.
TEST_F(CorvalDownloadsTest, NewContentIsAcceptedAtOnce) {
  AddEveryExport();
  Library().newContent = true;
  CorvalDownloadsWrapper wrapper(downloads_);
  EXPECT_TRUE(wrapper.NewContentAvailable());
  EXPECT_FALSE(wrapper.NewContentAvailable());
  EXPECT_EQ(Library().calls, (std::vector<std::string>{"construct", "accept"}));
}

// Checks two kinds of absence with the same expectations: a library that has only its constructor,
// and one that cannot be found. GetCategories still returns a collection, an empty one, so callers
// can use it without a null check.
TEST_F(CorvalDownloadsTest, MissingLibraryOrExportsGiveEmptyResults) {
  AddExport(u"??0CorvalDownloads@@QAA@XZ", u"Construct", &Construct);  // nothing else
  CorvalDownloadsWrapper partial(downloads_);
  OutsideLibrary absent(u"NoSuchLibrary.DLL");
  CorvalDownloadsWrapper missing(absent);
  for (CorvalDownloadsWrapper* wrapper : {&partial, &missing}) {
    CorvalCategory category;
    EXPECT_FALSE(wrapper->NewContentAvailable());
    EXPECT_FALSE(wrapper->UpdateNow());
    EXPECT_FALSE(wrapper->LaunchSettings());
    EXPECT_FALSE(wrapper->GetNextThumbnail(category));
    EXPECT_EQ(wrapper->GetCategoryCount(), 0);
    EXPECT_EQ(wrapper->GetCategories()->GetCount(), 0);
  }
}

// Every other export is present, so the missing constructor alone must hold back all calls.
TEST_F(CorvalDownloadsTest, NoCallReachesAnObjectThatWasNeverConstructed) {
  AddEveryExport(/*withConstructor=*/false);
  Library().categories = {{u"news.png", u"News", 11}};
  {
    CorvalDownloadsWrapper wrapper(downloads_);
    // The constructor appears later; the object is still unconstructed.
    AddExport(u"??0CorvalDownloads@@QAA@XZ", u"Construct", &Construct);
    // Whether the object was constructed is settled when the wrapper is made; a constructor that
    // turns up later does not change it.
    EXPECT_EQ(wrapper.GetCategories()->GetCount(), 0);
    EXPECT_EQ(wrapper.GetCategoryCount(), 0);
  }
  // Compared after the wrapper is gone, so it also shows that the destructor was not run on the
  // unconstructed object.
  EXPECT_TRUE(Library().calls.empty());
}

TEST_F(CorvalDownloadsTest, PhotoStatusIsMinusOneUntilTheLibraryLoads) {
  OutsideLibrary photos(u"nbCorvalPhotoAPI.DLL");
  libraries_.AddFunction(u"nbCorvalPhotoAPI.DLL", u"PAPIGetUploadStatus", &UploadStatus);
  libraries_.FailLoads(true);
  // Uses the same OutsideLibrary object as the calls below, so a failed load must not be
  // remembered as final.
  EXPECT_EQ(CorvalPhotos::GetStatus(u"holiday.jpg", photos), -1);
  libraries_.FailLoads(false);  // tried again on the next call
  EXPECT_EQ(CorvalPhotos::GetStatus(u"holiday.jpg", photos), 7);
  EXPECT_EQ(CorvalPhotos::GetStatus(u"other.jpg", photos), -1);  // the call failed
}

// Locations 2 and 7 start nothing and are marked by a null program; the others start exactly one
// program.
TEST(CorvalNavigateTo, StartsTheOperatorProgramsWithTheirArguments) {
  const struct {
    std::int32_t location;
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {{0, "\\Application Data\\Vrd_APP\\Vrd_CALLPLAN.exe", {}},
               {1, "\\Application Data\\Vrd_APP\\Vrd_OPT.exe", {"MYPHONE"}},
               {2, nullptr, {}},
               {3, "fexplore.exe", {"\\My Documents"}},
               {7, nullptr, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    // Forgets the launches of the case before, so the count of 1 below holds for each case alone.
    process::testing::Reset();
    Corval::NavigateTo(c.location);
    const auto launches = process::testing::Launches();
    if (!c.program) {
      EXPECT_TRUE(launches.empty());
      continue;
    }
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, c.program);
    EXPECT_EQ(launches[0].arguments, c.arguments);
  }
}

class CorvalStatusTest : public StatusFixture {};

// Both a missing value and the unknown 5 read as Analog, while 1 and 2 keep their own meaning.
TEST_F(CorvalStatusTest, ClockTypeReadsAnythingUnknownAsAnalog) {
  EXPECT_EQ(CorvalStatus().ClockType.GetValue(), ClockTypes::Analog);  // missing
  const struct {
    std::uint32_t stored;
    ClockTypes::Value read;
  } cases[] = {{5, ClockTypes::Analog}, {2, ClockTypes::None}, {1, ClockTypes::Digital}};
  for (const auto& c : cases) {
    SetDword(kUser, u"Software\\Qor\\Lumvik\\Corval", u"ClockType", c.stored);
    // A new CorvalStatus is made for each stored value, so the check does not depend on what an
    // earlier object has read.
    EXPECT_EQ(CorvalStatus().ClockType.GetValue(), c.read) << c.stored;
  }
}

TEST_F(CorvalStatusTest, PositionsAreWrittenAndPathsOnlyRead) {
  // The path is stored under the machine key, while the position below is written under the user
  // key.
  SetString(kMachine, u"Software\\Qor\\Lumvik\\Corval", u"SearchPath", u"\\Windows\\search.exe");
  CorvalStatus status;
  status.DigitalYPosition.SetValue(-3);
  // The registry value is an unsigned 32-bit number, so -3 is stored as 2^32 - 3, which is
  // 0xFFFFFFFD, and must come back as -3.
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik\\Corval", u"DigitalYPosition"), 0xFFFFFFFDu);
  EXPECT_EQ(status.DigitalYPosition.GetValue(), -3);
  EXPECT_EQ(status.SearchPath.GetValue().view(), u"\\Windows\\search.exe");
  // This value was never stored, and a missing text reads as empty.
  EXPECT_EQ(status.RecentEventsArguments.GetValue().view(), u"");
}

}  // namespace
