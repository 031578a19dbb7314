// Locales: the language names the engine knows, and the strings of a movie
// in the language it was loaded with.
//
// `LocaleID::GetLocaleIDByLCID` maps a Windows language id to a locale name
// ("en-us"); an unknown id gives "en-us". A movie's `Locale` holds the
// strings of its manifest for the chosen locale. Read-only after loading;
// UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/string/bstring.h"

namespace molvo {

class LocaleID {
 public:
  static const LocaleID& GetLocaleIDByLCID(std::uint32_t lcid);

  std::uint32_t GetLCID() const { return lcid_; }
  BString GetName() const;
  const char16_t* GetNameText() const { return name_; }

  constexpr LocaleID(std::uint32_t lcid, const char16_t* name) : lcid_(lcid), name_(name) {}

 private:
  std::uint32_t lcid_;
  const char16_t* name_;
};

class Locale {
 public:
  Locale() = default;
  explicit Locale(BString name) : name_(std::move(name)) {}

  const BString& GetName() const { return name_; }
  void SetString(const BString& key, const BString& text);

  // The text of `key`. A key written as "[[key]]" is also found under its
  // bare name; a key with no text comes back unchanged.
  BString GetString(const BString& key) const;

 private:
  BString name_;
  std::map<std::u16string, BString, std::less<>> strings_;
};

}  // namespace molvo
