/*
 * Checks how CFC1 containers are unpacked with a zlib function that the caller passes in. With a
 * null function, as a library that didn't load gives, the result is empty; with the real one the
 * same container unpacks. The other test goes to the size cap and one byte past it.
 */
#include "texgate/cfc1.h"

#include <gtest/gtest.h>

#include "tests/texgate/cfc1_container.h"
#include "texgate/runtime_library.h"

namespace {

using texgate_test::MakeCfc1;
namespace cfc1 = texgate::cfc1;

TEST(Cfc1Test, WithoutZlibNothingIsUnpacked) {
  texgate::RuntimeLibrary missing("liblumvik-no-such-zlib.so.1");
  EXPECT_FALSE(missing.IsLoaded());
  auto uncompress = reinterpret_cast<cfc1::UncompressFunction>(missing.Symbol("uncompress"));
  EXPECT_EQ(uncompress, nullptr);
  const auto container = MakeCfc1(std::vector<std::uint8_t>(64, 1), {0, 8, 8});
  EXPECT_FALSE(cfc1::Unpack(container, uncompress));
  EXPECT_TRUE(cfc1::Unpack(container, &::uncompress));
}

TEST(Cfc1Test, AContainerAtTheCapUnpacks) {
  const std::vector<std::uint8_t> payload(cfc1::kMaxUncompressedSize, 0x42);
  auto texture = cfc1::Unpack(MakeCfc1(payload, {0, 2048, 2048}), &::uncompress);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->size, payload.size());
  EXPECT_EQ(texture->width, 2048u);
  EXPECT_EQ(texture->data[payload.size() - 1], 0x42);

  auto overTheCap = MakeCfc1(std::vector<std::uint8_t>(16), {0, 8, 8});
  // Only the header's payload size changes; the stream still holds 16 bytes. One byte over the cap
  // in that field is enough for a refusal.
  texgate_test::PutWord(overTheCap, 20, cfc1::kMaxUncompressedSize + 1);
  EXPECT_FALSE(cfc1::Unpack(overTheCap, &::uncompress));
}

}  // namespace
