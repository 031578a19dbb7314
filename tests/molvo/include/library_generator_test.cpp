// Library generators and character references over a loaded movie, and a
// generator feeding an engine list that scrolls through a long collection.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "molvo/include/LibraryGenerator.h"
#include "molvo/include/XmlNodeGenerator.h"
#include "molvo/list.h"
#include "molvo_base/test_control.h"
#include "platform/clock/clock.h"
#include "tests/support/fake_list_host.h"
#include "tests/support/molvo_fixture.h"

namespace molvo_test {
namespace {

using namespace std::chrono_literals;

// Drives LibraryGenerator and ClipCharacterReference against a movie whose library holds two clip
// characters and a sound. References are tested first, set directly or loaded from a fake
// deserializer node; then generators feed the movie's list. Items appear when the movie updates
// after SetFeed, so the tests connect listeners before that and read realized items after it.
// Recycling hangs on the settable clock, the timers and the dispatcher, which the scrolling test
// moves on by hand.
struct Entry {
  int value;
};

// Ids 1 and 2 are clips that can serve as rows or headers; 3 exists but is no clip, for the
// refusals. The list is 100 high with items of 20, so five are visible.
const std::string kLibraryMovie = R"(<movie library="Cards">
  <character id="1" name="Row" type="ComponentClipCharacter">
    <component name="label" width="100" height="20"/>
  </character>
  <character id="2" name="Top" type="ComponentClipCharacter">
    <component name="title" width="100" height="30"/>
  </character>
  <character id="3" name="Sound" type="SoundCharacter"/>
  <root><list name="list" width="200" height="100" itemheight="20"/></root>
</movie>)";

// Each value equals its index, so a check on the value also proves the position.
Lumvik::SimpleCollection<Entry>* Entries(int count) {
  auto* entries = new Lumvik::SimpleCollection<Entry>;
  for (int i = 0; i < count; ++i) entries->AddItem({i});
  return entries;
}

// A deserializer node over fixed values, keyed like the engine's.
struct FakeNode : molvo::IDeserializerNode {
  bool hasChild = true;
  std::optional<BString> libraryName;
  std::optional<std::int32_t> value;

  // The child is a copy of the whole node and so answers the same LibraryName and Value. hasChild
  // can then take the child away without touching the values.
  std::unique_ptr<molvo::IDeserializerNode> GetChild(std::int32_t key) const override {
    if (!hasChild || key != molvo::HashName(u"CharacterReference")) return nullptr;
    auto child = std::make_unique<FakeNode>(*this);
    return child;
  }
  // An unset optional looks to the reader just like a key that is not there.
  std::optional<BString> GetText(std::int32_t key) const override {
    return key == molvo::HashName(u"LibraryName") ? libraryName : std::nullopt;
  }
  std::optional<std::int32_t> GetNumber(std::int32_t key) const override {
    return key == molvo::HashName(u"Value") ? value : std::nullopt;
  }
};

class LibraryGeneratorTest : public ListMovieTest {
 protected:
  const std::string& Manifest() const override { return kLibraryMovie; }
};

TEST_F(LibraryGeneratorTest, CharacterKeysAreThe31BitHashOfTheirNames) {
  EXPECT_EQ(molvo::HashName(u""), 5381);
  // Each character is added to 33 times the hash so far: 5381 * 33 + 65 = 177638. The longer name
  // below must not come out negative, which the cut to 31 bits ensures.
  EXPECT_EQ(molvo::HashName(u"A"), 177638);
  EXPECT_GE(molvo::HashName(u"CharacterReference"), 0);
}

TEST_F(LibraryGeneratorTest, AReferenceKeepsItsCharacterWhenALookupFails) {
  molvo::ClipCharacterReference reference;
  EXPECT_TRUE(reference.Set(movie_.get(), u"Cards", 1));
  molvo::ComponentClipCharacter* row = reference.Get();
  ASSERT_NE(row, nullptr);
  struct Case {
    molvo::Movie* movie;
    const char16_t* library;
    std::int32_t id;
  } const keeps[] = {{movie_.get(), u"Cards", 9},
                     {movie_.get(), u"Cards", 3} /* not a clip */,
                     {movie_.get(), u"Nowhere", 1},
                     {nullptr, u"Cards", 2}};
  // Four different reasons to fail: an unknown id, a character of another kind, an unknown library
  // and no movie. None of them may disturb the reference already held.
  for (const Case& c : keeps) {
    EXPECT_FALSE(reference.Set(c.movie, c.library, c.id)) << c.id;
    EXPECT_EQ(reference.Get(), row);
  }
  // This answers false as well, so false alone does not tell whether the old character is still
  // held.
  EXPECT_FALSE(reference.Set(movie_.get(), u"Cards", -1));
  EXPECT_EQ(reference.Get(), nullptr) << "a negative id empties it";
}

TEST_F(LibraryGeneratorTest, LoadReadsTheLibraryNameAndValueOfItsChild) {
  molvo::ClipCharacterReference reference;
  FakeNode node;
  node.libraryName = BString(u"Cards");
  EXPECT_FALSE(reference.Load(node, movie_.get())) << "no value";
  node.value = 2;
  node.hasChild = false;
  EXPECT_FALSE(reference.Load(node, movie_.get())) << "no child";
  // Neither failed load has left a character behind.
  EXPECT_EQ(reference.Get(), nullptr);
  node.hasChild = true;
  EXPECT_TRUE(reference.Load(node, movie_.get()));
  ASSERT_NE(reference.Get(), nullptr);
  EXPECT_EQ(reference.Get()->GetId(), 2);
}

TEST_F(LibraryGeneratorTest, AHeaderCharacterPutsTheHeaderFirstAndMovesTheDataToIndexOne) {
  molvo::LibraryGenerator<Entry> generator(Entries(3), movie_.get(), u"Cards", 1);
  EXPECT_FALSE(generator.HasHeader());
  EXPECT_EQ(generator.GetCount(), 3);
  generator.SetHeaderCharacter(movie_.get(), u"Cards", 2);
  generator.SetFooterCharacter(movie_.get(), u"Cards", 3);  // not a clip: no footer
  EXPECT_TRUE(generator.HasHeader());
  EXPECT_FALSE(generator.HasFooter());
  // Three data items and the header; the refused footer adds nothing.
  EXPECT_EQ(generator.GetCount(), 4);

  std::vector<int> created;
  struct Listener {
    std::vector<int>* created;
    void Created(Entry* data, molvo::IListItem*) { created->push_back(data->value); }
  } listener{&created};
  // Connected before the feed is set, as the items are created during the update that follows.
  generator.ItemCreated.ConnectMember(&listener, &Listener::Created);
  list_->SetFeed(&generator);
  movie_->Update();
  // Only data items are announced: the header is realized at index 0 but never shows up here.
  EXPECT_EQ(created, (std::vector<int>{0, 1, 2}));
  auto* header = dynamic_cast<molvo::Component*>(generator.GetRealizedItem(0)->GetComponent());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetComponentClip()->GetName(), u"Top");
  EXPECT_EQ(generator.GetData(1)->value, 0);
  EXPECT_EQ(generator.GetRealizedItem(1)->GetComponent()->GetComponentClip()->GetName(), u"Row");
  EXPECT_EQ(generator.GetRealizedItem(1)->GetComponent()->GetMovie(), movie_.get());

