// "survey-rows.json", the rows of the last survey kept beside the page, so
// that a run on a few photographs (crosswalk-inspect NAME...) can update
// their rows and keep the others. It records what the survey was measured
// with (the seven tuning values and the templates, by name and a hash of
// their pixels), so that a run with other values cannot mix its rows with
// the kept ones. Each row is stored whole; the photograph's listed name,
// which may hold any bytes, as a URL path.
//
// The file is data the program must survive: reading it checks its size
// before a byte is parsed, its nesting and the number of entries of every
// object while parsing (one row at a time, never the whole tree), and every
// value read back (numbers in their range, a picture name that is a plain
// file name of the folder). A file that fails any check is refused whole,
// with the cause; it never yields a part of its rows.
//
// Versions: 1 had the rows only (no version field); 2 adds "version",
// "values" and "templates"; 3 drops each row's "flags" and adds its
// "explanations" and "second" (the second reading, or why there is none).
// Older versions are read (their "flags" ignored, no second reading); a
// newer one is refused.
#pragma once

#include "config/tuning.h"
#include "survey/survey_row.h"
#include "types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cw::survey {

inline constexpr const char* kRowsFile = "survey-rows.json";
inline constexpr int kRowsFileVersion = 3;
// Far above a survey of tens of thousands of photographs (a row takes about
// a kilobyte), and low enough that reading stays well inside 512 MiB.
inline constexpr std::uint64_t kRowsFileLimit = std::uint64_t{32} << 20;

// A template a survey was measured with: its name as the report writes
// names and a hash of its decoded pixels (16 hex digits).
struct TemplateMark {
  std::string name;
  std::string hash;
  bool operator==(const TemplateMark&) const = default;
};

// What a survey was measured with: the tuning values by key ("gamma", ...)
// as shortest text (an unusable value as empty text), and the templates in
// listing order.
struct SurveyBasis {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<TemplateMark> templates;
  bool operator==(const SurveyBasis&) const = default;
};

// A picture name the survey itself writes: a plain file name of the folder
// ending in ".jpg", never a path, a hidden file or a name elsewhere.
bool IsPlainPictureName(const std::string& name);

SurveyBasis BasisOf(const Tuning& tuning, const std::vector<NamedImage>& templates);

// A rows file read back.
struct RowsFile {
  int version = kRowsFileVersion;
  bool has_basis = false;  // false for version 1, which did not record it
  SurveyBasis basis;
  std::vector<SurveyRow> rows;
};

std::string RowsJson(const std::vector<SurveyRow>& rows, const SurveyBasis& basis);

// The rows file of a RowsJson text; false with the cause in *error ("line
// 3, column 7: ...", "row 2: \"picture\" is not a plain file name of the
// folder", ...) and *file emptied when the text is not one.
bool ParseRowsJson(const std::string& text, RowsFile* file, std::string* error);

enum class RowsFileRead { kRead, kMissing, kRefused };

// Reads the rows file at `path`: kMissing when there is none; kRefused with
// the cause in *error (not naming the file) when it cannot be read or
// fails a check: not a regular file, over kRowsFileLimit, or ParseRowsJson's
// causes.
RowsFileRead ReadRowsFile(const std::string& path, RowsFile* file, std::string* error);

}  // namespace cw::survey
