// The contact picture as a texture and storing a new picture from a file.
#include "services/contacts/contact_picture.h"

#include "molvo/texture.h"
#include "platform/imaging/codecs.h"
#include "services/contacts/poom_contact.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/services/contacts/contacts_fixture.h"

namespace contacts_test {
namespace {

using imaging::codecs::Container;

// Puts picture bytes straight into the store and reads them back from there, so a test can check
// GetPicture and SetPictureByPath separately, each against bytes the other did not produce.
class PictureTest : public ContactsFixture {
 protected:
  // Goes through control_ and not through SetPictureByPath, so the bytes need not be an image at
  // all. The contact is fetched after the edit. Each call adds another Ann Lee, so contacts made
  // in a loop do not share a picture.
  std::unique_ptr<PoomContact> WithPicture(const std::vector<std::uint8_t>& bytes) {
    const pim::Oid oid = Add(u"Ann", u"Lee");
    control_.EditContact(oid, {{GetContactField(Picture).propertyId, false, pim::Bytes(bytes.begin(), bytes.end())}});
    return Database().GetContactByID(oid);
  }
  // Asks the store by the contact's oid, bypassing whatever the contact itself keeps. A value that
  // holds no Bytes gives an empty vector, so empty here means that no picture is stored.
  std::vector<std::uint8_t> StoredPicture(PoomContact& contact) {
    pim::Oid oid = 0;
    contact.GetItem()->GetOid(oid);
    const pim::Value value = control_.ReadValue(oid, GetContactField(Picture).propertyId);
    const auto* bytes = std::get_if<pim::Bytes>(&value);
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>();
  }
};

TEST_F(PictureTest, CropsToTheCentredSquareAndGivesItsShareOfTheTexture) {
  struct Case {
    std::uint32_t width, height, textureSide;
    std::int32_t share;  // 16.16
  };
  // The crop is as wide as the smaller side, and the share is that side over the texture side in
  // 16.16. For 120 in 128 that is 120 * 65536 / 128 = 61440, or 0.9375; 64 fills its texture, so
  // the share is 65536, or 1.0.
  const Case cases[] = {{120, 200, 128, 120 * 65536 / 128}, {200, 120, 128, 120 * 65536 / 128}, {64, 64, 64, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const auto contact = WithPicture(imaging_test::Encoded(Container::Png, imaging_test::Gradient(c.width, c.height)));
    const auto picture = contact->GetPicture();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture.value.GetTexture());
    EXPECT_EQ(picture.value.GetTexture()->GetWidth(), c.textureSide);
    EXPECT_EQ(picture.value.GetTexture()->GetHeight(), c.textureSide);
    EXPECT_EQ(picture.value.GetUV(), (molvo::RectF{0, 0, c.share, c.share}));
    EXPECT_EQ(contact->GetPicture().value.GetTexture(), picture.value.GetTexture());  // kept
  }
}

TEST_F(PictureTest, LogsTheSizeAndWarnsOfPicturesTooLargeToSync) {
  std::vector<std::uint8_t> large = imaging_test::Encoded(Container::Bmp, imaging_test::Gradient(120, 120));
  // Guards the premise of the test: 120 x 120 is 14400 pixels, at three bytes each already 43200.
  // With a smaller file the warnings expected below could be missing for the wrong reason.
  ASSERT_GT(large.size(), 40000u);
  const auto contact = WithPicture(large);
  // The size brings a warning but no refusal: the picture is still given.
  EXPECT_TRUE(contact->GetPicture());
  EXPECT_TRUE(log_.Has("0|Contacts|Picture is " + std::to_string(large.size()) + " bytes large\n"));
  EXPECT_TRUE(log_.Has("3|Contacts|!!! Picture may be too large to sync !!!\n"));
  EXPECT_TRUE(log_.Has("3|Contacts|\tIf you are using an older build try re-saving the picture\n"));
}

TEST_F(PictureTest, NoOrUndecodablePictureGivesNothing) {
  EXPECT_FALSE(Database().GetContactByID(Add(u"Bo", u"Ek"))->GetPicture());
  // The bytes are stored like any others; it is reading them as a picture that gives nothing,
  // without an exception.
  EXPECT_FALSE(WithPicture({1, 2, 3})->GetPicture());
}

TEST_F(PictureTest, StoresTheFileAsJpegWithTheSmallerSideAt256) {
  struct Case {
    std::uint32_t width, height, storedWidth, storedHeight;
  };
  // 640 x 480 shrinks by 256 / 480, so the width is 341.33, stored as 341. 200 x 100 is expected
  // to keep its size, while 100 x 300 grows by 2.56 to 256 x 768.
  const Case cases[] = {{640, 480, 341, 256}, {200, 100, 200, 100}, {100, 300, 256, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    imaging_test::WriteFile(root_ / "new.png",
                            imaging_test::Encoded(Container::Png, imaging_test::Gradient(c.width, c.height)));
    const auto contact = Database().GetContactByID(Add(u"Ann", u"Lee"));
    ASSERT_EQ(contact->SetPictureByPath(BString(u"\\new.png")), 0);
    const std::vector<std::uint8_t> stored = StoredPicture(*contact);
    // The source is a PNG, so finding a JPEG shows that the file was encoded anew and not copied.
    EXPECT_EQ(imaging::codecs::Recognise(stored), Container::Jpeg);
    imaging::Pixels pixels;
    ASSERT_EQ(imaging::codecs::Decode(Container::Jpeg, stored, 0, 0, pixels), imaging::S_OK);
    EXPECT_EQ(pixels.width, c.storedWidth);
    EXPECT_EQ(pixels.height, c.storedHeight);
  }
}

// A new picture replaces a larger one whole: no bytes of the old one stay
// behind the new JPEG.
TEST_F(PictureTest, ANewPictureReplacesALargerOneWhole) {
  const std::vector<std::uint8_t> large = imaging_test::Encoded(Container::Bmp, imaging_test::Gradient(120, 120));
  const auto contact = WithPicture(large);
  imaging_test::WriteFile(root_ / "small.png", imaging_test::Encoded(Container::Png, imaging_test::Gradient(16, 16)));
  ASSERT_EQ(contact->SetPictureByPath(BString(u"\\small.png")), 0);
  const std::vector<std::uint8_t> stored = StoredPicture(*contact);
  // Keeps the size() - 2 index below in range.
  ASSERT_GT(stored.size(), 2u);
  EXPECT_LT(stored.size(), large.size());
  EXPECT_EQ(stored[stored.size() - 2], 0xFF);  // the JPEG's end marker ends the stream
  EXPECT_EQ(stored.back(), 0xD9);
}

TEST_F(PictureTest, FailsWithTwoAndStoresNothing) {
  imaging_test::WriteFile(root_ / "strip.png", imaging_test::Encoded(Container::Png, imaging_test::Gradient(10, 4000)));
  PoomContact unbound;
  EXPECT_EQ(unbound.SetPictureByPath(BString(u"\\strip.png")), 2);
  const auto contact = Database().GetContactByID(Add(u"Ann", u"Lee"));
  EXPECT_EQ(contact->SetPictureByPath(BString(u"\\strip.png")), 2);  // would be 256 x 102400
  EXPECT_EQ(contact->SetPictureByPath(BString(u"\\missing.png")), 2);
  // Neither failed call may leave part of a picture behind on the contact.
  EXPECT_TRUE(StoredPicture(*contact).empty());
}

// A side of 100 grows by 2.56, taking 800 to 2048, which is still accepted; a side of 10 would
// grow by 25.6 and take 4000 to 102400, which is refused. A zero side gives no size whichever side
// it is, so no caller gets a scale worked out from zero.
TEST(StoredPictureSizeTest, CapsEnlargementAndRefusesZeroSides) {
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(StoredPictureSize(256, 256), Size({256, 256}));
  EXPECT_EQ(StoredPictureSize(100, 800), Size({256, 2048}));
  EXPECT_EQ(StoredPictureSize(10, 4000), std::nullopt);
  EXPECT_EQ(StoredPictureSize(0, 300), std::nullopt);
  EXPECT_EQ(StoredPictureSize(300, 0), std::nullopt);
}

}  // namespace
}  // namespace contacts_test
