#include "locate/locate.h"
#include "lang/words.h"

#include "locate/cross_corr.h"
#include "locate/template_match.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace cw {

namespace {
// The localisation's messages, English and Japanese side by side.
constexpr Words kTemplateUnusable{"{1}: the template cannot be used: {2}",
                                  "{1}: このテンプレートは使えません: {2}"};
constexpr Words kNotDecodable{"it cannot be decoded as an image", "画像として読み取れません"};
constexpr Words kTemplateTooLarge{
    "the template {1} ({2}) is larger than the photograph {3} ({4}); every template must fit "
    "inside every photograph",
    "テンプレート {1} ({2}) が写真 {3} ({4}) より大きいです。どのテンプレートもどの写真にも"
    "収まる大きさにしてください"};
}  // namespace

namespace {

std::string SizeText(const cv::Mat& image) {
  std::string text = std::to_string(image.cols);
  text += "x";
  text += std::to_string(image.rows);
  return text;
}

// Every template must hold pixels and fit inside the photograph. Checked in
// template order before any matching, so the first offending template is
// the one named.
void CheckTemplates(const NamedImage& photo, const std::vector<NamedImage>& templates) {
  CV_Assert(!templates.empty());  // the run ends before the first photograph without one
  for (const NamedImage& t : templates) {
    if (t.image.empty()) {
      throw RunError(Say(kTemplateUnusable,
                         {t.path, t.read_error.empty() ? Say(kNotDecodable) : t.read_error}));
    }
    if (t.image.cols > photo.image.cols || t.image.rows > photo.image.rows) {
      throw RunError(
          Say(kTemplateTooLarge, {t.path, SizeText(t.image), photo.path, SizeText(photo.image)}));
    }
  }
}

// TM_CCOEFF_NORMED of 8-bit photographs: the templates in waves of `wave`,
// the templates of a wave correlated together (their spectra kept in
// `store` when it has them, the tiles they share transformed once), then
// normalised and searched each in its own task; a template without any
// variance scores 1 everywhere without a correlation.
//
// Memory: `slots` matches are admitted (0: no limit), each counted as one
// template's spectrum, a tile's spectrum and a byte channel of it (17 DFT
// cells), its score map and its normalisation (footprint.h). A worker
// holds one or two tile spectra (4 or 8 cells: two when templates share
// its tile); with every spectrum of the wave kept, a template of the wave
// holds only its map and normalisation, so one worker per slot leaves half
// of the slot unused (twice as many would fit, but a photograph's tiles are
// few and the kept spectra sit beside them: a 12 MP photograph with three
// templates stays under 1 GB so); with a spectrum made for this photograph
// alone (12 cells each), a wave of m >= 2 templates leaves room for 5 m / 8
// workers.
void MatchWaves(const cv::Mat& image, const std::vector<NamedImage>& templates, std::size_t wave,
                int slots, SpectrumStore* store, std::vector<TemplateMatch>& matches) {
  for (std::size_t first = 0; first < templates.size(); first += wave) {
    const std::size_t last = std::min(templates.size(), first + wave);
    std::vector<std::size_t> which;
    for (std::size_t i = first; i < last; ++i) {
      if (IsFlatTemplate(templates[i].image)) {
        matches[i] = TemplateMatch{1.0, cv::Point(0, 0)};  // a map of ones
      } else {
        which.push_back(i);
      }
    }
    if (which.empty()) continue;
    std::vector<const cv::Mat*> images;
    std::vector<TemplateSpectrum> spectra(which.size());
    std::vector<char> kept(which.size(), 0);
    for (std::size_t i : which) images.push_back(&templates[i].image);
    tbb::parallel_for(std::size_t{0}, which.size(), [&](std::size_t j) {
      const cv::Size dft = TilingOf(image.size(), images[j]->size()).dft;
      bool is_kept = false;
      spectra[j] = store != nullptr ? store->Get(which[j], *images[j], dft, &is_kept)
                                    : SpectrumOf(*images[j], dft);
      kept[j] = is_kept ? 1 : 0;
    });
    int workers = 0;
    if (slots >= 1) {
      const int m = static_cast<int>(which.size());
      const bool all_kept = std::all_of(kept.begin(), kept.end(), [](char k) { return k != 0; });
      workers = all_kept ? slots : std::max(1, m >= 2 ? 5 * m / 8 : 1);
    }
    std::vector<cv::Mat> scores = CrossCorrelate(image, images, spectra, workers);
    spectra.clear();
    tbb::parallel_for(std::size_t{0}, which.size(), [&](std::size_t j) {
      NormaliseCcoeffNormed(image, *images[j], scores[j]);
      TemplateMatch& match = matches[which[j]];
      cv::minMaxLoc(scores[j], nullptr, &match.max_val, nullptr, &match.max_loc);
      scores[j].release();
    });
  }
}

}  // namespace

