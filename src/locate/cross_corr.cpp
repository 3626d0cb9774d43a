#include "locate/cross_corr.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/collaborative_call_once.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <mutex>
#include <tuple>

namespace cw {

CorrTiling TilingOf(cv::Size image, cv::Size templ) {
  constexpr double kBlockScale = 4.5;
  constexpr int kMinBlockSize = 256;
  CorrTiling t;
  t.scores = cv::Size(image.width - templ.width + 1, image.height - templ.height + 1);
  cv::Size block;
  block.width = cvRound(templ.width * kBlockScale);
  block.width = std::max(block.width, kMinBlockSize - templ.width + 1);
  block.width = std::min(block.width, t.scores.width);
  block.height = cvRound(templ.height * kBlockScale);
  block.height = std::max(block.height, kMinBlockSize - templ.height + 1);
  block.height = std::min(block.height, t.scores.height);
  t.dft.width = std::max(cv::getOptimalDFTSize(block.width + templ.width - 1), 2);
  t.dft.height = cv::getOptimalDFTSize(block.height + templ.height - 1);
  CV_Assert(t.dft.width > 0 && t.dft.height > 0);
  // The block as the DFT size allows it, held inside the map.
  t.block.width = std::min(t.dft.width - templ.width + 1, t.scores.width);
  t.block.height = std::min(t.dft.height - templ.height + 1, t.scores.height);
  t.tiles_x = (t.scores.width + t.block.width - 1) / t.block.width;
  t.tiles_y = (t.scores.height + t.block.height - 1) / t.block.height;
  return t;
}

std::uint64_t SpectrumBytes(cv::Size dft, int channels) {
  return 4 * static_cast<std::uint64_t>(dft.width) * static_cast<std::uint64_t>(dft.height) *
         static_cast<std::uint64_t>(channels);
}

bool CrossCorrelateTakes(const cv::Mat& photo) {
  return photo.depth() == CV_8U && photo.channels() <= 4 && photo.dims <= 2;
}

namespace {

// Channel `k` of the `size` pixels of `image` at `origin`, in floats, into
// the top-left corner of `dst` (the library's channel copy and conversion:
// both exact).
void PutChannel(const cv::Mat& image, cv::Point origin, cv::Size size, int k, cv::Mat& dst) {
  const int cn = image.channels();
  for (int r = 0; r < size.height; ++r) {
    const uchar* src = image.ptr<uchar>(origin.y + r) + static_cast<std::ptrdiff_t>(origin.x) * cn;
    float* out = dst.ptr<float>(r);
    for (int c = 0; c < size.width; ++c) out[c] = static_cast<float>(src[c * cn + k]);
  }
}

// One tile of the photograph and the templates whose tiling has it.
struct TileUse {
  std::size_t templ = 0;
  cv::Size block;  // the scores this tile gives the template
};
struct Tile {
  cv::Point origin;
  cv::Size extent;  // pixels read: block + template - 1; also the non-zero rows
  cv::Size dft;
  std::vector<TileUse> uses;
};

std::vector<Tile> TilesOf(cv::Size photo, const std::vector<cv::Size>& templates) {
  std::vector<Tile> tiles;
  std::map<std::tuple<int, int, int, int, int, int>, std::size_t> index;
  for (std::size_t j = 0; j < templates.size(); ++j) {
    const cv::Size templ = templates[j];
    const CorrTiling t = TilingOf(photo, templ);
    for (int i = 0; i < t.tiles_x * t.tiles_y; ++i) {
      const int x = (i % t.tiles_x) * t.block.width;
      const int y = (i / t.tiles_x) * t.block.height;
      const cv::Size block(std::min(t.block.width, t.scores.width - x),
                           std::min(t.block.height, t.scores.height - y));
      const cv::Size extent(block.width + templ.width - 1, block.height + templ.height - 1);
      const auto key =
          std::make_tuple(x, y, extent.width, extent.height, t.dft.width, t.dft.height);
      auto found = index.find(key);
      if (found == index.end()) {
        found = index.emplace(key, tiles.size()).first;
        tiles.push_back(Tile{cv::Point(x, y), extent, t.dft, {}});
      }
      tiles[found->second].uses.push_back(TileUse{j, block});
    }
  }
  return tiles;
}

// The tile buffers of one correlation, each as large as its largest tile:
// a worker takes one (two where templates share its tile) and gives it
// back, so tiles of different DFT sizes reuse the same blocks and no more
// are made than workers run at once.
class TileBuffers {
 public:
  explicit TileBuffers(std::size_t cells) : cells_(cells) {}
  cv::Mat Take() {
    cv::Mat block;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        block = free_.back();
        free_.pop_back();
      }
    }
    if (block.empty()) block.create(1, static_cast<int>(cells_), CV_32F);
    return block;
  }
  void Give(const cv::Mat& block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(block);
  }
  // A continuous dft-sized image over `block`.
  static cv::Mat View(const cv::Mat& block, cv::Size dft) {
    return cv::Mat(dft, CV_32F, const_cast<uchar*>(block.data));
  }

