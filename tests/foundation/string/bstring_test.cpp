/*
 * Checks a string whose copies share one counted block and detach from it only when they are
 * changed. Many tests take the allocator's live block count, do their work in an inner scope and
 * compare the count again after it, which catches both leaks and double frees. Hand-made blocks
 * cover constant and write-protected text. The other tests go through capacity growth, operations
 * whose argument is the string itself, the text of each error, number parsing, formatting and
 * conversion from bytes. ThrownMessage runs an action and gives the message to compare.
 */
#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/lua/allocator.h"
#include "tests/support/string_test_support.h"

namespace {

using Bstrlib::BStringBlock;
using Bstrlib::BStringException;

// A block built by hand, as the engine might hand one over.
BStringBlock* HandMadeBlock(std::int32_t capacity, char16_t* text, std::int32_t length) {
  // The block comes from fast_malloc because the string that adopts it later frees it through the
  // same allocator.
  auto* block = static_cast<BStringBlock*>(fast_malloc(sizeof(BStringBlock)));
  block->capacity = capacity;
  block->length = length;
  block->text = text;
  // The memory is raw, so the atomic has to be constructed in place. It starts at 1 for the one
  // handle that adopts the block.
  new (&block->count) std::atomic<std::int32_t>(1);
  return block;
}

BString WriteProtected(std::u16string_view text) {
  // One unit more than the text for the terminating NUL, which the stored length does not count.
  auto* units = static_cast<char16_t*>(fast_malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  units[text.size()] = 0;
  // The capacity of -1 is what marks the block as write-protected.
  return BString::AdoptBlock(HandMadeBlock(-1, units, static_cast<std::int32_t>(text.size())));
}

TEST(BStringSharing, CopiesShareOneBlockUntilChangedAndFreeItOnce) {
  const long before = fast_live_blocks();
  {
    BString first(u"abc");
    EXPECT_EQ(fast_live_blocks(), before + 2);  // the block and its characters
    BString second(first);
    // Both handles point at the same block, so the copy allocates nothing.
    EXPECT_EQ(second.block(), first.block());
    EXPECT_EQ(first.block()->count, 2);
    EXPECT_EQ(fast_live_blocks(), before + 2);

    // The append must not be seen through first, so second moves to its own block and each count
    // is 1 afterwards. The text "abcd" with its NUL needs 5 units, which the growth rule raises to
    // 8.
    second += u'd';
    EXPECT_NE(second.block(), first.block());
    EXPECT_EQ(first, u"abc");
    EXPECT_EQ(second, u"abcd");
    EXPECT_EQ(first.block()->count, 1);
    EXPECT_EQ(second.block()->capacity, 8);  // a detached copy gets the growth rule's size

    BString third(first);
    // Assigning an empty handle gives up the shared block, so its count drops from 2 back to 1.
    third = BString();
    EXPECT_EQ(first.block()->count, 1);
    EXPECT_EQ(third.block(), nullptr);
  }
  EXPECT_EQ(fast_live_blocks(), before);
}

TEST(BStringSharing, EmptyHandleGetsABlockOnlyWhenItsTextIsRead) {
  const long before = fast_live_blocks();
  {
    BString empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.block(), nullptr);
    EXPECT_EQ(empty.view(), u"");
    EXPECT_EQ(fast_live_blocks(), before);
    // text must return a terminated buffer, so this call creates the block; length and view can
    // answer without one.
    EXPECT_EQ(empty.text()[0], u'\0');
    EXPECT_EQ(empty.block()->capacity, 8);
  }
  EXPECT_EQ(fast_live_blocks(), before);
}

TEST(BStringSharing, CopiesMayBeReleasedOnManyThreads) {
  const long before = fast_live_blocks();
  {
    BString shared(u"shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Each thread has a handle of its own, captured by value, so the block and its count are all
      // that the threads share.
      threads.emplace_back([copy = shared]() mutable {
        for (int i = 0; i < 20000; ++i) {
          BString local(copy);
          // This happens 20 times in each thread. The append moves local to a private block, so no
          // thread writes to the shared characters.
          if (i % 1000 == 0) local += u'!';  // detach now and then
        }
      });
    }
    for (auto& thread : threads) thread.join();
    // All the copies are gone after the joins. A count that was not atomic could lose updates and
    // end at another number, or free the block too early.
    EXPECT_EQ(shared.block()->count, 1);
  }
  EXPECT_EQ(fast_live_blocks(), before);
}

TEST(BStringBlockTest, ConstantTextIsNeverFreed) {
  // Static storage that does not come from fast_malloc, so freeing it with the block would be an
  // error.
  static char16_t constant[] = u"fixed";
  const long before = fast_live_blocks();
  {
    BString fixed = BString::AdoptBlock(HandMadeBlock(Bstrlib::kConstantText, constant, 5));
    BString copy(fixed);
    copy += u"!";  // a shared constant block is copied, and the copy is writable
    EXPECT_EQ(copy, u"fixed!");
    // The copy has detached by now, so fixed is the only holder, and it is still refused: being
    // the sole owner does not make constant text writable.
    EXPECT_EQ(ThrownMessage([&] { fixed += u"!"; }), "BString::Write protection error");
  }
  EXPECT_EQ(fast_live_blocks(), before);
  EXPECT_EQ(std::u16string_view(constant), u"fixed");
}

TEST(BStringBlockTest, WriteProtectedBlocks) {
  BString locked = WriteProtected(u"locked");
  EXPECT_EQ(ThrownMessage([&] { locked = BString(u"x"); }), "BString::Write protection error");
  EXPECT_EQ(ThrownMessage([&] { locked += u"x"; }), "BString::Write protection error");
  // Appending a single unit reports its failure in other words than appending text does.
  EXPECT_EQ(ThrownMessage([&] { locked += u'x'; }), "BString::Failure in concatenate");
  EXPECT_EQ(ThrownMessage([&] { locked.replace(0, 1, u"x"); }), "BString::Write protection error");
  EXPECT_EQ(ThrownMessage([&] { locked.format(u"%d", 1); }), "BString::Write protection error");
  EXPECT_EQ(ThrownMessage([&] { locked.join({}, u','); }), "BString::Write protection error");
  EXPECT_EQ(ThrownMessage([&] { locked.trunc(1); }), "BString::Failure in trunc");
  EXPECT_EQ(locked, u"locked");

  BString copy(locked);
  copy.toupper();  // shared: the copy detaches onto a writable block
  EXPECT_EQ(copy, u"LOCKED");

  // Assigning text works where assigning another BString was refused above, because it does not
  // write to the protected block.
  locked = u"replaced";  // text assignment builds a fresh block
  locked += u'!';
  EXPECT_EQ(locked, u"replaced!");
}

TEST(BStringGrowth, CapacitySnapsToPowersOfTwo) {
  struct Case {
    std::u16string_view text;
    // A value of -1 tests the string as constructed; a positive one is passed to alloc.
    std::int32_t request;  // 0: append one unit instead
    std::int32_t capacity;
  };
  const Case cases[] = {
      {u"abc", -1, 4},      // construction: length + 1
      {u"abc", 0, 8},       // one more unit snaps to 8
      {u"abc", 5, 8},       //
      {u"abcdefg", 8, 16},  // exactly the capacity: the next power of two above it
      {u"abcdefg", 7, 8},   // below the capacity: unchanged
      {u"abcdefghijklmno", 16, 32},
      {u"", 1, 8},
  };
  for (const Case& c : cases) {
    // Construction reserves the length plus one for the NUL, so "abcdefg" starts at capacity 8.
    // Hence alloc(7) changes nothing, while alloc(8) already moves to 16.
    BString string(c.text.data(), static_cast<std::int32_t>(c.text.size()));
    if (c.request == 0) {
      string += u'x';
    } else if (c.request > 0) {
      string.alloc(c.request);
    }
    EXPECT_EQ(string.block()->capacity, c.capacity) << "text of " << c.text.size() << ", request " << c.request;
    // The terminator has to survive each path, whether or not the block was reallocated.
    EXPECT_EQ(string.text()[string.length()], u'\0');
  }
  // Doubling 2^30 gives 2^31, which does not fit in a signed 32-bit integer, so the value is
  // returned as it is.
  EXPECT_EQ(Bstrlib::block::SnapCapacity(1 << 30), 1 << 30);  // the doubling would overflow
}

TEST(BStringGrowth, GrowingKeepsTheText) {
  BString string;
  std::u16string expected;
  for (int i = 0; i < 1000; ++i) {
    const char16_t unit = static_cast<char16_t>(u'a' + i % 26);
    string += unit;
    expected += unit;
  }
  EXPECT_EQ(string.view(), expected);
  // 1000 units and the NUL need 1001, and the next power of two is 1024.
  EXPECT_EQ(string.block()->capacity, 1024);
}

TEST(BStringAliasing, StringsMayBeCombinedWithThemselves) {
  BString s(u"abc");
  const BString& same = s;
  s = same;
  // The source pointer lies in the buffer being replaced, so its text must be copied before the
  // old block is released.
  s = s.text();
  EXPECT_EQ(s, u"abc");
  s += s;
  EXPECT_EQ(s, u"abcabc");
  s += s.text() + 3;  // text inside its own buffer, which must grow
  EXPECT_EQ(s, u"abcabcabc");
  s.insert(0, s);
  EXPECT_EQ(s, u"abcabcabcabcabcabc");
  s = u"abc";
  // The middle unit of "abc" becomes the whole string: a + abc + c.
  s.replace(1, 1, s);
  EXPECT_EQ(s, u"aabcc");
  // The source starts at offset 2, which is "bcc", and replaces the leading "aa". It lies in the
  // part of the buffer that the edit moves.
  s.replace(0, 2, s.text() + 2);
  EXPECT_EQ(s, u"bccbcc");
  s.findreplace(s, s);
  EXPECT_EQ(s, u"bccbcc");
  // Each of the four c's becomes the 6 units of the original, so the result has 2 + 4 * 6 = 26
  // units. Reading the replacement from the half-edited string would give something else.
  s.findreplace(BString(u"c"), s);  // every c becomes the string as it was
  const std::u16string whole = u"bccbcc";
  EXPECT_EQ(s.view(), u"b" + whole + whole + u"b" + whole + whole);
  s = u"x";
  s.join(Bstrlib::BStringList{s, s}, u'+');
  EXPECT_EQ(s, u"x+x");
  Bstrlib::BStringList list{BString(u"a,b")};
  // The source is an element of the list that grows. Split appends its parts, so "a,b" stays first
  // and "a" and "b" follow, which makes 3 entries.
  list.split(list[0], u',');
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2], u"b");
}

