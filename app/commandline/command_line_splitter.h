// The rules of Windows program command lines, both ways: SplitCommandLine
// reads a line into arguments, so a line handed over from another program
// means what it meant there, and JoinCommandLine writes arguments as a line
// that SplitCommandLine reads back into exactly those arguments. The rules:
//  - arguments are separated by runs of white space outside quotes;
//  - a double quote starts or ends a quoted part, which may hold white space
//    and joins the text around it into one argument ("a"b is ab);
//  - 2n backslashes before a quote give n backslashes and the quote still
//    delimits; 2n+1 give n backslashes and a literal quote;
//  - backslashes before anything else are taken as they stand;
//  - an argument that is only a quoted empty part ("") is kept empty.
// Leading and trailing white space gives no arguments. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Lumvik {

std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// The arguments separated by single spaces. An argument that is empty or
// holds white space or a quote is quoted, with its quotes and the
// backslashes before them or before its end escaped; others stand as they are.
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

}  // namespace Lumvik
