// The music service as page scripts see it: the player and its events, the
// settings, the browse stack, the helper functions, the database with its
// records, and the collections, results and list generators of the three
// record types (whose generator faces and events are the core module's).
#include "foundation/binding/binding.h"
#include "foundation/script/out_param.h"
#include "molvo/include/GeneratorBindings.h"
#include "platform/lua/guard.h"
#include "services/music/library/database.h"
#include "services/music/queries/music_browse_stack.h"
#include "services/music/queries/music_database.h"
#include "services/music/queries/music_helper.h"
#include "services/music/service/music_config.h"
#include "services/music/service/music_player.h"
#include "swig/core/record_family_bindings.h"
#include "swig/tune_deck/tune_deck_constants.h"
#include "swig/tune_deck/tune_deck_module.h"

namespace Lumvik::Bindings {

namespace {

using database::IQueryResult;
using database::MusicBrowseStack;
using database::MusicBrowseStackData;
using database::MusicDatabase;
using database::MusicInfo;
using database::MusicPropertyInfo;
using database::MusicTreeInfo;
using database::MusicWhereConditions;
using database::PlaylistInfo;
using Services::Tunedeck::MusicConfig;
using Services::Tunedeck::MusicPlayer;
using swigrt::Class;
namespace MusicHelper = database::MusicHelper;

// The class of the helper functions: scripts only see its name.
struct MusicHelperClass {};

// --- fields of the records, readable and writable ---
template <auto Field, class Record>
auto GetField(Record& record) {
  // Returns a copy, since auto drops the reference. Record is spelled out wherever this is used: a
  // function passed as a template argument has no call from which the compiler could deduce it.
  return record.*Field;
}
// The parameter has the field's own type without its reference, so the value read from the script
// is a separate copy that can be moved into the record.
template <auto Field, class Record>
void SetField(Record& record, std::remove_cvref_t<decltype(std::declval<Record&>().*Field)> value) {
  record.*Field = std::move(value);
}

// --- the player ---
// The player, the settings and the browse stack are process-wide singletons.
swigrt::UntilExit<MusicPlayer> PlayerInstance() { return {&MusicPlayer::Instance()}; }
// Borrowed from the player, which keeps owning it. A MusicDatabase that a script constructs itself
// is a different object from this one.
swigrt::Dependent<MusicDatabase> PlayerDatabase(MusicPlayer& player) { return {&player.Database()}; }

// There is no Constructor, so scripts reach the player through MusicPlayer_Instance. The
// attributes at the end repeat getters and setters bound above: assigning Shuffle runs SetShuffle,
// just as the method does. Status and the two track times have no setter here and are therefore
// ReadOnly, while moving within a track goes through SetTimePos.
void DefinePlayer() {
  Class<MusicPlayer>("MusicPlayer", "Lumvik::Services::Tunedeck::MusicPlayer *")
      .Method<&MusicPlayer::Launch>("Launch")
      .Method<&MusicPlayer::Hook>("Hook")
      .Method<&MusicPlayer::IsHooked>("IsHooked")
      .Method<&MusicPlayer::ReloadList>("ReloadList")
      .Method<&MusicPlayer::ReloadListPlay>("ReloadListPlay")
      .Method<PlayerDatabase>("Database")
      .Method<&MusicPlayer::GetSongTitle>("GetSongTitle")
      .Method<&MusicPlayer::GetSongArtist>("GetSongArtist")
      .Method<&MusicPlayer::GetSongAlbum>("GetSongAlbum")
      .Method<&MusicPlayer::GetSongAlbumArt>("GetSongAlbumArt")
      .Method<&MusicPlayer::GetSongFilePath>("GetSongFilePath")
      .Method<&MusicPlayer::GetCurInfo>("GetCurInfo")
      .Method<&MusicPlayer::ShowDRMInfo>("ShowDRMInfo")
      .Method<&MusicPlayer::Activated>("Activated")
      .Method<&MusicPlayer::EditPlaylist>("EditPlaylist")
      .Method<&MusicPlayer::AddPlaylist>("AddPlaylist")
      .Method<&MusicPlayer::DeletePlaylist>("DeletePlaylist")
      .Method<&MusicPlayer::RenamePlaylist>("RenamePlaylist")
      .Method<&MusicPlayer::CopytoPlaylist>("CopytoPlaylist")
      .Method<&MusicPlayer::AddtoPlaylist>("AddtoPlaylist")
      .Method<&MusicPlayer::OpenSelvoMusic>("OpenSelvoMusic")
      .Method<&MusicPlayer::OpenSelvoMusic_by_Artist>("OpenSelvoMusic_by_Artist")
      .Method<&MusicPlayer::StartPlay>("StartPlay")
      .Method<&MusicPlayer::PlayPause>("PlayPause")
      .Method<&MusicPlayer::Stop>("Stop")
      .Method<&MusicPlayer::Forward>("Forward")
      .Method<&MusicPlayer::Rewind>("Rewind")
      .Method<&MusicPlayer::SetTimePos>("SetTimePos")
      .Method<&MusicPlayer::GetStatus>("GetStatus")
      .Method<&MusicPlayer::GetShuffle>("GetShuffle")
      .Method<&MusicPlayer::SetShuffle>("SetShuffle")
      .Method<&MusicPlayer::GetRepeat>("GetRepeat")
      .Method<&MusicPlayer::SetRepeat>("SetRepeat")
      .Method<&MusicPlayer::GetCurTrackIndex>("GetCurTrackIndex")
      .Method<&MusicPlayer::SetCurTrackIndex>("SetCurTrackIndex")
      .Method<&MusicPlayer::GetCurTrackDuration>("GetCurTrackDuration")
      .Method<&MusicPlayer::GetCurTrackPosition>("GetCurTrackPosition")
      .Event<&MusicPlayer::onPositionChange>("onPositionChange")
      .Event<&MusicPlayer::onDurationChange>("onDurationChange")
      .Event<&MusicPlayer::onPlayStatusChange>("onPlayStatusChange")
      .Event<&MusicPlayer::onPlayingIndexChange>("onPlayingIndexChange")
      .Event<&MusicPlayer::onSettingChange>("onSettingChange")
      .Event<&MusicPlayer::onListChange>("onListChange")
      .Event<&MusicPlayer::onMediaSearching>("onMediaSearching")
      .Event<&MusicPlayer::onMessageStr>("onMessageStr")
      .Event<&MusicPlayer::onPlaySpecificMediaPath>("onPlaySpecificMediaPath")
      .ReadOnly<&MusicPlayer::GetStatus>("Status")
      .Property<&MusicPlayer::GetShuffle, &MusicPlayer::SetShuffle>("Shuffle")
      .Property<&MusicPlayer::GetRepeat, &MusicPlayer::SetRepeat>("Repeat")
      .Property<&MusicPlayer::GetCurTrackIndex, &MusicPlayer::SetCurTrackIndex>("CurTrackIndex")
      .ReadOnly<&MusicPlayer::GetCurTrackDuration>("CurTrackDuration")
      .ReadOnly<&MusicPlayer::GetCurTrackPosition>("CurTrackPosition");
}

// --- settings, browse stack, helper ---
swigrt::UntilExit<MusicConfig> ConfigInstance() { return {&MusicConfig::Shared()}; }
// UntilExit marks an object that is neither counted nor owned by the script: letting go of the
// handle leaves the stack and its entries in place for the next page.
swigrt::UntilExit<MusicBrowseStack> BrowseStackInstance() { return {&MusicBrowseStack::Instance()}; }
// Makes no check for an empty stack; a script can ask GetEmpty or read the attribute empty first.
swigrt::Counted<MusicBrowseStackData> PeekEntry(MusicBrowseStack& stack) { return {stack.Peek()}; }
// The counted handle keeps the entry alive for the script after the stack has let go of it.
swigrt::Counted<MusicBrowseStackData> PopEntry(MusicBrowseStack& stack) { return {stack.Pop()}; }
// Entries made by a script are counted like those from Peek and Pop, so the same kind of handle
// serves both, and the object lives until its last holder releases it.
swigrt::Counted<MusicBrowseStackData> NewBrowseStackData() {
  return {boost::intrusive_ptr<MusicBrowseStackData>(new MusicBrowseStackData)};
}

// Defines the helpers a page uses beside the player. The settings and the stack have no
// Constructor, being singletons, but a stack entry has one, because a script makes an entry, fills
// in its three attributes and pushes it.
void DefinePageUtilities() {
  Class<MusicConfig>("MusicConfig", "Lumvik::Services::Tunedeck::MusicConfig *")
      .Method<&MusicConfig::GetSetting>("GetSetting")
      .Method<&MusicConfig::SetSetting>("SetSetting");
  // Value, Link and Title are bound as attributes alone, without Get and Set methods, so these
  // entries do not go through AddAccessors as the songs do.
  Class<MusicBrowseStackData>("MusicBrowseStackData", "Lumvik::database::MusicBrowseStackData *")
      .Constructor(swigrt::FunctionWrapper<NewBrowseStackData>)
      .Property<GetField<&MusicBrowseStackData::Value, MusicBrowseStackData>,
                SetField<&MusicBrowseStackData::Value, MusicBrowseStackData>>("Value")
      .Property<GetField<&MusicBrowseStackData::Link, MusicBrowseStackData>,
                SetField<&MusicBrowseStackData::Link, MusicBrowseStackData>>("Link")
      .Property<GetField<&MusicBrowseStackData::Title, MusicBrowseStackData>,
                SetField<&MusicBrowseStackData::Title, MusicBrowseStackData>>("Title");
  // GetEmpty is bound twice, as a method and as the lower-case attribute empty. Reading the
  // attribute calls the function again, so it follows each Push and Pop.
  Class<MusicBrowseStack>("MusicBrowseStack", "Lumvik::database::MusicBrowseStack *")
      .Method<&MusicBrowseStack::Push>("Push")
      .Method<PeekEntry>("Peek")
      .Method<PopEntry>("Pop")
      .Method<&MusicBrowseStack::Clear>("Clear")
      .Method<&MusicBrowseStack::Serialize>("Serialize")
      .Method<&MusicBrowseStack::GetEmpty>("GetEmpty")
      .ReadOnly<&MusicBrowseStack::GetEmpty>("empty");
  // MusicHelper is a namespace and cannot be the type argument of Class, so the empty struct takes
  // its place. The class has no methods; the functions are module functions with the prefix
  // MusicHelper_, listed in ModuleFunctions.
  Class<MusicHelperClass>("MusicHelper", "Lumvik::database::MusicHelper *");
}

// --- the current track ---
template <auto Field>
BString PropertyOf(MusicPropertyInfo& info) {
  // The return type is BString and not auto, so every field bound through this function, Length
  // included, reaches scripts as text.
  return info.*Field;
}
// The file name comes from a member function and not a field, so PropertyOf cannot read it. This
// wrapper has the same shape, which lets AddPropertyReader take either.
BString FilenameOf(MusicPropertyInfo& info) { return info.Filename(); }

// Binds one reader under two names: with FilenameOf, a script can write info:GetFilename() or
// info.Filename and gets the same answer.
template <auto Get>
void AddPropertyReader(Class<MusicPropertyInfo>& cls, const char* method, const char* attribute) {
  cls.Method<Get>(method).template ReadOnly<Get>(attribute);
}

// A script can construct this object but has no way to write its attributes, as no setter is
// bound. It uses plain Construct, unlike the counted records below.
void DefinePropertyInfo() {
  Class<MusicPropertyInfo> info("MusicPropertyInfo", "Lumvik::database::MusicPropertyInfo *");
  info.Constructor(swigrt::Construct<MusicPropertyInfo>);
  AddPropertyReader<PropertyOf<&MusicPropertyInfo::Title>>(info, "GetTitle", "Title");
  AddPropertyReader<PropertyOf<&MusicPropertyInfo::Length>>(info, "GetLength", "Length");
  AddPropertyReader<FilenameOf>(info, "GetFilename", "Filename");
  AddPropertyReader<PropertyOf<&MusicPropertyInfo::Artist>>(info, "GetArtist", "Artist");
  AddPropertyReader<PropertyOf<&MusicPropertyInfo::Album>>(info, "GetAlbum", "Album");
  AddPropertyReader<PropertyOf<&MusicPropertyInfo::Genre>>(info, "GetGenre", "Genre");
  AddPropertyReader<PropertyOf<&MusicPropertyInfo::Composer>>(info, "GetComposer", "Composer");
  AddPropertyReader<PropertyOf<&MusicPropertyInfo::Location>>(info, "GetLocation", "Location");
}

// --- the records ---
// A field with its Get and Set methods and its attribute.
template <auto Field, class Record>
void AddAccessors(Class<Record>& cls, const char* getter, const char* setter, const char* attribute) {
  // One field yields three script names. For ArtPath these are song:GetArtPath(),
  // song:SetArtPath(value) and song.ArtPath, and all of them end in the same GetField and SetField
  // pair, so they cannot disagree.
  cls.template Method<GetField<Field, Record>>(getter)
      .template Method<SetField<Field, Record>>(setter)
      .template Property<GetField<Field, Record>, SetField<Field, Record>>(attribute);
}

// Serves songs and tree rows. The record must have a default constructor and support intrusive_ptr
// counting; the first reference is taken here, before the handle reaches the script.
template <class Record>
swigrt::Counted<Record> NewRecord() {
  return {boost::intrusive_ptr<Record>(new Record)};
}

// Goes through the row's own SetTitle instead of writing the field. That is why Title is bound by
// hand in DefineRecords: AddAccessors would assign the field directly and pass SetTitle by.
void SetTreeTitle(MusicTreeInfo& row, BString title) { row.SetTitle(title); }
// nil once the parent row is gone (the tree was reselected or collapsed).
swigrt::Counted<MusicTreeInfo> TreeParent(MusicTreeInfo& row) { return {MusicTreeInfo::Ptr(row.Parent)}; }

// Defines what the queries return and what they take. Songs and tree rows can be made by scripts
// as counted objects, playlists cannot, and the conditions are filled by a script before it asks
// the database for a list.
void DefineRecords() {
  Class<MusicInfo> song("MusicInfo", "Lumvik::database::MusicInfo *");
  song.Constructor(swigrt::FunctionWrapper<NewRecord<MusicInfo>>);
  AddAccessors<&MusicInfo::ArtPath>(song, "GetArtPath", "SetArtPath", "ArtPath");
  AddAccessors<&MusicInfo::Title>(song, "GetTitle", "SetTitle", "Title");
  AddAccessors<&MusicInfo::Artist>(song, "GetArtist", "SetArtist", "Artist");
  AddAccessors<&MusicInfo::Album>(song, "GetAlbum", "SetAlbum", "Album");
  AddAccessors<&MusicInfo::Genre>(song, "GetGenre", "SetGenre", "Genre");
  AddAccessors<&MusicInfo::Composer>(song, "GetComposer", "SetComposer", "Composer");
  AddAccessors<&MusicInfo::FilePath>(song, "GetFilePath", "SetFilePath", "FilePath");
  AddAccessors<&MusicInfo::State>(song, "GetState", "SetState", "State");
  // Bound as an attribute alone; unlike the fields above it has no Get and Set methods.
  song.Property<GetField<&MusicInfo::IsRealized, MusicInfo>, SetField<&MusicInfo::IsRealized, MusicInfo>>("IsRealized");

  // Fold, Type and Level are plain fields and use AddAccessors. Title and Parent need their own
  // functions and are bound separately below.
  Class<MusicTreeInfo> row("MusicTreeInfo", "Lumvik::database::MusicTreeInfo *");
  row.Constructor(swigrt::FunctionWrapper<NewRecord<MusicTreeInfo>>);
  AddAccessors<&MusicTreeInfo::Fold>(row, "GetFold", "SetFold", "Fold");
  AddAccessors<&MusicTreeInfo::Type>(row, "GetType", "SetType", "Type");
  AddAccessors<&MusicTreeInfo::Level>(row, "GetLevel", "SetLevel", "Level");
  // Reading Title takes the field as it is, while both ways of writing it go through SetTreeTitle.
  // Parent has no setter, so a script can walk up the tree but not rearrange it.
  row.Method<GetField<&MusicTreeInfo::Title, MusicTreeInfo>>("GetTitle")
      .Method<SetTreeTitle>("SetTitle")
      .Property<GetField<&MusicTreeInfo::Title, MusicTreeInfo>, SetTreeTitle>("Title")
      .Method<TreeParent>("GetParent")
      .ReadOnly<TreeParent>("Parent");

  // No Constructor is bound, so playlists come to scripts from the database, for example through
  // AllPlaylists. Their fields can still be assigned, which changes the record in memory and calls
  // nothing else here.
  Class<PlaylistInfo>("PlaylistInfo", "Lumvik::database::PlaylistInfo *")
      .Property<GetField<&PlaylistInfo::Name, PlaylistInfo>, SetField<&PlaylistInfo::Name, PlaylistInfo>>("Name")
      .Property<GetField<&PlaylistInfo::PLPath, PlaylistInfo>, SetField<&PlaylistInfo::PLPath, PlaylistInfo>>("PLPath")
      .Property<GetField<&PlaylistInfo::IsWmp, PlaylistInfo>, SetField<&PlaylistInfo::IsWmp, PlaylistInfo>>("IsWmp")
      .Property<GetField<&PlaylistInfo::UID, PlaylistInfo>, SetField<&PlaylistInfo::UID, PlaylistInfo>>("UID");

  // A script makes one of these, adds its conditions and then passes it to GetList, which takes it
  // by constant reference, so the same object can serve several queries.
  Class<MusicWhereConditions>("MusicWhereConditions", "Lumvik::database::MusicWhereConditions *")
      .Constructor(swigrt::Construct<MusicWhereConditions>)
      .Method<&MusicWhereConditions::AddCondition>("AddCondition")
      .Method<&MusicWhereConditions::AddIntCondition>("AddIntCondition");
}

// --- the database ---
template <class Record>
swigrt::Counted<IQueryResult<Record>> Handed(database::QueryResultPtr<Record> result) {
  // Moving the pointer passes its reference on to the handle without touching the count. An empty
  // pointer would reach the script as nil, as it does in TreeParent.
  return {std::move(result)};
}
// The view number goes to the database as the script gave it, with no range check at this level.
swigrt::Counted<IQueryResult<MusicInfo>> GetList(MusicDatabase& db, std::int32_t view,
                                                 const MusicWhereConditions& conditions) {
  return Handed(db.GetList(view, conditions));
}
// The handle shares in the result, so a script that keeps it holds a valid object even after the
// database has let go of it. The same goes for the wrappers that follow.
swigrt::Counted<IQueryResult<MusicInfo>> CurMusicList(MusicDatabase& db) { return Handed(db.GetCurMusicList()); }
swigrt::Counted<IQueryResult<MusicInfo>> CurGroupList(MusicDatabase& db) { return Handed(db.GetCurGroupList()); }
// Yields tree rows and not songs, so its lists need the MusicTreeInfo family and its generators.
swigrt::Counted<IQueryResult<MusicTreeInfo>> CurTreeGroupList(MusicDatabase& db) {
  return Handed(db.GetCurTreeGroupList());
}
swigrt::Counted<IQueryResult<MusicInfo>> CurAlbumArtList(MusicDatabase& db) { return Handed(db.GetCurAlbumArtList()); }
// Yields playlist records, which belong to the PlaylistInfo family.
swigrt::Counted<IQueryResult<PlaylistInfo>> AllPlaylists(MusicDatabase& db) { return Handed(db.GetAllPlaylists()); }

// Functions whose query results need a counted handle are bound through the wrappers above, the
// others directly. An attribute runs the same function as its method: reading db.CurMusicList is a
// call to GetCurMusicList each time, so a script that reads it in a loop does better to keep the
// result in a local.
void DefineDatabase() {
  Class<MusicDatabase>("MusicDatabase", "Lumvik::database::MusicDatabase *")
      .Constructor(swigrt::Construct<MusicDatabase>)
      .Method<&MusicDatabase::Select>("Select")
      .Method<&MusicDatabase::SelectGroup>("SelectGroup")
      .Method<&MusicDatabase::SelectTreeGroup>("SelectTreeGroup")
      .Method<&MusicDatabase::SelectPlayingList>("SelectPlayingList")
      .Method<&MusicDatabase::SetPlayingList>("SetPlayingList")
      .Method<&MusicDatabase::GetAlbumArtIndex>("GetAlbumArtIndex")
      .Method<GetList>("GetList")
      .Method<&MusicDatabase::ShuffleNowPlayingList>("ShuffleNowPlayingList")
      .Method<&MusicDatabase::GetIndexForShuffle>("GetIndexForShuffle")
      .Method<&MusicDatabase::CheckGroupMusics>("CheckGroupMusics")
      .Method<&MusicDatabase::GetListCount>("GetListCount")
      .Method<&MusicDatabase::GetNowPlayingCount>("GetNowPlayingCount")
      .Method<CurMusicList>("GetCurMusicList")
      .Method<CurGroupList>("GetCurGroupList")
      .Method<CurTreeGroupList>("GetCurTreeGroupList")
      .Method<CurAlbumArtList>("GetCurAlbumArtList")
      .Method<AllPlaylists>("GetAllPlaylists")
      .ReadOnly<&MusicDatabase::GetListCount>("Count")
      .ReadOnly<&MusicDatabase::GetNowPlayingCount>("NowPlayingCount")
      .ReadOnly<CurMusicList>("CurMusicList")
      .ReadOnly<CurGroupList>("CurGroupList")
      .ReadOnly<CurTreeGroupList>("CurTreeGroupList")
      .ReadOnly<CurAlbumArtList>("CurAlbumArtList")
      .ReadOnly<AllPlaylists>("AllPlaylists");
}

// Each record type needs its call here and a matching AddFamilyTypes in TuneDeckModule. The names
// are recognised by position alone, and since they are all text, two swapped ones would still
// compile and give a class the wrong name.
void DefineRecordFamilies() {
  DefineRecordFamily<MusicInfo>(
      {"ICollectionMusicInfo",
       "ICollection<Lumvik::database::MusicInfo > *",
       "IQueryResultMusicInfo",
       "Lumvik::database::IQueryResult<Lumvik::database::MusicInfo > *",
       {"ItemGeneratorBaseMusicInfo", "molvo::ItemGeneratorBase<Lumvik::database::MusicInfo > *",
        "LibraryGeneratorMusicInfo", "molvo::LibraryGenerator<Lumvik::database::MusicInfo > *"}});
  DefineRecordFamily<PlaylistInfo>(
      {"ICollectionPlaylistInfo",
       "ICollection<Lumvik::database::PlaylistInfo > *",
       "IQueryResultPlaylistInfo",
       "Lumvik::database::IQueryResult<Lumvik::database::PlaylistInfo > *",
       {"ItemGeneratorBasePlaylistInfo", "molvo::ItemGeneratorBase<Lumvik::database::PlaylistInfo > *",
        "LibraryGeneratorPlaylistInfo", "molvo::LibraryGenerator<Lumvik::database::PlaylistInfo > *"}});
  // Tree rows get a family of their own, so a generator made for songs and one made for rows are
  // separate classes to a script.
  DefineRecordFamily<MusicTreeInfo>(
      {"ICollectionMusicTreeInfo",
       "ICollection<Lumvik::database::MusicTreeInfo > *",
       "IQueryResultMusicTreeInfo",
       "Lumvik::database::IQueryResult<Lumvik::database::MusicTreeInfo > *",
       {"ItemGeneratorBaseMusicTreeInfo", "molvo::ItemGeneratorBase<Lumvik::database::MusicTreeInfo > *",
        "LibraryGeneratorMusicTreeInfo", "molvo::LibraryGenerator<Lumvik::database::MusicTreeInfo > *"}});
}

// The three _Instance functions are the way to the singletons, which have no constructors.
// FunctionWrapper takes the function as a template argument, so a helper that gained a second
// overload would become ambiguous here and would need a wrapper of its own. Page scripts call
// these names as written.
std::vector<swig_lua_method> ModuleFunctions() {
  return {{"MusicPlayer_Instance", swigrt::FunctionWrapper<PlayerInstance>},
          {"MusicConfig_Instance", swigrt::FunctionWrapper<ConfigInstance>},
          {"MusicBrowseStack_Instance", swigrt::FunctionWrapper<BrowseStackInstance>},
          {"MusicHelper_Random", swigrt::FunctionWrapper<MusicHelper::Random>},
          {"MusicHelper_FormatTime", swigrt::FunctionWrapper<MusicHelper::FormatTime>},
          {"MusicHelper_FileExists", swigrt::FunctionWrapper<MusicHelper::FileExists>},
          {"MusicHelper_IntDevide", swigrt::FunctionWrapper<MusicHelper::IntDevide>},
          {"MusicHelper_LogicAnd", swigrt::FunctionWrapper<MusicHelper::LogicAnd>},
          {"MusicHelper_RetailMsg", swigrt::FunctionWrapper<MusicHelper::RetailMsg>},
          {"MusicHelper_DeleteFile", swigrt::FunctionWrapper<MusicHelper::DeleteFile>},
          {"MusicHelper_GetStringWidth", swigrt::FunctionWrapper<MusicHelper::GetStringWidth>}};
}

const swigrt::ModuleDefinition& TuneDeckModule() {
  // Built once, on the first call, and kept for later ones. Should a definition throw, nothing is
  // kept and the next call starts again from DefinePlayer.
  static const swigrt::ModuleDefinition module = [] {
    DefinePlayer();
    DefinePageUtilities();
    DefinePropertyInfo();
    DefineRecords();
    DefineDatabase();
    DefineRecordFamilies();
    // The classes have been defined by this point, and TypeOf now collects them. A new class needs
    // an entry here besides its definition; songs, playlists and tree rows are missing from the
    // list because their families are added below.
    swigrt::ModuleDefinition definition{
        "tune_deck_svc",
        {swigrt::TypeOf<MusicPlayer>(), swigrt::TypeOf<MusicConfig>(), swigrt::TypeOf<MusicBrowseStack>(),
         swigrt::TypeOf<MusicBrowseStackData>(), swigrt::TypeOf<MusicPropertyInfo>(),
         swigrt::TypeOf<MusicHelperClass>(), swigrt::TypeOf<MusicDatabase>(), swigrt::TypeOf<MusicWhereConditions>(),
         swigrt::TypeOf<out_param<bool>>()},
        ModuleFunctions(),
        swigrt::ConstantsOf(MusicConstants())};
    // These three calls mirror those in DefineRecordFamilies and extend the type list, so they
    // must come before the definition is returned: the static that receives it is constant.
    AddFamilyTypes<MusicInfo>(definition);
    AddFamilyTypes<PlaylistInfo>(definition);
    AddFamilyTypes<MusicTreeInfo>(definition);
    return definition;
  }();
  return module;
}

// The definition is shared, while opening is done for the Lua state passed in, so a second state
// reuses the classes already built.
int OpenModule(lua_State* L) { return swigrt::OpenModule(L, TuneDeckModule()); }

}  // namespace

// The guard also covers the building of the classes on the first call, keeping an exception from
// unwinding through Lua's C frames.
int OpenTuneDeck(lua_State* L) { return LuaGuarded<OpenModule>(L); }

// Called for the effect of reaching Instance(): the result is dropped and the context is not used.
// The Library::Database touched here is a different class from the MusicDatabase that scripts see.
void StartMusicStore(const ShellContext&) { Services::Tunedeck::Library::Database::Instance(); }

}  // namespace Lumvik::Bindings
