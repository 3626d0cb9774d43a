#include "survey/trace_row.h"

#include "doubt/doubt.h"

namespace cw::survey {

std::string FileNameOf(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

SurveyRow RowFromTrace(const NamedImage& photo, const MeasurementResult& result,
                       const PhotoTrace& trace, const std::vector<NamedImage>& templates,
                       const std::string& picture_path, const second::SecondReading* second,
                       const char* missing, const std::vector<doubt::Doubt>& doubts) {
  const int index = trace.located ? trace.locate.template_index : -1;
  const bool located = index >= 0 && static_cast<std::size_t>(index) < templates.size();
  const std::string picture = FileNameOf(picture_path);
  SurveyRow row = MakeRow(photo.name, picture, result,
                          located ? templates[static_cast<std::size_t>(index)].name : std::string(),
                          located ? trace.locate.score : 0.0, located, ReadPhotoExif(photo.bytes));
  row.source = FileNameOf(photo.path);
  if (second != nullptr && second->ok()) {
    row.has_second = true;
    row.second_count = second->count;
    row.second_wear = second->wear_rate;
  } else {
    row.second_reason = second != nullptr ? second::ReasonName(second->reason) : missing;
  }
  // The doubts that mark the row and, when there is one, the causes that
  // explain it. An ERROR line's doubt is its error, which the row shows
  // itself.
  std::vector<Doubt> explanations;
  for (const doubt::Doubt& d : doubts) {
    if (d.code == doubt::DoubtCode::kNotMeasured) continue;
    Doubt shown{doubt::CodeName(d.code), d.reason_ja, d.reason_en, d.hint_ja, d.hint_en};
    (d.marks ? row.doubts : explanations).push_back(std::move(shown));
  }
  if (!row.doubts.empty()) row.explanations = std::move(explanations);
  return row;
}

}  // namespace cw::survey
