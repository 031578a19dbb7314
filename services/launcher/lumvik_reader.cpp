/*
 * Turns the page description into launch items in two stages: the XML is read into plain page
 * records, then the movies they name are loaded and the records become items. A keyed title needs
 * its loaded movie, so every distinct movie is loaded before the first item is made. A failure at
 * any stage is passed up to LumvikReader, which reports it once. SetPreviewHost has to come before
 * a read, since loading takes the script module and the main libraries from the host it stored.
 */
#include "services/launcher/lumvik_reader.h"

#include <map>
#include <optional>

#include "foundation/binding/script_module.h"
#include "foundation/xml/xml_document.h"
#include "molvo/counted.h"
#include "molvo/library.h"
#include "molvo/locale.h"
#include "molvo/movie.h"
#include "molvo_base/debug.h"
#include "platform/debug/debug_output.h"
#include "platform/locale/user_language.h"

namespace Qor::Services::Launcher {
namespace {

constexpr const char16_t* kPreviewReference = u"icon_selected";
constexpr const char16_t* kPreviewFolder = u"\\Windows\\";

PreviewHost& Host() {
  static PreviewHost host;
  return host;
}

struct PageRecord {
  BString pageName;
  BString title;
  BString moviePath;
  BString componentName;
};

// Holds the movie by reference so that its locale is still there when titles are resolved;
// libraryName stays empty when no library is found for the path.
struct PreviewMovie {
  molvo::Ref<molvo::Movie> movie;
  BString libraryName;
};

BString Attribute(const calvane::XmlNode& node, const char16_t* name) {
  BString value;
  node.ReadAttribute(name, value);
  return value;
}

// The page's "icon_selected" reference, or nothing.
std::optional<PageRecord> ReadPreviewComponent(const calvane::XmlNode& page) {
  PageRecord record{Attribute(page, u"Name"), Attribute(page, u"Title"), {}, {}};
  for (calvane::XmlNode reference = page.GetChild(u"ComponentReference"); reference.IsValid();
       reference = reference.GetNextSibling(u"ComponentReference")) {
    // The first match wins; later references of the same name are not looked at.
    if (Attribute(reference, u"Name") == kPreviewReference) {
      record.moviePath = Attribute(reference, u"MolvoPath");
      record.componentName = Attribute(reference, u"Component");
      return record;
    }
  }
  debugout::Write(u"LumvikXMLParser::ReadPreviewComponent failed");
  return std::nullopt;
}

std::optional<std::vector<PageRecord>> ReadPages() {
  const calvane::XmlNode root = calvane::XmlDocument::Create(calvane::URL(kPageDescription));
  if (!root.IsValid()) {
    BString line;
    line.format(u"CheckFileExist(LumvikDeserializer.h): can not find %s", BString(kPageDescription));
    debugout::Write(line.view());
    return std::nullopt;
  }
  const calvane::XmlNode group = root.GetChild(u"Navigation").GetChild(u"PageGroup");
  if (!group.IsValid()) return std::nullopt;
  std::vector<PageRecord> pages;
  // A group without pages gives an empty vector, which counts as success, while one page without
  // its preview reference discards the whole read.
  for (calvane::XmlNode page = group.GetChild(u"Page"); page.IsValid(); page = page.GetNextSibling(u"Page")) {
    auto record = ReadPreviewComponent(page);
    if (!record) return std::nullopt;
    pages.push_back(std::move(*record));
  }
  return pages;
}

// A movie path that stays in the folder it is given for.
bool IsContainedPath(const BString& moviePath) {
  // Whole path parts are compared, so "a\..\b" is refused at its second part while "a..b\c"
  // passes. An empty path, a leading separator or a colon anywhere is refused up front.
  std::u16string_view rest = moviePath.view();
  if (rest.empty() || rest.front() == u'\\' || rest.front() == u'/' || rest.find(u':') != rest.npos) return false;
  while (!rest.empty()) {
    const std::size_t separator = rest.find_first_of(u"\\/");
    if (rest.substr(0, separator) == u"..") return false;
    rest = separator == rest.npos ? std::u16string_view() : rest.substr(separator + 1);
  }
  return true;
}

void PreloadMachineStatusModule(lua_State* L) {
  if (!Host().findModule) return;
  if (const lua_CFunction loader = Host().findModule(kPreviewStatusModule)) {
    Lumvik::PreloadScriptModule(L, kPreviewStatusModule, loader);
  }
}

std::optional<PreviewMovie> LoadPreviewMovie(const BString& moviePath) {
  if (!IsContainedPath(moviePath)) return std::nullopt;
  PreviewMovie preview{molvo::Ref<molvo::Movie>(new molvo::Movie), {}};
  // Connected before Load, so the handler is in place whenever loading creates the movie's Lua
  // state.
  preview.movie->OnLuaStateCreated.ConnectFunction(&PreloadMachineStatusModule);
  const BString path = BString(kPreviewFolder) + moviePath;
  const BString locale = molvo::LocaleID::GetLocaleIDByLCID(winlocale::GetUserDefaultUILanguage()).GetName();
  if (!preview.movie->Load(path, locale, true)) return std::nullopt;
  if (molvo::LibraryManager* main = Host().mainLibraries) {
    // The old library goes first: removing by path after the new one was added could take out the
    // new one instead.
    main->RemoveReferencedLibrary(path);
    main->AddReferencedLibrary(preview.movie->GetLibrary());
  }
  if (const molvo::Library* library = preview.movie->GetLibraryManager()->GetLibrary(path, false)) {
    preview.libraryName = library->GetName();
  }
  return preview;
}

BString LocalizeTitle(const BString& title, const molvo::Movie& movie) {
  const std::u16string_view text = title.view();
  if (text.size() < 2 || text[0] != u'[' || text[1] != u'[') return title;
  // "[[Home]]" has 8 characters, so the key is the 4 from position 2. A shorter text such as "[[a"
  // would give -1, which is raised to 0.
  const std::int32_t keyLength = std::max<std::int32_t>(title.length() - 4, 0);
  return movie.GetLocale().GetString(title.midstr(2, keyLength));
}

bool BuildPages(LaunchItemList<LumvikItem>& items) {
  const auto pages = ReadPages();
  if (!pages) return false;
  // Keyed by movie path, so pages that share a movie load it once; the transparent comparison lets
  // views be looked up without building a string.
  std::map<std::u16string, PreviewMovie, std::less<>> previews;
  for (const PageRecord& page : *pages) {
    if (previews.contains(page.moviePath.view())) continue;
    auto preview = LoadPreviewMovie(page.moviePath);
    if (!preview) return false;
    previews.emplace(std::u16string(page.moviePath.view()), std::move(*preview));
  }
  for (const PageRecord& page : *pages) {
    const PreviewMovie& preview = previews.find(page.moviePath.view())->second;
    auto item = std::make_shared<LumvikItem>();
    item->Name = LocalizeTitle(page.title, *preview.movie);
    // Taken before the push, so the first item gets 0; this relies on the caller having emptied
    // the list.
    item->Index = static_cast<std::int32_t>(items.size());
    item->PageName = page.pageName;
    item->ComponentName = page.componentName;
    item->LibraryName = preview.libraryName;
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

void SetPreviewHost(const PreviewHost& host) { Host() = host; }

bool LumvikReader::operator()(LaunchItemList<LumvikItem>& items) const {
  items.clear();
  if (BuildPages(items)) return true;
  items.clear();
  molvo::Debug::AssertFailure("false", "LumvikBuilder", 33);
  debugout::Write(u"LumvikReader:operator(): xmlDoc.Parse failed");
  return false;
}

}  // namespace Qor::Services::Launcher
