// Lumvik::Exception: a database operation that cannot proceed at all (the
// store cannot be opened, a collection cannot be read). It names the
// throwing function (fully qualified) and a source line, and carries a
// message, or the failing HRESULT written as "0x%x" (E_FAIL: "0x80004005").
// what() gives the message in UTF-8, so scripts see it as their error.
#pragma once

#include <exception>
#include <string>

#include "foundation/string/bstring.h"
#include "platform/wintypes/hresult.h"

namespace Lumvik {

class Exception : public std::exception {
 public:
  Exception(BString message, BString function, int line);
  Exception(wintypes::HRESULT result, BString function, int line);

  const BString& GetMessage() const { return m_Message; }
  const BString& GetFunction() const { return m_Function; }
  int GetLine() const { return m_Line; }
  const char* what() const noexcept override { return m_What.c_str(); }

 private:
  BString m_Message;
  BString m_Function;
  int m_Line;
  std::string m_What;
};

}  // namespace Lumvik
