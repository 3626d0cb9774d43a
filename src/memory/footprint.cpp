#include "memory/footprint.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace cw {

namespace {

std::uint64_t Pixels(ImageSize s) {
  return static_cast<std::uint64_t>(std::max(s.width, 0)) *
         static_cast<std::uint64_t>(std::max(s.height, 0));
}

// The cells of the DFT the library's cross-correlation tiles a score map
// with: a block of scores of 4.5 template sizes (at least 256 - template,
// at most the whole map), widened by the template and rounded up to a size
// its DFT likes.
std::uint64_t TileCells(ImageSize photo, ImageSize templ) {
  const int score_width = std::max(photo.width - templ.width + 1, 1);
  const int score_height = std::max(photo.height - templ.height + 1, 1);
  const auto dft_size = [](int templ_side, int score_side) {
    int block = cvRound(templ_side * 4.5);
    block = std::max(block, 256 - templ_side + 1);
    block = std::min(block, score_side);
    return std::max(cv::getOptimalDFTSize(block + templ_side - 1), 2);
  };
  return Pixels({dft_size(templ.width, score_width), dft_size(templ.height, score_height)});
}

}  // namespace

std::uint64_t KeptSpectraBytes(ImageSize photo, const std::vector<ImageSize>& templates) {
  std::uint64_t bytes = 0;
  for (const ImageSize& t : templates) bytes += 4 * 3 * TileCells(photo, t);
  return bytes;
}

std::uint64_t MatchBytes(ImageSize photo, ImageSize templ) {
  constexpr std::uint64_t kChannels = 3;
  const int score_width = std::max(photo.width - templ.width + 1, 1);
  const int score_height = std::max(photo.height - templ.height + 1, 1);
  const std::uint64_t tile = TileCells(photo, templ);
  // The template's spectrum per channel and one tile's spectrum, in floats;
  // one channel of the tile in bytes, staged outside OpenCV's allocator.
  const std::uint64_t correlation = 4 * tile * (kChannels + 1) + tile;
  const std::uint64_t scores = 4 * Pixels({score_width, score_height});
  // The normalisation's column sums and sums of squares, 64 bits each.
  const std::uint64_t column_sums = 16 * kChannels * Pixels({photo.width, 1});
  // The DFT's own tables and working rows, outside the allocator: about
  // 1 MB at every size measured.
  const std::uint64_t dft_working = std::uint64_t{2} << 20;
  return correlation + scores + column_sums + dft_working;
}

std::uint64_t PhotoBaseBytes(ImageSize photo, std::uint64_t file_bytes) {
  const std::uint64_t pixels = Pixels(photo);
  const std::uint64_t decoding = file_bytes + 3 * pixels;
  const std::uint64_t after_matching = 12 * pixels + 4 * pixels;
  return 3 * pixels + std::max(decoding, after_matching);
}

std::uint64_t LargestMatchBytes(ImageSize photo, const std::vector<ImageSize>& templates) {
  std::uint64_t largest = 0;
  for (const ImageSize& t : templates) largest = std::max(largest, MatchBytes(photo, t));
  return largest;
}

}  // namespace cw
