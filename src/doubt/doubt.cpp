#include "doubt/doubt.h"

#include "measure/line.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::string Format(const char* pattern, double value) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string Format2(const char* pattern, double a, double b) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

Doubt Make(DoubtCode code, double figure, std::string en, std::string ja, std::string hint_en = {},
           std::string hint_ja = {}) {
  Doubt d;
  d.code = code;
  d.figure = figure;
  d.reason_en = std::move(en);
  d.reason_ja = std::move(ja);
  d.hint_en = std::move(hint_en);
  d.hint_ja = std::move(hint_ja);
  return d;
}

const char* const kFrameHintEn =
    "step back or turn the camera so that the whole crossing, both ends, is in the picture";
const char* const kFrameHintJa =
    "横断歩道の両端まで画面に収まるよう、下がるか向きを変えて撮ってください";

}  // namespace

const char* CodeName(DoubtCode code) {
  switch (code) {
    case DoubtCode::kNotMeasured:
      return "not_measured";
    case DoubtCode::kTilted:
      return "tilted";
    case DoubtCode::kCutLeft:
      return "cut_left";
    case DoubtCode::kCutRight:
      return "cut_right";
    case DoubtCode::kSmall:
      return "small";
    case DoubtCode::kOblique:
      return "oblique";
    case DoubtCode::kWeakMatch:
      return "weak_match";
    case DoubtCode::kCountOverRuns:
      return "count_over_runs";
    case DoubtCode::kCountUnderRuns:
      return "count_under_runs";
    case DoubtCode::kBorderline:
      return "borderline_count";
    case DoubtCode::kClamped:
      return "clamped";
    case DoubtCode::kUnevenWidths:
      return "uneven_widths";
    case DoubtCode::kThinBand:
      return "thin_band";
    case DoubtCode::kFaintPaint:
      return "faint_paint";
    case DoubtCode::kBridgedPaint:
      return "bridged_paint";
    case DoubtCode::kWhiteRow:
      return "white_row";
  }
  return "unknown";
}

DoubtFeatures FeaturesOf(const PhotoTrace& trace, const MeasurementResult& result) {
  DoubtFeatures f;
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
  return codes;
}

