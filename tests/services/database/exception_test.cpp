/*
 * Checks the message an exception builds from an HRESULT, and that the function and line come back
 * as they were given. An exception made from a text keeps that text as its message.
 */
#include "services/database/exception.h"

#include <gtest/gtest.h>

#include <type_traits>

// The query vocabulary and the standalone result header name one type.
#include "services/database/operation_result.h"
#include "services/database/query.h"

namespace {

// Checked while compiling: the type has to stay 32 bits wide and signed, and the two results have
// to keep their numbers.
static_assert(std::is_same_v<std::underlying_type_t<Lumvik::database::DatabaseOperationResult>, std::int32_t>);
static_assert(Lumvik::database::Unknown == 6 && Lumvik::database::InvalidOperation == 5);

TEST(ExceptionTest, MessageOfAnHResult) {
  struct Case {
    wintypes::HRESULT result;
    const char16_t* message;
  };
  // The code is written in lower-case hexadecimal without padding, so 0x00040680 becomes 0x40680
  // and zero becomes 0x0.
  for (const Case& test :
       {Case{static_cast<wintypes::HRESULT>(0x8000FFFF), u"0x8000ffff"}, Case{wintypes::E_FAIL, u"0x80004005"},
        Case{wintypes::E_INVALIDARG, u"0x80070057"}, Case{0x00040680, u"0x40680"}, Case{wintypes::S_OK, u"0x0"}}) {
    const Lumvik::Exception exception(test.result, BString(u"Lumvik::services::contacts::PoomDatabase::Select"), 74);
    EXPECT_EQ(exception.GetMessage(), BString(test.message));
    EXPECT_EQ(exception.GetFunction(), BString(u"Lumvik::services::contacts::PoomDatabase::Select"));
    EXPECT_EQ(exception.GetLine(), 74);
  }
  const Lumvik::Exception copy = Lumvik::Exception(BString(u"Item collection not initialized."), BString(u"f"), 62);
  EXPECT_EQ(copy.GetMessage(), BString(u"Item collection not initialized."));
}

}  // namespace
