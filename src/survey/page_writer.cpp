#include "survey/page_writer.h"

#include "config/run_paths.h"
#include "numeric/numeric.h"
#include "platform/files.h"
#include "report/report.h"
#include "survey/rows_file.h"
#include "text/escape.h"
#include "survey/study_figures.h"
#include "survey/thumbnails.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace cw::survey {

namespace resources {
extern const unsigned char kPageHtml[];
extern const std::size_t kPageHtmlSize;
extern const unsigned char kPageCss[];
extern const std::size_t kPageCssSize;
extern const unsigned char kPageJs[];
extern const std::size_t kPageJsSize;
}  // namespace resources

namespace {

// How a user's count is compared, in one sentence (the guides say the same).
constexpr const char* kCountsCompareJa =
    "あなたが数えた縞の本数を、報告の本数が表す縞の本数 (本数 − 1) と比べます。";
constexpr const char* kCountsCompareEn =
    "The stripes you count are compared with the stripes the report's count stands for (the "
    "count less one).";

std::string_view Resource(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

std::string Int(int n) { return std::to_string(n); }
// A figure; never "inf" or "nan" (the rows hold none, but a page must not
// show one either).
std::string Num(double v, int digits) { return std::isfinite(v) ? FixedText(v, digits) : "–"; }

// A text in both languages; the page's style shows the one chosen.
std::string Both(const std::string& ja, const std::string& en) {
  return "<span class=\"ja\">" + text::HtmlEscape(ja) + "</span><span class=\"en\">" +
         text::HtmlEscape(en) + "</span>";
}

// The same for SVG, where a text element is shown or hidden as a whole.
std::string SvgBoth(const std::string& attributes, const std::string& ja, const std::string& en) {
  return "<text class=\"ja\" " + attributes + ">" + text::HtmlEscape(ja) +
         "</text><text class=\"en\" " + attributes + ">" + text::HtmlEscape(en) + "</text>";
}

// Green for intact paint through yellow to red for paint worn away.
std::string WearColour(double wear) {
  const double w = std::clamp(wear, 0.0, 100.0);
  return "hsl(" + Num(120.0 * (1.0 - w / 100.0), 0) + ",75%,42%)";
}

// The clamped 0 is grey: it says nothing of the paint. Any other measured
// rate has its colour, doubts or not (their badges say why to look again).
std::string RowColour(const SurveyRow& r) {
  if (!r.measured) return "#888";
  if (!r.Trusted()) return "#bbb";
  return WearColour(r.wear);
}

// Fills the page's "@@KEY@@" places in one pass over the template, so that
// a filled-in text is never read for places again.
std::string Fill(std::string_view page, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = page.find("@@", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = page.find("@@", open + 2);
    if (close == std::string_view::npos) break;
    out.append(page.substr(at, open - at));
    const auto value = values.find(std::string(page.substr(open + 2, close - open - 2)));
    if (value != values.end()) out += value->second;
    at = close + 2;
  }
  out.append(page.substr(at));
  return out;
}

// The histogram of the trusted wear rates: ten bins of ten points, the last
// holding 100.
std::string Histogram(const std::vector<double>& wears) {
  int bins[10] = {0};
  for (const double w : wears) bins[std::clamp(static_cast<int>(w / 10.0), 0, 9)] += 1;
  const int top = std::max(1, *std::max_element(std::begin(bins), std::end(bins)));
  const int w = 380, h = 160, left = 20, bottom = 24, bar = 32;
  std::string s = "<svg id=\"histogram\" width=\"" + Int(w) + "\" height=\"" + Int(h) +
                  "\" role=\"img\" aria-label=\"摩耗率の分布 (wear rates)\">";
  s += "<line x1=\"" + Int(left) + "\" y1=\"" + Int(h - bottom) + "\" x2=\"" + Int(w) + "\" y2=\"" +
       Int(h - bottom) + "\" stroke=\"#555\"/>";
  for (int i = 0; i < 10; ++i) {
    const int bh = (h - bottom - 16) * bins[i] / top;
    const int x = left + i * bar;
    s += "<rect x=\"" + Int(x + 2) + "\" y=\"" + Int(h - bottom - bh) + "\" width=\"" +
         Int(bar - 4) + "\" height=\"" + Int(bh) + "\" fill=\"" + WearColour(i * 10.0 + 5.0) +
         "\"><title>" + Int(i * 10) + "–" + Int(i * 10 + 10) + " %: " + Int(bins[i]) +
         "</title></rect>";
    if (bins[i] > 0) {
      s += "<text x=\"" + Int(x + bar / 2) + "\" y=\"" + Int(h - bottom - bh - 3) +
           "\" text-anchor=\"middle\">" + Int(bins[i]) + "</text>";
    }
    s += "<text x=\"" + Int(x) + "\" y=\"" + Int(h - 8) + "\" text-anchor=\"middle\">" +
         Int(i * 10) + "</text>";
  }
  s += "<text x=\"" + Int(left + 10 * bar) + "\" y=\"" + Int(h - 8) +
       "\" text-anchor=\"middle\">100</text><text x=\"" + Int(w - 2) + "\" y=\"" + Int(h - 8) +
       "\" text-anchor=\"end\">%</text></svg>";
  return s;
}

// The GPS panel: longitude across, latitude up, the same scale on both (at
// the survey's latitude), each point linked to its row.
std::string GpsPanel(const std::vector<SurveyRow>& rows) {
  double lon0 = 1e9, lon1 = -1e9, lat0 = 1e9, lat1 = -1e9;
  for (const SurveyRow& r : rows) {
    if (!r.exif.has_position) continue;
    lon0 = std::min(lon0, r.exif.longitude);
    lon1 = std::max(lon1, r.exif.longitude);
    lat0 = std::min(lat0, r.exif.latitude);
    lat1 = std::max(lat1, r.exif.latitude);
  }
  const double mid = (lat0 + lat1) / 2.0;
  const double kx = std::max(0.05, std::cos(mid * 3.14159265358979 / 180.0));
  const double span = std::max({(lon1 - lon0) * kx, lat1 - lat0, 1e-5});
  const int size = 420, pad = 90;
  const double scale = (size - 2 * pad) / span;
  const double cx = (lon0 + lon1) / 2.0, cy = mid;
  auto px = [&](double lon) { return size / 2.0 + (lon - cx) * kx * scale; };
  auto py = [&](double lat) { return size / 2.0 - (lat - cy) * scale; };
  std::string s = "<svg id=\"gps\" width=\"" + Int(size) + "\" height=\"" + Int(size) +
                  "\" role=\"img\" aria-label=\"撮影位置 (photograph positions)\">";
  s += "<rect x=\"0.5\" y=\"0.5\" width=\"" + Int(size - 1) + "\" height=\"" + Int(size - 1) +
       "\" fill=\"#fff\" stroke=\"#999\"/>";
  // Axis labels at the survey's extremes: longitude below, latitude at the left.
  s += "<text x=\"" + Num(px(lon0), 0) + "\" y=\"" + Int(size - 22) + "\" text-anchor=\"middle\">" +
       Num(lon0, 5) + "°</text>";
  s += "<text x=\"" + Num(px(lon1), 0) + "\" y=\"" + Int(size - 8) + "\" text-anchor=\"middle\">" +
       Num(lon1, 5) + "°</text>";
  s += SvgBoth("x=\"" + Int(size / 2) + "\" y=\"" + Int(size - 8) + "\" text-anchor=\"middle\"",
               "経度", "longitude");
  s += "<text x=\"4\" y=\"" + Num(py(lat1) + 4, 0) + "\">" + Num(lat1, 5) + "°</text>";
  s += "<text x=\"4\" y=\"" + Num(py(lat0) + 4, 0) + "\">" + Num(lat0, 5) + "°</text>";
  s += SvgBoth("x=\"4\" y=\"14\"", "緯度", "latitude");
  s += "<line x1=\"" + Num(px(lon0), 0) + "\" y1=\"" + Int(size - 34) + "\" x2=\"" +
       Num(px(lon1), 0) + "\" y2=\"" + Int(size - 34) + "\" stroke=\"#999\"/>";
  s += "<line x1=\"80\" y1=\"" + Num(py(lat1), 0) + "\" x2=\"80\" y2=\"" + Num(py(lat0), 0) +
       "\" stroke=\"#999\"/>";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SurveyRow& r = rows[i];
    if (!r.exif.has_position) continue;
    const bool doubtful = !r.doubts.empty();
    s += "<a href=\"#row-" + std::to_string(i) + "\"><circle cx=\"" + Num(px(r.exif.longitude), 1) +
         "\" cy=\"" + Num(py(r.exif.latitude), 1) + "\" r=\"6\" fill=\"" + RowColour(r) +
         "\" stroke=\"#222\" stroke-width=\"" + (doubtful ? "2" : "0.5") + "\"" +
         (doubtful ? " stroke-dasharray=\"2 2\"" : "") + "><title>" + text::HtmlEscape(r.name) +
         ": " + text::HtmlEscape(r.rate) + (r.measured ? " %" : "") + (doubtful ? " (?)" : "") +
         "</title></circle></a>";
  }
  s += "</svg>";
  return s;
}

std::string Figure(const char* id, const std::string& label, const std::string& value) {
  return std::string("<tr><td>") + label + "</td><td id=\"" + id + "\">" + value + "</td></tr>";
}

// A merged survey: which survey each row came from and, by a letter, the
// values it was measured with; the section below the summary lists the
// values of each letter and the surveys measured with them.
struct Origins {
  bool merged = false;
  std::vector<std::string> values;  // the distinct values, in the rows' order; letter = index
  std::string Letter(const std::string& v) const {
    const auto at = std::find(values.begin(), values.end(), v);
    return std::string(1,
                       static_cast<char>('A' + std::min<std::ptrdiff_t>(at - values.begin(), 25)));
  }
};

Origins OriginsOf(const std::vector<SurveyRow>& rows) {
  Origins o;
  for (const SurveyRow& r : rows) {
    if (r.survey.empty()) continue;
    o.merged = true;
    if (std::find(o.values.begin(), o.values.end(), r.values) == o.values.end()) {
      o.values.push_back(r.values);
    }
  }
  return o;
}

std::string ValuesSection(const std::vector<SurveyRow>& rows, const Origins& o) {
  if (!o.merged) return {};
  std::string items;
  for (const std::string& v : o.values) {
    std::vector<std::string> surveys;
    for (const SurveyRow& r : rows) {
      if (r.values == v && std::find(surveys.begin(), surveys.end(), r.survey) == surveys.end()) {
        surveys.push_back(r.survey);
      }
    }
    std::string names;
    for (const std::string& s : surveys) names += (names.empty() ? "" : ", ") + s;
    items += "<li class=\"values\" data-letter=\"" + o.Letter(v) + "\"><b>" + o.Letter(v) +
             "</b>: " + text::HtmlEscape(v) + " — " + Both("調査 ", "surveys ") +
             text::HtmlEscape(names) + "</li>";
  }
  const std::string lead =
      o.values.size() > 1
          ? Both(
                "この調査は異なる値で測定された調査をまとめたものです。各行の「値」欄の文字が、その"
                "行の値を示します。",
                "This survey merges surveys measured with different values: each row's "
                "Values column gives the letter of the values it was measured with.")
          : Both("まとめた調査はすべて同じ値で測定されました。",
                 "Every merged survey was measured with the same values.");
  return "<section id=\"merged-values\"><h2>" +
         Both("まとめた調査と測定の値", "Merged surveys and their values") + "</h2><p>" + lead +
         "</p><ul>" + items + "</ul></section>";
}

std::string RowHtml(std::size_t i, const SurveyRow& r, int user_count, bool with_counts,
                    const Origins& origins) {
  // A link only to a plain file of the folder.
  const bool linked = IsPlainPictureName(r.picture);
  const std::string picture = text::HtmlEscape(text::UrlPath(r.picture));
  const bool doubtful = !r.doubts.empty();
  std::string s = "<tr id=\"row-" + std::to_string(i) + "\" data-order=\"" + std::to_string(i) +
                  "\" class=\"" + (doubtful ? "doubtful" : "undoubtful") + "\">";
  if (linked) {
    s += "<td><a href=\"" + picture + "\"><img loading=\"lazy\" alt=\"\" src=\"" +
         text::HtmlEscape(text::UrlPath(ThumbnailPath(r.picture))) + "\"></a></td>";
    s += "<td class=\"name\"><a href=\"" + picture + "\">" + text::HtmlEscape(r.name) + "</a></td>";
  } else {
    s += "<td></td><td class=\"name\">" + text::HtmlEscape(r.name) + "</td>";
  }
  s += "<td class=\"num count\"" + std::string(r.measured ? "" : " data-v=\"\"") + ">" +
       text::HtmlEscape(r.count) + "</td>";
  s += "<td class=\"num rate\" data-v=\"" + (r.measured ? Num(r.wear, 2) : std::string()) + "\">";
  if (r.measured) {
    s += !r.Trusted()
             ? "<span class=\"swatch doubtful\"></span> "
             : "<span class=\"swatch\" style=\"background:" + WearColour(r.wear) + "\"></span> ";
  }
  s += text::HtmlEscape(r.rate) + "</td>";
  // The second reading beside the report's figures; without one, why.
  s += "<td class=\"num second second-count\" data-v=\"" + SecondCountText(r) + "\">" +
       SecondCountText(r) + "</td>";
  s += "<td class=\"num second second-rate\" data-v=\"" + SecondRateText(r) + "\">";
  if (r.has_second) {
    s += SecondRateText(r);
  } else if (!r.second_reason.empty()) {
    s += "<span class=\"no-second\" data-reason=\"" + text::HtmlEscape(r.second_reason) + "\">" +
         Both(SecondReasonJa(r), SecondReasonEn(r)) + "</span>";
  }
  s += "</td>";
  s += "<td class=\"doubt\">";
  for (const Doubt& d : r.doubts) {
    s += "<span class=\"badge\" data-code=\"" + text::HtmlEscape(d.code) + "\">" +
         Both(d.reason_ja, d.reason_en) + "</span>";
    if (!d.hint_ja.empty() || !d.hint_en.empty()) {
      s += "<span class=\"hint\">" + Both(d.hint_ja, d.hint_en) + "</span>";
    }
  }
  // What else the measurement shows, on a doubtful row only.
  for (const Doubt& d : r.explanations) {
    s += "<span class=\"why\" data-code=\"" + text::HtmlEscape(d.code) + "\">" +
         Both(d.reason_ja, d.reason_en) + "</span>";
    if (!d.hint_ja.empty() || !d.hint_en.empty()) {
      s += "<span class=\"hint\">" + Both(d.hint_ja, d.hint_en) + "</span>";
    }
  }
  s += "</td>";
  s += "<td class=\"error\" data-v=\"" + text::HtmlEscape(r.error_code) + "\">" +
       text::HtmlEscape(r.error_code);
  if (!r.error_code.empty()) {
    s += ": " + Both(ErrorMeaningJa(r.error_code), r.error_meaning);
    const Words hint = ErrorHint(r.error_code);
    if (!hint.en.empty()) {
      s += "<span class=\"hint\">" + Both(std::string(hint.ja), std::string(hint.en)) + "</span>";
    }
  }
  s += "</td>";
  s += "<td class=\"template\">" + text::HtmlEscape(r.template_name) + "</td>";
  s += "<td class=\"num score\">" + text::HtmlEscape(r.TemplateScoreText()) + "</td>";
  s += "<td class=\"num lat\">" + (r.exif.has_position ? Num(r.exif.latitude, 6) : "") + "</td>";
  s += "<td class=\"num lon\">" + (r.exif.has_position ? Num(r.exif.longitude, 6) : "") + "</td>";
  s += "<td class=\"num alt\">" + (r.exif.has_altitude ? Num(r.exif.altitude, 1) : "") + "</td>";
  s += "<td class=\"taken\">" + text::HtmlEscape(r.exif.taken) + "</td>";
  if (with_counts) {
    s += "<td class=\"num user-count";
    if (user_count >= 0 && StripesOf(r) != user_count) s += " mismatch";
    s += "\">" + (user_count >= 0 ? Int(user_count) : std::string()) + "</td>";
  }
  if (origins.merged) {
    s += "<td class=\"survey\">" + text::HtmlEscape(r.survey) + "</td><td class=\"values\">" +
         origins.Letter(r.values) + "</td>";
  }
  s += "</tr>\n";
  return s;
}

}  // namespace