  // Id 2 is still a proper clip, so it is the empty library name that removes the header.
  generator.SetHeaderCharacter(movie_.get(), u"", 2);
  EXPECT_FALSE(generator.HasHeader()) << "an empty name drops the header";
  // Taking the feed away empties the list while the generator, a local of this test, still exists.
  list_->SetFeed(nullptr);
  EXPECT_TRUE(list_->GetChildren().empty());
}

TEST_F(LibraryGeneratorTest, ANilMovieGivesAGeneratorWhoseEntriesHaveNoContent) {
  molvo::LibraryGenerator<Entry> generator(Entries(2), nullptr, u"Cards", 1);
  generator.SetHeaderCharacter(nullptr, u"Cards", 2);
  EXPECT_FALSE(generator.HasHeader());
  list_->SetFeed(&generator);
  movie_->Update();
  ASSERT_NE(generator.GetRealizedItem(0), nullptr);
  // The entries are realized all the same, each with a component that has no clip.
  EXPECT_EQ(generator.GetRealizedItem(0)->GetComponent()->GetComponentClip(), nullptr);
  list_->SetFeed(nullptr);
}

TEST_F(LibraryGeneratorTest, QuietItemTypesReportNothing) {
  molvo::testing::ClearAssertionLog();
  {
    // A second Initialize, a Realize without a collection and a second Uninitialize are misuse,
    // yet for XmlNode items they leave no report. The inner block ends before the log is read, so
    // the destructor is covered too.
    molvo::LibraryGenerator<calvane::XmlNode> generator(nullptr, movie_.get(), u"Cards", 1);
    generator.Initialize(list_, nullptr, nullptr);
    generator.Initialize(list_, nullptr, nullptr);
    EXPECT_EQ(generator.Realize(5, nullptr), nullptr);
    generator.Uninitialize();
    generator.Uninitialize();
  }
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
}

TEST_F(LibraryGeneratorTest, AListScrollsThroughAThousandItemsKeepingOnlyItsWindowRealized) {
  molvo::LibraryGenerator<Entry> generator(Entries(1000), movie_.get(), u"Cards", 1);
  list_->SetFeed(&generator);
  // One frame, the due timers and one dispatched call at a time, as the UI
  // loop runs them: a busy list keeps the recycle step waiting.
  for (int first = 0; first <= 995; first += 5) {
    // Each step of 5 replaces the whole window of 100 / 20 = 5 items, so the entries of the step
    // before become due for recycling.
    list_->SetFirstVisible(first);
    movie_->Update();
    clock_.Advance(30ms);
    FireDueTimers();
    dispatcher_.DispatchOne();
    // At most 5 + 5 + 10 = 20 children: up to 10 queued entries may wait while the list is kept
    // busy.
    EXPECT_LE(list_->GetChildren().size(), 5u + 5u + 10u) << "the window, the last one and the threshold";
  }
  // With no scrolling for longer than the 1000 ms delay, the waiting entries are recycled as well.
  clock_.Advance(1001ms);
  FireDueTimers();
  dispatcher_.DispatchOne();
  EXPECT_EQ(list_->GetChildren().size(), 5u) << "100 / 20: only the visible window stays";
  EXPECT_EQ(generator.GetData(999)->value, 999);
  // The last window is 995 to 999, so 999 is still realized and 990 is long gone.
  EXPECT_NE(generator.GetRealizedItem(999), nullptr);
  EXPECT_EQ(generator.GetRealizedItem(990), nullptr);
  list_->SetFeed(nullptr);
}

}  // namespace
}  // namespace molvo_test
