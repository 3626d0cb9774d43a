#include "picture/picture.h"
#include "picture/messages.h"

#include "measure/line.h"
#include "numeric/numeric.h"
#include "picture/text_render.h"
#include "report/report.h"
#include "survey/survey_row.h"
#include "text/utf8.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace cw {

using namespace picture_messages;

namespace {

// Colours, BGR.
const cv::Scalar kMatched(0, 230, 255);       // yellow: the chosen template's box
const cv::Scalar kWidened(255, 220, 0);       // cyan: the widened box (the cut-out)
const cv::Scalar kScanLine(255, 120, 40);     // blue: the scan line
const cv::Scalar kCounted(40, 210, 40);       // green: runs longer than T
const cv::Scalar kShort(40, 40, 255);         // red: the other runs
const cv::Scalar kEnds(255, 60, 255);         // magenta: the crossing's ends
const cv::Scalar kBand(0, 150, 255);          // orange: the band rows
const cv::Scalar kTrim(0, 230, 255);          // yellow: the trimming box
const cv::Scalar kWhiteCounted(60, 230, 60);  // green: white pixels in the trimming box
// Grey, the survey page's colour for a doubtful row (#bbb): the white in the
// trimming box of a rate clamped to 0 %, which says nothing of the paint.
const cv::Scalar kWhiteDoubtful(187, 187, 187);
// The survey page's badge colour (#d88a1a): the caption's doubts.
const cv::Scalar kDoubt(26, 138, 216);
// Pink: the second reading's row and stripes, and its caption line.
const cv::Scalar kSecond(180, 105, 255);
const cv::Scalar kText(235, 235, 235);
const cv::Scalar kBackground(48, 48, 48);

constexpr int kShift = 4;  // sub-pixel bits for the drawing calls
constexpr double kOne = 1 << kShift;
constexpr int kTitleHeight = 22;
constexpr int kGap = 6;
// A panel is at most this many panel widths tall.
constexpr int kTallestPanel = 2;
// Text sizes: an em's height in pixels, at most and at least (text too wide
// for its place is made smaller down to the least).
constexpr int kTitleText = 15;
constexpr int kCaptionText = 18;
constexpr int kMarkText = 18;
constexpr int kLeastText = 9;

std::string Fixed(double v, int digits) { return FixedText(v, digits); }

std::string PointText(cv::Point p) {
  std::string text = "(";
  text += std::to_string(p.x);
  text += ",";
  text += std::to_string(p.y);
  text += ")";
  return text;
}

// One panel: an image scaled for the picture, with the factor from the
// measured image's pixels to the panel's.
struct Panel {
  cv::Mat image;  // BGR
  double scale = 1.0;

