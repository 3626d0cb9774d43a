#include "doubt_study/study.h"

#include "condition/condition.h"
#include "second/second.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace cw::study {
namespace {

using doubt::DoubtCode;
using doubt::DoubtFeatures;
using doubt::DoubtLimits;

std::string Printf(const char* pattern, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// A table's lines without the spaces its last column pads them with.
std::string Trimmed(const std::string& table) {
  std::string out;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    std::size_t last = end;
    while (last > start && table[last - 1] == ' ') --last;
    out.append(table, start, last - start);
    if (end < table.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string Share(int part, int whole) {
  if (whole == 0) return "-";
  return Printf("%d (%.0f %%)", part, 100.0 * part / whole);
}

// The scene of one cause, its other parameters drawn as a phone photograph
// from the kerb would have them.
// With `sweep` at 0 or more, the scene is that one of a sweep of the
// cause's factor over its whole range.
scene::SceneSpec SpecFor(Cause cause, cv::RNG& rng, cv::Size size, std::uint64_t seed,
                         int sweep = -1) {
  scene::SceneSpec p;
  p.width = size.width;
  p.height = size.height;
  p.seed = seed;
  p.stripes = rng.uniform(4, 11);
  p.wear = rng.uniform(0.0, 0.7);
  p.tilt_deg = rng.uniform(-2.0, 2.0);
  p.max_tilt_deg = 20.0;
  p.perspective = rng.uniform(0.0, 0.1);
  const double sign = rng.uniform(0, 2) == 0 ? -1.0 : 1.0;
  // A cause's factor: drawn from its harmful range [lo, hi); in a sweep,
  // from the sweep's slices of its whole range, the scenes taking the slices
  // in turn.
  auto draw = [&](double lo, double hi, std::initializer_list<double> edges) {
    if (sweep < 0) return rng.uniform(lo, hi);
    const std::vector<double> e(edges);
    const std::size_t slice = static_cast<std::size_t>(sweep) % (e.size() - 1);
    return rng.uniform(e[slice], e[slice + 1]);
  };
  switch (cause) {
    case Cause::kPlain:
      break;
    case Cause::kTilt:
      p.tilt_deg = sign * draw(3.0, 20.0, {0.0, 2.0, 5.0, 10.0, 20.0});
      break;
    case Cause::kCut: {
      // The crossing's far end beyond the frame by 3 % to 35 % of its width
      // (in a sweep, from 4 % inside the frame to 30 % beyond it).
      const double span = rng.uniform(0.72, 0.86);
      p.span = span;
      p.centre_dx = sign * (0.5 - span / 2.0 + draw(0.03, 0.35, {-0.04, 0.0, 0.1, 0.3}) * span);
      break;
    }
    case Cause::kSmall:
      p.length = draw(0.07, 0.18, {0.07, 0.15, 0.25, 0.4, 0.5});
      p.span = sweep >= 0 ? std::min(0.86, p.length * 3.2) : rng.uniform(0.35, 0.6);
      break;
    case Cause::kLarge:
      p.length = rng.uniform(0.32, 0.5);
      break;
    case Cause::kOblique:
      p.perspective = draw(0.15, 0.5, {0.0, 0.1, 0.25, 0.5});
      break;
    case Cause::kFaded:
      p.fade = rng.uniform(0.2, 0.6);
      p.patchy = rng.uniform(0.3, 0.9);
      break;
    case Cause::kShadow:
      p.hard_shadow = rng.uniform(0.35, 0.7);
      break;
    case Cause::kNarrow:
      p.stripes = rng.uniform(14, 29);
      p.span = rng.uniform(0.75, 0.9);
      break;
    case Cause::kEdgeLines:
      p.edge_lines = true;
      break;
    case Cause::kStopLine:
      p.stop_line = true;
      break;
    case Cause::kEye:
    case Cause::kDriver:
      break;  // street views have a scene of their own
  }
  return p;
}

std::vector<NamedImage> TemplatesFor(cv::Size size, std::uint64_t seed) {
  std::vector<NamedImage> set;
  for (int t = 0; t < 2; ++t) {
    NamedImage image;
    image.name = "template_0" + std::to_string(t + 1);
    image.image = scene::RenderTemplate(seed * 1000 + 900 + static_cast<std::uint64_t>(t), size,
                                        cv::Size(size.width * 3 / 4, size.height * 7 / 24));
    set.push_back(image);
  }
  return set;
}

Tuning TuningOf(int morph, double standard_white) {
  return ResolveTuning(RunConfig::FromValues(1.0, morph, 80, 0.5, 0.2, 0.7, standard_white));
}

void Judge(Row& row) {
  row.wrong = true;
  if (row.result.has_error) return;
  const double wear = row.result.clamped_zero ? 0.0 : row.result.wear_rate;
  row.count_exact = row.result.cw_num == row.truth.design_count;
  row.wear_error = std::abs(wear - row.truth.wear_percent);
  row.wrong = !row.count_exact || row.wear_error > 10.0;
}

NamedImage AsJpeg(const cv::Mat& image, const std::string& name) {
  NamedImage photo;
  photo.name = name;
  photo.path = name + ".JPG";
  cv::imencode(".jpg", image, photo.bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
  return photo;
}

// Both readings of one photograph, saved as a JPEG of `quality` and
// measured as the batch measures it: the report's, then the second reading
// of the same decoded photograph; the row judged by the report's.
void MeasureBoth(const cv::Mat& image, int quality, const PipelineContext& context, Row* row) {
  NamedImage photo;
  photo.name = "study";
  photo.path = "study.JPG";
  cv::imencode(".jpg", image, photo.bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
  PhotoTrace trace;
  const PhotoOutcome out = MeasureInBatch(photo, context, &trace);
  row->result = out.result;
  if (!trace.photo.empty()) {
    const auto start = std::chrono::steady_clock::now();
    const second::SecondReading second = second::ReadSecond(trace.photo);
    row->second_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    row->features = doubt::FeaturesOf(trace, out.result, &second);
  } else {
    row->features = doubt::FeaturesOf(trace, out.result);
  }
  Judge(*row);
}

void ForEach(int count, int threads, const std::function<void(int)>& work) {
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < std::max(1, threads); ++t) {
    workers.emplace_back([&] {
      for (int i; (i = next++) < count;) work(i);
    });
  }
  for (std::thread& w : workers) w.join();
}

bool Marked(const Row& row, const DoubtLimits& limits) {
  return doubt::Doubtful(row.features, limits);
}

// Whether a code is one of the cross-check's.
bool CrossCheck(DoubtCode code) {
  return code == DoubtCode::kCountsDiffer || code == DoubtCode::kWearsDiffer ||
         code == DoubtCode::kNoSecond;
}

}  // namespace

const char* CauseName(Cause cause) {
  // In the order of the causes.
  static constexpr const char* kNames[] = {
      "plain",     "tilted 3-20 deg",  "cut by the frame", "small (7-18 %)", "large (32-50 %)",
      "oblique",   "faded and patchy", "hard shadow",      "14-28 stripes",  "edge lines",
      "stop line", "eye level",        "driver's eye"};
  static_assert(std::size(kNames) == std::size(kAllCauses) + 2);
  const auto i = static_cast<std::size_t>(cause);
  return i < std::size(kNames) ? kNames[i] : "?";
}

std::string ResultText(const MeasurementResult& result) {
  return Printf("%d stripes, %.2f %%", result.cw_num, result.clamped_zero ? 0.0 : result.wear_rate);
}

int MorphForSize(cv::Size size) {
  const double mp = static_cast<double>(size.width) * size.height / 1e6;
  return std::clamp(static_cast<int>(std::lround(4.3 * std::sqrt(mp))), 1, 20);
}

namespace {

// A street view's truth as the from-above scenes give theirs.
scene::SceneTruth TruthOf(const scene::StreetTruth& t, cv::Size size) {
  scene::SceneTruth truth;
  truth.stripes = t.stripes_in_frame;
  truth.design_count = t.design_count;
  truth.wear_percent = t.wear_percent;
  truth.tilt_deg = t.tilt_deg;
  truth.stripe_width = t.stripe_width;
  truth.gap = t.gap;
  truth.stripe_length = t.stripe_length;
  truth.frame_share = t.cut ? 0.0 : 1.0;
  std::vector<cv::Point2f> corners(t.row_corners.begin(), t.row_corners.end());
  const cv::Rect box = cv::boundingRect(corners) & cv::Rect(0, 0, size.width, size.height);
  truth.crossing_box = box;
  truth.height_share = static_cast<double>(box.height) / size.height;
  return truth;
}

scene::StreetSpec StreetSpecOf(Cause cause, cv::Size size, std::uint64_t seed) {
  scene::StreetSpec street;
  street.view = cause == Cause::kDriver ? scene::View::kDriver : scene::View::kEye;
  street.width = size.width;
  street.height = size.height;
  street.seed = seed;
  return street;
}

// The templates of street views: each the row's box, within the frame, of
// another street view of the same camera, as a surveyor cuts them.
std::vector<NamedImage> StreetTemplates(cv::Size size, std::uint64_t seed) {
  std::vector<NamedImage> set;
  for (int t = 0; t < 2; ++t) {
    const scene::StreetScene s = scene::RenderStreetScene(
        StreetSpecOf(t == 0 ? Cause::kEye : Cause::kDriver, size, seed * 1000 + 900 + t));
    std::vector<cv::Point2f> corners(s.truth.row_corners.begin(), s.truth.row_corners.end());
    const cv::Rect box = cv::boundingRect(corners) & cv::Rect(0, 0, size.width, size.height);
    if (box.width < 16 || box.height < 16) continue;
    NamedImage image;
    image.name = "template_0" + std::to_string(t + 1);
    image.image = s.image(box).clone();
    set.push_back(image);
  }
  return set;
}

}  // namespace

std::vector<Row> RunPlan(const Plan& plan) {
  if (plan.street) return RunStreetPlan(plan);
  std::vector<scene::SceneSpec> specs;
  std::vector<Cause> causes;
  for (const Cause cause : kAllCauses) {
    if (!plan.causes.empty() &&
        std::find(plan.causes.begin(), plan.causes.end(), cause) == plan.causes.end())
      continue;
    const std::uint64_t k = static_cast<std::uint64_t>(cause);
    cv::RNG rng(plan.seed * 7919 + 5 + k * 131);
    for (int i = 0; i < plan.per_cause; ++i) {
      specs.push_back(SpecFor(cause, rng, plan.size,
                              plan.seed * 100000 + k * 1000 + static_cast<std::uint64_t>(i) + 1,
                              plan.sweep ? i : -1));
      causes.push_back(cause);
    }
  }
  const std::vector<NamedImage> templates = TemplatesFor(plan.size, plan.seed);
  const Tuning tuning = TuningOf(MorphForSize(plan.size), 0.2);
  const PipelineContext context =
      MakePipelineContext(tuning, templates, methods[kRunMethod].code, true);
  std::vector<Row> rows(specs.size());
  ForEach(static_cast<int>(specs.size()), plan.threads, [&](int i) {
    const scene::Scene s = scene::RenderScene(specs[static_cast<std::size_t>(i)]);
    Row& row = rows[static_cast<std::size_t>(i)];
    row.cause = causes[static_cast<std::size_t>(i)];
    row.truth = s.truth;
    MeasureBoth(s.image, 90, context, &row);
  });
  return rows;
}

std::vector<Row> RunStreetPlan(const Plan& plan) {
  const std::vector<NamedImage> templates = StreetTemplates(plan.size, plan.seed);
  const Tuning tuning = TuningOf(MorphForSize(plan.size), 0.2);
  const PipelineContext context =
      MakePipelineContext(tuning, templates, methods[kRunMethod].code, true);
  std::vector<Row> rows(static_cast<std::size_t>(2 * plan.per_cause));
  ForEach(static_cast<int>(rows.size()), plan.threads, [&](int i) {
    const Cause cause = i < plan.per_cause ? Cause::kEye : Cause::kDriver;
    const std::uint64_t k = static_cast<std::uint64_t>(cause);
    const scene::StreetScene s = scene::RenderStreetScene(StreetSpecOf(
        cause, plan.size, plan.seed * 100000 + k * 1000 + static_cast<std::uint64_t>(i) + 1));
    Row& row = rows[static_cast<std::size_t>(i)];
    row.cause = cause;
    row.truth = TruthOf(s.truth, plan.size);
    MeasureBoth(s.image, s.truth.quality, context, &row);
  });
  return rows;
}

std::string RowsCsv(const std::vector<Row>& rows) {
  std::string out =
      "cause,stripes,design_count,true_wear,tilt,frame_share,height_share,perspective,error,"
      "count,wear,clamped,wrong,score,tilt_seen,left_margin,right_margin,left_edge_white,"
      "right_edge_white,height_seen,band_share,width_spread,narrowing,white_row,long_runs,"
      "count_excess,fill,run_ratio,borderline,gap_spread,short_run,paint_share,contrast,pairs,"
      "count_off,second_reason,second_count,second_wear\n";
  for (const Row& r : rows) {
    const DoubtFeatures& f = r.features;
    out += Printf("%s,%d,%d,%.2f,%.2f,%.3f,%.3f,%.3f,%d,%d,%.2f,%d,%d,", CauseName(r.cause),
                  r.truth.stripes, r.truth.design_count, r.truth.wear_percent, r.truth.tilt_deg,
                  r.truth.frame_share, r.truth.height_share, r.truth.perspective,
                  r.result.has_error ? 1 : 0, r.result.cw_num, r.result.wear_rate,
                  r.result.clamped_zero ? 1 : 0, r.wrong ? 1 : 0);
    out += Printf("%.3f,%.2f,%.4f,%.4f,%.3f,%.3f,%.4f,%.4f,%.3f,%.3f,%.3f,%d,%d,%.3f,%.3f,%.3f,",
                  f.score, f.tilt_deg, f.left_margin, f.right_margin, f.left_edge_white,
                  f.right_edge_white, f.height_share, f.band_share, f.width_spread, f.narrowing,
                  f.white_row, f.long_runs, f.count_excess, f.fill, f.run_ratio, f.borderline);
    out += Printf("%.3f,%.3f,%.4f,%.4f,%.3f,%d,%s,%d,%.2f\n", f.gap_spread, f.short_run,
                  f.paint_share, f.contrast, f.pairs, r.result.cw_num - r.truth.design_count,
                  f.second_made ? second::ReasonName(f.second_reason) : "not_made", f.second_count,
                  f.second_wear);
  }
  return out;
}

std::string DoubtTable(const std::vector<Row>& rows, const DoubtLimits& limits) {
  std::string out = Printf("%-18s %5s  %-10s %-14s  %-10s %-14s\n", "scenes", "lines", "wrong",
                           "wrong marked", "right", "right marked");
  auto line = [&](const char* name, auto keep) {
    int n = 0, wrong = 0, wrong_marked = 0, right = 0, right_marked = 0;
    for (const Row& r : rows) {
      if (!keep(r)) continue;
      ++n;
      const bool m = Marked(r, limits);
      if (r.wrong) {
        ++wrong;
        wrong_marked += m;
      } else {
        ++right;
        right_marked += m;
      }
    }
    out += Printf("%-18s %5d  %-10d %-14s  %-10d %-14s\n", name, n, wrong,
                  Share(wrong_marked, wrong).c_str(), right, Share(right_marked, right).c_str());
  };
  std::set<Cause> present;
  for (const Row& r : rows) present.insert(r.cause);
  for (const Cause c : present) line(CauseName(c), [c](const Row& r) { return r.cause == c; });
  line("all", [](const Row&) { return true; });

  // What each doubt marks.
  std::map<DoubtCode, std::pair<int, int>> per;
  int wrong = 0, right = 0;
  for (const Row& r : rows) {
    (r.wrong ? wrong : right) += 1;
    for (const DoubtCode c : doubt::CodesFrom(r.features, limits))
      (r.wrong ? per[c].first : per[c].second) += 1;
  }
  // What the unmarked wrong lines got wrong.
  int off_one = 0, off_more = 0, wear_only = 0;
  for (const Row& r : rows) {
    if (!r.wrong || Marked(r, limits) || r.result.has_error) continue;
    const int off = std::abs(r.result.cw_num - r.truth.design_count);
    (off == 0 ? wear_only : off == 1 ? off_one : off_more) += 1;
  }
  out += Printf(
      "\nwrong lines not marked: count off by 1: %d, off by more: %d, count right "
      "but wear off by more than 10 points: %d\n",
      off_one, off_more, wear_only);
  out += Printf("\n%-18s %-9s %-14s %-14s\n", "cause raised", "standing", "wrong lines",
                "right lines");
  for (const auto& [code, n] : per) {
    out += Printf("%-18s %-9s %-14s %-14s\n", doubt::CodeName(code),
                  doubt::Marks(code, limits) ? "doubt" : "explains", Share(n.first, wrong).c_str(),
                  Share(n.second, right).c_str());
  }
  out += "\n" + SecondReadingFigures(rows);
  return Trimmed(out);
}

std::string SecondReadingFigures(const std::vector<Row>& rows) {
  int n = 0, read = 0, exact = 0, near = 0, report_exact = 0;
  double err = 0.0, bias = 0.0, seconds = 0.0, slowest = 0.0;
  std::map<std::string, int> reasons;
  for (const Row& r : rows) {
    ++n;
    report_exact += r.count_exact;
    seconds += r.second_seconds;
    slowest = std::max(slowest, r.second_seconds);
    const DoubtFeatures& f = r.features;
    if (!f.second_made || f.second_reason != second::NoReading::kNone) {
      ++reasons[f.second_made ? second::ReasonName(f.second_reason) : "not_made"];
      continue;
    }
    ++read;
    exact += f.second_count == r.truth.design_count;
    near += std::abs(f.second_count - r.truth.design_count) <= 1;
    err += std::abs(f.second_wear - r.truth.wear_percent);
    bias += f.second_wear - r.truth.wear_percent;
  }
  std::string out =
      Printf("second reading: a reading on %s of %d lines", Share(read, n).c_str(), n);
  if (read > 0) {
    out += Printf("; count exact %s, within 1 %s; wear error %.1f points (bias %+.1f)",
                  Share(exact, read).c_str(), Share(near, read).c_str(), err / read, bias / read);
  }
  out += Printf("\nreport: count exact %s\n", Share(report_exact, n).c_str());
  if (n > 0)
    std::fprintf(stderr, "second reading: %.2f s a scene on average, %.2f s at most\n", seconds / n,
                 slowest);
  if (!reasons.empty()) {
    out += "no second reading:";
    for (const auto& [name, k] : reasons) out += Printf(" %s %d", name.c_str(), k);
    out += "\n";
  }
  return out;
}

DoubtLimits FitMarks(const std::vector<Row>& rows, DoubtLimits limits) {
  // The cross-check's wear limit: the one that separates wrong lines from
  // right ones best (the share of wrong lines marked less the share of
  // right lines marked), every other cause off.
  int wrong = 0, right = 0;
  for (const Row& r : rows) (r.wrong ? wrong : right) += 1;
  limits.marking = doubt::Bit(DoubtCode::kCountsDiffer) | doubt::Bit(DoubtCode::kWearsDiffer) |
                   doubt::Bit(DoubtCode::kNoSecond) | doubt::Bit(DoubtCode::kNotMeasured);
  double best = -2.0, best_limit = limits.wear_diff;
  for (double limit = 3.0; limit <= 30.0; limit += 0.5) {
    DoubtLimits d = limits;
    d.wear_diff = limit;
    int w = 0, rr = 0;
    for (const Row& r : rows) {
      if (Marked(r, d)) (r.wrong ? w : rr) += 1;
    }
    const double j = (wrong ? static_cast<double>(w) / wrong : 0.0) -
                     (right ? static_cast<double>(rr) / right : 0.0);
    if (j > best + 1e-9) {
      best = j;
      best_limit = limit;
    }
  }
  limits.wear_diff = best_limit;
  // A cause marks a line on its own only when, on these scenes, it is raised
  // on no right line and on at least one wrong line the cross-check left
  // unmarked.
  for (int c = 0; c < doubt::kDoubtCodes; ++c) {
    const auto code = static_cast<DoubtCode>(c);
    if (CrossCheck(code) || code == DoubtCode::kNotMeasured) continue;
    int added = 0, on_right = 0;
    for (const Row& r : rows) {
      const std::vector<DoubtCode> raised = doubt::CodesFrom(r.features, limits);
      if (std::find(raised.begin(), raised.end(), code) == raised.end()) continue;
      if (!r.wrong) {
        ++on_right;
      } else if (!Marked(r, limits)) {
        ++added;
      }
    }
    if (on_right == 0 && added > 0) limits.marking |= doubt::Bit(code);
  }
  return limits;
}

std::string MarksText(const DoubtLimits& limits) {
  std::string out =
      Printf("wear_diff %.1f\ncount_diff %d\nmarking:", limits.wear_diff, limits.count_diff);
  for (int c = 0; c < doubt::kDoubtCodes; ++c) {
    const auto code = static_cast<DoubtCode>(c);
    if (doubt::Marks(code, limits)) out += Printf(" %s", doubt::CodeName(code));
  }
  return out + "\n";
}

std::string AdviceTable(const std::vector<Row>& rows) {
  struct Bin {
    const char* name;
    std::function<bool(const Row&)> in;
  };
  struct Group {
    const char* name;
    Cause cause;
    std::vector<Bin> bins;
  };
  const std::vector<Group> groups = {
      {"tilt",
       Cause::kTilt,
       {{"0-2 deg", [](const Row& r) { return std::abs(r.truth.tilt_deg) <= 2; }},
        {"2-5 deg",
         [](const Row& r) {
           return std::abs(r.truth.tilt_deg) > 2 && std::abs(r.truth.tilt_deg) <= 5;
         }},
        {"5-10 deg",
         [](const Row& r) {
           return std::abs(r.truth.tilt_deg) > 5 && std::abs(r.truth.tilt_deg) <= 10;
         }},
        {"over 10 deg", [](const Row& r) { return std::abs(r.truth.tilt_deg) > 10; }}}},
      {"crossing's width in the picture",
       Cause::kCut,
       {{"all of it", [](const Row& r) { return r.truth.frame_share >= 0.999; }},
        {"90-99 %",
         [](const Row& r) { return r.truth.frame_share >= 0.9 && r.truth.frame_share < 0.999; }},
        {"under 90 %", [](const Row& r) { return r.truth.frame_share < 0.9; }}}},
      {"crossing's height / picture's",
       Cause::kSmall,
       {{"under 15 %", [](const Row& r) { return r.truth.height_share < 0.15; }},
        {"15-25 %",
         [](const Row& r) { return r.truth.height_share >= 0.15 && r.truth.height_share < 0.25; }},
        {"25-40 %",
         [](const Row& r) { return r.truth.height_share >= 0.25 && r.truth.height_share < 0.4; }},
        {"over 40 %", [](const Row& r) { return r.truth.height_share >= 0.4; }}}},
      {"far side narrowed by",
       Cause::kOblique,
       {{"under 10 %", [](const Row& r) { return r.truth.perspective < 0.1; }},
        {"10-25 %",
         [](const Row& r) { return r.truth.perspective >= 0.1 && r.truth.perspective < 0.25; }},
        {"over 25 %", [](const Row& r) { return r.truth.perspective >= 0.25; }}}},
  };
  std::string out = Printf("%-34s %-12s %6s  %-12s %s\n", "photograph", "", "lines", "exact count",
                           "wear error (mean, points)");
  for (const Group& group : groups) {
    for (const Bin& b : group.bins) {
      int n = 0, exact = 0, measured = 0;
      double err = 0.0;
      for (const Row& r : rows) {
        if (r.cause != group.cause || !b.in(r)) continue;
        ++n;
        exact += r.count_exact;
        if (!r.result.has_error) {
          ++measured;
          err += r.wear_error;
        }
      }
      const std::string mean = measured ? Printf("%.1f", err / measured) : std::string("-");
      out += Printf("%-34s %-12s %6d  %-12s %s\n", group.name, b.name, n,
                    n ? Printf("%.0f %%", 100.0 * exact / n).c_str() : "-", mean.c_str());
    }
  }
  return Trimmed(out);
}

DoubtLimits FitLimits(const std::vector<Row>& rows, double right_budget) {
  // Each rule: the figure, the limit it is held against, the direction in
  // which the limit marks more lines, and the limit at which it marks none.
  struct Rule {
    std::function<double(const DoubtFeatures&)> figure;
    std::function<void(DoubtLimits&, double)> set;
    bool above;  // marks figures above the limit
    double off;
  };
  auto figure = [](double DoubtFeatures::*m) {
    return [m](const DoubtFeatures& f) { return f.*m; };
  };
  auto limit = [](double DoubtLimits::*m) { return [m](DoubtLimits& d, double v) { d.*m = v; }; };
  const std::vector<Rule> rules = {
      {[](const DoubtFeatures& f) { return std::abs(f.tilt_deg); }, limit(&DoubtLimits::tilt_deg),
       true, 90},
      {[](const DoubtFeatures& f) { return std::min(f.left_margin, f.right_margin); },
       limit(&DoubtLimits::edge_margin), false, -1},
      {[](const DoubtFeatures& f) { return std::max(f.left_edge_white, f.right_edge_white); },
       limit(&DoubtLimits::edge_white), true, 2},
      {figure(&DoubtFeatures::height_share), limit(&DoubtLimits::small_share), false, -1},
      {figure(&DoubtFeatures::narrowing), limit(&DoubtLimits::narrowing), true, 2},
      {figure(&DoubtFeatures::score), limit(&DoubtLimits::weak_score), false, -2},
      {figure(&DoubtFeatures::run_ratio), limit(&DoubtLimits::over_runs), false, -1},
      {figure(&DoubtFeatures::run_ratio), limit(&DoubtLimits::under_runs), true, 1e9},
      {figure(&DoubtFeatures::borderline), limit(&DoubtLimits::borderline), true, 2},
      {[](const DoubtFeatures& f) { return f.clamped ? 1.0 : 0.0; },
       [](DoubtLimits& d, double v) { d.clamped = v < 1.0; }, true, 1},
      {figure(&DoubtFeatures::width_spread), limit(&DoubtLimits::width_spread), true, 1e9},
      {figure(&DoubtFeatures::band_share), limit(&DoubtLimits::thin_band), false, -1},
      {figure(&DoubtFeatures::contrast), limit(&DoubtLimits::faint_paint), false, -1},
      {figure(&DoubtFeatures::paint_share), limit(&DoubtLimits::bridged_paint), false, -1},
      {figure(&DoubtFeatures::white_row), limit(&DoubtLimits::white_row), true, 2},
  };
  // Every rule starts off.
  DoubtLimits l;
  for (const Rule& rule : rules) rule.set(l, rule.off);
  int right = 0;
  for (const Row& r : rows) right += !r.wrong;
  const int budget = static_cast<int>(right_budget * right);
  auto score = [&](const DoubtLimits& d, int* wrong_marked, int* right_marked) {
    *wrong_marked = *right_marked = 0;
    for (const Row& r : rows) {
      if (Marked(r, d)) (r.wrong ? *wrong_marked : *right_marked) += 1;
    }
  };
  int w0, r0;
  score(l, &w0, &r0);
  for (int step = 0; step < 40; ++step) {
    double best = 0.0;
    DoubtLimits chosen = l;
    int cw = w0, cr = r0;
    for (const Rule& rule : rules) {
      // Candidate limits: just beyond each figure seen on a wrong line.
      std::set<double> cands;
      for (const Row& r : rows) {
        if (!r.wrong) continue;
        const double v = rule.figure(r.features);
        if (std::isfinite(v)) cands.insert(rule.above ? v - 1e-9 : v + 1e-9);
      }
      for (const double v : cands) {
        DoubtLimits d = l;
        rule.set(d, v);
        int w, r;
        score(d, &w, &r);
        if (w <= w0 || r > budget) continue;
        const double gain = (w - w0) / (r - r0 + 1.0);
        if (gain > best) {
          best = gain;
          chosen = d;
          cw = w;
          cr = r;
        }
      }
    }
    if (best <= 0.0) break;
    l = chosen;
    w0 = cw;
    r0 = cr;
  }
  return l;
}

std::string LimitsText(const DoubtLimits& l) {
  return Printf(
             "tilt_deg %.2f\nedge_margin %.3f\nedge_white %.2f\nsmall_share %.3f\nnarrowing %.3f\n"
             "weak_score %.3f\nover_runs %.3f\nunder_runs %.3f\nborderline %.3f\nclamped "
             "%d\nwidth_spread "
             "%.2f\nthin_band %.3f\nfaint_paint %.3f\nbridged_paint %.3f\n"
             "white_row %.3f\n",
             l.tilt_deg, l.edge_margin, l.edge_white, l.small_share, l.narrowing, l.weak_score,
             l.over_runs, l.under_runs, l.borderline, l.clamped ? 1 : 0, l.width_spread,
             l.thin_band, l.faint_paint, l.bridged_paint, l.white_row) +
         Printf("thin_stripes %.3f\nnarrow_crossing %.3f\n", l.thin_stripes, l.narrow_crossing);
}

std::string StartingValues(int count, std::uint64_t seed, int threads) {
  struct Size {
    const char* name;
    cv::Size drawn;  // the scene is drawn at this size
    cv::Size photo;  // and scaled to this one
  };
  // The 12 MP scenes are drawn at 3 MP and scaled up: drawing at full size
  // needs several gigabytes per scene.
  const Size sizes[] = {{"under 1 MP (800 x 600)", {800, 600}, {800, 600}},
                        {"1-2 MP (1600 x 1200)", {1600, 1200}, {1600, 1200}},
                        {"2-3 MP (1920 x 1440)", {1920, 1440}, {1920, 1440}},
                        {"3-6 MP (2400 x 1800)", {2400, 1800}, {2400, 1800}},
                        {"12 MP (4000 x 3000)", {2000, 1500}, {4000, 3000}}};
  const std::vector<int> morphs = {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16, 18};
  const std::vector<double> whites = {0.1, 0.2, 0.3};
  std::string out = Printf("%-22s %-16s %-15s %-12s %s\n", "photo size", "num_morpho_iter",
                           "standard_white", "exact count", "wear error (mean, points)");
  const cv::Mat table = BuildGammaTable(1.0);
  for (const Size& size : sizes) {
    const bool big = size.photo.area() > 6'000'000;
    const std::vector<NamedImage> templates = TemplatesFor(size.photo, seed);
    const Tuning base = TuningOf(MorphForSize(size.photo), 0.2);
    const PipelineContext context =
        MakePipelineContext(base, templates, methods[kRunMethod].code, true);
    cv::RNG rng(seed * 31 + static_cast<std::uint64_t>(size.photo.width));
    std::vector<scene::SceneSpec> specs;
    for (int i = 0; i < count; ++i) {
      specs.push_back(SpecFor(Cause::kPlain, rng, size.drawn,
                              seed * 100000 + 50000 + static_cast<std::uint64_t>(i)));
    }
    const std::size_t k = morphs.size() * whites.size();
    std::vector<std::vector<Row>> per(k, std::vector<Row>(specs.size()));
    ForEach(count, big ? std::min(threads, 2) : threads, [&](int i) {
      scene::Scene s = scene::RenderScene(specs[static_cast<std::size_t>(i)]);
      if (size.drawn != size.photo) {
        cv::Mat big_image;
        cv::resize(s.image, big_image, size.photo, 0, 0, cv::INTER_LINEAR);
        s.image = big_image;
      }
      PhotoTrace trace;
      const PhotoOutcome out = MeasureInBatch(AsJpeg(s.image, "values"), context, &trace);
      for (std::size_t m = 0; m < morphs.size(); ++m) {
        // Conditioning and the scan axis depend on num_morpho_iter alone.
        ConditionedImages b;
        ScanLine line;
        const crosswalk stages;
        bool has_line = false;
        if (!trace.img_resize.empty()) {
          b = Condition(trace.img_resize, table, {80, morphs[m]});
          has_line = stages.PCA(b.closed, &line);
        }
        for (std::size_t w = 0; w < whites.size(); ++w) {
          Row& row = per[m * whites.size() + w][static_cast<std::size_t>(i)];
          row.truth = s.truth;
          if (trace.img_resize.empty()) {
            row.result = out.result;
          } else if (!has_line) {
            row.result = MeasurementResult::Error(MeasureError::kNoWhite);
          } else {
            row.result = stages.counter(b.closed, b.plain, line, TuningOf(morphs[m], whites[w]));
          }
          Judge(row);
        }
      }
    });
    // The best: the smallest mean wear error among the values that give at
    // most one photograph fewer exact counts than the most.
    std::vector<std::pair<int, double>> fig(k);
    int most = 0;
    for (std::size_t c = 0; c < k; ++c) {
      int exact = 0, measured = 0;
      double err = 0.0;
      for (const Row& r : per[c]) {
        exact += r.count_exact;
        if (!r.result.has_error) {
          ++measured;
          err += r.wear_error;
        }
      }
      fig[c] = {exact, measured ? err / measured : 100.0};
      most = std::max(most, exact);
    }
    std::size_t best = 0;
    bool found = false;
    for (std::size_t c = 0; c < k; ++c) {
      if (fig[c].first < most - 1) continue;
      if (!found || fig[c].second < fig[best].second) best = c;
      found = true;
    }
    auto print = [&](const std::string& morph, std::size_t c, const char* note) {
      out += Printf("%-22s %-16s %-15.1f %-12s %.1f%s\n", size.name, morph.c_str(),
                    whites[c % whites.size()],
                    Printf("%.0f %%", 100.0 * fig[c].first / count).c_str(), fig[c].second, note);
    };
    // The closing counts that do about as well as the best one (at most one
    // photograph fewer exact and a mean wear error at most one point more),
    // with the best one's standard_white.
    int lo = 1000, hi = -1;
    for (std::size_t m = 0; m < morphs.size(); ++m) {
      const auto& f = fig[m * whites.size() + best % whites.size()];
      if (f.first >= fig[best].first - 1 && f.second <= fig[best].second + 1.0) {
        lo = std::min(lo, morphs[m]);
        hi = std::max(hi, morphs[m]);
      }
    }
    print(Printf("%d (%d-%d)", morphs[best / whites.size()], lo, hi), best, "");
    // The values the scene generator and the sample write, for comparison.
    const int generator_morph = MorphForSize(size.photo);
    for (std::size_t c = 0; c < k; ++c) {
      if (morphs[c / whites.size()] == generator_morph && whites[c % whites.size()] == 0.2)
        print(std::to_string(generator_morph), c, "  (the generator's values)");
    }
    for (std::size_t c = 0; c < k; ++c) {
      if (morphs[c / whites.size()] == 6 && whites[c % whites.size()] == 0.2 &&
          generator_morph != 6)
        print("6", c, "  (the sample's values)");
    }
  }
  return Trimmed(out);
}

}  // namespace cw::study
