/*
 * Looks up locale names in a fixed table and a movie's texts in a map, each with a fallback in
 * place of a failure: the first table entry, or the key itself.
 */
#include "molvo/locale.h"

#include <array>

namespace molvo {

namespace {

// The en-us entry must stay first, since GetLocaleIDByLCID falls back on the front one. Two ids
// share es-es, so a name does not always lead back to one id.
constexpr std::array kLocales = {
    LocaleID(1033, u"en-us"), LocaleID(2057, u"en-gb"), LocaleID(1031, u"de-de"), LocaleID(1036, u"fr-fr"),
    LocaleID(1040, u"it-it"), LocaleID(3082, u"es-es"), LocaleID(1034, u"es-es"), LocaleID(1043, u"nl-nl"),
    LocaleID(1053, u"sv-se"), LocaleID(1044, u"nb-no"), LocaleID(1030, u"da-dk"), LocaleID(1035, u"fi-fi"),
    LocaleID(1045, u"pl-pl"), LocaleID(1029, u"cs-cz"), LocaleID(1049, u"ru-ru"), LocaleID(2070, u"pt-pt"),
    LocaleID(1046, u"pt-br"), LocaleID(1041, u"ja-jp"), LocaleID(1042, u"ko-kr"), LocaleID(2052, u"zh-cn"),
    LocaleID(1028, u"zh-tw"), LocaleID(1032, u"el-gr"), LocaleID(1055, u"tr-tr"), LocaleID(1038, u"hu-hu"),
};

}  // namespace

const LocaleID& LocaleID::GetLocaleIDByLCID(std::uint32_t lcid) {
  for (const LocaleID& locale : kLocales) {
    if (locale.lcid_ == lcid) return locale;
  }
  return kLocales.front();
}

BString LocaleID::GetName() const { return BString(name_); }

void Locale::SetString(const BString& key, const BString& text) { strings_[std::u16string(key.view())] = text; }

BString Locale::GetString(const BString& key) const {
  std::u16string_view wanted = key.view();
  // The key as written wins over its bare name; [[ok]] has 6 characters and is tried next as the 2
  // from position 2.
  if (auto found = strings_.find(wanted); found != strings_.end()) return found->second;
  if (wanted.size() >= 4 && wanted.starts_with(u"[[") && wanted.ends_with(u"]]")) {
    if (auto found = strings_.find(wanted.substr(2, wanted.size() - 4)); found != strings_.end()) {
      return found->second;
    }
  }
  return key;
}

}  // namespace molvo
