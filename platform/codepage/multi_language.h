// The platform's charset database (MLang's multi-language object): from an
// Internet charset name ("iso-8859-1", "Shift_JIS", "koi8-r") to the code
// page that converts it.
//
// Names match without regard to case, "-", "_" and spaces, through the IANA
// names and aliases of the code-page table and the converter aliases ICU
// knows. Each charset gives its own code page (iso-8859-1 gives 28591, not
// the related windows-1252), so text converted with it reads as sent.
// Creation can fail (a test face plans it), as creating the COM object can.
// Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/wintypes/hresult.h"

namespace codepage {

struct MimeCharsetInfo {
  std::uint32_t codePage = 0;          // the code page to convert with
  std::uint32_t internetEncoding = 0;  // the code page of the encoding on the wire
};

class MultiLanguage {
 public:
  // Null when the object cannot be made.
  static std::unique_ptr<MultiLanguage> Create();

  // S_OK and `info` for a known charset; E_INVALIDARG (and `info` untouched)
  // for an unknown or empty name.
  wintypes::HRESULT GetCharsetInfo(std::u16string_view charset, MimeCharsetInfo& info) const;

 private:
  MultiLanguage() = default;
};

}  // namespace codepage