 private:
  const std::size_t cells_;
  std::mutex mutex_;
  std::vector<cv::Mat> free_;
};

// Every channel of one tile for every template that has it, as the library
// computes each: forward DFT of the zero-padded channel, product with the
// conjugate of the template's spectrum, scaled inverse DFT, then the
// channel copied (the first) or added to the sum (src + sum, in order).
void CorrelateTile(const cv::Mat& photo, const Tile& tile, const std::vector<cv::Mat>& scores,
                   const std::vector<TemplateSpectrum>& spectra, TileBuffers& buffers) {
  const int cn = photo.channels();
  const cv::Mat forward_block = buffers.Take();
  cv::Mat forward = TileBuffers::View(forward_block, tile.dft);
  cv::Mat product_block;
  cv::Mat product;
  if (tile.uses.size() > 1) {
    product_block = buffers.Take();
    product = TileBuffers::View(product_block, tile.dft);
  }
  for (int k = 0; k < cn; ++k) {
    // The library zeroes the whole buffer; the forward transform reads only
    // the rows that hold pixels (it writes zeros for the rest), so only the
    // columns beside the pixels need zeros.
    if (tile.extent.width < tile.dft.width) {
      forward(cv::Rect(tile.extent.width, 0, tile.dft.width - tile.extent.width,
                       tile.extent.height)) = cv::Scalar::all(0);
    }
    PutChannel(photo, tile.origin, tile.extent, k, forward);
    cv::dft(forward, forward, 0, tile.extent.height);
    for (const TileUse& use : tile.uses) {
      const std::vector<cv::Mat>& spectrum = *spectra[use.templ];
      const cv::Mat& templ_k = spectrum[spectrum.size() > 1 ? static_cast<std::size_t>(k) : 0];
      // With one template the product takes the forward spectrum's place,
      // as in the library; with several the forward spectrum is kept.
      cv::Mat& out = tile.uses.size() > 1 ? product : forward;
      cv::mulSpectrums(forward, templ_k, out, 0, true);
      cv::dft(out, out, cv::DFT_INVERSE + cv::DFT_SCALE, use.block.height);
      const cv::Mat src = out(cv::Rect(cv::Point(0, 0), use.block));
      cv::Mat dst = scores[use.templ](cv::Rect(tile.origin, use.block));
      if (k == 0) {
        src.copyTo(dst);
      } else {
        cv::add(src, dst, dst);
      }
    }
  }
  buffers.Give(forward_block);
  if (!product_block.empty()) buffers.Give(product_block);
}

}  // namespace

TemplateSpectrum SpectrumOf(const cv::Mat& templ, cv::Size dft) {
  auto planes = std::make_shared<std::vector<cv::Mat>>();
  const int cn = templ.channels();
  for (int k = 0; k < cn; ++k) {
    cv::Mat plane(dft, CV_32F, cv::Scalar::all(0));
    PutChannel(templ, cv::Point(0, 0), templ.size(), k, plane);
    cv::dft(plane, plane, 0, templ.rows);
    planes->push_back(plane);
  }
  return planes;
}

std::size_t DistinctTiles(cv::Size photo, const std::vector<cv::Size>& templates) {
  return TilesOf(photo, templates).size();
}