int StripesOf(const SurveyRow& row) { return row.measured ? row.cw_num - 1 : -1; }

namespace {

// A name of counts.csv names the row: its report name, its file name, or
// the report's name with ".JPG" in any letter case.
bool NamesRow(const std::string& name, const SurveyRow& row) {
  return name == row.name || name == row.source ||
         (platform::IsPhotoFileName(name) && NameOf(name) == NameOf(row.source));
}

}  // namespace

std::vector<std::string> UnmatchedCountNames(const std::vector<SurveyRow>& rows,
                                             const std::map<std::string, int>& user_counts) {
  std::vector<std::string> names;
  for (const auto& entry : user_counts) {
    const std::string& name = entry.first;
    if (std::none_of(rows.begin(), rows.end(),
                     [&](const SurveyRow& r) { return NamesRow(name, r); })) {
      names.push_back(name);
    }
  }
  return names;
}

int RowsDifferingFromReport(const std::vector<SurveyRow>& rows,
                            const std::vector<std::string>& lines) {
  const std::size_t common = std::min(rows.size(), lines.size());
  int differing = static_cast<int>(std::max(rows.size(), lines.size()) - common);
  for (std::size_t i = 0; i < common; ++i) {
    const std::optional<ReportLine> line = ParseReportLine(lines[i]);
    const SurveyRow& r = rows[i];
    const bool same = line && line->name == r.name && line->error == !r.measured &&
                      (line->error || (line->count == r.cw_num && line->rate == r.rate));
    if (!same) ++differing;
  }
  return differing;
}

