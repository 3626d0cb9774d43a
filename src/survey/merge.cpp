#include "survey/merge.h"

#include "batch/batch.h"
#include "config/tuning.h"
#include "lang/words.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "survey/messages.h"
#include "survey/page_writer.h"
#include "survey/rows_file.h"
#include "survey/survey_files.h"
#include "survey/thumbnails.h"
#include "text/utf8.h"
#include "types.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

namespace cw::survey {
namespace {

using namespace survey_messages;

constexpr const char* kTuningKeys[] = {"gamma",          "num_morpho_iter",      "s_thresh",
                                       "dif_white_line", "standard_white_width", "width_ratio",
                                       "standard_white"};

// The values in the order the configuration file lists them (a rows file
// read back gives them in its own order), so that two bases compare and
// read alike; a key of no known value goes last.
SurveyBasis InKeyOrder(SurveyBasis basis) {
  const auto rank = [](const std::string& key) {
    const auto at = std::find(std::begin(kTuningKeys), std::end(kTuningKeys), key);
    return at - std::begin(kTuningKeys);
  };
  std::stable_sort(basis.values.begin(), basis.values.end(),
                   [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  return basis;
}

// The rows file of a very large survey (a million photographs) is about a
// gigabyte; a picture is far smaller than this.
constexpr std::uint64_t kRowsLimit = std::uint64_t{4} << 30;
constexpr std::uint64_t kFileLimit = std::uint64_t{512} << 20;

bool ReadWhole(const std::string& path, std::uint64_t limit, std::string* text,
               std::string* cause) {
  std::vector<std::uint8_t> bytes;
  platform::FileProblem problem;
  if (!platform::ReadRegularFile(path, limit, &bytes, &problem)) {
    *cause = FileProblemCause(problem);
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}

// A NTFS upper-case letter for the letters of the scripts a road survey's
// names are likely to hold.
char16_t Upper(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
      (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F) ||
      (c >= 0xFF41 && c <= 0xFF5A)) {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c == 0xFF) return 0x178;
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

std::u16string NtfsKey(const std::string& name) {
  std::u16string key;
  std::string_view rest(name);
  while (!rest.empty()) {
    const text::Utf8Char ch = text::DecodeUtf8(rest);
    // A byte that is not UTF-8 (no Windows name holds one) as a lone
    // surrogate: placed, at least, the same way every time.
    const char32_t code = ch.valid ? ch.code : 0xDC00 + static_cast<unsigned char>(rest[0]);
    const std::size_t used = ch.valid ? ch.length : 1;
    rest.remove_prefix(used);
    if (code >= 0x10000) {
      key.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      key.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      key.push_back(Upper(static_cast<char16_t>(code)));
    }
  }
  return key;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

bool Ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string StemOf(const std::string& file) {
  const std::size_t dot = file.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string ExtensionOf(const std::string& file) { return file.substr(StemOf(file).size()); }

// A picture name for `wanted` that no picture of the merged survey has yet:
// the same name when free, else "STEM-LABEL.jpg", "STEM-LABEL-2.jpg", ...,
// kept short enough to be a file name.
std::string FreePictureName(const std::string& wanted, const std::string& label,
                            std::set<std::string>* taken) {
  std::string name = wanted;
  for (int n = 1; taken->count(name) != 0; ++n) {
    std::string tail = "-" + label + (n == 1 ? "" : "-" + std::to_string(n)) + ExtensionOf(wanted);
    std::string stem = StemOf(wanted);
    const std::size_t longest = platform::LongestOutputName();
    if (stem.size() + tail.size() > longest) {
      tail = "-" + std::to_string(n) + ExtensionOf(wanted);
      stem.resize(longest > tail.size() ? longest - tail.size() : 0);
      // Not a character cut in two: the last one kept only when whole.
      std::size_t last = stem.size();
      while (last > 0 && (static_cast<unsigned char>(stem[last - 1]) & 0xC0) == 0x80) --last;
      if (last > 0 && text::Utf8CharLength(stem, last - 1) != stem.size() - (last - 1)) {
        stem.resize(last - 1);
      }
    }
    name = stem + tail;
  }
  taken->insert(name);
  return name;
}

}  // namespace

std::string BasisText(const SurveyBasis& basis) {
  std::string out;
  for (const auto& [key, value] : basis.values) {
    out += (out.empty() ? "" : " ") + key + "=" + (value.empty() ? "(unusable)" : value);
  }
  out += "; templates:";
  for (std::size_t i = 0; i < basis.templates.size(); ++i) {
    out += (i == 0 ? " " : ", ") + basis.templates[i].name + " (" +
           basis.templates[i].hash.substr(0, 8) + ")";
  }
  if (basis.templates.empty()) out += " none";
  return out;
}

bool ValuesOfSurvey(const std::string& survey_dir, const RowsFile& rows, SurveyBasis* basis,
                    std::string* error) {
  if (rows.has_basis) {
    *basis = InKeyOrder(rows.basis);
    return true;
  }
  // A rows file of version 1 did not record them: the survey's own
  // configuration and templates, as the programs read them.
  *basis = SurveyBasis();
  Tuning tuning;
  if (!ReadTuning(survey_dir + "input/config.json", &tuning, error)) return false;
  *basis = InKeyOrder(BasisOf(tuning, ReadFolder(survey_dir + "input/template/", /*decode=*/true)));
  return true;
}

std::string ValuesDifference(const SurveyBasis& a, const SurveyBasis& b) {
  std::string out;
  for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) {
    if (a.values[i] != b.values[i]) {
      out += (out.empty() ? "" : ", ") +
             Say(kValueDiffers, {b.values[i].first, b.values[i].second, a.values[i].second});
    }
  }
  if (a.templates != b.templates) out += (out.empty() ? "" : "; ") + Say(kTemplatesDiffer);
  return out;
}

bool LoadSurvey(const std::string& dir_in, LoadedSurvey* survey, std::string* error) {
  const std::string dir = WithSlash(dir_in);
  survey->dir = dir;
  survey->rows.clear();
  survey->report_lines.clear();
  if (!platform::FolderExists(dir)) {
    *error = Say(kNoSurveyFolder, {dir});
    return false;
  }
  if (!platform::FolderExists(dir + "input/crosswalk/")) {
    *error = Say(kNotSurveyFolder, {dir});
    return false;
  }
  const std::vector<std::string> listed = platform::ListPhotoFiles(dir + "input/crosswalk/");

  std::string text, cause;
  const std::string report = dir + "output/results.txt";
  if (!ReadWhole(report, kRowsLimit, &text, &cause)) {
    *error = Say(kNoReport, {report, cause});
    return false;
  }
  if (!text.empty() && text.back() != '\n') {
    *error = Say(kReportCut, {report});
    return false;
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  survey->byte_order_mark = text.rfind(kByteOrderMark, 0) == 0;
  if (survey->byte_order_mark) text.erase(0, kByteOrderMark.size());
  survey->report_lines = SplitLines(text);
  if (survey->report_lines.size() != listed.size()) {
    *error = Say(kReportLines, {report, std::to_string(survey->report_lines.size()),
                                std::to_string(listed.size())});
    return false;
  }

  const std::string rows_path = dir + "output/inspect/" + kRowsFile;
  RowsFile rows_file;
  switch (ReadRowsFile(rows_path, &rows_file, &cause)) {
    case RowsFileRead::kMissing:
      *error =
          Say(kNoRows, {rows_path, FileProblemCause({platform::FileProblemKind::kMissing, ""})});
      return false;
    case RowsFileRead::kRefused:
      *error = Say(kRowsRefused, {rows_path, cause});
      return false;
    case RowsFileRead::kRead:
      break;
  }
  survey->rows = std::move(rows_file.rows);
  if (!ValuesOfSurvey(dir, rows_file, &survey->values, error)) return false;
  std::multiset<std::string> sources, files(listed.begin(), listed.end());
  for (const SurveyRow& r : survey->rows) sources.insert(r.source);
  if (sources != files) {
    *error = Say(kRowsNotOneEach,
                 {rows_path, std::to_string(survey->rows.size()), std::to_string(listed.size())});
    return false;
  }
  // Line by line, the report and the rows are of the same photographs (a
  // name that is not ASCII may be in the Windows code page in the report).
  for (std::size_t i = 0; i < survey->rows.size(); ++i) {
    const std::string& name = survey->rows[i].name;
    if (Ascii(name) && survey->report_lines[i].rfind(name + " => ", 0) != 0) {
      *error = Say(kLineNotRow, {report, std::to_string(i + 1), name});
      return false;
    }
  }
  return true;
}

bool MergeSurveys(const std::vector<LoadedSurvey>& surveys, bool allow_different_values,
                  MergedSurvey* merged, std::string* error) {
  *merged = MergedSurvey();
  for (std::size_t k = 1; k < surveys.size(); ++k) {
    if (!allow_different_values && !(surveys[k].values == surveys[0].values)) {
      *error = Say(kOtherValues, {surveys[k].dir, surveys[0].dir,
                                  ValuesDifference(surveys[0].values, surveys[k].values)});
      return false;
    }
  }
  for (std::size_t k = 1; k < surveys.size(); ++k) {
    if (surveys[k].byte_order_mark != surveys[0].byte_order_mark) {
      *error = Say(kOtherEncoding,
                   {surveys[k].dir + "output/results.txt", surveys[0].dir + "output/results.txt",
                    Say(surveys[k].byte_order_mark ? kWithMark : kWithoutMark)});
      return false;
    }
  }
  if (!surveys.empty() && surveys[0].byte_order_mark) merged->report = "\xEF\xBB\xBF";
  const bool same_values = std::all_of(surveys.begin(), surveys.end(), [&](const LoadedSurvey& s) {
    return s.values == surveys[0].values;
  });
  if (!surveys.empty() && same_values) merged->basis = surveys[0].values;
  struct Entry {
    std::size_t survey, row;
  };
  std::vector<Entry> entries;
  for (std::size_t k = 0; k < surveys.size(); ++k) {
    for (std::size_t i = 0; i < surveys[k].rows.size(); ++i) entries.push_back({k, i});
  }
  // By name as Windows lists them; one name in two surveys in the order the
  // surveys were given.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    return WindowsNameLess(surveys[a.survey].rows[a.row].source,
                           surveys[b.survey].rows[b.row].source);
  });
  std::set<std::string> taken;
  for (const Entry& e : entries) {
    const LoadedSurvey& s = surveys[e.survey];
    SurveyRow row = s.rows[e.row];
    row.survey = s.label;
    row.values = BasisText(s.values);
    const std::string inspect = s.dir + "output/inspect/";
    const std::string picture = FreePictureName(row.picture, s.label, &taken);
    merged->pictures.push_back(
        {inspect + row.picture, inspect + ThumbnailPath(row.picture), picture});
    row.picture = picture;
    merged->rows.push_back(std::move(row));
    merged->report += s.report_lines[e.row];
  }
  return true;
}

void WriteMergedSurvey(const MergedSurvey& merged, const std::string& out_dir_in, std::FILE* err) {
  const std::string out_dir = WithSlash(out_dir_in);
  for (const std::string& folder : {out_dir, out_dir + "output", out_dir + "output/inspect"}) {
    std::string cause;
    if (!platform::FolderExists(folder) && !platform::MakeRealFolder(folder, &cause)) {
      throw RunError(Say(kCannotMakeFolder, {folder, cause}));
    }
  }
  const std::string report = out_dir + "output/results.txt";
  const std::string report_temporary =
      out_dir + "output/.cw-new-" + std::to_string(platform::ProcessNumber()) + "-report.tmp";
  std::string cause;
  platform::RemoveFileOrLink(report_temporary);
  if (!platform::WriteNewFile(report_temporary, merged.report, &cause)) {
    throw RunError(Say(kCannotWriteFile, {report, cause}));
  }
  try {
    SurveyFiles files(out_dir + "output/inspect/");
    for (const PictureCopy& p : merged.pictures) {
      std::string picture, thumbnail, warning;
      if (!ReadWhole(p.from_picture, kFileLimit, &picture, &cause)) {
        platform::WriteText(err, Say(kCannotReadPicture, {p.from_picture, cause}) + "\n");
        continue;
      }
      if (!ReadWhole(p.from_thumbnail, kFileLimit, &thumbnail, &cause)) thumbnail.clear();
      if (!files.AddPictureBytes(p.to, picture, thumbnail, &warning)) {
        platform::WriteText(err, "warning: " + warning + "\n");
      }
    }
    // The merged report is made of the very lines of the rows' surveys.
    ReportCheck check;
    check.checked = false;
    files.CommitRows(merged.rows, {}, check, merged.basis);
    const platform::DeferredStops hold;
    if (!platform::MoveIntoPlace(report_temporary, report, &cause)) {
      throw RunError(Say(kCannotReplace, {report, cause}));
    }
  } catch (...) {
    platform::RemoveFileOrLink(report_temporary);
    throw;
  }
}

bool WindowsNameLess(const std::string& a, const std::string& b) {
  const std::u16string ka = NtfsKey(a), kb = NtfsKey(b);
  if (ka != kb) return ka < kb;
  return a < b;
}

std::vector<std::string> SurveyLabels(const std::vector<std::string>& dirs) {
  std::vector<std::string> labels;
  std::set<std::string> taken;
  for (const std::string& dir : dirs) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    const std::u8string name = platform::Utf8Path(d).filename().u8string();
    const std::string base = name.empty() ? d : std::string(name.begin(), name.end());
    std::string label = base;
    for (int n = 2; taken.count(label) != 0; ++n) label = base + " (" + std::to_string(n) + ")";
    taken.insert(label);
    labels.push_back(label);
  }
  return labels;
}

}  // namespace cw::survey
