// Web favourites as page scripts see them: the bookmark record, the loaders,
// the counted collection of bookmarks and its list generators (whose faces
// and events are the core module's).
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "molvo/include/GeneratorBindings.h"
#include "platform/lua/guard.h"
#include "services/favorites/favorite_loader.h"
#include "swig/favorites/favorites_module.h"

namespace Lumvik::Bindings {

namespace {

using Services::WebFavorites::FavoriteCollection;
using Services::WebFavorites::FavoriteCollectionPtr;
using Services::WebFavorites::kNoLimit;
using Services::WebFavorites::OperaFavoriteLoader;
using Services::WebFavorites::WebFavorite;
using Services::WebFavorites::WebFavoriteLoader;
using swigrt::Class;
using Favorites = ICollection<WebFavorite>;

// --- the record ---
std::int32_t GetId(WebFavorite& favorite) { return favorite.Id; }
void SetId(WebFavorite& favorite, std::int32_t id) { favorite.Id = id; }
BString GetName(WebFavorite& favorite) { return favorite.Name; }
// The parameter is already this function's own value, so it is moved into the record instead of
// being copied a second time.
void SetName(WebFavorite& favorite, BString name) { favorite.Name = std::move(name); }
BString GetUrl(WebFavorite& favorite) { return favorite.Url; }
void SetUrl(WebFavorite& favorite, BString url) { favorite.Url = std::move(url); }
// Read as an owned copy, written by copying one in.
winlocale::FILETIME GetCreated(WebFavorite& favorite) { return favorite.Created; }
void SetCreated(WebFavorite& favorite, const winlocale::FILETIME& created) { favorite.Created = created; }

// --- the loaders ---
swigrt::Counted<FavoriteCollection> LoadAll(WebFavoriteLoader& loader) { return {loader.Load(false, kNoLimit)}; }
// The middle form: the script chooses how folders are treated, while the count stays at kNoLimit
// as in LoadAll.
swigrt::Counted<FavoriteCollection> LoadSkipping(WebFavoriteLoader& loader, bool skipFolderContents) {
  return {loader.Load(skipFolderContents, kNoLimit)};
}
swigrt::Counted<FavoriteCollection> LoadUpTo(WebFavoriteLoader& loader, bool skipFolderContents,
                                             std::uint32_t maxCount) {
  return {loader.Load(skipFolderContents, maxCount)};
}
// The script's one `Load` is three functions told apart by argument count, and the count includes
// the loader itself. So loader:Load() is 1 and takes LoadAll, loader:Load(true) is 2 and takes
// LoadSkipping, and loader:Load(true, 20) is 3 and takes LoadUpTo with a limit of 20.
int Load(lua_State* L) {
  return swigrt::DispatchByCount(L, "WebFavoriteLoader_Load",
                                 {{1, swigrt::MethodWrapper<WebFavoriteLoader, LoadAll>},
                                  {2, swigrt::MethodWrapper<WebFavoriteLoader, LoadSkipping>},
                                  {3, swigrt::MethodWrapper<WebFavoriteLoader, LoadUpTo>}});
}

// --- the collections ---
std::int32_t GetCount(FavoriteCollection& favorites) { return favorites.GetCount(); }
void AddItem(FavoriteCollection& favorites, const WebFavorite& favorite) {
  favorites.AddItem(favorite);
  // Announced only after the add, because the index is worked out from the new count. With 4 items
  // before the call the count is now 5, so listeners hear of one item inserted at index 4.
  favorites.ItemsInserted.Invoke(favorites.GetCount() - 1, 1);
}
// The new collection goes straight into a counting pointer, so it has an owner before it is handed
// to the script.
swigrt::Counted<FavoriteCollection> NewCollection() { return {FavoriteCollectionPtr(new FavoriteCollection)}; }

void DefineRecordAndLoaders() {
  // Only a name is registered, without members. A script cannot look inside a FILETIME, but it can
  // read `Created` from one record and assign it to another.
  swigrt::NameType<winlocale::FILETIME>("FILETIME *");
  Class<WebFavorite>("WebFavorite", "Lumvik::Services::WebFavorites::WebFavorite *")
      .Property<GetId, SetId>("Id")
      .Property<GetName, SetName>("Name")
      .Property<GetCreated, SetCreated>("Created")
      .Property<GetUrl, SetUrl>("Url");
  // There is no constructor here: a script obtains a loader by making the derived
  // OperaFavoriteLoader, which takes `Load` and `IsDataStaleSinceLoad` from this class.
  Class<WebFavoriteLoader>("WebFavoriteLoader", "Lumvik::Services::WebFavorites::WebFavoriteLoader *")
      .Method<Load>("Load")
      .Method<&WebFavoriteLoader::IsDataStaleSinceLoad>("IsDataStaleSinceLoad");
  Class<OperaFavoriteLoader>("OperaFavoriteLoader", "Lumvik::Services::WebFavorites::OperaFavoriteLoader *")
      .Constructor(swigrt::Construct<OperaFavoriteLoader, BString>)
      .BaseClass<WebFavoriteLoader>();
}

void DefineCollectionsAndGenerators() {
  Class<Favorites>("ICollectionWebFavorite", "ICollection<Lumvik::Services::WebFavorites::WebFavorite > *")
      .BaseClass<ICollectionNotify>()
      .Method<swigrt::CollectionItem<WebFavorite>>("GetItem");
  // Scripts can build and fill this collection themselves. `GetItem` is not repeated because it
  // comes from the Favorites interface named as a base.
  Class<FavoriteCollection>("SimpleCollectionWebFavorite",
                            "Lumvik::SimpleCollection<Lumvik::Services::WebFavorites::WebFavorite > *")
      .Constructor(swigrt::FunctionWrapper<NewCollection>)
      .BaseClass<Favorites, ICollectionNotify>()
      .Method<GetCount>("GetCount")
      .Method<AddItem>("AddItem");
  molvo::DefineGeneratorPair<WebFavorite>(
      {"ItemGeneratorBaseWebFavorite", "molvo::ItemGeneratorBase<Lumvik::Services::WebFavorites::WebFavorite > *",
       "LibraryGeneratorWebFavorite", "molvo::LibraryGenerator<Lumvik::Services::WebFavorites::WebFavorite > *"});
}

const swigrt::ModuleDefinition& FavoritesModule() {
  // The static is filled by running the lambda once. Should a definition throw, the static stays
  // unset and the next call runs the lambda again from the start.
  static const swigrt::ModuleDefinition module = [] {
    DefineRecordAndLoaders();
    DefineCollectionsAndGenerators();
    // The two empty lists are the module functions and the constants; this module has neither.
    swigrt::ModuleDefinition definition{
        "favorites_svc",
        {swigrt::TypeOf<WebFavorite>(), swigrt::TypeOf<WebFavoriteLoader>(), swigrt::TypeOf<OperaFavoriteLoader>(),
         swigrt::TypeOf<Favorites>(), swigrt::TypeOf<FavoriteCollection>()},
        {},
        {}};
    // The generator types are known only to molvo's helper, so they are appended after the fixed
    // list. A type left out of `types` would not be part of the module definition.
    for (swig_type_info* type : molvo::GeneratorPairTypes<WebFavorite>()) definition.types.push_back(type);
    return definition;
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, FavoritesModule()); }

}  // namespace

int OpenFavorites(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
