// Telling a file's format by its first bytes, and the width and height of
// the formats whose headers hold them at fixed places. Internal to the
// decode module.
#pragma once

#include "decode/decode.h"

#include <cstddef>
#include <cstdint>

namespace cw::decode_internal {

ImageFormat FormatOf(const std::uint8_t* d, std::size_t n);

// Formats whose OpenCV decoder reads only from a file: imdecode would write
// the bytes to a temporary file first.
bool NeedsTemporaryFile(ImageFormat f);

// Width and height from the headers that hold them at fixed places (BMP,
// WebP, PBM/PGM/PPM, Sun raster); *h is left as it is for other formats.
void FixedHeaderSize(ImageFormat format, const std::uint8_t* d, std::size_t n, ImageHeader* h);

}  // namespace cw::decode_internal
