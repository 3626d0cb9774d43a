// crosswalk-flag-study: how well the survey page's flags point at the
// measurements that went wrong. Draws generated photographs with known
// truth (varied size, stripe count, wear, tilt, JPEG quality and sensor
// noise), measures each one as the batch does with its trace, and counts,
// per flag, how many far-off measurements it catches (count off by 2 or
// more from the design count, or wear off by more than 10 points) and how
// many close ones it marks. Nothing is written but the figures on standard
// output (and, with --csv, every photograph's figures for a closer look).
// The same options always give the same figures.
//
//   crosswalk-flag-study [--count N] [--seed S] [--threads T] [--csv FILE]
#include "app/crosswalk.h"
#include "scene_gen/scene.h"
#include "survey/flags.h"
#include "survey/trace_row.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using cw::survey::Flag;
using cw::survey::FlagFigures;

struct Sample {
  int size_index = 0;
  double wear = 0.0;
  int stripes = 0;
  double tilt = 0.0;
  int quality = 88;
  double noise = 0.0;  // standard deviation of the added noise, in grey levels
  std::uint64_t seed = 0;
};

struct Outcome {
  Sample sample;
  cw::scene::SceneTruth truth;
  cw::MeasurementResult result;
  FlagFigures figures;
  std::vector<Flag> flags;
  bool far_off = false;
};

const cv::Size kSizes[] = {{800, 600}, {1200, 900}, {1600, 1200}, {2000, 1500}};

