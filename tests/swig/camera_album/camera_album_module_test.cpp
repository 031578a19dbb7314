// Page scripts using the camera album through "camera_album_svc": entries,
// the one album-owned image, reload events and program starts, and what a
// script keeps after the album is refilled or gone.
#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "molvo/script_face.h"
#include "platform/lua/state.h"
#include "platform/process/test_control.h"
#include "swig/camera_album/camera_album_module.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/support/fake_indexer.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"
#include "tests/support/window_test_support.h"

namespace {

using swigtest::ExpectGlobals;
using swigtest::RunLua;

class CameraAlbumModuleTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    process::testing::Reset();
    std::filesystem::create_directories(root_ / "DCIM");
    imaging_test::WriteFile(root_ / "DCIM" / "a.jpg",
                            imaging_test::Encoded(imaging::codecs::Container::Jpeg, imaging_test::Gradient(64, 48)));
    indexer_.WriteList(u"\\DCIM\\a.jpg:3:4:first\n");
    L = CreateLuaState();
    molvo::OpenEngineFace(L, nullptr);
    Lumvik::PreloadScriptModule(L, "camera_album_svc", Lumvik::Bindings::kCameraAlbumModule.open);
    ASSERT_EQ(RunLua(L, "require 'camera_album_svc'\nalbum = QorCameraAlbum()\nok = album:Init(0)"), "");
  }
  void TearDown() override {
    CloseLuaState(L);
    process::testing::Reset();
    RegistryFixture::TearDown();
  }
  MainDispatcher ui_;
  FakeIndexer indexer_;
  lua_State* L = nullptr;
};

TEST_F(CameraAlbumModuleTest, EntriesAndTheOneAlbumImage) {
  ASSERT_EQ(RunLua(L,
                   "count = album:GetImageCount()\n"
                   "path = album:GetImageFilePath(0)\n"
                   "text = album:GetItemPropertyAsString(2, 0)\n"
                   "second = album:GetItemPropertyAsInt(1, 0)\n"
                   "kind = album:GetImageFileType(0)\n"
                   "outside = album:GetImageFileType(-1)\n"
                   "one = album:GetRandom(1, 1)\n"
                   "codec = album:EnableScaladoCodec()\n"
                   "local a = album:GetThumbnailImage(0)\n"
                   "local b = album:LoadImageFromFile('\\\\DCIM\\\\a.jpg')\n"
                   "same = (a == b)\n"
                   "width = b:GetWidth()\n"
                   "actual = album:GetActualWidth() .. 'x' .. album:GetActualHeight()\n"
                   "album:CreateProcess('\\\\windows\\\\viewer.exe', '\"a b\" c\\\\\"d')"),
            "");
  ExpectGlobals(L, {{"ok", "true"},
                    {"count", "1"},
                    {"path", "\\DCIM\\a.jpg"},
                    {"text", "first"},
                    {"second", "4"},
                    {"kind", "0"},
                    {"outside", "-1"},
                    {"one", "1"},
                    {"codec", "1"},
                    {"same", "true"},
                    {"width", "256"},
                    {"actual", "64x48"}});
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"a b", "c\"d"}));
}

TEST_F(CameraAlbumModuleTest, AReloadReachesTheScriptHandler) {
  ASSERT_EQ(RunLua(L,
                   "updates = 0\n"
                   "album.OnDBUpdate:Connect(function(value) updates = updates + 1; last = value end)"),
            "");
  indexer_.Publish(u"\\DCIM\\a.jpg\n\\DCIM\\a.jpg:9:9:again\n");
  ASSERT_TRUE(ui_.RunUntil([&] { return swigtest::Global(L, "updates") == "1"; }));
  ASSERT_EQ(RunLua(L, "count = album:GetImageCount()"), "");
  ExpectGlobals(L, {{"last", "1"}, {"count", "2"}});

  // An album of mode 2 follows the media indexer's own value.
  ASSERT_EQ(RunLua(L,
                   "indexed = QorCameraAlbum()\n"
                   "indexed:Init(2)\n"
                   "indexed.OnDBUpdate:Connect(function(value) indexerUpdates = value end)"),
            "");
  indexer_.Publish(u"\\DCIM\\a.jpg\n", u"pt_update");
  ASSERT_TRUE(ui_.RunUntil([&] { return swigtest::Global(L, "indexerUpdates") == "1"; }));
}

// Each case holds an object of an album, refills or drops the album, collects
// and uses the object: the image is shared, the event face keeps its album.
TEST_F(CameraAlbumModuleTest, KeptObjectsOutliveTheirAlbum) {
  swigtest::ExpectKept(
      L,
      {// a thumbnail of an album the script lets go
       {"local a = QorCameraAlbum()\na:Init(0)\nkept = a:GetThumbnailImage(0)", "", "kept:GetWidth()", "256"},
       // a picture of an album the script lets go
       {"kept = QorCameraAlbum():LoadImageFromFile('\\\\DCIM\\\\a.jpg')", "", "kept:GetHeight()", "256"},
       // a video thumbnail of an album the script lets go
       {"kept = QorCameraAlbum():GetVideoThumbnail('\\\\DCIM\\\\none.mp4')", "", "kept:GetWidth()", "0"},
       // the album's image across a refill that fails (the same image, cleared)
       {"kept = album:GetThumbnailImage(0)", "album:LoadImageFromFile('\\\\DCIM\\\\none.jpg')", "kept:GetWidth()", "0"},
       // the update event of an album the script lets go
       {"kept = QorCameraAlbum().OnDBUpdate", "", "kept:Connect(function() end)", "true"}});
}

}  // namespace