TEST(BStringConstruction, FromTextUnitsCharacterAndView) {
  const char16_t units[] = {u'a', 0, u'b'};
  // The explicit count keeps the NUL in the middle as an ordinary unit.
  BString counted(units, 3);
  EXPECT_EQ(counted.length(), 3);
  EXPECT_EQ(counted[1], u'\0');
  EXPECT_EQ(BString(u'z').block()->capacity, 2);
  // The length of 2 decides how much is read, so the third letter is left out although the text
  // goes on.
  Bstrlib::tagbstring view{-1, 2, const_cast<char16_t*>(u"xyz")};
  EXPECT_EQ(BString(view), u"xy");
  BString assigned;
  assigned = view;
  EXPECT_EQ(assigned, u"xy");
  assigned = u'q';
  EXPECT_EQ(assigned, u"q");
  // Assigning a null pointer empties the string, whereas constructing one from a null pointer
  // throws.
  assigned = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(assigned.length(), 0);

  std::basic_ostringstream<char16_t> out;
  out << counted;
  EXPECT_EQ(out.str(), std::u16string(units, 3));
}

TEST(BStringMessages, EveryFailureNamesItself) {
  BString abc(u"abc");
  BString locked = WriteProtected(u"x");
  // The cases share abc and locked by reference and run in table order, so an action that changed
  // abc before it threw would affect the ones after it.
  const struct {
    std::function<void()> action;
    std::string message;
  } cases[] = {
      {[] { BString s(static_cast<const char16_t*>(nullptr)); }, "BString::Failure in (char *) constructor"},
      {[&] { (void)abc[-1]; }, "BString::character index out of bounds"},
      {[&] { (void)abc[3]; }, "BString::character index out of bounds"},
      {[&] { (void)abc.character(3); }, "BString::character idx out of bounds"},
      {[&] { abc.alloc(0); }, "BString::Failure in alloc"},
      {[&] {
         // The negative length is what makes this view malformed.
         abc = Bstrlib::tagbstring{0, -1, nullptr};
       },
       "BString::Failure in =(tagbstring) operator, badly formed tagbstring"},
      {[&] { abc += static_cast<const char16_t*>(nullptr); }, "BString::Failure in concatenate"},
      {[&] { (void)(abc + static_cast<const char16_t*>(nullptr)); }, "BString::Failure in + (char *) operator, NULL"},
      {[&] { (void)(abc == static_cast<const char16_t*>(nullptr)); }, "BString::Failure in compare (== NULL)"},
      {[&] { abc.find(static_cast<const char16_t*>(nullptr)); }, "BString::BString::find NULL."},
      {[&] { abc.caselessfind(static_cast<const char16_t*>(nullptr)); }, "BString::BString::caselessfind NULL."},
      {[&] { abc.reversefind(static_cast<const char16_t*>(nullptr), 0); }, "BString::BString::reversefind NULL."},
      {[&] { abc.findchr(static_cast<const char16_t*>(nullptr), 0); }, "BString::BString::findchr NULL."},
      {[&] { abc.reversefindchr(static_cast<const char16_t*>(nullptr), 0); }, "BString::BString::reversefindchr NULL."},
      {[&] { abc.insert(-1, abc); }, "BString::Failure in insert"},
      {[&] { abc.insertchrs(-1, 2, u'x'); }, "BString::Failure in insertchrs"},
      {[&] { abc.replace(-1, 1, u"x"); }, "BString::Failure in replace"},
      {[&] { abc.replace(0, -1, abc); }, "BString::Failure in replace"},
      {[&] { abc.findreplace(nullptr, u"x"); }, "BString::findreplace NULL."},
      {[&] { abc.findreplace(u"", u"x"); }, "BString::Failure in findreplace"},
      {[&] { abc.findreplacecaseless(u"a", nullptr); }, "BString::findreplacecaseless NULL."},
      {[&] { abc.findreplacecaseless(u"", u"x"); }, "BString::Failure in findreplacecaseless"},
      {[&] { abc.remove(-5, 2); }, "BString::Failure in remove"},
      {[&] { abc.trunc(-1); }, "BString::Failure in trunc"},
      {[&] { locked.toupper(); }, "BString::Failure in toupper"},
      {[&] { locked.tolower(); }, "BString::Failure in tolower"},
      {[&] { locked.remove(0, 1); }, "BString::Failure in remove"},
      {[] { __UTF8ToBString(nullptr); }, "BString::__UTF8ToBString -- null pointer passed."},
      {[] { __UTF8ToBString(nullptr, 3); }, "BString::__UTF8ToBString -- null pointer passed."},
      {[] { __ASCIIToBString(nullptr); }, "BString::__ASCIIToBString -- null pointer passed."},
  };
  for (const auto& c : cases) EXPECT_EQ(ThrownMessage(c.action), c.message);
  EXPECT_EQ(abc, u"abc");  // failed edits leave the text alone
  EXPECT_THROW(abc.alloc(0), BStringException);
}