// As the scene generator chooses num_morpho_iter for a resolution.
int MorphForSize(cv::Size size) {
  const double mp = static_cast<double>(size.width) * size.height / 1e6;
  return std::clamp(static_cast<int>(std::lround(4.3 * std::sqrt(mp))), 1, 20);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 400;
  std::uint64_t seed = 77;
  int threads = 6;
  std::string csv;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "--count")
      count = std::atoi(argv[++i]);
    else if (i + 1 < argc && a == "--seed")
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (i + 1 < argc && a == "--threads")
      threads = std::max(1, std::atoi(argv[++i]));
    else if (i + 1 < argc && a == "--csv")
      csv = argv[++i];
    else {
      std::fprintf(
          stderr,
          "usage: crosswalk-flag-study [--count N] [--seed S] [--threads T] [--csv FILE]\n");
      return 2;
    }
  }

  // Per size: two templates and the configuration the scene generator writes.
  std::vector<std::vector<cw::NamedImage>> templates;
  std::vector<cw::Tuning> tunings;
  for (std::size_t k = 0; k < std::size(kSizes); ++k) {
    const cv::Size size = kSizes[k];
    std::vector<cw::NamedImage> set;
    for (int t = 0; t < 2; ++t) {
      cw::NamedImage image;
      image.name = "template_0" + std::to_string(t + 1);
      image.image =
          cw::scene::RenderTemplate(seed * 1000 + 900 + static_cast<std::uint64_t>(t), size,
                                    cv::Size(size.width * 3 / 4, size.height * 7 / 24));
      set.push_back(image);
    }
    templates.push_back(set);
    tunings.push_back(cw::ResolveTuning(
        cw::RunConfig::FromValues(1.0, MorphForSize(size), 80, 0.5, 0.2, 0.7, 0.2)));
  }
  std::vector<cw::PipelineContext> contexts;
  for (std::size_t k = 0; k < std::size(kSizes); ++k) {
    contexts.push_back(
        cw::MakePipelineContext(tunings[k], templates[k], cw::methods[cw::kRunMethod].code, true));
  }

  // The plan: every photograph's parameters, drawn up front.
  cv::RNG plan(seed);
  std::vector<Sample> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Sample& s = samples[static_cast<std::size_t>(i)];
    s.size_index = plan.uniform(0, static_cast<int>(std::size(kSizes)));
    s.wear = plan.uniform(0.0, 0.85);
    s.stripes = plan.uniform(3, 13);
    s.tilt = plan.uniform(-6.0, 6.0);
    s.quality = plan.uniform(55, 96);
    s.noise = plan.uniform(0.0, 1.0) < 0.5 ? 0.0 : plan.uniform(0.0, 18.0);
    s.seed = seed * 100000 + static_cast<std::uint64_t>(i) + 1;
  }

  std::vector<Outcome> outcomes(samples.size());
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        const Sample& s = samples[static_cast<std::size_t>(i)];
        cw::scene::SceneSpec params;
        params.width = kSizes[s.size_index].width;
        params.height = kSizes[s.size_index].height;
        params.seed = s.seed;
        params.stripes = s.stripes;
        params.wear = s.wear;
        params.tilt_deg = s.tilt;
        params.max_tilt_deg = 6.0;
        cw::scene::Scene scene = cw::scene::RenderScene(params);
        if (s.noise > 0.0) {
          cv::Mat noise(scene.image.size(), CV_16SC3);
          cv::RNG rng(s.seed);
          rng.fill(noise, cv::RNG::NORMAL, 0.0, s.noise);
          cv::Mat wide;
          scene.image.convertTo(wide, CV_16SC3);
          wide += noise;
          wide.convertTo(scene.image, CV_8UC3);
        }
        cw::NamedImage photo;
        photo.name = "study_" + std::to_string(i + 1);
        cv::imencode(".jpg", scene.image, photo.bytes, {cv::IMWRITE_JPEG_QUALITY, s.quality});
        cw::PhotoTrace trace;
        const cw::PhotoOutcome measured =
            cw::MeasureInBatch(photo, contexts[static_cast<std::size_t>(s.size_index)], &trace);
        Outcome& o = outcomes[static_cast<std::size_t>(i)];
        o.sample = s;
        o.truth = scene.truth;
        o.result = measured.result;
        o.figures = cw::survey::FiguresFromTrace(measured.result, trace);
        o.flags = cw::survey::FlagsFor(o.figures);
        if (!measured.result.has_error) {
          const double wear = measured.result.clamped_zero ? 0.0 : measured.result.wear_rate;
          o.far_off = std::abs(measured.result.cw_num - scene.truth.design_count) >= 2 ||
                      std::abs(wear - scene.truth.wear_percent) > 10.0;
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();

  if (!csv.empty()) {
    std::ofstream f(csv);
    f << "i,size,stripes,design_count,true_wear,tilt,quality,noise,error,count,wear,clamped,far_"
         "off,"
         "score,white_width,long_runs,band_height,cutout_height,crossing_width,cutout_width,"
         "flags\n";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      const Outcome& o = outcomes[i];
      const FlagFigures& g = o.figures;
      std::string flags;
      for (const Flag fl : o.flags)
        flags += std::string(flags.empty() ? "" : " ") + cw::survey::FlagName(fl);
      f << i + 1 << ',' << kSizes[o.sample.size_index].width << ',' << o.truth.stripes << ','
        << o.truth.design_count << ',' << o.truth.wear_percent << ',' << o.sample.tilt << ','
        << o.sample.quality << ',' << o.sample.noise << ',' << o.result.has_error << ','
        << o.result.cw_num << ',' << o.result.wear_rate << ',' << o.result.clamped_zero << ','
        << o.far_off << ',' << g.template_score << ',' << g.white_width << ',' << g.long_runs << ','
        << g.band_height << ',' << g.cutout_height << ',' << g.crossing_width << ','
        << g.cutout_width << ',' << flags << '\n';
    }
  }

  int errors = 0, bad = 0, good = 0, bad_caught = 0, good_flagged = 0;
  std::map<Flag, std::pair<int, int>> per_flag;  // bad caught, good flagged
  for (const Outcome& o : outcomes) {
    if (o.result.has_error) {
      ++errors;
      continue;
    }
    (o.far_off ? bad : good) += 1;
    if (!o.flags.empty()) (o.far_off ? bad_caught : good_flagged) += 1;
    for (const Flag f : o.flags) (o.far_off ? per_flag[f].first : per_flag[f].second) += 1;
  }
  std::printf("%d photographs: %d ERROR lines, %d measured, %d far off the truth, %d close to it\n",
              count, errors, bad + good, bad, good);
  std::printf("%-16s %12s %14s\n", "flag", "bad caught", "good flagged");
  for (const Flag f : cw::survey::kAllFlags) {
    std::printf("%-16s %5d / %-5d %6d / %-5d\n", cw::survey::FlagName(f), per_flag[f].first, bad,
                per_flag[f].second, good);
  }
  std::printf("%-16s %5d / %-5d %6d / %-5d\n", "any flag", bad_caught, bad, good_flagged, good);
  return 0;
}
