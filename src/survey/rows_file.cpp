#include "survey/rows_file.h"

#include "numeric/numeric.h"
#include "platform/files.h"
#include "report/report.h"
#include "second/second.h"
#include "text/escape.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

namespace cw::survey {

using nlohmann::json;

namespace {

// The deepest a rows file nests (the document, "rows", a row, its doubts, a
// doubt is 5) and the most entries an object or list inside a row may hold.
constexpr int kDeepest = 8;
constexpr std::size_t kMostEntries = 256;
// The longest text a row's field may hold.
constexpr std::size_t kLongestText = 8192;

// A check that failed, with its cause.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The rows file's own hash: FNV-1a over 64 bits.
std::string Hash(const NamedImage& image) {
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&](unsigned char byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  const int dims[] = {image.image.rows, image.image.cols, image.image.type()};
  for (const int d : dims) {
    for (int k = 0; k < 4; ++k) add(static_cast<unsigned char>(d >> (8 * k)));
  }
  for (int y = 0; y < image.image.rows; ++y) {
    const unsigned char* row = image.image.ptr<unsigned char>(y);
    const std::size_t bytes = image.image.cols * image.image.elemSize();
    for (std::size_t x = 0; x < bytes; ++x) add(row[x]);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

template <typename T>
std::string ValueText(const Tuned<T>& value) {
  if (!value.usable()) return "";
  if constexpr (std::is_same_v<T, double>) {
    return ShortestText(value.Get());
  } else {
    return std::to_string(value.Get());
  }
}

// The field `key` of the object `j`, of the JSON type `type`.
const json& Field(const json& j, const char* key, json::value_t type) {
  const auto it = j.find(key);
  if (it == j.end()) throw Refused(std::string("\"") + key + "\" is missing");
  const bool number_wanted = type == json::value_t::number_float;
  const bool fits = number_wanted ? it->is_number() : it->type() == type;
  if (!fits)
    throw Refused(std::string("\"") + key + "\" is not " + [&] {
      switch (type) {
        case json::value_t::string:
          return "a text";
        case json::value_t::boolean:
          return "true or false";
        case json::value_t::array:
          return "a list";
        case json::value_t::object:
          return "an object";
        default:
          return "a number";
      }
    }());
  return *it;
}

std::string Text(const json& j, const char* key, std::size_t longest = kLongestText) {
  const std::string& s = Field(j, key, json::value_t::string).get_ref<const std::string&>();
  if (s.size() > longest) throw Refused(std::string("\"") + key + "\" is too long");
  return s;
}

bool Bool(const json& j, const char* key) {
  return Field(j, key, json::value_t::boolean).get<bool>();
}

double Number(const json& j, const char* key, double low, double high) {
  const double v = Field(j, key, json::value_t::number_float).get<double>();
  if (!std::isfinite(v) || v < low || v > high) {
    throw Refused(std::string("\"") + key + "\" is out of range");
  }
  return v;
}

int Whole(const json& j, const char* key, int low, int high) {
  const json& v = Field(j, key, json::value_t::number_float);
  if (!v.is_number_integer()) throw Refused(std::string("\"") + key + "\" is not a whole number");
  const std::int64_t n = v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
    throw Refused(std::string("\"") + key + "\" is out of range");
  }
  if (n < low || n > high) throw Refused(std::string("\"") + key + "\" is out of range");
  return static_cast<int>(n);
}

bool HasControl(const std::string& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The rate as the report writes it: "0" (clamped), or digits, a point and
// digits, from 0 to 100.
bool RateTextFits(const std::string& rate, bool clamped, double wear) {
  if (clamped) return rate == "0" && wear == 0.0;
  const std::size_t point = rate.find('.');
  if (point == std::string::npos || point == 0 || point > 3 || point + 1 >= rate.size() ||
      rate.size() > 12) {
    return false;
  }
  for (std::size_t i = 0; i < rate.size(); ++i) {
    if (i != point && (rate[i] < '0' || rate[i] > '9')) return false;
  }
  const double value = std::strtod(rate.c_str(), nullptr);
  return value >= 0.0 && value <= 100.0 && value == wear;
}

// The doubts under `key`: a list of doubts, each with every field.
std::vector<Doubt> ReadDoubts(const json& j, const char* key) {
  std::vector<Doubt> doubts;
  for (const json& d : Field(j, key, json::value_t::array)) {
    if (!d.is_object())
      throw Refused(std::string("\"") + key + "\" holds something that is not a doubt");
    Doubt doubt;
    doubt.code = Text(d, "code", 64);
    doubt.reason_ja = Text(d, "reason_ja");
    doubt.reason_en = Text(d, "reason_en");
    doubt.hint_ja = Text(d, "hint_ja");
    doubt.hint_en = Text(d, "hint_en");
    if (HasControl(doubt.code)) throw Refused("a doubt's \"code\" holds control characters");
    doubts.push_back(std::move(doubt));
  }
  return doubts;
}

// Why a row has no second reading: empty (none was tried), a reason of the
// reading itself, or that the photograph was not decoded or the reading failed.
bool KnownSecondReason(const std::string& reason) {
  if (reason.empty() || reason == kSecondUnreadable || reason == kSecondFailed) return true;
  for (const second::NoReading r :
       {second::NoReading::kNoRow, second::NoReading::kFewBars, second::NoReading::kCutBothSides,
        second::NoReading::kLowContrast}) {
    if (reason == second::ReasonName(r)) return true;
  }
  return false;
}

// Which of the fields that differ between versions a row holds.
struct RowShape {
  bool flags = false;         // versions 1 and 2
  bool explanations = false;  // version 3 on
  bool second = false;        // version 3 on
};

// The fields a row of `version` must hold, given what it holds; a row
// of an earlier version keeps no second reading or explanations.
void CheckShape(const RowShape& shape, int version, SurveyRow* row) {
  if (version < 3) {
    if (!shape.flags) throw Refused("\"flags\" is missing");
    row->explanations.clear();
    row->has_second = false;
    row->second_count = 0;
    row->second_wear = 0.0;
    row->second_reason.clear();
  } else if (!shape.explanations) {
    throw Refused("\"explanations\" is missing");
  } else if (!shape.second) {
    throw Refused("\"second\" is missing");
  }
}

// A row, and which of the fields that differ between versions it holds.
SurveyRow ReadRow(const json& j, RowShape* shape) {
  if (!j.is_object()) throw Refused("not an object");
  SurveyRow r;
  r.source = text::UrlDecode(Text(j, "source", 3 * 1024));
  if (r.source.empty() || r.source.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    throw Refused("\"source\" is not a file name");
  }
  r.name = Text(j, "name", 1024);
  r.picture = Text(j, "picture", 255);
  if (!IsPlainPictureName(r.picture)) throw Refused("\"picture\" is not a plain file name");
  r.measured = Bool(j, "measured");
  r.clamped_zero = Bool(j, "clamped_zero");
  r.cw_num = Whole(j, "cw_num", 0, 1000000);
  r.count = Text(j, "count", 16);
  r.rate = Text(j, "rate", 16);
  r.wear = Number(j, "wear", 0.0, 100.0);
  r.error_code = Text(j, "error_code", 32);
  r.error_meaning = Text(j, "error_meaning", 1024);
  if (r.measured) {
    if (r.cw_num < 2 || r.count != std::to_string(r.cw_num)) throw Refused("\"count\" is wrong");
    if (!RateTextFits(r.rate, r.clamped_zero, r.wear)) throw Refused("\"rate\" is wrong");
    if (!r.error_code.empty()) throw Refused("\"error_code\" is wrong");
  } else {
    if (r.clamped_zero || r.cw_num != 0 || r.count != "ERROR" || r.rate != "ERROR" ||
        r.wear != 0.0) {
      throw Refused("an ERROR row holds figures");
    }
    if (ErrorMeaningJa(r.error_code).empty()) throw Refused("\"error_code\" is unknown");
  }
  if (HasControl(r.error_meaning)) throw Refused("\"error_meaning\" holds control characters");
  r.has_template = Bool(j, "has_template");
  r.template_name = Text(j, "template", 1024);
  r.template_score = Number(j, "template_score", -1.0, 1.0);
  r.exif.has_position = Bool(j, "has_position");
  r.exif.latitude = Number(j, "latitude", -90.0, 90.0);
  r.exif.longitude = Number(j, "longitude", -180.0, 180.0);
  r.exif.has_altitude = Bool(j, "has_altitude");
  r.exif.altitude = Number(j, "altitude", -100000.0, 100000.0);
  r.exif.taken = Text(j, "taken", 64);
  if (HasControl(r.exif.taken)) throw Refused("\"taken\" holds control characters");
  // The fields of one version or the other, read wherever present; which
  // the file's version needs is checked once it is known (the rows may come
  // before it).
  if (const auto f = j.find("flags"); f != j.end()) {
    // The flags of earlier versions are gone: checked to be a list of
    // texts, then left.
    shape->flags = true;
    for (const json& flag : Field(j, "flags", json::value_t::array)) {
      if (!flag.is_string()) throw Refused("\"flags\" holds something that is not a text");
    }
  }
  if (j.contains("explanations")) {
    shape->explanations = true;
    r.explanations = ReadDoubts(j, "explanations");
  }
  // A merged survey's rows name their survey and the values they were
  // measured with.
  if (j.contains("survey")) {
    r.survey = Text(j, "survey", 1024);
    if (HasControl(r.survey)) throw Refused("\"survey\" holds control characters");
  }
  if (j.contains("values")) {
    r.values = Text(j, "values");
    if (HasControl(r.values)) throw Refused("\"values\" holds control characters");
  }
  if (j.contains("second")) {
    shape->second = true;
    const json& second = Field(j, "second", json::value_t::object);
    if (second.contains("count")) {
      r.has_second = true;
      r.second_count = Whole(second, "count", 0, 1000000);
      r.second_wear = Number(second, "wear_rate", 0.0, 100.0);
      if (second.size() != 2) throw Refused("\"second\" holds a reading and more");
    } else {
      r.second_reason = Text(second, "reason", 64);
      if (!KnownSecondReason(r.second_reason)) {
        throw Refused("\"second\" holds an unknown reason");
      }
      if (second.size() != 1) throw Refused("\"second\" holds a reason and more");
    }
  }
  r.doubts = ReadDoubts(j, "doubts");
  return r;
}

TemplateMark ReadTemplate(const json& j) {
  if (!j.is_object()) throw Refused("a template is not an object");
  TemplateMark t;
  t.name = Text(j, "name", 1024);
  t.hash = Text(j, "hash", 16);
  return t;
}

}  // namespace

bool IsPlainPictureName(const std::string& name) {
  if (name.size() < 5 || name.size() > 255 || name[0] == '.' || HasControl(name)) return false;
  if (name.find('/') != std::string::npos) return false;
  return name.compare(name.size() - 4, 4, ".jpg") == 0;
}

SurveyBasis BasisOf(const Tuning& t, const std::vector<NamedImage>& templates) {
  SurveyBasis basis;
  basis.values = {
      {"gamma", ValueText(t.gamma)},
      {"num_morpho_iter", ValueText(t.num_morpho_iter)},
      {"s_thresh", ValueText(t.s_thresh)},
      {"dif_white_line", ValueText(t.dif_white_line)},
      {"standard_white_width", ValueText(t.standard_white_width)},
      {"width_ratio", ValueText(t.width_ratio)},
      {"standard_white", ValueText(t.standard_white)},
  };
  for (const NamedImage& image : templates) {
    basis.templates.push_back({ReportName(image.name), Hash(image)});
  }
  return basis;
}

std::string RowsJson(const std::vector<SurveyRow>& rows, const SurveyBasis& basis) {
  using ordered = nlohmann::ordered_json;
  ordered doc;
  doc["version"] = kRowsFileVersion;
  ordered& values = doc["values"] = ordered::object();
  for (const auto& [key, value] : basis.values) values[key] = value;
  ordered& templates = doc["templates"] = ordered::array();
  for (const TemplateMark& t : basis.templates) {
    templates.push_back({{"name", t.name}, {"hash", t.hash}});
  }
  ordered& list = doc["rows"] = ordered::array();
  for (const SurveyRow& r : rows) {
    ordered row;
    row["source"] = text::UrlPath(r.source);
    row["name"] = r.name;
    row["picture"] = r.picture;
    row["measured"] = r.measured;
    row["clamped_zero"] = r.clamped_zero;
    row["cw_num"] = r.cw_num;
    row["count"] = r.count;
    row["rate"] = r.rate;
    row["wear"] = r.wear;
    row["error_code"] = r.error_code;
    row["error_meaning"] = r.error_meaning;
    row["has_template"] = r.has_template;
    row["template"] = r.template_name;
    row["template_score"] = r.template_score;
    row["has_position"] = r.exif.has_position;
    row["latitude"] = r.exif.latitude;
    row["longitude"] = r.exif.longitude;
    row["has_altitude"] = r.exif.has_altitude;
    row["altitude"] = r.exif.altitude;
    row["taken"] = r.exif.taken;
    const auto doubts = [](const std::vector<Doubt>& list) {
      ordered out = ordered::array();
      for (const Doubt& d : list) {
        out.push_back({{"code", d.code},
                       {"reason_ja", d.reason_ja},
                       {"reason_en", d.reason_en},
                       {"hint_ja", d.hint_ja},
                       {"hint_en", d.hint_en}});
      }
      return out;
    };
    row["doubts"] = doubts(r.doubts);
    row["explanations"] = doubts(r.explanations);
    if (r.has_second) {
      row["second"] = {{"count", r.second_count}, {"wear_rate", r.second_wear}};
    } else {
      row["second"] = {{"reason", r.second_reason}};
    }
    if (!r.survey.empty()) row["survey"] = r.survey;
    if (!r.values.empty()) row["values"] = r.values;
    list.push_back(std::move(row));
  }
  return doc.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool ParseRowsJson(const std::string& text, RowsFile* file, std::string* error) {
  *file = RowsFile();
  file->version = 1;
  bool has_version = false, has_values = false, has_templates = false;
  std::string top_key;                     // the top-level entry being read
  std::size_t entries[kDeepest + 2] = {};  // entries of the open object or list at each depth
  std::size_t row_number = 0;
  std::vector<RowShape> shapes;  // each row's
  const auto callback = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
    if (depth > kDeepest) throw Refused("nested deeper than " + std::to_string(kDeepest));
    using E = json::parse_event_t;
    if (event == E::object_start && depth == 0) top_key.clear();
    if (event == E::array_start && depth == 0) throw Refused("not a rows file");
    if (depth >= 1 && (event == E::key || event == E::value || event == E::object_start ||
                       event == E::array_start)) {
      // An entry of the object or list opened one level up (a key and its
      // value count as two); the lists of rows and templates are long.
      const bool long_list = depth == 2 && (top_key == "rows" || top_key == "templates");
      if (!long_list && ++entries[depth] > 2 * kMostEntries) {
        throw Refused("an object or a list holds too many entries");
      }
    }
    if (event == E::object_start || event == E::array_start) entries[depth + 1] = 0;
    if (event == E::key && depth == 1) top_key = parsed.get<std::string>();

    if (depth == 2 && (event == E::object_end || event == E::array_end || event == E::value) &&
        top_key == "rows") {
      // A row, read and checked now, then dropped from the tree.
      ++row_number;
      try {
        shapes.emplace_back();
        file->rows.push_back(ReadRow(parsed, &shapes.back()));
      } catch (const Refused& e) {
        throw Refused("row " + std::to_string(row_number) + ": " + e.what());
      }
      return false;
    }
    if (depth == 2 && (event == E::object_end || event == E::array_end || event == E::value) &&
        top_key == "templates") {
      file->basis.templates.push_back(ReadTemplate(parsed));
      return false;
    }
    return true;
  };
  try {
    const json doc = json::parse(text, callback);
    if (!doc.is_object()) throw Refused("not a rows file");
    const auto rows = doc.find("rows");
    if (rows == doc.end() || !rows->is_array()) throw Refused("\"rows\" is missing");
    if (const auto v = doc.find("version"); v != doc.end()) {
      has_version = true;
      if (!v->is_number_integer() || v->get<std::int64_t>() < 2) {
        throw Refused("\"version\" is not a version");
      }
      if (v->get<std::int64_t>() > kRowsFileVersion) {
        throw Refused("written by a newer crosswalk-inspect (version " +
                      std::to_string(v->get<std::int64_t>()) + ")");
      }
      file->version = static_cast<int>(v->get<std::int64_t>());
    }
    if (const auto v = doc.find("values"); v != doc.end()) {
      has_values = true;
      if (!v->is_object()) throw Refused("\"values\" is not an object");
      for (const auto& [key, value] : v->items()) {
        if (!value.is_string()) throw Refused("\"values\" holds a value that is not a text");
        file->basis.values.emplace_back(key, value.get<std::string>());
      }
    }
    has_templates = doc.contains("templates");
    if (has_templates && !doc.at("templates").is_array()) {
      throw Refused("\"templates\" is not a list");
    }
    if (has_version && (!has_values || !has_templates)) {
      throw Refused(std::string("\"") + (has_values ? "templates" : "values") + "\" is missing");
    }
    if (!has_version && (has_values || has_templates)) throw Refused("\"version\" is missing");
    file->has_basis = has_version;
    for (std::size_t i = 0; i < file->rows.size(); ++i) {
      try {
        CheckShape(shapes[i], file->version, &file->rows[i]);
      } catch (const Refused& e) {
        throw Refused("row " + std::to_string(i + 1) + ": " + e.what());
      }
    }
    if (!file->has_basis) file->basis = SurveyBasis();
  } catch (const json::parse_error& e) {
    *file = RowsFile();
    *error = "not valid JSON (byte " + std::to_string(e.byte) + ")";
    return false;
  } catch (const json::exception& e) {
    *file = RowsFile();
    *error = "not valid JSON";
    return false;
  } catch (const Refused& e) {
    *file = RowsFile();
    *error = e.what();
    return false;
  }
  return true;
}

RowsFileRead ReadRowsFile(const std::string& path, RowsFile* file, std::string* error) {
  *file = RowsFile();
  std::vector<std::uint8_t> bytes;
  platform::FileProblem problem;
  if (!platform::ReadRegularFile(path, kRowsFileLimit, &bytes, &problem)) {
    if (problem.kind == platform::FileProblemKind::kMissing) return RowsFileRead::kMissing;
    *error = problem.kind == platform::FileProblemKind::kTooLarge
                 ? "larger than " + std::to_string(kRowsFileLimit >> 20) + " MiB"
                 : problem.cause;
    return RowsFileRead::kRefused;
  }
  if (bytes.empty()) {
    *error = "empty";
    return RowsFileRead::kRefused;
  }
  const std::string text(bytes.begin(), bytes.end());
  bytes = {};
  return ParseRowsJson(text, file, error) ? RowsFileRead::kRead : RowsFileRead::kRefused;
}

}  // namespace cw::survey
