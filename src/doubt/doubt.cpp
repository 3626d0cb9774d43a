#include "doubt/doubt.h"

#include "measure/line.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace cw::doubt {
namespace {

// A share of the band's rows that are white in column `x` of the closed image,
// the band's rows taken about the scan line's row at that column.
double BandWhiteAt(const cv::Mat& closed, const ScanLine& line, int x, int above, int below) {
  if (x < 0 || x >= closed.cols) return 0.0;
  const int r0 = line_y(line.vec1, line.vec2, x);
  int rows = 0, white = 0;
  for (int r = r0 - above; r <= r0 + below; ++r) {
    if (r < 0 || r >= closed.rows) continue;
    ++rows;
    if (closed.at<std::uint8_t>(r, x) == 255) ++white;
  }
  return rows == 0 ? 0.0 : static_cast<double>(white) / rows;
}

struct ShiftedLine {
  int white_between = 0;  // white pixels from column `from` to `to`
  int first = -1;         // first and last white column over the whole scan
  int last = -1;
};

ShiftedLine WalkShifted(const cv::Mat& closed, const ScanLine& line, int shift, int x_lo, int x_hi,
                        int from, int to) {
  ShiftedLine s;
  for (int x = std::max(0, x_lo); x <= std::min(closed.cols - 1, x_hi); ++x) {
    const int r = line_y(line.vec1, line.vec2, x) + shift;
    if (r < 0 || r >= closed.rows || closed.at<std::uint8_t>(r, x) != 255) continue;
    if (s.first < 0) s.first = x;
    s.last = x;
    if (x >= from && x <= to) ++s.white_between;
  }
  return s;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return v[mid];
}

// The Otsu classes' means of a BGR or grey image, apart, over 255.
double ContrastOf(const cv::Mat& image) {
  cv::Mat grey;
  if (image.channels() == 3)
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  else
    grey = image;
  if (grey.depth() != CV_8U || grey.empty()) return 1.0;
  cv::Mat mask;
  cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  const int bright = cv::countNonZero(mask);
  if (bright == 0 || bright == static_cast<int>(grey.total())) return 0.0;
  cv::Mat dark;
  cv::bitwise_not(mask, dark);
  return (cv::mean(grey, mask)[0] - cv::mean(grey, dark)[0]) / 255.0;
}

// The numbers of a reason go in as doubles, up to two of them.
std::string Format(const char* pattern, double a, double b = 0.0) {
  char text[320];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Each cause's name and words, in code order. The patterns take the figures
// that `Quoted` gives; the cut-out's two ends and the ERROR line have words
// of their own.
struct Wording {
  DoubtCode code;
  const char* name;
  const char* en;
  const char* ja;
  const char* hint_en = "";  // empty: the photographer cannot change the cause
  const char* hint_ja = "";
};

constexpr const char* kFrameHintEn =
    "step back or turn the camera so that the whole crossing, both ends, is in the picture";
constexpr const char* kFrameHintJa =
    "横断歩道の両端まで画面に収まるよう、下がるか向きを変えて撮ってください";

constexpr Wording kWordings[] = {
    {DoubtCode::kCountsDiffer, "counts_differ", "the second reading counts %.0f, the report %.0f",
     "2 つ目の読み取りでは%.0f本、報告では%.0f本です"},
    {DoubtCode::kWearsDiffer, "wears_differ",
     "the second reading's wear is %.0f %%, the report's %.0f %%",
     "2 つ目の読み取りの摩耗率は%.0f%%、報告では%.0f%%です"},
    {DoubtCode::kNoSecond, "no_second_reading", "", ""},
    {DoubtCode::kNotMeasured, "not_measured", "", ""},
    {DoubtCode::kTilted, "tilted", "the row of stripes is tilted %.0f°",
     "縞の並びが%.0f°傾いています",
     "hold the camera level, with the stripes running across the picture",
     "カメラを水平に構え、縞の並びが画面を左右に横切るように撮ってください"},
    {DoubtCode::kCutLeft, "cut_left", "", "", kFrameHintEn, kFrameHintJa},
    {DoubtCode::kCutRight, "cut_right", "", "", kFrameHintEn, kFrameHintJa},
    {DoubtCode::kSmall, "small", "the stripes fill only %.0f %% of the picture's height",
     "縞が画面の高さの%.0f%%しかありません",
     "come closer or zoom in, so that the stripes fill a quarter of the picture's height or more",
     "近づくかズームして、縞が画面の高さの4分の1以上になるように撮ってください"},
    {DoubtCode::kOblique, "oblique",
     "the far side of the crossing is %.0f %% narrower than the near side (seen too obliquely)",
     "横断歩道の奥側が手前側より%.0f%%狭く写っています（斜めから撮りすぎ）",
     "stand in front of the crossing and aim further down at it, so that its far side looks as "
     "wide as its near side",
     "横断歩道の正面に立ち、もっと見下ろす角度で、奥側と手前側が同じ幅に見えるように撮ってくださ"
     "い"},
    {DoubtCode::kWeakMatch, "weak_match", "the template matched weakly (score %.2f)",
     "テンプレートとの一致が弱い（スコア %.2f）"},
    {DoubtCode::kCountOverRuns, "count_over_runs",
     "more stripes counted (%.0f) than long white runs on the scan line (%.0f)",
     "数えた本数（%.0f本）が走査線上の長い白い区間（%.0f個）より多い"},
    {DoubtCode::kCountUnderRuns, "count_under_runs",
     "fewer stripes counted (%.0f) than long white runs on the scan line (%.0f)",
     "数えた本数（%.0f本）が走査線上の長い白い区間（%.0f個）より少ない"},
    {DoubtCode::kBorderline, "borderline_count",
     "the count hangs on a rounding: the crossing is %.2f stripe widths and gaps long, close to "
     "where the count changes",
     "本数が丸め次第です：横断歩道の長さが縞と間隔%.2f組分で、本数が変わる境目に近い"},
    {DoubtCode::kClamped, "clamped",
     "more white than the ideal (%.0f %% of it), so the rate was clamped to 0 %%",
     "白の面積が理想より多い（理想の%.0f%%）ため、摩耗率は0%%に切り詰められました"},
    {DoubtCode::kUnevenWidths, "uneven_widths", "stripe widths vary %.1f-fold along the row",
     "縞の幅が並びに沿って%.1f倍違います"},
    {DoubtCode::kThinBand, "thin_band",
     "the band is a thin sliver of the cut-out (%.0f %% of its height)",
     "縞の帯が切り抜きの高さの%.0f%%しかない細い帯です"},
    {DoubtCode::kFaintPaint, "faint_paint",
     "the paint stands out little from the road (grey levels %.2f apart)",
     "塗装と路面の明るさの差が小さい（濃淡の差 %.2f）"},
    {DoubtCode::kBridgedPaint, "bridged_paint",
     "the stripes are worn through: only %.0f %% of the band's white is paint before the closing "
     "bridged the gaps",
     "縞がすり減って途切れています：帯の白のうち塗装そのものは%.0f%%だけで、残りは穴埋めで補われ"
     "た部分です"},
    {DoubtCode::kWhiteRow, "white_row",
     "a white line runs along the stripes (%.0f %% white from end to end), counted as stripe "
     "paint",
     "縞に沿って白線があり（端から端まで%.0f%%が白）、縞の塗装として数えられています"},
    {DoubtCode::kThinStripes, "thin_stripes",
     "the stripes are thin for the cut-out (%.1f %% of its width): an implausibly high count",
     "縞の幅が切り抜きの幅の%.1f%%しかなく、本数が多すぎる可能性があります"},
    {DoubtCode::kNarrowCrossing, "narrow_crossing",
     "the crossing spans only %.0f %% of the cut-out's width",
     "横断歩道が切り抜きの幅の%.0f%%しかありません"},
};

constexpr bool InCodeOrder() {
  for (std::size_t i = 0; i < std::size(kWordings); ++i)
    if (static_cast<std::size_t>(kWordings[i].code) != i) return false;
  return std::size(kWordings) == static_cast<std::size_t>(kDoubtCodes);
}
static_assert(InCodeOrder(), "one wording per code, in code order");

const Wording& WordingOf(DoubtCode code) { return kWordings[static_cast<int>(code)]; }

// The figure a doubt keeps and the numbers its words quote.
struct Quoted {
  double figure = 0.0;
  double a = 0.0;
  double b = 0.0;
};

Quoted QuotedOf(DoubtCode code, const DoubtFeatures& f) {
  const double counted = f.count_excess + 1.0 + f.long_runs;
  switch (code) {
    case DoubtCode::kCountsDiffer:
      return {static_cast<double>(f.second_count - f.report_count),
              static_cast<double>(f.second_count), static_cast<double>(f.report_count)};
    case DoubtCode::kWearsDiffer:
      return {f.second_wear - f.report_wear, f.second_wear, f.report_wear};
    case DoubtCode::kTilted:
      return {std::abs(f.tilt_deg), std::abs(f.tilt_deg)};
    case DoubtCode::kSmall:
      return {f.height_share * 100.0, f.height_share * 100.0};
    case DoubtCode::kOblique:
      return {f.narrowing * 100.0, f.narrowing * 100.0};
    case DoubtCode::kWeakMatch:
      return {f.score, f.score};
    case DoubtCode::kCountOverRuns:
      return {static_cast<double>(f.count_excess), counted, static_cast<double>(f.long_runs)};
    case DoubtCode::kCountUnderRuns:
      return {f.run_ratio, counted, static_cast<double>(f.long_runs)};
    case DoubtCode::kBorderline:
      return {f.pairs, f.pairs};
    case DoubtCode::kClamped:
      return {f.fill * 100.0, f.fill * 100.0};
    case DoubtCode::kUnevenWidths:
      return {f.width_spread, f.width_spread};
    case DoubtCode::kThinBand:
      return {f.band_share * 100.0, f.band_share * 100.0};
    case DoubtCode::kFaintPaint:
      return {f.contrast, f.contrast};
    case DoubtCode::kBridgedPaint:
      return {f.paint_share * 100.0, f.paint_share * 100.0};
    case DoubtCode::kWhiteRow:
      return {f.white_row * 100.0, f.white_row * 100.0};
    case DoubtCode::kThinStripes:
      return {f.stripe_share * 100.0, f.stripe_share * 100.0};
    case DoubtCode::kNarrowCrossing:
      return {f.crossing_share * 100.0, f.crossing_share * 100.0};
    default:
      return {};
  }
}

// The words of a crossing cut by the frame on one side.
Doubt CutDoubt(DoubtCode code, const DoubtFeatures& f, const DoubtLimits& limits) {
  const bool left = code == DoubtCode::kCutLeft;
  const double white = (left ? f.left_edge_white : f.right_edge_white) * 100.0;
  const double margin = (left ? f.left_margin : f.right_margin) * 100.0;
  const bool by_white = white > limits.edge_white * 100.0;
  Doubt d;
  d.code = code;
  d.figure = by_white ? white : margin;
  d.reason_en =
      std::string("the crossing runs out of the picture on the ") + (left ? "left" : "right");
  d.reason_ja = std::string("横断歩道が画面の") + (left ? "左" : "右") + "端で切れています";
  if (by_white) {
    d.reason_en += Format(" (white reaches the edge on %.0f %% of the band's rows)", white);
    d.reason_ja += Format("（縞の帯の行の%.0f%%で白が画面の端に届いています）", white);
  } else {
    d.reason_en += Format(" (its end %.1f %% of the width from the edge)", margin);
    d.reason_ja += Format("（端から幅の%.1f%%）", margin);
  }
  return d;
}

}  // namespace

const char* CodeName(DoubtCode code) {
  const int i = static_cast<int>(code);
  if (i < 0 || i >= static_cast<int>(std::size(kWordings))) return "unknown";
  return kWordings[i].name;
}

void AddSecondReading(const second::SecondReading& second, const MeasurementResult& result,
                      DoubtFeatures* f) {
  f->second_made = true;
  f->second_reason = second.reason;
  f->second_count = second.ok() ? second.count : 0;
  f->second_wear = second.ok() ? second.wear_rate : 0.0;
  f->report_count = result.has_error ? 0 : result.cw_num;
  f->report_wear = result.has_error || result.clamped_zero ? 0.0 : result.wear_rate;
}

DoubtFeatures FeaturesOf(const PhotoTrace& trace, const MeasurementResult& result,
                         const second::SecondReading* second) {
  DoubtFeatures f;
  if (second != nullptr) AddSecondReading(*second, result, &f);
  f.measured = !result.has_error;
  f.clamped = !result.has_error && result.clamped_zero;
  f.located = trace.located && !trace.img_resize.empty();
  if (!f.located) return f;
  f.score = trace.locate.score;
  f.contrast = ContrastOf(trace.img_resize);
  const cv::Rect cut = trace.locate.widened;
  const double W = trace.img_resize.cols;
  const double H = trace.img_resize.rows;
  // Cut-out pixels to photograph pixels: the cut-out was scaled up to the
  // photograph's size, each direction by its own factor.
  const double sx = cut.width / W;
  const double sy = cut.height / H;

  f.has_line = trace.has_line;
  if (!f.has_line) return f;
  const ScanLine& line = trace.line;
  f.tilt_deg = std::atan2((line.vec2.y - line.vec1.y) * sy, (line.vec2.x - line.vec1.x) * sx) *
               180.0 / CV_PI;
  if (f.tilt_deg > 90.0) f.tilt_deg -= 180.0;
  if (f.tilt_deg < -90.0) f.tilt_deg += 180.0;

  const MeasureTrace& m = trace.measure;
  f.has_count = m.runs.size() >= 2 && !m.count.has_error && m.count.summary.cw_num > 0;
  if (!f.has_count) return f;
  const StripeSummary& s = m.count.summary;
  f.left_margin = (cut.x + s.left.x * sx) / W;
  f.right_margin = (W - 1.0 - (cut.x + s.right.x * sx)) / W;
  double shortest = 0.0, longest = 0.0;
  for (std::size_t i = 0; i < m.runs.size() && i < m.count.long_runs.size(); ++i) {
    if (!m.count.long_runs[i]) continue;
    ++f.long_runs;
    const double len = m.runs[i].length;
    shortest = f.long_runs == 1 ? len : std::min(shortest, len);
    longest = std::max(longest, len);
  }
  f.width_spread = shortest > 0.0 ? longest / shortest : 1.0;
  {
    std::vector<double> lengths, gaps;
    const WhiteRun* previous = nullptr;
    for (std::size_t i = 0; i < m.runs.size() && i < m.count.long_runs.size(); ++i) {
      if (!m.count.long_runs[i]) continue;
      lengths.push_back(m.runs[i].length);
      if (previous != nullptr)
        gaps.push_back(cv::norm(cv::Point2d(m.runs[i].first - previous->closing)));
      previous = &m.runs[i];
    }
    const double mid_length = Median(lengths);
    if (mid_length > 0.0) f.short_run = shortest / mid_length;
    const double mid_gap = Median(gaps);
    if (mid_gap > 0.0) f.gap_spread = *std::max_element(gaps.begin(), gaps.end()) / mid_gap;
  }
  f.count_excess = s.cw_num - 1 - f.long_runs;
  if (W > 0.0) {
    f.stripe_share = s.white_width / W;
    f.crossing_share = m.count.crosswalk_dist / W;
  }
  if (s.cw_num > 1) f.run_ratio = static_cast<double>(f.long_runs) / (s.cw_num - 1);
  if (s.white_width > 0.0) {
    f.pairs = m.count.crosswalk_dist / (2.0 * s.white_width);
    const double frac = f.pairs - std::floor(f.pairs);
    f.borderline = std::abs(frac - 0.5) * 2.0;
  }

  f.has_band = m.ended_at == MeasureStage::kAlignment && !trace.closed.empty();
  if (!f.has_band) return f;
  const int above = s.y_coordinate - m.band.white_y_min;
  const int below = m.band.white_y_max - s.y_coordinate;
  const int height = m.band.white_y_max - m.band.white_y_min;
  f.band_share = height / H;
  f.height_share = height * sy / H;
  if (m.alignment.white_area_gt > 0.0) f.fill = m.alignment.white_count / m.alignment.white_area_gt;

  const cv::Mat& closed = trace.closed;
  const int photo_w = trace.photo.empty() ? static_cast<int>(W) : trace.photo.cols;
  if (cut.x == 0) {
    for (int x = 0; x < 3; ++x)
      f.left_edge_white = std::max(f.left_edge_white, BandWhiteAt(closed, line, x, above, below));
  }
  if (cut.x + cut.width >= photo_w - 1) {
    for (int x = closed.cols - 3; x < closed.cols; ++x)
      f.right_edge_white = std::max(f.right_edge_white, BandWhiteAt(closed, line, x, above, below));
  }

  // The lines within the band, parallel to the scan line: how white each is
  // between the crossing's ends, and how far its white spans.
  const int from = std::min(s.left.x, s.right.x);
  const int to = std::max(s.left.x, s.right.x);
  const int x_lo = std::min(line.vec1.x, line.vec2.x);
  const int x_hi = std::max(line.vec1.x, line.vec2.x);
  for (int shift = -above + 1; shift < below; ++shift) {
    const ShiftedLine l = WalkShifted(closed, line, shift, x_lo, x_hi, from, to);
    f.white_row = std::max(f.white_row, static_cast<double>(l.white_between) / (to - from + 1));
  }
  if (!trace.plain.empty() && trace.plain.size() == closed.size()) {
    int closed_white = 0, plain_white = 0;
    for (int shift = -above; shift <= below; ++shift) {
      for (int x = std::max(0, from); x <= std::min(closed.cols - 1, to); ++x) {
        const int r = line_y(line.vec1, line.vec2, x) + shift;
        if (r < 0 || r >= closed.rows || closed.at<std::uint8_t>(r, x) != 255) continue;
        ++closed_white;
        if (trace.plain.at<std::uint8_t>(r, x) == 255) ++plain_white;
      }
    }
    if (closed_white > 0) f.paint_share = static_cast<double>(plain_white) / closed_white;
  }
  if (height >= 4) {
    const ShiftedLine top = WalkShifted(closed, line, -above + height / 4, x_lo, x_hi, from, to);
    const ShiftedLine bottom = WalkShifted(closed, line, below - height / 4, x_lo, x_hi, from, to);
    if (top.first >= 0 && bottom.first >= 0 && bottom.last > bottom.first) {
      f.narrowing = 1.0 - static_cast<double>(top.last - top.first) / (bottom.last - bottom.first);
    }
  }
  return f;
}

std::vector<DoubtCode> CodesFrom(const DoubtFeatures& f, const DoubtLimits& limits) {
  std::vector<DoubtCode> codes;
  // The cross-check, on a measured line whose photograph was read again.
  if (f.measured && f.second_made) {
    if (f.second_reason == second::NoReading::kNone) {
      if (std::abs(f.second_count - f.report_count) >= limits.count_diff)
        codes.push_back(DoubtCode::kCountsDiffer);
      if (std::abs(f.second_wear - f.report_wear) > limits.wear_diff)
        codes.push_back(DoubtCode::kWearsDiffer);
    } else if (limits.no_second) {
      codes.push_back(DoubtCode::kNoSecond);
    }
  }
  if (!f.measured) codes.push_back(DoubtCode::kNotMeasured);
  if (f.has_line && std::abs(f.tilt_deg) > limits.tilt_deg) codes.push_back(DoubtCode::kTilted);
  if (f.has_band && (f.left_margin < limits.edge_margin || f.left_edge_white > limits.edge_white))
    codes.push_back(DoubtCode::kCutLeft);
  if (f.has_band && (f.right_margin < limits.edge_margin || f.right_edge_white > limits.edge_white))
    codes.push_back(DoubtCode::kCutRight);
  if (f.has_band && f.height_share < limits.small_share) codes.push_back(DoubtCode::kSmall);
  if (f.has_band && f.narrowing > limits.narrowing) codes.push_back(DoubtCode::kOblique);
  if (f.located && f.score < limits.weak_score) codes.push_back(DoubtCode::kWeakMatch);
  if (f.has_count && f.run_ratio < limits.over_runs) codes.push_back(DoubtCode::kCountOverRuns);
  if (f.has_count && f.run_ratio > limits.under_runs) codes.push_back(DoubtCode::kCountUnderRuns);
  if (f.has_count && f.borderline > limits.borderline) codes.push_back(DoubtCode::kBorderline);
  if (limits.clamped && f.clamped) codes.push_back(DoubtCode::kClamped);
  if (f.has_count && f.width_spread > limits.width_spread)
    codes.push_back(DoubtCode::kUnevenWidths);
  if (f.has_band && f.band_share < limits.thin_band) codes.push_back(DoubtCode::kThinBand);
  if (f.located && f.contrast < limits.faint_paint) codes.push_back(DoubtCode::kFaintPaint);
  if (f.has_band && f.paint_share < limits.bridged_paint) codes.push_back(DoubtCode::kBridgedPaint);
  if (f.has_band && f.white_row > limits.white_row) codes.push_back(DoubtCode::kWhiteRow);
  if (f.has_count && f.stripe_share < limits.thin_stripes) codes.push_back(DoubtCode::kThinStripes);
  if (f.has_count && f.crossing_share < limits.narrow_crossing)
    codes.push_back(DoubtCode::kNarrowCrossing);
  return codes;
}

bool Doubtful(const DoubtFeatures& f, const DoubtLimits& limits) {
  for (const DoubtCode code : CodesFrom(f, limits))
    if (Marks(code, limits)) return true;
  return false;
}

std::vector<Doubt> DoubtsFrom(const DoubtFeatures& f, const MeasurementResult& result,
                              const DoubtLimits& limits) {
  std::vector<Doubt> doubts;
  for (const DoubtCode code : CodesFrom(f, limits)) {
    const Wording& w = WordingOf(code);
    Doubt d;
    if (code == DoubtCode::kNotMeasured) {
      const bool coded = result.error == MeasureError::kFewRuns ||
                         result.error == MeasureError::kNoEnds ||
                         result.error == MeasureError::kNoIdealArea;
      const std::string text = ErrorCodeText(result.error);
      d.figure = coded ? static_cast<int>(result.error) : 0;
      d.reason_en = "the photograph could not be measured (" + text + ")";
      d.reason_ja = "測定できませんでした（" + text + "）";
    } else if (code == DoubtCode::kNoSecond) {
      d.figure = static_cast<int>(f.second_reason);
      d.reason_en = std::string("there is no second reading to check the report against: ") +
                    second::ReasonEn(f.second_reason);
      d.reason_ja = std::string("報告を確かめる 2 つ目の読み取りがありません：") +
                    second::ReasonJa(f.second_reason);
    } else if (code == DoubtCode::kCutLeft || code == DoubtCode::kCutRight) {
      d = CutDoubt(code, f, limits);
    } else {
      const Quoted q = QuotedOf(code, f);
      d.figure = q.figure;
      d.reason_en = Format(w.en, q.a, q.b);
      d.reason_ja = Format(w.ja, q.a, q.b);
    }
    d.code = code;
    d.hint_en = w.hint_en;
    d.hint_ja = w.hint_ja;
    d.marks = Marks(code, limits);
    doubts.push_back(std::move(d));
  }
  return doubts;
}

std::vector<Doubt> DoubtsOf(const PhotoTrace& trace, const MeasurementResult& result,
                            const second::SecondReading* second, const DoubtLimits& limits) {
  return DoubtsFrom(FeaturesOf(trace, result, second), result, limits);
}

}  // namespace cw::doubt
