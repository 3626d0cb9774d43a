// JPEG through libjpeg under the settings OpenCV's imread uses. Internal to
// the decode module.
#pragma once

#include "decode/decode.h"

#include <cstddef>
#include <cstdint>

namespace cw::decode_internal {

// The decoded photograph, or why it cannot be.
DecodedImage DecodeJpeg(const std::uint8_t* data, std::size_t size);

// The picture's size after the EXIF orientation into *h, or the reason the
// header cannot be read in h->error.
void ReadJpegHeader(const std::uint8_t* data, std::size_t size, ImageHeader* h);

}  // namespace cw::decode_internal
