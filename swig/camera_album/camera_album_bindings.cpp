// The camera album as page scripts see it. A command line handed to
// CreateProcess is split into arguments by the Windows rules and the program
// started with exactly those, never through a shell.
#include "app/commandline/command_line_splitter.h"
#include "foundation/binding/binding.h"
#include "molvo/script_face.h"
#include "platform/lua/guard.h"
#include "services/camera_album/camera_album.h"
#include "swig/camera_album/camera_album_module.h"

namespace Lumvik::Bindings {

namespace {

using Services::CameraAlbum::QorCameraAlbum;
using swigrt::Class;

void CreateProcess(QorCameraAlbum& album, const BString& program, const BString& commandLine) {
  album.CreateProcess(program.view(), SplitCommandLine(commandLine.view()));
}

// Refills the album's image by `Fill` (its one argument read from position 2)
// and answers a share of it: a script keeps the image after the album is gone,
// and sees each later refill while the album lives.
template <auto Fill, class Argument>
int FillImage(lua_State* L) {
  QorCameraAlbum& album = swigrt::Self<QorCameraAlbum>(L);
  (album.*Fill)(swigrt::Arg<Argument>::Read(L, 2));
  molvo::PushSharedImage(L, album.ShareImage());
  return 1;
}

void DefineAlbum() {
  Class<QorCameraAlbum>("QorCameraAlbum", "Lumvik::Services::CameraAlbum::QorCameraAlbum *")
      .Constructor(swigrt::Construct<QorCameraAlbum>)
      .Method<&QorCameraAlbum::Init>("Init")
      .Method<&QorCameraAlbum::GetItemPropertyAsString>("GetItemPropertyAsString")
      .Method<&QorCameraAlbum::GetItemPropertyAsInt>("GetItemPropertyAsInt")
      .Method<&QorCameraAlbum::GetRandom>("GetRandom")
      .Method<&QorCameraAlbum::GetImageCount>("GetImageCount")
      .Method<&QorCameraAlbum::GetImageFilePath>("GetImageFilePath")
      .Method<&QorCameraAlbum::GetImageFileType>("GetImageFileType")
      .Method<&QorCameraAlbum::GetEnableSlideshow>("GetEnableSlideshow")
      .Method<CreateProcess>("CreateProcess")
      .Method<&QorCameraAlbum::GetTickCount>("GetTickCount")
      .Method<FillImage<&QorCameraAlbum::GetVideoThumbnail, const BString&>>("GetVideoThumbnail")
      .Method<&QorCameraAlbum::EnableScaladoCodec>("EnableScaladoCodec")
      .Method<&QorCameraAlbum::StartTickCount>("StartTickCount")
      .Method<&QorCameraAlbum::TickCountDelta>("TickCountDelta")
      .Method<FillImage<&QorCameraAlbum::LoadImageFromFile, const BString&>>("LoadImageFromFile")
      .Method<FillImage<&QorCameraAlbum::GetThumbnailImage, std::int32_t>>("GetThumbnailImage")
      .Method<&QorCameraAlbum::GetActualWidth>("GetActualWidth")
      .Method<&QorCameraAlbum::GetActualHeight>("GetActualHeight")
      .Method<&QorCameraAlbum::IsItemPlayable>("IsItemPlayable")
      .Method<&QorCameraAlbum::IsCameraEnabled>("IsCameraEnabled")
      .Event<&QorCameraAlbum::OnDBUpdate>("OnDBUpdate");
}

const swigrt::ModuleDefinition& CameraAlbumModule() {
  static const swigrt::ModuleDefinition module = [] {
    DefineAlbum();
    return swigrt::ModuleDefinition{"camera_album_svc", {swigrt::TypeOf<QorCameraAlbum>()}, {}, {}};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, CameraAlbumModule()); }

}  // namespace

int OpenCameraAlbum(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
