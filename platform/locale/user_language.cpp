/*
 * Picks the UI language by reducing the first locale variable that has a value to a lower-case
 * "ll-cc" name and looking that up in a fixed table. Each step that finds nothing ends in English
 * (United States).
 */
#include "platform/locale/user_language.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include <string_view>
#include <utility>

namespace winlocale {

namespace {

constexpr std::uint32_t kEnglishUnitedStates = 1033;

// The languages a Linux locale name is matched to.
constexpr std::pair<std::u16string_view, std::uint32_t> kLanguages[] = {
    {u"en-us", 1033}, {u"en-gb", 2057}, {u"de-de", 1031}, {u"fr-fr", 1036}, {u"it-it", 1040}, {u"es-es", 3082},
    {u"nl-nl", 1043}, {u"sv-se", 1053}, {u"nb-no", 1044}, {u"da-dk", 1030}, {u"fi-fi", 1035}, {u"pl-pl", 1045},
    {u"cs-cz", 1029}, {u"ru-ru", 1049}, {u"pt-pt", 2070}, {u"pt-br", 1046}, {u"ja-jp", 1041}, {u"ko-kr", 1042},
    {u"zh-cn", 2052}, {u"zh-tw", 1028}, {u"el-gr", 1032}, {u"tr-tr", 1055}, {u"hu-hu", 1038}};

// "de_DE.UTF-8" -> "de-de"; empty when the text has no "ll_CC" form.
std::u16string EngineLocaleName(const char* environment) {
  std::u16string name;
  for (const char* c = environment; *c && *c != '.' && *c != '@'; ++c) {
    // std::tolower is undefined for negative values, hence the cast to unsigned char.
    name.push_back(*c == '_' ? u'-' : static_cast<char16_t>(std::tolower(static_cast<unsigned char>(*c))));
  }
  // "C" fails on its length and "POSIX" on its third letter.
  return name.size() == 5 && name[2] == u'-' ? name : std::u16string();
}

const char* LocaleEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset, but LC_ALL=C still hides a usable LANG.
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

std::uint32_t GetUserDefaultUILanguage() {
  const char* environment = LocaleEnvironment();
  if (!environment) return kEnglishUnitedStates;
  const std::u16string wanted = EngineLocaleName(environment);
  if (wanted.empty()) return kEnglishUnitedStates;
  // Only whole names match, so "de_AT" gives 1033, not German.
  for (const auto& [name, lcid] : kLanguages) {
    if (name == wanted) return lcid;
  }
  return kEnglishUnitedStates;
}

}  // namespace winlocale