cv::Mat resize(int x, int y, const cv::Mat& image) {
  cv::Mat out;
  cv::resize(image, out, cv::Size(x, y), 0, 0, cv::INTER_LINEAR);
  return out;
}

TemplateMatch MatchTemplateBest(const cv::Mat& photo, const cv::Mat& templ, int method) {
  // TM_CCOEFF_NORMED, the run's method, gives the library's own scores
  // without its two integral images of the whole photograph.
  cv::Mat scores;
  if (method == cv::TM_CCOEFF_NORMED) {
    scores = MatchCcoeffNormed(photo, templ);
  } else {
    cv::matchTemplate(photo, templ, scores, method);
  }
  TemplateMatch match;
  // minMaxLoc keeps the first maximum in memory order, which for the
  // continuous score map is row order: topmost row, then leftmost column.
  cv::minMaxLoc(scores, nullptr, &match.max_val, nullptr, &match.max_loc);
  return match;
}

std::vector<TemplateMatch> MatchTemplates(const cv::Mat& image,
                                          const std::vector<NamedImage>& templates, int method,
                                          int parallel_matches, SpectrumStore* spectra) {
  std::vector<TemplateMatch> matches(templates.size());
  const std::size_t wave = parallel_matches >= 1 ? static_cast<std::size_t>(parallel_matches)
                                                 : std::max<std::size_t>(templates.size(), 1);
  if (method == cv::TM_CCOEFF_NORMED && CrossCorrelateTakes(image)) {
    MatchWaves(image, templates, wave, parallel_matches, spectra, matches);
  } else {
    // Each template's score map lives only inside its own task; the best
    // score and its position are stored at the template's index.
    // They run in waves of `parallel_matches`.
    for (std::size_t first = 0; first < templates.size(); first += wave) {
      const std::size_t last = std::min(templates.size(), first + wave);
      tbb::parallel_for(tbb::blocked_range<std::size_t>(first, last, 1),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                            matches[i] = MatchTemplateBest(image, templates[i].image, method);
                          }
                        });
    }
  }
  return matches;
}

std::size_t ChooseTemplate(const std::vector<double>& max_value) {
  std::size_t max_index = 0;
  for (std::size_t i = 1; i < max_value.size(); ++i) {
    if (max_value[i] > max_value[max_index]) max_index = i;
  }
  return max_index;
}

PixelBox WidenBox(cv::Point top_left, cv::Point bottom_right, int x_m, int y_m) {
  const int x_margin = x_m / 4;  // sizes are never negative: a plain division floors
  const int y_margin = y_m / 100;
  PixelBox box;
  box.x_min = top_left.x - x_margin >= 0 ? top_left.x - x_margin : 0;
  box.y_min = top_left.y - y_margin >= 0 ? top_left.y - y_margin : 0;
  box.x_max = bottom_right.x + x_margin < x_m ? bottom_right.x + x_margin : x_m - 1;
  box.y_max = bottom_right.y + y_margin < y_m ? bottom_right.y + y_margin : y_m - 1;
  return box;
}

cv::Mat cw_locate(const NamedImage& photo, const std::vector<NamedImage>& templates, int method,
                  LocateTrace* trace, int parallel_matches, SpectrumStore* spectra) {
  const cv::Mat& image = photo.image;
  if (image.empty()) return cv::Mat();
  CheckTemplates(photo, templates);
  const int x_m = image.cols;
  const int y_m = image.rows;

  const std::vector<TemplateMatch> matches =
      MatchTemplates(image, templates, method, parallel_matches, spectra);

  std::vector<double> max_value;
  max_value.reserve(matches.size());
  for (const TemplateMatch& m : matches) max_value.push_back(m.max_val);
  const std::size_t max_index = ChooseTemplate(max_value);

  const cv::Mat& chosen = templates[max_index].image;
  const cv::Point top_left = matches[max_index].max_loc;
  const cv::Point bottom_right(top_left.x + chosen.cols, top_left.y + chosen.rows);
  const PixelBox box = WidenBox(top_left, bottom_right, x_m, y_m);

  if (trace != nullptr) {
    trace->template_index = static_cast<int>(max_index);
    trace->score = max_value[max_index];
    trace->matched = cv::Rect(top_left, bottom_right);
    trace->widened = box.Pixels();
  }
  if (box.empty()) return cv::Mat();

  const cv::Mat crop_image =
      image(cv::Range(box.y_min, box.y_max), cv::Range(box.x_min, box.x_max));
  return resize(x_m, y_m, crop_image);
}

}  // namespace cw