std::vector<cv::Mat> CrossCorrelate(const cv::Mat& photo,
                                    const std::vector<const cv::Mat*>& templates,
                                    const std::vector<TemplateSpectrum>& spectra, int workers) {
  CV_Assert(CrossCorrelateTakes(photo) && spectra.size() == templates.size());
  std::vector<cv::Size> sizes;
  std::vector<cv::Mat> scores;
  for (const cv::Mat* t : templates) {
    CV_Assert(t->type() == photo.type() && t->cols <= photo.cols && t->rows <= photo.rows);
    sizes.push_back(t->size());
    scores.emplace_back(photo.rows - t->rows + 1, photo.cols - t->cols + 1, CV_32F);
  }
  const std::vector<Tile> tiles = TilesOf(photo.size(), sizes);
  std::size_t cells = 0;
  for (const Tile& tile : tiles) {
    cells = std::max(cells, static_cast<std::size_t>(tile.dft.area()));
  }
  TileBuffers buffers(cells);
  const auto run = [&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tiles.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          CorrelateTile(photo, tiles[i], scores, spectra, buffers);
                        }
                      });
  };
  // An arena wider than the threads the run may use would only make the
  // library print a warning on standard error.
  const int threads = tbb::this_task_arena::max_concurrency();
  if (workers == 1 || tiles.size() == 1) {
    for (const Tile& tile : tiles) CorrelateTile(photo, tile, scores, spectra, buffers);
  } else if (workers > 1 && workers < threads && static_cast<std::size_t>(workers) < tiles.size()) {
    tbb::task_arena arena(workers);
    arena.execute(run);
  } else {
    run();
  }
  return scores;
}

// ---- the store --------------------------------------------------------------

struct SpectrumStore::Entry {
  tbb::collaborative_once_flag once;
  TemplateSpectrum kept;  // empty when it was not kept
};

SpectrumStore::SpectrumStore(std::uint64_t limit) : limit_(limit) {}

void SpectrumStore::SetLimit(std::uint64_t limit) {
  const std::lock_guard<std::mutex> lock(mutex_);
  limit_ = limit;
}

void SpectrumStore::TrimTo(std::uint64_t keep) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (kept_ <= keep) return;
  entries_.clear();
  kept_ = 0;
}

std::uint64_t SpectrumStore::kept_bytes() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return kept_;
}

Reclaimable SpectrumStore::ReclaimableWith(Reclaimable cache) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cache_ = cache;
  }
  Reclaimable both;
  both.held = [this] {
    const std::uint64_t cached = cache_.held ? cache_.held() : 0;
    return cached + kept_bytes();
  };
  both.trim_to = [this](std::uint64_t keep) {
    const std::uint64_t kept = kept_bytes();
    if (cache_.trim_to) cache_.trim_to(keep > kept ? keep - kept : 0);
    const std::uint64_t cached = cache_.held ? cache_.held() : 0;
    TrimTo(keep > cached ? keep - cached : 0);
  };
  both.room = [this](std::uint64_t room) {
    std::uint64_t kept = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      room_ = room;
      kept = kept_;
    }
    if (cache_.room) cache_.room(room > kept ? room - kept : 0);
  };
  return both;
}

TemplateSpectrum SpectrumStore::Get(std::size_t index, const cv::Mat& templ, cv::Size dft,
                                    bool* kept) {
  std::shared_ptr<Entry> entry;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = entries_[{index, {dft.width, dft.height}}];
    if (slot == nullptr) slot = std::make_shared<Entry>();
    entry = slot;
  }
  TemplateSpectrum mine;
  // Photographs asking at once wait for one computation (and help it).
  tbb::collaborative_call_once(entry->once, [&] {
    mine = SpectrumOf(templ, dft);
    const std::uint64_t bytes = SpectrumBytes(dft, templ.channels());
    // The cache is asked before the store's lock is taken: the gate calls
    // the store with its own lock held, and the cache's.
    const std::uint64_t cached = cache_.held ? cache_.held() : 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ + bytes > limit_ || kept_ + cached + bytes > room_) return;
    kept_ += bytes;
    entry->kept = mine;
  });
  const bool is_kept = entry->kept != nullptr;
  if (kept != nullptr) *kept = is_kept;
  if (mine != nullptr) return mine;
  if (is_kept) return entry->kept;
  return SpectrumOf(templ, dft);  // not kept: this photograph's own
}

}  // namespace cw
