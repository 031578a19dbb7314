// The binding toolkit on a plain Lua state: messages, member lookup,
// conversions through bases, the four ownership modes and the runtime globals.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/binding/binding.h"
#include "foundation/binding/out_param_class.h"
#include "foundation/script/event.h"
#include "foundation/script/intrusive.h"
#include "foundation/string/bstring.h"
#include "platform/lua/state.h"
#include "tests/support/lua_script.h"

namespace {

// Counter has data and a virtual table of its own, so with the usual object layouts the Named part
// of a Widget does not start at the Widget's address.
struct Counter {
  virtual ~Counter() = default;
  int hits = 0;
};

struct Named {
  virtual ~Named() = default;
  BString name{u"named"};
};

// Named is a second base: converting needs a pointer adjustment.
struct Widget : Counter, Named {
  // Static, so it counts destructions across all tests in the process; a test can rely on it
  // because SetUp sets it back to 0.
  static inline int destroyed = 0;
  ~Widget() override { ++destroyed; }
  std::int32_t Twice(std::int32_t value) const { return 2 * value; }
};

struct Stranger {};

struct Bag : IntrusiveCounted {
  static inline int destroyed = 0;
  ~Bag() override { ++destroyed; }
  // The widgets live inside the bag, so a pointer to one is valid only while the bag exists.
  Widget items[2];
};

// boost::intrusive_ptr finds this hook and the release below by argument-dependent lookup, so both
// must stay in Bag's own namespace.
void intrusive_ptr_add_ref(Bag* bag) { IntrusiveAddRef(bag); }
void intrusive_ptr_release(Bag* bag) { IntrusiveRelease(bag); }

// A polymorphic family: objects present themselves by dynamic class, and
// methods read their object as a Shape narrowed by dynamic type.
struct Shape {
  virtual ~Shape() = default;
  // Tile and Square override this to name their own type. A shape reached through a Shape pointer
  // is thereby pushed under its dynamic class; a subclass without an override would appear as its
  // base.
  virtual calvane::SwigScriptObject GetScriptObject() { return {swigrt::TypeOf<Shape>(), this, false}; }
};
struct Square : Shape {
  calvane::SwigScriptObject GetScriptObject() override { return {swigrt::TypeOf<Square>(), this, false}; }
  std::int32_t side = 3;
};
struct Tile : Square {
  calvane::SwigScriptObject GetScriptObject() override { return {swigrt::TypeOf<Tile>(), this, false}; }
};

Shape plainShape;
Square square;
Tile tile;

swigrt::Presented<Shape> AnyShape(std::int32_t kind) {
  Shape* shapes[] = {nullptr, &plainShape, &square, &tile};
  // Kind 0 and any kind outside 0 to 3 give a null pointer, which the script receives as nil.
  return {kind >= 0 && kind < 4 ? shapes[kind] : nullptr};
}
std::pair<std::int32_t, std::int32_t> Corner(Square& s) { return {s.side, -s.side}; }
// A missing argument and nil both leave factor empty, so a side of 3 gives 3 * 10 = 30. A script's
// 2.5 arrives as 2 and gives 6.
std::int32_t Scaled(Square& s, std::optional<std::int32_t> factor) { return s.side * factor.value_or(10); }

struct Label {
  explicit Label(BString text) : text(std::move(text)) {}
  BString text;
};
BString LabelText(Label& label) { return label.text; }

BString GetName(Named& named) { return named.name; }
// The pointer parameter accepts nil as null and then answers "none". An object of an unrelated
// class is still an error, while a Widget passed here is converted to its Named base.
BString NameOf(Widget&, Named* other) { return other ? other->name : BString(u"none"); }
// The result points into the bag, so it is returned as Dependent, which ties it to the bag's
// userdata. Index 0 or 1 gives a widget, any other index nil.
swigrt::Dependent<Widget> Item(Bag& bag, std::int32_t index) {
  return {index >= 0 && index < 2 ? &bag.items[index] : nullptr};
}
// Written as a raw Lua function: it pushes the new widget, which the script side then owns and
// deletes on collection, and returns the number of results.
int NewWidget(lua_State* L) {
  swigrt::PushOwned(L, new Widget);
  return 1;
}
int One(lua_State* L) {
  lua_pushnumber(L, 1);
  return 1;
}
int Two(lua_State* L) {
  lua_pushnumber(L, 2);
  return 1;
}
// The number of arguments alone chooses the overload, not their types: one argument calls One, two
// call Two, and none or three raise the "No matching function" error.
int Pick(lua_State* L) { return swigrt::DispatchByCount(L, "Pick", {{1, One}, {2, Two}}); }

// Static storage, so scripts may refer to it without owning it. Its destructor runs at program
// exit and does not disturb the counts the tests check.
Widget borrowedWidget;
Stranger stranger;

swigrt::UntilExit<Widget> Borrowed() { return {&borrowedWidget}; }
swigrt::UntilExit<Stranger> AStranger() { return {&stranger}; }

// A shelf hands out shares of its widgets, which it may drop at any time.
struct Shelf {
  static inline int destroyed = 0;
  ~Shelf() { ++destroyed; }
  std::vector<std::shared_ptr<Widget>> widgets;
};
Shelf shelf;
// at() throws std::out_of_range for a bad index. A valid index gives the script its own share, so
// ClearShelf cannot delete a widget the script still holds.
swigrt::Shared<std::shared_ptr<Widget>> ShelfWidget(std::int32_t index) { return {shelf.widgets.at(index)}; }
void ClearShelf() { shelf.widgets.clear(); }
// A shelf the script owns: its widgets are items that keep it alive.
swigrt::Owned<Shelf> NewShelf() {
  auto* owned = new Shelf;
  // One widget per shelf, so Take(0) finds an item and Take(3) gives nil, and each destroyed shelf
  // accounts for one Widget destruction.
  owned->widgets = {std::make_shared<Widget>()};
  return {owned};
}
// Unlike ShelfWidget, a bad index gives nil here instead of an exception. The size is cast so that
// the comparison is between signed values.
swigrt::SharedItem<std::shared_ptr<Widget>> Take(Shelf& from, std::int32_t index) {
  return {index >= 0 && index < static_cast<std::int32_t>(from.widgets.size()) ? from.widgets[index] : nullptr};
}
void Empty(Shelf& from) { from.widgets.clear(); }

// A record a script hands back through an out-parameter holder.
struct Spot {
  std::int32_t x = 0;
};
std::int32_t SpotX(Spot& spot) { return spot.x; }
swigrt::Owned<Spot> NewSpot(std::int32_t x) { return {new Spot{x}}; }
Spot answered;
out_param<Spot> answer(answered);
// Each call gives the script a new copy of the holder that still refers to answered. A value set
// through one copy is therefore read through the next, and C++ sees it in answered.
swigrt::Owned<out_param<Spot>> Answer() { return {new out_param<Spot>(answer)}; }

// A lamp is owned elsewhere and watched through its life token; it has an event.
struct Lamp {
  // The token is a shared pointer to a cell holding the lamp's address. Watchers share the cell,
  // so it can outlive the lamp.
  Lamp() : life(std::make_shared<Lamp*>(this)) {}
  // Clearing the cell tells every watcher that the lamp is gone. The destructor body runs before
  // the members are destroyed, so the cell is null before OnSwitch goes away.
  ~Lamp() { *life = nullptr; }
  calvane::SwigScriptObject GetScriptObject() { return calvane::ScriptWatched(swigrt::TypeOf<Lamp>(), this, life); }
  std::int32_t Brightness() const { return 7; }
  calvane::event<void(std::int32_t)> OnSwitch;
  std::shared_ptr<Lamp*> life;
};
std::unique_ptr<Lamp> lamp;
swigrt::Presented<Lamp> TheLamp() { return {lamp.get()}; }
void DropLamp() { lamp.reset(); }
// Building the intrusive_ptr from the raw pointer takes a count through intrusive_ptr_add_ref, so
// the bag is held from the start.
swigrt::Counted<Bag> NewBag() { return {boost::intrusive_ptr<Bag>(new Bag)}; }

const swigrt::ModuleDefinition& TestModule() {
  // The lambda runs once, on the first call, and later tests reuse its definition although each
  // opens the module in a new Lua state.
  static const swigrt::ModuleDefinition module = [] {
    // The same function serves as the method GetName and as the read-only attribute Name; the
    // inherited attribute is what the Widget and Plate tests read and try to assign.
    swigrt::Class<Named>("Named", "test::Named *").Method<GetName>("GetName").ReadOnly<GetName>("Name");
    swigrt::Class<Widget>("Widget", "test::Widget *")
        .Constructor(swigrt::FunctionWrapper<NewWidget>)
        .BaseClass<Named>()
        .Method<&Widget::Twice>("Twice")
        .Method<NameOf>("NameOf");
    swigrt::Class<Stranger>("Stranger", "test::Stranger *");
    swigrt::Class<Bag>("Bag", "test::Bag *").Method<Item>("Item");
    // The text is the error a script gets when an object cannot be narrowed to the class a method
    // needs. It replaces the general "Invalid argument 1" in that case.
    swigrt::Class<Shape>("Shape", "test::Shape *").ReadsSelfAs<Shape>("not this shape");
    swigrt::Class<Square>("Square", "test::Square *")
        .ReadsSelfAs<Shape>("not this shape")
        .BaseClass<Shape>()
        .Method<Corner>("Corner")
        .Method<Scaled>("Scaled");
    // Tile names both Square and Shape as bases. It adds no methods, so Corner called on a Tile is
    // found through Square.
    swigrt::Class<Tile>("Tile", "test::Tile *").ReadsSelfAs<Shape>("not this shape").BaseClass<Square, Shape>();
    swigrt::DefineEventFaceClass();
    swigrt::Class<Lamp>("Lamp", "test::Lamp *")
        .Method<&Lamp::Brightness>("Brightness")
        .Event<&Lamp::OnSwitch>("OnSwitch");
    swigrt::Class<Label>("Label", "test::Label *")
        .Constructor(swigrt::Construct<Label, BString>)
        .ReadOnly<LabelText>("text");
    swigrt::Class<Shelf>("Shelf", "test::Shelf *")
        .Constructor(swigrt::FunctionWrapper<NewShelf>)
        .Method<Take>("Take")
        .Method<Empty>("Empty");
    swigrt::Class<Spot>("Spot", "test::Spot *").Constructor(swigrt::FunctionWrapper<NewSpot>).ReadOnly<SpotX>("x");
    swigrt::OutParamClass<Spot>("out_paramSpot", "out_param<test::Spot > *");
    return swigrt::ModuleDefinition{
        "test",
        {swigrt::TypeOf<Named>(), swigrt::TypeOf<Widget>(), swigrt::TypeOf<Stranger>(), swigrt::TypeOf<Bag>(),
         swigrt::TypeOf<Shape>(), swigrt::TypeOf<Square>(), swigrt::TypeOf<Tile>(), swigrt::TypeOf<Label>(),
         swigrt::TypeOf<Lamp>(), swigrt::TypeOf<Shelf>(), swigrt::TypeOf<Spot>(), swigrt::TypeOf<out_param<Spot>>()},
        {{"Borrowed", swigrt::FunctionWrapper<Borrowed>},
         {"AnyShape", swigrt::FunctionWrapper<AnyShape>},
         {"AStranger", swigrt::FunctionWrapper<AStranger>},
         {"NewBag", swigrt::FunctionWrapper<NewBag>},
         {"ShelfWidget", swigrt::FunctionWrapper<ShelfWidget>},
         {"ClearShelf", swigrt::FunctionWrapper<ClearShelf>},
         {"TheLamp", swigrt::FunctionWrapper<TheLamp>},
         {"DropLamp", swigrt::FunctionWrapper<DropLamp>},
         {"Answer", swigrt::FunctionWrapper<Answer>},
         {"Pick", swigrt::FunctionWrapper<Pick>}},
        {{"Colour_Red", 1}, {"Big_Value", 40000}}};
  }();
  return module;
}

int OpenTestModule(lua_State* L) { return swigrt::OpenModule(L, TestModule()); }

// A second module whose read-only setter answers assignments to its own
// classes' attributes; a Plate inherits Named's attribute from the first.
struct Plate : Named {};
std::int32_t PlateSize(Plate&) { return 3; }

const swigrt::ModuleDefinition& AnsweringModule() {
  static const swigrt::ModuleDefinition module = [] {
    swigrt::Class<Plate>("Plate", "test::Plate *")
        .Constructor(swigrt::Construct<Plate>)
        .BaseClass<Named>()
        .ReadOnly<PlateSize>("size");
    // With RunsTheSetter, assigning to Plate's own size reports "This variable is immutable", the
    // setter's own message. Assigning to Name, inherited from the first module's class, still
    // reports "Attempt to set immutable variable: Name".
    return swigrt::ModuleDefinition{
        "answering", {swigrt::TypeOf<Plate>()}, {}, {}, swigrt::ReadOnlyAssignment::RunsTheSetter};
  }();
  return module;
}

int OpenAnsweringModule(lua_State* L) { return swigrt::OpenModule(L, AnsweringModule()); }

class RuntimeTest : public ::testing::Test {
 protected:
  // Each test gets a new Lua state, so script globals do not carry over, while the C++ statics
  // above do. The test module is opened before the answering module, whose Plate builds on Named.
  void SetUp() override {
    L = CreateLuaState();
    lua_pushcfunction(L, OpenTestModule);
    lua_pushstring(L, "test");
    lua_call(L, 1, 1);
    // The text is copied into a std::string before the pop, because Lua guarantees the pointer
    // only while the value is on the stack. A non-string answer becomes "".
    opened = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_pushcfunction(L, OpenAnsweringModule);
    lua_call(L, 0, 0);
    // Reset last, so destructions from earlier tests or from opening the modules are not counted.
    Widget::destroyed = 0;
    Bag::destroyed = 0;
    Shelf::destroyed = 0;
  }
  void TearDown() override { CloseLuaState(L); }