TEST(BStringNumbers, ParsesALeadingDecimalNumber) {
  struct Case {
    std::u16string_view text;
    // The signed and unsigned results are listed apart because a text can fit one and not the
    // other: 2147483648 is too large for int but fits unsigned.
    bool isInt;
    long intValue;
    bool isUInt;
    unsigned uintValue;
  };
  const Case cases[] = {
      {u"42abc", true, 42, true, 42},
      {u"abc", false, 0, false, 0},
      {u" 7", true, 7, true, 7},
      {u"\t-12", true, -12, false, 0},  // an unsigned number refuses a minus sign
      {u"+5", true, 5, true, 5},
      {u"-1", true, -1, false, 0},
      {u"2147483647", true, 2147483647, true, 2147483647u},
      {u"-2147483648", true, -2147483648L, false, 0},
      {u"2147483648", false, 0, true, 2147483648u},  // beyond 32 bits: refused
      {u"4294967295", false, 0, true, 4294967295u},
      {u"4294967296", false, 0, false, 0},
      {u"99999999999999999999", false, 0, false, 0},
      {u"", false, 0, false, 0},
      {u"-", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    const BString text(c.text.data(), static_cast<std::int32_t>(c.text.size()));
    // toLong shares the expected values of toInt, so it is held to 32 bits even on platforms where
    // long is wider.
    const auto asLong = text.toLong();
    const auto asInt = text.toInt();
    const auto asUInt = text.toUInt();
    EXPECT_EQ(asLong.engaged, c.isInt) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(asInt.engaged, c.isInt) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(asUInt.engaged, c.isUInt) << text::Utf16ToUtf8(c.text);
    // Nothing held reads as 0 (the table gives 0 for those cases).
    EXPECT_EQ(asLong.GetValue(), c.intValue);
    EXPECT_EQ(asInt.GetValue(), c.intValue);
    EXPECT_EQ(asUInt.GetValue(), c.uintValue);
  }
  int out = -99;
  EXPECT_FALSE(BString(u"x1").toInt(out));
  // A failed parse leaves the caller's variable as it was.
  EXPECT_EQ(out, -99);
  EXPECT_TRUE(BString(u"31").toInt(out));
  EXPECT_EQ(out, 31);
  // An optional that holds nothing yields a default value, here an empty string, instead of
  // failing.
  EXPECT_EQ(calvane::optional<BString>().GetValue().length(), 0);
}

TEST(BStringFormat, FormatsAndRetriesUntilTheWholeTextFits) {
  BString text;
  text.format(u"%s=%d", u"count", 12);
  EXPECT_EQ(text, u"count=12");

  const std::u16string hundred(100, u'x');
  BString shared(u"old");
  BString other(shared);
  // The result has 102 units. The block is shared with other, so the formatted text must go to a
  // new block and leave "old" in place.
  shared.format(u"[%s]", hundred);  // a first guess of 16 units is far too short
  EXPECT_EQ(shared.view(), u"[" + hundred + u"]");
  EXPECT_EQ(other, u"old");

  BString exact;
  // Output that fills the buffer completely cannot be told from output that was cut off, so only a
  // larger second try proves that it is whole.
  exact.format(u"%16d", 7);  // fills the first guess exactly: retried
  EXPECT_EQ(exact.length(), 16);

  BString nullFormat(u"keep");
  EXPECT_EQ(ThrownMessage([&] { nullFormat.format(nullptr, 1); }),
            "BString::BString::format (NULL, ...) is erroneous.");
  // Unlike the failed edits above, a null format replaces the old text before it throws.
  EXPECT_EQ(nullFormat, u"<NULL>");
}

TEST(BStringConversion, FromUtf8AndWindows1252) {
  // The two bytes C3 A9 encode one character, so the length counts UTF-16 units and not bytes.
  EXPECT_EQ(__UTF8ToBString("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(__UTF8ToBString("\xC3\xA9").length(), 1);
  // The explicit length carries the text past the embedded NUL, where the form without a length
  // has nothing but the NUL to stop at.
  EXPECT_EQ(__UTF8ToBString("a\0b", 3).view(), std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(__UTF8ToBString("", 0).length(), 0);
  EXPECT_EQ(__UTF8ToBString("\xFF"), u"\uFFFD");
  // Despite the name, bytes above 0x7F are read as Windows-1252: 0x80 becomes U+20AC and 0x9F
  // becomes U+0178, while 0x81, which has no character there, keeps its value as U+0081.
  EXPECT_EQ(__ASCIIToBString("caf\xE9 \x80\x81\x9F"), u"caf\u00E9 \u20AC\u0081\u0178");
  EXPECT_EQ(__ASCIIToBString("a\0b", 3).length(), 3);
}

}  // namespace