  // The panel position of a point given in pixel units of the measured
  // image (0 is the left edge of the first pixel), in fixed point.
  cv::Point At(double x, double y) const {
    return {static_cast<int>(std::lround(x * scale * kOne)),
            static_cast<int>(std::lround(y * scale * kOne))};
  }
  // The centre of pixel p.
  cv::Point Centre(cv::Point p) const { return At(p.x + 0.5, p.y + 0.5); }
};

// The panel's size for an image of `size`: at most `panel_width` wide and
// twice that tall; an image narrower than half of that is enlarged by a
// whole factor, as far as the height allows. A photograph of any shape so
// gives a panel of bounded size, well inside what the JPEG encoder takes.
double PanelScale(cv::Size size, int panel_width) {
  if (size.width <= 0 || size.height <= 0) return 1.0;
  double scale = size.width > panel_width ? static_cast<double>(panel_width) / size.width
                                          : std::max(1, panel_width / size.width);
  const double tallest = static_cast<double>(kTallestPanel) * panel_width;
  if (size.height * scale > tallest) {
    scale = tallest / size.height;
    if (scale >= 1.0) scale = std::floor(scale);
  }
  return scale;
}

// The scaled image's size in a panel.
cv::Size ScaledSize(cv::Size size, double scale) {
  return {std::max(1, static_cast<int>(std::lround(size.width * scale))),
          std::max(1, static_cast<int>(std::lround(size.height * scale)))};
}

// A panel is at least half the panel width wide, so that its title and the
// caption beside it have room however narrow the photograph; the image
// lies at its left.
int PanelCanvasWidth(cv::Size scaled, int panel_width) {
  return std::max(scaled.width, panel_width / 2);
}

Panel MakePanel(const cv::Mat& bgr, cv::Size size, int panel_width) {
  Panel panel;
  panel.scale = PanelScale(size, panel_width);
  const cv::Size out = ScaledSize(size, panel.scale);
  const int canvas_width = PanelCanvasWidth(out, panel_width);
  if (bgr.empty() || canvas_width != out.width) {
    panel.image = cv::Mat(out.height, canvas_width, CV_8UC3, kBackground);
  }
  if (bgr.empty()) return panel;
  const int interpolation = panel.scale < 1.0 ? cv::INTER_AREA : cv::INTER_NEAREST;
  if (canvas_width == out.width) {
    cv::resize(bgr, panel.image, out, 0, 0, interpolation);
  } else {
    cv::Mat scaled;
    cv::resize(bgr, scaled, out, 0, 0, interpolation);
    scaled.copyTo(panel.image(cv::Rect(0, 0, out.width, out.height)));
  }
  return panel;
}

void DrawLine(Panel& panel, cv::Point a, cv::Point b, const cv::Scalar& colour, int thickness) {
  cv::line(panel.image, a, b, colour, thickness, cv::LINE_AA, kShift);
}

// The outline of the pixels of `box` (columns x..x+width-1, rows
// y..y+height-1).
void DrawBox(Panel& panel, const cv::Rect& box, const cv::Scalar& colour, int thickness) {
  const cv::Point tl = panel.At(box.x, box.y);
  const cv::Point br = panel.At(box.x + box.width, box.y + box.height);
  cv::rectangle(panel.image, tl, br, colour, thickness, cv::LINE_AA, kShift);
}

void DrawMark(Panel& panel, cv::Point p, const cv::Scalar& colour, const std::string& label) {
  const cv::Point c = panel.Centre(p);
  const int radius = static_cast<int>(std::lround(std::max(7.0, 2.0 * panel.scale) * kOne));
  cv::circle(panel.image, c, radius, colour, 2, cv::LINE_AA, kShift);
  if (!label.empty()) {
    const cv::Point text(c.x / static_cast<int>(kOne) + 8, c.y / static_cast<int>(kOne) - 8);
    PictureText().Draw(panel.image, label, text, kMarkText, colour, true);
  }
}

// A binary image as grey BGR with its white at `white` so that the drawings
// over it stand out.
cv::Mat DimmedBgr(const cv::Mat& gray, double white) {
  cv::Mat scaled;
  gray.convertTo(scaled, CV_8U, white / 255.0);
  cv::Mat bgr;
  cv::cvtColor(scaled, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

// Text fitted into `width` pixels: the largest size up to `largest` at
// which the widest line fits, or the least size.
int FitSize(const std::vector<std::string>& lines, int width, int largest, bool bold = false) {
  const TextPainter& text = PictureText();
  const auto widest = [&](int size) {
    int w = 1;
    for (const std::string& line : lines) w = std::max(w, text.Measure(line, size, bold).width);
    return w;
  };
  const int at_largest = widest(largest);
  if (at_largest <= width) return largest;
  // The width grows about in proportion to the size; hinting may round a
  // size's glyphs up, so step down until it fits.
  int size = std::clamp(largest * width / at_largest, kLeastText, largest);
  while (size > kLeastText && widest(size) > width) --size;
  return size;
}

// A panel with its title bar on top.
cv::Mat Titled(const cv::Mat& image, const std::string& title) {
  cv::Mat out(image.rows + kTitleHeight, image.cols, CV_8UC3, kBackground);
  image.copyTo(out(cv::Rect(0, kTitleHeight, image.cols, image.rows)));
  const int size = FitSize({title}, image.cols - 8, kTitleText);
  PictureText().Draw(out, title, cv::Point(4, kTitleHeight - 6), size, kText);
  return out;
}

void NotReached(Panel& panel, const std::string& why) {
  const int size = FitSize({why}, panel.image.cols - 16, kCaptionText);
  PictureText().Draw(panel.image, why, cv::Point(8, panel.image.rows / 2), size, kText);
}

// ---- What the measurement handed out (MeasureTrace). ----

// The stripe scan gave its summary, so the band and the turned image exist.
bool PastStripeScan(const MeasureTrace& m) { return m.ended_at == MeasureStage::kAlignment; }

// The turned plain binary image, empty when the measurement ended before it.
cv::Mat TurnedImage(const PhotoTrace& trace) {
  return PastStripeScan(trace.measure) ? trace.measure.alignment.dst : cv::Mat();
}

// The trimming box after its limits: columns and rows from its minimum up
// to, not including, its maximum.
cv::Rect TrimRect(const PhotoTrace& trace) { return trace.measure.alignment.box.Pixels(); }

void DrawMeasureOnClosed(const PhotoTrace& trace, Panel& panel) {
  const MeasureTrace& m = trace.measure;
  if (m.ended_at == MeasureStage::kNone) return;
  // Each run covers its white pixels: from the left edge of its first white
  // pixel to the left edge of its closing black pixel, on the pixels' rows.
  for (std::size_t i = 0; i < m.runs.size(); ++i) {
    const WhiteRun& run = m.runs[i];
    const bool counted = i < m.count.long_runs.size() && m.count.long_runs[i];
    DrawLine(panel, panel.At(run.first.x, run.first.y + 0.5),
             panel.At(run.closing.x, run.closing.y + 0.5), counted ? kCounted : kShort,
             std::max(3, static_cast<int>(std::lround(panel.scale))));
  }
  if (!PastStripeScan(m)) return;

  // The band's top and bottom: the scan line shifted up and down, which
  // passes through rows white_y_min and white_y_max at the representative
  // run.
  const int up = m.count.summary.y_coordinate - m.band.white_y_min;
  const int down = m.band.white_y_max - m.count.summary.y_coordinate;
  for (const int shift : {-up, down}) {
    const cv::Point a(
        m.count.summary.x_min,
        line_y(m.count.summary.vec1, m.count.summary.vec2, m.count.summary.x_min) + shift);
    const cv::Point b(
        m.count.summary.x_max,
        line_y(m.count.summary.vec1, m.count.summary.vec2, m.count.summary.x_max) + shift);
    DrawLine(panel, panel.Centre(a), panel.Centre(b), kBand, 1);
  }
  if (m.count.index_width >= 0 &&
      static_cast<std::size_t>(m.count.index_width) < m.count.ind_sorted.size()) {
    const std::size_t rep =
        static_cast<std::size_t>(m.count.ind_sorted[static_cast<std::size_t>(m.count.index_width)]);
    if (rep < m.runs.size()) {
      const cv::Point mid(static_cast<int>(m.runs[rep].midpoint.x), m.count.summary.y_coordinate);
      DrawLine(panel, panel.Centre({mid.x, m.band.white_y_min}),
               panel.Centre({mid.x, m.band.white_y_max}), kBand, 1);
    }
  }
  DrawMark(panel, m.count.summary.left, kEnds, "L");
  DrawMark(panel, m.count.summary.right, kEnds, "R");
}

void DrawMeasureOnTurned(const PhotoTrace& trace, Panel& panel) {
  const MeasureTrace& m = trace.measure;
  DrawBox(panel, m.alignment.box.Outline(), kTrim, 2);
  DrawMark(panel, m.alignment.left_rt, kEnds, "L");
  DrawMark(panel, m.alignment.right_rt, kEnds, "R");
}

std::string Range(int first, int after) {
  if (after <= first) return Say(kNone);
  return std::to_string(first) + ".." + std::to_string(after - 1);
}

void AppendMeasureCaption(const PhotoTrace& trace, std::vector<std::string>* lines) {
  const MeasureTrace& m = trace.measure;
  if (m.ended_at == MeasureStage::kNone) return;
  const long counted = std::count(m.count.long_runs.begin(), m.count.long_runs.end(), true);
  const std::string runs = std::to_string(m.runs.size());
  lines->push_back(m.count.long_runs.empty() ? Say(kRuns, {runs})
                                             : Say(kRunsLonger, {runs, std::to_string(counted),
                                                                 Fixed(m.count.end_threshold, 2)}));
  if (m.runs.size() < 2) return;
  lines->push_back(
      Say(kWidth, {Fixed(m.count.summary.white_width, 2), Fixed(m.count.first_width, 2)}));
  if (!PastStripeScan(m)) return;

  lines->push_back(
      Say(kEndsCaption, {PointText(m.count.summary.left), PointText(m.count.summary.right),
                         Fixed(m.count.crosswalk_dist, 1)}));
  lines->push_back(
      Say(kBandCaption, {std::to_string(m.band.white_y_min), std::to_string(m.band.white_y_max),
                         std::to_string(m.count.summary.y_coordinate)}));
  lines->push_back(Say(kTurn, {Fixed(m.alignment.theta, 2), PointText(m.alignment.left_rt),
                               PointText(m.alignment.right_rt)}));
  lines->push_back(Say(kTrimming, {Range(m.alignment.box.x_min, m.alignment.box.x_max),
                                   Range(m.alignment.box.y_min, m.alignment.box.y_max)}));
  lines->push_back(
      Say(kArea, {std::to_string(m.alignment.white_count), Fixed(m.alignment.white_area_gt, 2),
                  Fixed(m.count.summary.white_width, 2),
                  std::to_string(m.band.white_y_max - m.band.white_y_min),
                  std::to_string(m.count.summary.cw_num - 1)}));
}

// "white 195 / ideal 260.00" when the measurement got that far; empty
// otherwise.
std::string WhiteAgainstIdeal(const PhotoTrace& trace) {
  const MeasureTrace& m = trace.measure;
  if (!PastStripeScan(m)) return "";
  std::string text = "white ";
  text += std::to_string(m.alignment.white_count);
  text += " / ideal ";
  text += Fixed(m.alignment.white_area_gt, 2);
  return text;
}

// A closed outline through points given in the photograph's pixel units.
void DrawOutline(Panel& panel, const std::vector<cv::Point2d>& points, const cv::Scalar& colour,
                 int thickness) {
  std::vector<cv::Point> at;
  for (const cv::Point2d& p : points) at.push_back(panel.At(p.x, p.y));
  cv::polylines(panel.image, at, true, colour, thickness, cv::LINE_AA, kShift);
}

// A quadrilateral and the stripes' rectangles of its rectified plane, taken
// back into the photograph.
void DrawStripes(Panel& panel, const std::vector<cv::Point2d>& quad_in_photo, cv::Size plane_size,
                 const std::vector<second::Stripe>& stripes) {
  DrawOutline(panel, quad_in_photo, kSecond, 2);
  if (plane_size.width <= 0 || plane_size.height <= 0) return;
  const cv::Mat to_photo(second::PlaneToPhoto(quad_in_photo, plane_size));
  for (const second::Stripe& stripe : stripes) {
    const cv::Rect2d& r = stripe.rect;
    const std::vector<cv::Point2d> corners = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    std::vector<cv::Point2d> in_photo;
    cv::perspectiveTransform(corners, in_photo, to_photo);
    DrawOutline(panel, in_photo, kSecond, 1);
  }
}

// The second reading's row (its quadrilateral) and each stripe's rectangle,
// and so each further piece of the row.
void DrawSecondReading(Panel& panel, const second::SecondReading& second) {
  if (!second.ok() || second.quad.size() != 4) return;
  DrawStripes(panel, second.quad, second.rectified_size, second.stripes);
  for (const second::RowPiece& piece : second.pieces)
    if (piece.quad.size() == 4) DrawStripes(panel, piece.quad, piece.rectified_size, piece.stripes);
}

// The photograph with the chosen template's box and the widened box, and
// the second reading's row and stripes.
cv::Mat PhotoPanel(const InspectSubject& subject, const PhotoTrace& trace, cv::Size size,
                   int panel_width) {
  Panel panel = MakePanel(subject.photo, size, panel_width);
  if (subject.photo.empty()) {
    NotReached(panel, Say(kUnreadable));
  } else {
    if (subject.second != nullptr) DrawSecondReading(panel, *subject.second);
    if (trace.located) {
      DrawBox(panel, trace.locate.widened, kWidened, 2);
      DrawBox(panel, trace.locate.matched, kMatched, 2);
    }
  }
  return Titled(
      panel.image,
      Say(subject.second != nullptr && subject.second->ok() ? kPhotoSecondTitle : kPhotoTitle));
}

// The closed binary image with the scan line, its runs, the crossing's
// ends and the band rows.
cv::Mat ClosedPanel(const PhotoTrace& trace, cv::Size size, int panel_width) {
  Panel panel =
      MakePanel(trace.closed.empty() ? cv::Mat() : DimmedBgr(trace.closed, 190), size, panel_width);
  if (trace.closed.empty()) {
    NotReached(panel, Say(kNoCutout));
  } else if (!trace.has_line) {
    NotReached(panel, Say(kNoWhite));
  } else {
    DrawLine(panel, panel.Centre(trace.line.vec1), panel.Centre(trace.line.vec2), kScanLine, 1);
    DrawMeasureOnClosed(trace, panel);
  }
  return Titled(panel.image, Say(kClosedTitle));
}

// The turned plain binary image with the trimming box and the white pixels
// counted in it: green, or grey when the rate was clamped to 0 %.
cv::Mat TurnedPanel(const PhotoTrace& trace, bool clamped_zero, cv::Size size, int panel_width) {
  const std::string title = Say(clamped_zero ? kTurnedClampedTitle : kTurnedTitle);
  const cv::Mat turned = TurnedImage(trace);
  if (turned.empty()) {
    Panel panel = MakePanel(cv::Mat(), size, panel_width);
    NotReached(panel, Say(kNotTurned));
    return Titled(panel.image, title);
  }
  cv::Mat bgr = DimmedBgr(turned, 150);
  const cv::Rect box = TrimRect(trace) & cv::Rect(0, 0, turned.cols, turned.rows);
  if (box.area() > 0) {
    const cv::Mat white = turned(box) == 255;
    bgr(box).setTo(clamped_zero ? kWhiteDoubtful : kWhiteCounted, white);
  }
  Panel panel = MakePanel(bgr, size, panel_width);
  DrawMeasureOnTurned(trace, panel);
  return Titled(panel.image, title);
}

// A line of text cut into lines no wider than `width` at `size`: each cut
// after the last space or Japanese comma or full stop that keeps the line
// at least half full, otherwise after the last character that fits.
std::vector<std::string> Wrapped(const std::string& line, int width, int size) {
  const TextPainter& text = PictureText();
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = start;               // the end of the longest start that fits
    std::size_t soft = std::string::npos;  // the last good place to cut
    while (end < line.size()) {
      const std::size_t length = std::max<std::size_t>(1, text::Utf8CharLength(line, end));
      const std::size_t next = std::min(line.size(), end + length);
      if (end > start && text.Measure(line.substr(start, next - start), size).width > width) break;
      const std::string_view c(line.data() + end, next - end);
      end = next;
      if (c == " " || c == "、" || c == "。") soft = end;
    }
    if (end < line.size() && soft != std::string::npos &&
        text.Measure(line.substr(start, soft - start), size).width * 2 >= width)
      end = soft;
    std::string piece = line.substr(start, end - start);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    out.push_back(piece);
    start = end;
    while (start < line.size() && line[start] == ' ') ++start;
  }
  return out;
}

}  // namespace

std::string SecondReadingLine(const second::SecondReading& second) {
  if (!second.ok()) {
    std::string line = "second reading (a check, no templates): none, ";
    line += second::ReasonEn(second.reason);
    return line;
  }
  std::string line = "second reading (pink, a check, no templates): count ";
  line += std::to_string(second.count);
  line += ", wear ";
  line += Fixed(second.wear_rate, 2);
  line += "%";
  return line;
}

std::vector<std::string> DoubtLines(const std::vector<survey::Doubt>& doubts) {
  std::vector<std::string> lines;
  for (const survey::Doubt& d : doubts) {
    std::string line = "疑い: ";
    line += d.reason_ja;
    if (!d.hint_ja.empty()) {
      line += " — 撮り直し: ";
      line += d.hint_ja;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> CaptionLines(const InspectSubject& subject,
                                      const MeasurementResult& result, const PhotoTrace& trace) {
  std::vector<std::string> lines;
  lines.push_back(ReportName(subject.name));

  lines.push_back(result.has_error
                      ? Say(kErrorFigures, {ErrorCodeText(result.error)})
                      : Say(kFigures, {FormatCountField(result.cw_num), FormatRateField(result)}));
  if (result.has_error) {
    lines.push_back(
        survey::ErrorMeaningForUser(ErrorCodeText(result.error), ErrorMeaning(result.error)));
  }

  if (trace.located) {
    const std::string number = std::to_string(trace.locate.template_index + 1);
    const std::string score = Fixed(trace.locate.score, 4);
    if (subject.templates != nullptr && trace.locate.template_index >= 0 &&
        static_cast<std::size_t>(trace.locate.template_index) < subject.templates->size()) {
      const std::size_t index = static_cast<std::size_t>(trace.locate.template_index);
      lines.push_back(Say(kTemplateOf, {number, std::to_string(subject.templates->size()),
                                        ReportName((*subject.templates)[index].name), score}));
    } else {
      lines.push_back(Say(kTemplate, {number, score}));
    }
    const cv::Rect& w = trace.locate.widened;
    lines.push_back(
        Say(kCutout, {std::to_string(w.x) + ".." + std::to_string(w.x + w.width - 1),
                      std::to_string(w.y) + ".." + std::to_string(w.y + w.height - 1)}));
  }
  if (trace.has_line) {
    lines.push_back(
        Say(kScanLineCaption, {PointText(trace.line.vec1), PointText(trace.line.vec2)}));
  }
  AppendMeasureCaption(trace, &lines);
  return lines;
}

cv::Mat DrawInspection(const InspectSubject& subject, const MeasurementResult& result,
                       const PhotoTrace& trace, int panel_width,
                       const std::vector<survey::Doubt>& doubts) {
  // Every image of the pipeline has the photograph's size.
  cv::Size size = subject.photo.size();
  if (size.area() == 0) size = cv::Size(panel_width, panel_width * 3 / 4);
  const cv::Mat photo = PhotoPanel(subject, trace, size, panel_width);
  const cv::Mat closed = ClosedPanel(trace, size, panel_width);
  const cv::Mat turned =
      TurnedPanel(trace, !result.has_error && result.clamped_zero, size, panel_width);

  // The caption fills the fourth cell, made taller when its text needs it.
  std::vector<std::string> lines = CaptionLines(subject, result, trace);
  if (subject.second != nullptr) lines.push_back(SecondReadingLine(*subject.second));
  const int cell_w = photo.cols;
  const TextPainter& text = PictureText();
  // The name is fitted on its own, so that a long one does not shrink the
  // figures; one too long even at the least size is cut at the cell's edge.
  const int name_size = FitSize({lines[0]}, cell_w - 16, kCaptionText);
  const int text_size = FitSize(std::vector<std::string>(lines.begin() + 1, lines.end()),
                                cell_w - 16, kCaptionText, true);
  // Each doubt at the figures' size, wrapped to the cell's width.
  std::vector<std::string> doubt_lines;
  for (const std::string& d : DoubtLines(doubts)) {
    for (std::string& piece : Wrapped(d, cell_w - 16, text_size))
      doubt_lines.push_back(std::move(piece));
  }
  const TextExtent extent = text.Measure("Ag", std::max(name_size, text_size), true);
  const int line_h = extent.ascent + extent.descent + 5;
  const int caption_h =
      std::max(turned.rows, 12 + line_h * static_cast<int>(lines.size() + doubt_lines.size()));

  const int width = 2 * cell_w + kGap;
  const int height = photo.rows + kGap + caption_h;
  cv::Mat picture(height, width, CV_8UC3, cv::Scalar(20, 20, 20));
  photo.copyTo(picture(cv::Rect(0, 0, photo.cols, photo.rows)));
  closed.copyTo(picture(cv::Rect(cell_w + kGap, 0, closed.cols, closed.rows)));
  const int row2 = photo.rows + kGap;
  turned.copyTo(picture(cv::Rect(0, row2, turned.cols, turned.rows)));
  cv::Mat caption = picture(cv::Rect(cell_w + kGap, row2, cell_w, caption_h));
  caption.setTo(kBackground);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int y = 6 + line_h * static_cast<int>(i + 1) - extent.descent - 3;
    const bool figures = i == 1;
    const bool second_line = subject.second != nullptr && i + 1 == lines.size();
    text.Draw(caption, lines[i], cv::Point(8, y), i == 0 ? name_size : text_size,
              figures       ? cv::Scalar(120, 255, 255)
              : second_line ? kSecond
                            : kText,
              figures);
  }
  for (std::size_t i = 0; i < doubt_lines.size(); ++i) {
    const int y = 6 + line_h * static_cast<int>(lines.size() + i + 1) - extent.descent - 3;
    text.Draw(caption, doubt_lines[i], cv::Point(8, y), text_size, kDoubt);
  }
  return picture;
}

std::uint64_t PictureBytes(cv::Size photo, int panel_width) {
  if (photo.area() <= 0) photo = cv::Size(panel_width, panel_width * 3 / 4);
  const cv::Size out = ScaledSize(photo, PanelScale(photo, panel_width));
  const std::uint64_t cell = static_cast<std::uint64_t>(PanelCanvasWidth(out, panel_width));
  const std::uint64_t rows = static_cast<std::uint64_t>(out.height);
  const std::uint64_t panel = 3 * cell * rows;
  const std::uint64_t titled = 3 * cell * (rows + kTitleHeight);
  // The caption cell is as tall as a panel, or as its lines need: a few
  // dozen at most, well inside 1024 rows.
  const std::uint64_t caption_rows = std::max<std::uint64_t>(rows + kTitleHeight, 1024);
  const std::uint64_t picture = 3 * (2 * cell + kGap) * (rows + kTitleHeight + kGap + caption_rows);
  // Three titled panels, the one being made with its scaled image, the
  // picture, and its JPEG with the encoder's buffer (never more than the
  // picture's own pixels each); the text painter's glyphs beside.
  return 3 * titled + 2 * panel + 3 * picture + (std::uint64_t{4} << 20);
}

std::string InspectLine(const std::string& name, const MeasurementResult& result,
                        const PhotoTrace& trace, const std::string& picture_path) {
  std::string line = FormatReportLine(name, result);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  line += "  ";
  if (result.has_error) {
    line += ErrorCodeText(result.error);
  } else {
    line += WhiteAgainstIdeal(trace);
  }
  line += "  ";
  line += picture_path;
  return line;
}

}  // namespace cw
