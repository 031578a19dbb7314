// A device with six tagged songs in two album folders (covers A and B), a
// playlist file, our player running in this process over them, and a store
// of the test's own (the process's store would outlive the device root).
#pragma once

#include <fstream>
#include <memory>

#include "platform/tunedeck/test_control.h"
#include "services/music/library/database.h"
#include "services/music/queries/music_database.h"
#include "tests/support/music_files_fixture.h"
#include "tests/support/registry_fixture.h"

class MusicLibraryFixture : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    using music_test::WriteSongFile;
    const auto music = root_ / "My Documents" / "My Music";
    // By title a1 a2 b3 b4 b5 c6: covers A A B B B A.
    WriteSongFile(music / "A" / "1.wav", {"a1", "Ana", "Sky", "Pop", "", 1});
    WriteSongFile(music / "A" / "2.wav", {"a2", "Ana", "Sky", "Pop", "", 2});
    WriteSongFile(music / "A" / "6.wav", {"c6", "Cy", "Sky", "Rock", "Kim", 3});
    WriteSongFile(music / "B" / "3.wav", {"b3", "Bo", "Sea", "Jazz", "Kim", 1});
    WriteSongFile(music / "B" / "4.wav", {"b4", "Bo", "Sea", "Jazz", "", 2});
    WriteSongFile(music / "B" / "5.wav", {"b5", "Bo", "Sea", "Jazz", "", 3});
    std::ofstream(music / "A" / "Folder.jpg") << "A";
    std::ofstream(music / "B" / "Folder.jpg") << "B";
    std::ofstream(root_ / "My Documents" / "Mix.m3u") << "#EXTM3U\r\nMy Music\\B\\4.wav\r\n";
    player_ = std::make_unique<tunedeck::testing::InProcessPlayer>();
    store_ = std::make_unique<Lumvik::Services::Tunedeck::Library::Database>();
    database_ = std::make_unique<Lumvik::database::MusicDatabase>(*store_);
  }
  void TearDown() override {
    database_.reset();
    store_.reset();
    player_.reset();
    RegistryFixture::TearDown();
  }

  std::unique_ptr<tunedeck::testing::InProcessPlayer> player_;
  std::unique_ptr<Lumvik::Services::Tunedeck::Library::Database> store_;
  std::unique_ptr<Lumvik::database::MusicDatabase> database_;
};