int UserCountFor(const SurveyRow& row, const std::map<std::string, int>& user_counts) {
  for (const std::string& key : {row.name, row.source}) {
    const auto it = user_counts.find(key);
    if (it != user_counts.end()) return it->second;
  }
  // A name written as a file name (any letter case of .JPG) names the
  // photograph the listing names so.
  for (const auto& [name, count] : user_counts) {
    if (platform::IsPhotoFileName(name) && NameOf(name) == NameOf(row.source)) return count;
  }
  return -1;
}

bool MedianWear(const std::vector<SurveyRow>& rows, double* median) {
  std::vector<double> v;
  for (const SurveyRow& r : rows) {
    if (r.Trusted()) v.push_back(r.wear);
  }
  if (v.empty()) return false;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  *median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
  return true;
}

std::string SurveyHtml(const std::vector<SurveyRow>& rows,
                       const std::map<std::string, int>& user_counts, const ReportCheck& check) {
  std::vector<double> wears;
  int errors = 0, doubtful = 0, located = 0, measured = 0;
  for (const SurveyRow& r : rows) {
    if (r.measured) ++measured;
    if (!r.measured) ++errors;
    if (r.Trusted()) wears.push_back(r.wear);
    if (!r.doubts.empty()) ++doubtful;
    if (r.exif.has_position) ++located;
  }
  double mean = 0.0;
  for (const double w : wears) mean += w;
  if (!wears.empty()) mean /= static_cast<double>(wears.size());
  double median = 0.0;
  const bool has_median = MedianWear(rows, &median);

  std::string summary;
  summary += Figure("n-photos", Both("写真", "Photographs"), Int(static_cast<int>(rows.size())));
  summary += Figure("n-errors", Both("ERROR 行", "ERROR lines"), Int(errors));
  summary += Figure("n-measured", Both("測定できた写真", "Measured"), Int(measured));
  summary += Figure("n-doubtful", Both("疑わしい測定", "Doubtful"), Int(doubtful));
  summary += Figure("median-wear",
                    Both("摩耗率の中央値 (測れた行すべて、0 に切り詰めた率を除く)",
                         "Median wear (every measured line but a rate clamped to 0)"),
                    has_median ? Num(median, 2) + " %" : "–");
  summary += Figure("mean-wear",
                    Both("摩耗率の平均 (測れた行すべて、0 に切り詰めた率を除く)",
                         "Mean wear (every measured line but a rate clamped to 0)"),
                    wears.empty() ? "–" : Num(mean, 2) + " %");
  summary += Figure("n-located", Both("GPS 位置のある写真", "With a GPS position"), Int(located));

  // The user's own counts, where there are any.
  int counted = 0, agree = 0;
  std::vector<int> user(rows.size(), -1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    user[i] = UserCountFor(rows[i], user_counts);
    if (user[i] < 0) continue;
    ++counted;
    if (StripesOf(rows[i]) == user[i]) ++agree;
  }
  const bool with_counts = counted > 0;
  std::string accuracy;
  if (with_counts) {
    const std::string share = Num(100.0 * agree / counted, 0);
    accuracy = "<section id=\"accuracy\"><h2 id=\"head-accuracy\">" +
               Both("この調査の精度 (あなたが数えた本数との一致)",
                    "This survey's accuracy (agreement with the counts you made)") +
               "</h2><p>" +
               Both("input/counts.csv で本数を数えた " + Int(counted) +
                        " 枚のうち、プログラムの本数が一致したのは " + Int(agree) + " 枚 (" +
                        share + " %) です。",
                    "Of the " + Int(counted) +
                        " photographs whose stripes you counted in input/counts.csv, the program's "
                        "count agrees on " +
                        Int(agree) + " (" + share + " %).") +
               " " + Both(kCountsCompareJa, kCountsCompareEn) +
               " <span id=\"agree-share\" data-agree=\"" + Int(agree) + "\" data-counted=\"" +
               Int(counted) + "\"></span></p></section>";
  }

  const Origins origins = OriginsOf(rows);
  // Whether the figures are the report's, said at the top when not.
  std::string report_check;
  std::string same_ja = "本数と摩耗率は results.txt と同じ値です。";
  std::string same_en = "The count and the wear rate are the report's own figures. ";
  if (check.checked && (!check.readable || check.differing > 0)) {
    same_ja.clear();
    same_en.clear();
    const std::string ja =
        check.readable
            ? "この調査の数値は " + check.report + " と合っていません。" + Int(check.differing) +
                  " 行で本数か摩耗率が違うか、片方にしか行がありません (別の実行か、別の値で"
                  "測ったものです)。そろえるには crosswalk と crosswalk-inspect を同じ値で続けて"
                  "実行してください。"
            : check.report + " を読めないため、この調査の数値を報告と比べられませんでした。";
    const std::string en =
        check.readable
            ? "This survey's figures do not match " + check.report + ": on " +
                  Int(check.differing) +
                  " rows the count or the wear rate differs, or only one of them has the line "
                  "(another run, or other values). Run crosswalk and then crosswalk-inspect with "
                  "the same values to make them agree."
            : check.report +
                  " cannot be read, so this survey's figures could not be compared with the "
                  "report.";
    report_check = "<p id=\"report-check\" data-differing=\"" + Int(check.differing) + "\">" +
                   Both(ja, en) + "</p>\n";
  }

  std::string row_html;
  for (std::size_t i = 0; i < rows.size(); ++i)
    row_html += RowHtml(i, rows[i], user[i], with_counts, origins);

  const std::string study = "<p class=\"ja\">" + text::HtmlEscape(kStudySummaryJa) +
                            "</p><p class=\"en\">" + text::HtmlEscape(kStudySummary) +
                            "</p><pre id=\"study\" class=\"ja\">" +
                            text::HtmlEscape(kStudyTableJa, true) + "</pre><pre class=\"en\">" +
                            text::HtmlEscape(kStudyTable, true) + "</pre>";

  const std::map<std::string, std::string> values = {
      {"STYLE", std::string(Resource(resources::kPageCss, resources::kPageCssSize))},
      {"SCRIPT", std::string(Resource(resources::kPageJs, resources::kPageJsSize))},
      {"SUMMARY", summary},
      {"REPORT_CHECK", report_check},
      {"SAME_JA", text::HtmlEscape(same_ja)},
      {"SAME_EN", text::HtmlEscape(same_en)},
      {"HISTOGRAM", Histogram(wears)},
      {"GPS", located > 0 ? "<div><h2 id=\"head-gps\">" + Both("撮影位置", "Positions") + "</h2>" +
                                GpsPanel(rows) + "</div>"
                          : std::string()},
      {"ACCURACY", accuracy},
      {"COUNT_HEAD", with_counts ? "<th data-type=\"num\" data-first=\"ascending\">" +
                                       Both("あなたの本数", "Your count") + "</th>"
                                 : std::string()},
      {"SURVEY_HEAD", origins.merged ? "<th data-type=\"text\" data-first=\"ascending\">" +
                                           Both("調査", "Survey") +
                                           "</th><th data-type=\"text\" data-first=\"ascending\">" +
                                           Both("値", "Values") + "</th>"
                                     : std::string()},
      {"VALUES", ValuesSection(rows, origins)},
      {"ROWS", row_html},
      {"STUDY", study},
  };
  return Fill(Resource(resources::kPageHtml, resources::kPageHtmlSize), values);
}

}  // namespace cw::survey
