// Encoding pictures to files and streams through the imaging layer's
// encoders, chosen by MIME type ("image/jpeg", "image/png", "image/bmp").
//
// Every call makes its own imaging factory and keeps no state, so any thread
// may call; each reports a COM result code and throws nothing. A file is
// written under a temporary name beside it and renamed over the old one only
// when the whole picture is written, so a failed encode leaves the old file.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/imaging/encoder.h"
#include "platform/imaging/image.h"
#include "platform/imaging/result.h"

// The class of the first installed encoder whose MIME type equals `mimeType`
// exactly (case counts); E_FAIL when none does.
imaging::HRESULT GetEncoderClsid(std::u16string_view mimeType, imaging::Guid* clsid);

// Encodes `image` to the file at device path `path`; `quality` (0..100) is
// used for "image/jpeg". No image: E_FAIL.
imaging::HRESULT EncodeImageToFile(std::u16string_view path, std::u16string_view mimeType, const imaging::Image* image,
                                   std::int32_t quality);

// Encodes `image` into `stream` (JPEG at quality 50) and commits the stream.
// No stream or no image: E_FAIL.
imaging::HRESULT EncodeImageToStream(imaging::ByteStream* stream, std::u16string_view mimeType,
                                     const imaging::Image* image);

// Sets the quality parameter when `mimeType` is exactly "image/jpeg", then
// pushes `image` into the encoder's sink.
imaging::HRESULT SetEncoderQuality(imaging::ImageEncoder& encoder, const imaging::Image& image,
                                   std::u16string_view mimeType, std::int32_t quality);
