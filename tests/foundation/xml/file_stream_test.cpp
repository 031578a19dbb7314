// FileStream: reads, seeks and writes report through their results.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/filestream/file_stream.h"
#include "tests/foundation/xml/temp_device.h"

namespace {

class FileStreamTest : public TempDevice {
 protected:
  void SetUp() override {
    TempDevice::SetUp();
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>(i);
    WriteBytes("hundred.bin", hundred);
  }
};

TEST_F(FileStreamTest, MissingFileFailsAndEveryOperationReportsIt) {
  FileStream stream;
  EXPECT_FALSE(stream.Open(nullptr));
  EXPECT_FALSE(stream.Open(u"\\missing.bin"));
  EXPECT_FALSE(stream.Open(u"\\..\\escape.bin"));
  EXPECT_FALSE(stream.Open(u"\\"));  // a folder is no file
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), -1);
  EXPECT_EQ(stream.ReadAt(buffer, 0, 4), -1);
  EXPECT_EQ(stream.Write(buffer, 4), -1);
  EXPECT_EQ(stream.Seek(0, FileStream::FromStart), 0u);
  EXPECT_EQ(stream.GetSize(), 0u);
}

TEST_F(FileStreamTest, SeekAndReadAroundTheEnd) {
  FileStream stream;
  ASSERT_TRUE(stream.Open(u"\\HUNDRED.BIN", 0));  // names match without regard to case
  EXPECT_EQ(stream.GetSize(), 100u);
  EXPECT_EQ(stream.Seek(-16, FileStream::FromEnd), 84u);
  std::array<unsigned char, 32> buffer{};
  EXPECT_EQ(stream.Read(buffer.data(), 16), 16);
  EXPECT_EQ(buffer[0], 84);
  EXPECT_EQ(stream.Read(buffer.data(), 16), 0);
  EXPECT_EQ(stream.GetPosition(), 100u);

  EXPECT_EQ(stream.ReadAt(buffer.data(), 90, 32), 10);  // what remained
  EXPECT_EQ(buffer[0], 90);
  EXPECT_EQ(stream.GetPosition(), 100u);

  EXPECT_EQ(stream.Seek(-10, FileStream::FromCurrent), 90u);
  EXPECT_EQ(stream.Seek(5, 7), 5u);                       // an unknown origin counts from the start
  EXPECT_EQ(stream.Seek(-1, FileStream::FromStart), 0u);  // failure
  EXPECT_EQ(stream.GetPosition(), 5u);

  EXPECT_EQ(stream.Read(nullptr, 1), -1);
  EXPECT_EQ(stream.Read(buffer.data(), -1), -1);
  EXPECT_EQ(stream.ReadAt(buffer.data(), -1, 1), -1);
}

TEST_F(FileStreamTest, ReopeningClosesThePreviousFile) {
  WriteBytes("five.bin", "12345");
  FileStream stream;
  ASSERT_TRUE(stream.Open(u"hundred.bin"));
  stream.Seek(50, FileStream::FromStart);
  ASSERT_TRUE(stream.Open(u"five.bin"));
  EXPECT_EQ(stream.GetSize(), 5u);
  EXPECT_EQ(stream.GetPosition(), 0u);
  stream.Close();
  EXPECT_EQ(stream.GetSize(), 0u);
}

TEST_F(FileStreamTest, WritesThroughAReadOnlyStreamFail) {
  FileStream stream;
  ASSERT_TRUE(stream.Open(u"hundred.bin"));
  const char byte = 1;
  EXPECT_EQ(stream.Write(&byte, 1), -1);
  EXPECT_FALSE(stream.WriteByte(1));
  EXPECT_FALSE(stream.WriteInt32(std::uint32_t{1}));
  EXPECT_FALSE(stream.WriteString(u"abc"));
  EXPECT_EQ(stream.GetPosition(), 0u);
}

// Records what the write operations hand to Write.
class RecordingStream : public FileStream {
 public:
  std::int32_t Write(const void* buffer, std::int32_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    written.insert(written.end(), bytes, bytes + count);
    return count;
  }
  std::vector<unsigned char> written;
};

TEST(FileStreamWriteTest, ValuesAreLittleEndianAndStringsCountedInUnits) {
  RecordingStream stream;
  EXPECT_TRUE(stream.WriteString(u"ab\u00e9"));
  EXPECT_EQ(stream.written, (std::vector<unsigned char>{3, 0, 0, 0, 'a', 0, 'b', 0, 0xE9, 0}));
  stream.written.clear();
  EXPECT_TRUE(stream.WriteInt32(std::int32_t{-2}));
  EXPECT_TRUE(stream.WriteInt32(std::uint32_t{0x01020304}));
  EXPECT_TRUE(stream.WriteByte(0x7F));
  EXPECT_TRUE(stream.WriteString(BString()));
  EXPECT_EQ(stream.written, (std::vector<unsigned char>{0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 0x7F, 0, 0, 0, 0}));
}

}  // namespace
