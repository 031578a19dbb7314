/*
 * Turns a contact's stored picture bytes into a square engine texture, and stores a picture file
 * in the contact as a scaled JPEG. For reading, GetPicture decodes the bytes and lets MakeFrom
 * crop, resize and upload them; the result stays in m_Picture and answers later calls. For
 * writing, SetPictureByPath takes its target size from StoredPictureSize, encodes through
 * ItemStreamSink straight into the item's stream and then saves the item.
 */
#include "services/contacts/contact_picture.h"

#include "foundation/imaging/encoding.h"
#include "foundation/imaging/imaging_image.h"
#include "platform/clock/clock.h"
#include "services/contacts/poom_contact.h"
#include "services/contacts/poom_database.h"

namespace Lumvik::services::contacts {

namespace {

std::int32_t ToFixed(double value) { return static_cast<std::int32_t>(value * molvo::kFixedOne); }

// Crops to the centred square; the square's side, or 0 when the crop failed.
std::uint32_t CropToCentredSquare(molvo::Image& image) {
  const std::uint32_t w = image.GetWidth(), h = image.GetHeight();
  // A 300 by 400 image keeps rows 50 to 350. The sum and the difference of the sides are both even
  // or both odd, so the two halves round alike and the crop is exactly `w` high.
  if (w < h) return image.Crop(0, (h - w) / 2, w, (h + w) / 2) ? w : 0;
  if (w > h) return image.Crop((w - h) / 2, 0, (w + h) / 2, h) ? h : 0;
  // An image of no size returns 0 here, which MakeFrom treats like a failed crop.
  return w;
}

}  // namespace

bool ContactPicture::MakeFrom(molvo::Image& image) {
  // Clearing before the first step that can fail keeps an earlier texture from surviving a failed
  // call.
  Clear();
  const std::uint32_t side = CropToCentredSquare(image);
  if (side == 0 || !image.ResizeForTexture()) return false;
  // `side` was measured before the resize and the width is read after it: a side of 300 in a
  // texture 512 wide gives 300/512, or 38400 in 16.16.
  m_UV.right = ToFixed(static_cast<double>(side) / image.GetWidth());
  m_UV.bottom = ToFixed(static_cast<double>(side) / image.GetHeight());
  return molvo::CreateTexture(image, m_Texture);
}

void ContactPicture::Clear() {
  m_Texture.reset();
  m_UV = molvo::RectF{0, 0, molvo::kFixedOne, molvo::kFixedOne};
}

// --- the picture of a contact ---

namespace {

constexpr std::uint32_t kStoredSide = 256;
constexpr std::uint32_t kLargestStoredSide = 2048;
constexpr std::uint32_t kLargestSyncedPicture = 0x7FFF;
constexpr long kPictureStored = 0;
constexpr long kPictureFailed = 2;

// Writes into a store item's stream property.
class ItemStreamSink final : public imaging::ByteStream {
 public:
  // The sink only borrows the stream; whoever creates it must keep the stream alive until encoding
  // ends.
  explicit ItemStreamSink(pim::IStream& stream) : m_Stream(stream) {}
  imaging::HRESULT Write(const void* data, std::size_t size) override {
    // The stream takes a 32-bit length, so a larger size would be cut short by the cast.
    if (size > UINT32_MAX) return imaging::E_FAIL;
    return m_Stream.Write(data, static_cast<std::uint32_t>(size), nullptr);
  }
  imaging::HRESULT Commit(std::uint32_t) override { return m_Stream.Commit(); }

 private:
  pim::IStream& m_Stream;
};

void LogPictureSize(Log::IScopedLog* log, std::uint32_t bytes) {
  if (!log) return;
  if (log->IsEnabled(0)) *log->CreateStream(0) << u"Picture is " << bytes << u" bytes large\n";
  if (bytes > kLargestSyncedPicture && log->IsEnabled(3)) {
    *log->CreateStream(3) << u"!!! Picture may be too large to sync !!!\n";
    *log->CreateStream(3) << u"\tIf you are using an older build try re-saving the picture\n";
  }
}

}  // namespace

// An image within 256 by 256 keeps its size. Otherwise the shorter side becomes 256 and the longer
// follows the aspect: 1024 by 512 gives 512 by 256, and 300 by 200 grows to 384 by 256. A longer
// side of exactly 2048 is still accepted, so the aspect may reach 8 to 1.
std::optional<std::pair<std::uint32_t, std::uint32_t>> StoredPictureSize(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  if (width <= kStoredSide && height <= kStoredSide) return std::pair(width, height);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float side = static_cast<float>(kStoredSide);
  const double longSide = width < height ? side / aspect : aspect * side;
  if (longSide > kLargestStoredSide) return std::nullopt;  // a strip would be enlarged beyond any use
  const auto scaled = static_cast<std::uint32_t>(static_cast<float>(longSide));
  return width < height ? std::pair(kStoredSide, scaled) : std::pair(scaled, kStoredSide);
}

calvane::optional<ContactPicture> PoomContact::GetPicture() {
  const std::uint32_t started = sysclock::GetTickCount();
  calvane::optional<ContactPicture> result;
  if (m_Picture.HasTexture()) {
    result = m_Picture;
  } else {
    const ContactProperty picture = Read(Picture);
    if (const ByteArray* bytes = picture.Get<ByteArray>()) {
      LogPictureSize(PoomDatabase::GetLog(), bytes->length);
      molvo::Image image;
      // When decoding or MakeFrom fails no texture is kept, so the next call reads the bytes
      // again.
      if (molvo::LoadImageMemory({bytes->data.get(), bytes->length}, image) && m_Picture.MakeFrom(image)) {
        result = m_Picture;
      }
    }
  }
  Log::IScopedLog* log = PoomDatabase::GetLog();
  if (log && log->IsEnabled(0)) {
    *log->CreateStream(0) << u"Retrieved contact picture in " << (sysclock::GetTickCount() - started) << u"\n";
  }
  return result;
}

long PoomContact::SetPictureByPath(BString path) {
  if (!m_Item) return kPictureFailed;
  ImagingImage source;
  imaging::ImageInfo info;
  if (imaging::Failed(source.Load(path.view())) || imaging::Failed(source.GetImageInfo(&info))) {
    return kPictureFailed;
  }
  const auto size = StoredPictureSize(info.width, info.height);
  std::shared_ptr<imaging::Image> bitmap;
  if (!size || imaging::Failed(source.GetScaledBitmap(size->first, size->second, false, true, &bitmap))) {
    return kPictureFailed;
  }
  std::shared_ptr<pim::IStream> stream;
  // The stream is opened and emptied only once the scaled bitmap exists, so an unreadable file
  // leaves the stored picture as it was. Emptying it keeps the tail of a longer old picture from
  // following the new one.
  if (wintypes::Failed(m_Item->OpenProperty(GetContactField(Picture).propertyId, pim::StreamMode::Write, stream)) ||
      wintypes::Failed(stream->SetSize(0))) {
    return kPictureFailed;
  }
  ItemStreamSink sink(*stream);
  // The item is saved only if encoding succeeded, since the right side of || is not run after a
  // failure.
  if (imaging::Failed(EncodeImageToStream(&sink, u"image/jpeg", bitmap.get())) || wintypes::Failed(m_Item->Save())) {
    return kPictureFailed;
  }
  return kPictureStored;
}

}  // namespace Lumvik::services::contacts