std::vector<Doubt> DoubtsFrom(const DoubtFeatures& f, const MeasurementResult& result,
                              const DoubtLimits& limits) {
  std::vector<Doubt> doubts;
  for (const DoubtCode code : CodesFrom(f, limits)) {
    switch (code) {
      case DoubtCode::kNotMeasured: {
        const bool coded = result.error == MeasureError::kFewRuns ||
                           result.error == MeasureError::kNoEnds ||
                           result.error == MeasureError::kNoIdealArea;
        const std::string text = ErrorCodeText(result.error);
        doubts.push_back(Make(code, coded ? static_cast<int>(result.error) : 0,
                              "the photograph could not be measured (" + text + ")",
                              "測定できませんでした（" + text + "）"));
        break;
      }
      case DoubtCode::kTilted: {
        const double t = std::abs(f.tilt_deg);
        doubts.push_back(
            Make(code, t, Format("the row of stripes is tilted %.0f°", t),
                 Format("縞の並びが%.0f°傾いています", t),
                 "hold the camera level, with the stripes running across the picture",
                 "カメラを水平に構え、縞の並びが画面を左右に横切るように撮ってください"));
        break;
      }
      case DoubtCode::kCutLeft:
      case DoubtCode::kCutRight: {
        const bool left = code == DoubtCode::kCutLeft;
        const double white = (left ? f.left_edge_white : f.right_edge_white) * 100.0;
        const double margin = (left ? f.left_margin : f.right_margin) * 100.0;
        std::string en =
            std::string("the crossing runs out of the picture on the ") + (left ? "left" : "right");
        std::string ja =
            std::string("横断歩道が画面の") + (left ? "左" : "右") + "端で切れています";
        if (white > limits.edge_white * 100.0) {
          en += Format(" (white reaches the edge on %.0f %% of the band's rows)", white);
          ja += Format("（縞の帯の行の%.0f%%で白が画面の端に届いています）", white);
        } else {
          en += Format(" (its end %.1f %% of the width from the edge)", margin);
          ja += Format("（端から幅の%.1f%%）", margin);
        }
        doubts.push_back(Make(code, white > limits.edge_white * 100.0 ? white : margin, en, ja,
                              kFrameHintEn, kFrameHintJa));
        break;
      }
      case DoubtCode::kSmall: {
        const double p = f.height_share * 100.0;
        doubts.push_back(Make(
            code, p, Format("the stripes fill only %.0f %% of the picture's height", p),
            Format("縞が画面の高さの%.0f%%しかありません", p),
            "come closer or zoom in, so that the stripes fill a quarter of the picture's height "
            "or more",
            "近づくかズームして、縞が画面の高さの4分の1以上になるように撮ってください"));
        break;
      }
      case DoubtCode::kOblique: {
        const double p = f.narrowing * 100.0;
        doubts.push_back(Make(
            code, p,
            Format("the far side of the crossing is %.0f %% narrower than the near side (seen too "
                   "obliquely)",
                   p),
            Format("横断歩道の奥側が手前側より%.0f%%狭く写っています（斜めから撮りすぎ）", p),
            "stand in front of the crossing and aim further down at it, so that its far side "
            "looks as wide as its near side",
            "横断歩道の正面に立ち、もっと見下ろす角度で、奥側と手前側が同じ幅に見えるように撮ってく"
            "ださい"));
        break;
      }
      case DoubtCode::kWeakMatch:
        doubts.push_back(Make(code, f.score,
                              Format("the template matched weakly (score %.2f)", f.score),
                              Format("テンプレートとの一致が弱い（スコア %.2f）", f.score)));
        break;
      case DoubtCode::kCountOverRuns: {
        const double counted = f.count_excess + 1.0 + f.long_runs;
        doubts.push_back(
            Make(code, f.count_excess,
                 Format2("more stripes counted (%.0f) than long white runs on the scan line (%.0f)",
                         counted, f.long_runs),
                 Format2("数えた本数（%.0f本）が走査線上の長い白い区間（%.0f個）より多い", counted,
                         f.long_runs)));
        break;
      }
      case DoubtCode::kCountUnderRuns: {
        const double counted = f.count_excess + 1.0 + f.long_runs;
        doubts.push_back(Make(
            code, f.run_ratio,
            Format2("fewer stripes counted (%.0f) than long white runs on the scan line (%.0f)",
                    counted, f.long_runs),
            Format2("数えた本数（%.0f本）が走査線上の長い白い区間（%.0f個）より少ない", counted,
                    f.long_runs)));
        break;
      }
      case DoubtCode::kBorderline:
        doubts.push_back(Make(
            code, f.pairs,
            Format("the count hangs on a rounding: the crossing is %.2f stripe widths and gaps "
                   "long, close to where the count changes",
                   f.pairs),
            Format("本数が丸め次第です：横断歩道の長さが縞と間隔%.2f組分で、本数が変わる境目に近い",
                   f.pairs)));
        break;
      case DoubtCode::kClamped: {
        const double p = f.fill * 100.0;
        doubts.push_back(Make(
            code, p,
            Format("more white than the ideal (%.0f %% of it), so the rate was clamped to 0 %%", p),
            Format("白の面積が理想より多い（理想の%.0f%%）ため、摩耗率は0%%に切り詰められました",
                   p)));
        break;
      }
      case DoubtCode::kUnevenWidths:
        doubts.push_back(Make(code, f.width_spread,
                              Format("stripe widths vary %.1f-fold along the row", f.width_spread),
                              Format("縞の幅が並びに沿って%.1f倍違います", f.width_spread)));
        break;
      case DoubtCode::kThinBand: {
        const double p = f.band_share * 100.0;
        doubts.push_back(Make(
            code, p, Format("the band is a thin sliver of the cut-out (%.0f %% of its height)", p),
            Format("縞の帯が切り抜きの高さの%.0f%%しかない細い帯です", p)));
        break;
      }
      case DoubtCode::kFaintPaint:
        doubts.push_back(
            Make(code, f.contrast,
                 Format("the paint stands out little from the road (grey levels %.2f apart)",
                        f.contrast),
                 Format("塗装と路面の明るさの差が小さい（濃淡の差 %.2f）", f.contrast)));
        break;
      case DoubtCode::kBridgedPaint: {
        const double p = f.paint_share * 100.0;
        doubts.push_back(Make(
            code, p,
            Format("the stripes are worn through: only %.0f %% of the band's white is paint "
                   "before the closing bridged the gaps",
                   p),
            Format("縞がすり減って途切れています：帯の白のうち塗装そのものは%.0f%%だけで、残りは"
                   "穴埋めで補われた部分です",
                   p)));
        break;
      }
      case DoubtCode::kWhiteRow: {
        const double p = f.white_row * 100.0;
        doubts.push_back(Make(
            code, p,
            Format("a white line runs along the stripes (%.0f %% white from end to end), counted "
                   "as stripe paint",
                   p),
            Format("縞に沿って白線があり（端から端まで%.0f%%が白）、縞の塗装として数えられています",
                   p)));
        break;
      }
    }
  }
  return doubts;
}

std::vector<Doubt> DoubtsOf(const PhotoTrace& trace, const MeasurementResult& result,
                            const DoubtLimits& limits) {
  return DoubtsFrom(FeaturesOf(trace, result), result, limits);
}

}  // namespace cw::doubt
