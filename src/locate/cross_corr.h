// The cross-correlation of templates with a photograph (TM_CCORR), bit for
// bit what cv::matchTemplate gives, without the library's repeated work.
//
// The library cuts the score map into tiles: a block of scores 4.5 template
// sizes wide and high (at least 256 less the template, at most the whole
// map), widened by the template and rounded up to a size its DFT likes. For
// every tile and channel it puts the photograph's pixels in floats into a
// zeroed buffer of that DFT size, transforms it forward (only the rows that
// hold pixels are non-zero), multiplies it by the conjugate of the
// template's spectrum for that channel, transforms it back with scaling
// (only the block's rows are needed) and adds the channels up in order:
// the first copied, each further one added to the sum. Here the same calls
// with the same sizes, flags and row counts are made in the same order for
// each score, so every score is the same float. What is no longer repeated:
//   - a template's spectrum depends only on the template and the DFT size;
//     a SpectrumStore keeps it for the run;
//   - a tile's forward spectrum depends only on its origin, extent, DFT
//     size and non-zero rows; templates that share all four (equal
//     templates; templates of different sizes often share the first tile)
//     share it.
// Tiles are independent and may run at once; the score of a tile depends
// only on its own channels' order of addition.
#pragma once

#include "memory/admission.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace cw {

// How the library tiles the correlation of a template with an image.
struct CorrTiling {
  cv::Size scores;  // the score map: image - template + 1
  cv::Size block;   // the scores of a full tile
  cv::Size dft;     // every tile's DFT size
  int tiles_x = 0;
  int tiles_y = 0;
};
CorrTiling TilingOf(cv::Size image, cv::Size templ);

// The spectrum of each channel of a template at one DFT size (CV_32F, the
// library's packed layout), shared by whoever uses it.
using TemplateSpectrum = std::shared_ptr<const std::vector<cv::Mat>>;
TemplateSpectrum SpectrumOf(const cv::Mat& templ, cv::Size dft);

// The bytes of a template's spectrum: one float per channel and DFT cell.
std::uint64_t SpectrumBytes(cv::Size dft, int channels);

// Whether CrossCorrelate takes the photograph's type: 8 bits, 1 to 4
// channels. Anything else is the library's.
bool CrossCorrelateTakes(const cv::Mat& photo);

// TM_CCORR of every template in `templates` with `photo`, each score map
// bit for bit cv::matchTemplate(photo, *templates[i], map, TM_CCORR).
// `spectra[i]` is templates[i]'s spectrum at its tiling's DFT size. At most
// `workers` tiles are worked on at once (0: as many as the machine has
// threads); each holds two DFT-sized float buffers. All templates have the
// photograph's type and fit inside it.
std::vector<cv::Mat> CrossCorrelate(const cv::Mat& photo,
                                    const std::vector<const cv::Mat*>& templates,
                                    const std::vector<TemplateSpectrum>& spectra, int workers);

// The number of distinct tiles CrossCorrelate works on for these template
// sizes: how many workers it could use at once.
std::size_t DistinctTiles(cv::Size photo, const std::vector<cv::Size>& templates);

// The templates' spectra kept for a run, one per template and DFT size, each
// computed once however many photographs ask at once. Kept memory is what
// the admission gate sees as reclaimable, beside the buffer cache's blocks
// (ReclaimableWith): a spectrum is kept only where it fits in the room the
// gate last gave (the budget less what is in flight) beside what the cache
// and the store hold, and within the store's limit; otherwise it is
// computed for the asking photograph alone, as the library would, and
// nothing is said. When the gate needs the room the cache gives its blocks
// back first, then the store drops its spectra (a photograph using one
// keeps it until its correlation ends).
class SpectrumStore {
 public:
  explicit SpectrumStore(std::uint64_t limit = UINT64_MAX);
  SpectrumStore(const SpectrumStore&) = delete;
  SpectrumStore& operator=(const SpectrumStore&) = delete;

  // The spectrum of template `index` (its pixels `templ`) at `dft`;
  // *kept tells whether it is the store's (false: the caller's alone).
  TemplateSpectrum Get(std::size_t index, const cv::Mat& templ, cv::Size dft, bool* kept = nullptr);

  // What a gate sees of `cache` and of this store together: the bytes both
  // hold; trimmed, the cache first; the room told to the cache less what
  // the store holds. The store must outlive the gate.
  Reclaimable ReclaimableWith(Reclaimable cache);

  void SetLimit(std::uint64_t limit);

  // Drops every spectrum when more than `keep` bytes are kept.
  void TrimTo(std::uint64_t keep);

  std::uint64_t kept_bytes() const;

 private:
  struct Entry;

  mutable std::mutex mutex_;
  std::uint64_t limit_;
  std::uint64_t room_ = UINT64_MAX;
  Reclaimable cache_;
  std::map<std::pair<std::size_t, std::pair<int, int>>, std::shared_ptr<Entry>> entries_;
  std::uint64_t kept_ = 0;
};

}  // namespace cw
