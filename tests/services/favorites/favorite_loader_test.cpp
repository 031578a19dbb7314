// Loading a hotlist file from the device: missing, too large, changed and
// special files, and collections that outlive the next load.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/favorites/favorite_loader.h"
#include "tests/support/registry_fixture.h"

namespace {

using Lumvik::Services::WebFavorites::kNoLimit;
using Lumvik::Services::WebFavorites::OperaFavoriteLoader;

const char kHotlist[] =
    "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n"
    "#URL\n\tID==1\n\tNAME==One\n\tURL==http://one/\n\n"
    "#URL\n\tID==2\n\tNAME==Two\n\tURL==http://two/\n";

// A fresh device root holding the hotlist.
class FavoriteLoaderTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    file_ = root_ / "hotlist.adr";
    Write(kHotlist);
  }
  void Write(const std::string& content) { std::ofstream(file_, std::ios::binary) << content; }
  void SetWriteTime(time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  }

  std::filesystem::path file_;
  OperaFavoriteLoader loader_{u"\\Hotlist.adr"};
};

TEST_F(FavoriteLoaderTest, LoadsAndKeepsOldCollectionsValidAcrossReloads) {
  const auto first = loader_.Load(false, kNoLimit);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->GetCount(), 2);

  Write(std::string(kHotlist).substr(0, std::string(kHotlist).find("#URL\n\tID==2")));
  const auto second = loader_.Load(false, kNoLimit);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetCount(), 1);
  EXPECT_EQ(first->GetCount(), 2);  // the old collection is as it was
  EXPECT_EQ(first->GetItem(1)->Url.view(), u"http://two/");

  Write("Opera Hotlist version 2.0\nOptions: encoding=utf8, version=2\n");
  EXPECT_FALSE(loader_.Load(false, kNoLimit));
  std::filesystem::remove(file_);
  EXPECT_FALSE(loader_.Load(false, kNoLimit));
  EXPECT_EQ(second->GetItem(0)->Name.view(), u"One");
}

TEST_F(FavoriteLoaderTest, TooLargeFileIsRefusedBeforeReading) {
  ASSERT_EQ(truncate(file_.c_str(), Lumvik::Services::WebFavorites::kMaxHotlistBytes + 1), 0);
  EXPECT_FALSE(loader_.Load(false, kNoLimit));
}

TEST_F(FavoriteLoaderTest, StaleOnlyWhenWrittenAfterTheLoad) {
  EXPECT_FALSE(loader_.IsDataStaleSinceLoad());  // nothing loaded yet
  SetWriteTime(1700000000);
  ASSERT_TRUE(loader_.Load(false, kNoLimit));
  EXPECT_FALSE(loader_.IsDataStaleSinceLoad());  // equal time
  SetWriteTime(1600000000);
  EXPECT_FALSE(loader_.IsDataStaleSinceLoad());  // earlier time
  SetWriteTime(1700000001);
  EXPECT_TRUE(loader_.IsDataStaleSinceLoad());
  std::filesystem::remove(file_);
  EXPECT_FALSE(loader_.IsDataStaleSinceLoad());  // deleted
}

// A FIFO or a folder in the hotlist's place is refused at once (a FIFO without a writer would block the open).
TEST_F(FavoriteLoaderTest, OnlyARegularFileIsRead) {
  ASSERT_TRUE(loader_.Load(false, kNoLimit));
  std::filesystem::remove(file_);
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  EXPECT_FALSE(loader_.Load(false, kNoLimit));
  EXPECT_FALSE(loader_.IsDataStaleSinceLoad());
  std::filesystem::remove(file_);
  std::filesystem::create_directory(file_);
  EXPECT_FALSE(loader_.Load(false, kNoLimit));
}

}  // namespace