  // Returns the error text, or an empty string on success, which is why the tests compare it with
  // "".
  std::string Run(const std::string& code) { return swigtest::RunLua(L, code); }
  std::string Global(const char* name) { return swigtest::Global(L, name); }
  void Collect() { lua_gc(L, LUA_GCCOLLECT, 0); }

  lua_State* L = nullptr;
  std::string opened;
};

TEST_F(RuntimeTest, MessagesAreExact) {
  // Calls with a dot put their first argument in the object's place, so they test argument 1.
  // Calls with a colon pass w as argument 1, so the value given to NameOf is argument 2. For the
  // out-parameter, a wrong class and nil give different messages.
  swigtest::ExpectErrors(
      L, {
             {"local w = Widget(); w.Twice(nil, 2)", "Invalid argument 1"},
             {"local w = Widget(); w.Twice(AStranger(), 2)", "Invalid argument 1"},
             {"local w = Widget(); w.Twice(5, 2)", "Invalid argument 1"},
             {"local w = Widget(); w:NameOf(AStranger())", "Invalid argument 2"},
             {"local w = Widget(); w:NameOf({})", "Invalid argument 2"},
             {"Pick()", "No matching function for overloaded 'Pick'"},
             {"Pick(1, 2, 3)", "No matching function for overloaded 'Pick'"},
             {"local w = Widget(); w.Name = 'x'", "Attempt to set immutable variable: Name"},
             {"local w = Widget(); w.Missing = 1", "nil"},
             {"local w = Widget(); getmetatable(w)['.set'].Name(w, 'x')", "This variable is immutable"},
             {"Plate().size = 1", "This variable is immutable"},
             {"Plate().Name = 'x'", "Attempt to set immutable variable: Name"},
             {"local p = Plate(); getmetatable(p)['.set'].size(p, 1)", "This variable is immutable"},
             {"Answer():set(Widget())", "Error in out_paramSpot_set, expected a test::Spot * at argument number 2\n"},
             {"Answer().value = 5", "Error in out_paramSpot_value_set, expected a test::Spot * at argument number 2\n"},
             {"Answer():set(nil)", "Invalid argument 2"},
         });
  // first is read between the two writes, so 4 proves the set method and get, and the final 6 in
  // answered proves the value attribute.
  ASSERT_EQ(Run("Answer():set(Spot(4)); first = Answer():get().x; Answer().value = Spot(6)"), "");
  EXPECT_EQ(Global("first"), "4");
  EXPECT_EQ(answered.x, 6);
  EXPECT_THROW(swigrt::ThrowExpected("out_param_Widget_set", swigrt::TypeOf<Widget>(), 2), swigrt::ScriptError);
  try {
    // With a null type there is no class name to print, so the message says void* instead.
    swigrt::ThrowExpected("setter", nullptr, 2);
  } catch (const swigrt::ScriptError& error) {
    EXPECT_STREQ(error.what(), "Error in setter, expected a void* at argument number 2\n");
  }
}

TEST_F(RuntimeTest, MembersArgumentsAndResults) {
  // Numbers are rounded down on the way to an integer parameter: 2.75 becomes 2 and gives 4, while
  // -0.5 becomes -1 and gives -2. The string '7' is read as a number and gives 14, and a table
  // counts as 0.
  ASSERT_EQ(Run("local w = Widget()\n"
                "twice = w:Twice(2.75) .. ',' .. w:Twice(-0.5) .. ',' .. w:Twice('7') .. ',' .. w:Twice({})\n"
                "name, inherited = w:NameOf(nil), w.Name\n"
                "own = w:NameOf(w)\n"
                "missing = tostring(w.Missing)\n"
                "picked = Pick(1) .. Pick(1, 2)\n"
                "big = Big_Value"),
            "");
  EXPECT_EQ(Global("twice"), "4,-2,14,0");
  EXPECT_EQ(Global("name"), "none");
  EXPECT_EQ(Global("inherited"), "named");  // base member through a second-base offset
  EXPECT_EQ(Global("own"), "named");
  EXPECT_EQ(Global("missing"), "nil");
  EXPECT_EQ(Global("picked"), "12");
  EXPECT_EQ(Global("big"), "40000");  // whole numbers cross exactly
  EXPECT_EQ(opened, "test");          // a loader answers the name it was given
}

TEST_F(RuntimeTest, RuntimeGlobals) {
  // Values that are not userdata report their Lua type name, and newproxy() makes a userdata
  // without a class. select('#') counts results, which tells "returns nothing" (0) from "returns
  // nil" (1).
  ASSERT_EQ(Run("local w = Widget()\n"
                "types = swig_type(5) .. '|' .. swig_type(w) .. '|' .. swig_type(newproxy()) .. '|' .. swig_type(nil)\n"
                "same = tostring(Borrowed() == Borrowed()) .. tostring(swig_equals(Borrowed(), Borrowed()))\n"
                "differ = tostring(swig_equals(w, Borrowed()))\n"
                "nothing = select('#', swig_equals(1, w))"),
            "");
  EXPECT_EQ(Global("types"), "number|test::Widget *|userdata (unknown type)|nil");
  EXPECT_EQ(Global("same"), "truetrue");
  EXPECT_EQ(Global("differ"), "false");
  EXPECT_EQ(Global("nothing"), "0");
  // The internal name is the registered "test::Widget *" with the pointer written in front as _p_
  // and each :: as two underscores.
  EXPECT_STREQ(swigrt::TypeOf<Widget>()->name, "_p_test__Widget");
}

TEST_F(RuntimeTest, OwnershipModes) {
  // Both variables are local to the chunk, so nothing refers to either object once Run returns.
  ASSERT_EQ(Run("local w = Widget(); local b = Borrowed()"), "");
  Collect();
  EXPECT_EQ(Widget::destroyed, 1);  // the owned one only

  ASSERT_EQ(Run("kept = Widget(); swig_disown(kept)"), "");
  lua_getglobal(L, "kept");
  // The address is taken while the global still holds the userdata. After swig_disown the
  // collector will not delete the widget, so the test must do it itself.
  auto* kept = static_cast<Widget*>(swigrt::ToRecord(L, -1)->ptr);
  lua_pop(L, 1);
  ASSERT_EQ(Run("kept = nil"), "");
  Collect();
  EXPECT_EQ(Widget::destroyed, 1);  // disowned: the script side deletes nothing
  delete kept;
  Widget::destroyed = 1;

  // Counted: the userdata holds one count; a dependent item keeps the bag's userdata alive.
  ASSERT_EQ(Run("item = NewBag():Item(1); none = NewBag():Item(5)"), "");
  Collect();
  EXPECT_EQ(Bag::destroyed, 1);  // the bag of `none` (a nil item has no parent)
  ASSERT_EQ(Run("itemName = item.Name"), "");
  EXPECT_EQ(Global("itemName"), "named");
  ASSERT_EQ(Run("item = nil"), "");
  Collect();
  // The item's userdata keeps the bag's userdata alive, so the bag may become collectable only in
  // the pass after the item is finalized.
  Collect();
  EXPECT_EQ(Bag::destroyed, 2);
}

// What a script holds stays valid whatever happens to its source: a share
// outlives the collection's drop, a watched object reads as gone, and an
// event face keeps its owner's userdata and dies with a watched owner.
TEST_F(RuntimeTest, HeldObjectsOutliveTheirSource) {
  shelf.widgets = {std::make_shared<Widget>(), std::make_shared<Widget>()};
  // The script holds the widget at index 1. Clearing the shelf drops the last share of the one at
  // index 0, hence a single destruction.
  ASSERT_EQ(Run("kept = ShelfWidget(1); ClearShelf(); collectgarbage()"), "");
  EXPECT_EQ(Widget::destroyed, 1) << "the widget the script does not hold";
  ASSERT_EQ(Run("name = kept.Name; kept = nil; collectgarbage()"), "");
  EXPECT_EQ(Global("name"), "named");
  EXPECT_EQ(Widget::destroyed, 2);

  lamp = std::make_unique<Lamp>();
  ASSERT_EQ(Run("held = TheLamp(); bright = held:Brightness()\n"
                "face = TheLamp().OnSwitch; collectgarbage()\n"
                "connected = face:Connect(function(v) seen = v end)"),
            "");
  EXPECT_EQ(Global("bright"), "7");
  EXPECT_EQ(Global("connected"), "true");
  // The event is raised from C++ and reaches the connected Lua function, which stores 3 in seen.
  lamp->OnSwitch.Invoke(3);
  EXPECT_EQ(Global("seen"), "3");
  // The script still has both userdata, but the lamp's token is now null, so reading either one as
  // an argument fails.
  ASSERT_EQ(Run("DropLamp(); collectgarbage()"), "");
  swigtest::ExpectErrors(L, {
                                {"held:Brightness()", "Invalid argument 1"},
                                {"face:Connect(print)", "Invalid argument 1"},
                            });

  // A new lamp where the old one was: the kept old one is not it.
  lamp = std::make_unique<Lamp>();
  // old watches the lamp through its present token. The next two lines end that token and give the
  // same lamp another, so the address is equal and only the token tells the old handle from the
  // new one.
  ASSERT_EQ(Run("old = TheLamp()"), "");
  *lamp->life = nullptr;
  lamp->life = std::make_shared<Lamp*>(lamp.get());
  // old == old is true even though its object counts as gone, because Lua finds a value equal to
  // itself without calling a metamethod.
  ASSERT_EQ(Run("same = tostring(old == TheLamp()) .. tostring(swig_equals(old, TheLamp()))\n"
                "gone = tostring(old == old)"),
            "");
  EXPECT_EQ(Global("same"), "falsefalse");
  EXPECT_EQ(Global("gone"), "true");
  // lamp is a global, so without this it would live on after the test and its Lua state.
  DropLamp();
}

// An item taken from a container holds its share of the element and keeps
// the container's userdata alive until the item itself is collected.
TEST_F(RuntimeTest, ItemsKeepTheirContainerAlive) {
  ASSERT_EQ(Run("item = Shelf():Take(0); none = Shelf():Take(3)"), "");
  Collect();
  Collect();
  EXPECT_EQ(Shelf::destroyed, 1) << "only the shelf of `none`: a nil item has no parent";
  ASSERT_EQ(Run("name = item.Name"), "");
  EXPECT_EQ(Global("name"), "named");
  ASSERT_EQ(Run("item = nil"), "");
  Collect();
  Collect();
  EXPECT_EQ(Shelf::destroyed, 2);
  EXPECT_EQ(Widget::destroyed, 2);

  // The share keeps the element whatever the container does meanwhile.
  ASSERT_EQ(Run("local shelf = Shelf(); item = shelf:Take(0); shelf:Empty()"), "");
  Collect();
  ASSERT_EQ(Run("name = item.Name; item = nil"), "");
  EXPECT_EQ(Global("name"), "named");
  Collect();
  Collect();
  EXPECT_EQ(Shelf::destroyed, 3);
  EXPECT_EQ(Widget::destroyed, 3);
}

TEST_F(RuntimeTest, AFamilyPresentsAndReadsObjectsByDynamicClass) {
  // AnyShape returns a Shape pointer for each kind, so the three different names come from the
  // GetScriptObject overrides.
  ASSERT_EQ(Run("kinds = swig_type(AnyShape(1)) .. '|' .. swig_type(AnyShape(2)) .. '|' .. swig_type(AnyShape(3))\n"
                "none = tostring(AnyShape(0))\n"
                "local x, y = AnyShape(3):Corner()\n"
                "corner = x .. ',' .. y\n"
                "scaled = AnyShape(2):Scaled() .. ',' .. AnyShape(2):Scaled(2.5) .. ',' .. AnyShape(2):Scaled(nil)\n"
                "label = Label('a\\0b').text"),
            "");
  EXPECT_EQ(Global("kinds"), "test::Shape *|test::Square *|test::Tile *");
  EXPECT_EQ(Global("none"), "nil");
  EXPECT_EQ(Global("corner"), "3,-3");  // a pair gives two results; a Tile reads as a Square
  EXPECT_EQ(Global("scaled"), "30,6,30");
  EXPECT_EQ(Global("label"), "a");
  // A plain Shape belongs to the family but is no Square, so narrowing fails with the class's own
  // text, as it does for nil. A Widget is outside the family and fails earlier, with the general
  // message.
  swigtest::ExpectErrors(L, {
                                {"AnyShape(2).Corner(AnyShape(1))", "not this shape"},
                                {"AnyShape(2).Corner(nil)", "not this shape"},
                                {"AnyShape(2).Corner(Widget())", "Invalid argument 1"},
                            });
}

TEST_F(RuntimeTest, DependentNeedsAContainer) {
  // The stack is emptied so that the number lands at index 1, the index passed as the container. A
  // number is not an object that could keep the widget alive, so the push must throw.
  lua_settop(L, 0);
  lua_pushnumber(L, 1);
  try {
    swigrt::PushDependent(L, &borrowedWidget, swigrt::TypeOf<Widget>(), 1);
    FAIL();
  } catch (const swigrt::ScriptError& error) {
    EXPECT_STREQ(error.what(), "SWIG_Lua_NewDepPointerObj: invalid object at index 1");
  }
}

TEST_F(RuntimeTest, ClasslessOwnedObjectsAreReleased) {
  // Static so that the deleter, a lambda without captures, can reach it. The separate assignment
  // resets it if the test is repeated in one process.
  static int released = 0;
  released = 0;
  int* value = new int(3);
  swigrt::PushObject(
      L, value, swigrt::TypeOf<int>(), true,
      [](void* p) {
        delete static_cast<int*>(p);
        ++released;
      },
      value);
  lua_setglobal(L, "raw");
  // pcall keeps an error from the member access from ending the script, so raw = nil still runs
  // and leaves the object collectable.
  ASSERT_EQ(Run("kind = swig_type(raw); members = pcall(function() return raw.x end); raw = nil"), "");
  Collect();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(Global("kind"), "userdata (unknown type)");
}

}  // namespace
