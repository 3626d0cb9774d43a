#include "survey/trace_row.h"

#include "doubt/doubt.h"

#include <algorithm>

namespace cw::survey {

FlagFigures FiguresFromTrace(const MeasurementResult& result, const PhotoTrace& trace) {
  FlagFigures f;
  f.measured = !result.has_error;
  f.clamped_zero = result.clamped_zero;
  f.cw_num = result.cw_num;
  f.template_score = trace.located ? trace.locate.score : 0.0;
  const MeasureTrace& m = trace.measure;
  f.white_width = m.count.summary.white_width;
  f.long_runs =
      static_cast<int>(std::count(m.count.long_runs.begin(), m.count.long_runs.end(), true));
  f.band_height = m.band.white_y_max - m.band.white_y_min;
  f.crossing_width = m.count.crosswalk_dist;
  f.cutout_width = trace.img_resize.cols;
  f.cutout_height = trace.img_resize.rows;
  f.white_count = m.alignment.white_count;
  f.ideal_area = m.alignment.white_area_gt;
  return f;
}

std::string FileNameOf(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

SurveyRow RowFromTrace(const NamedImage& photo, const MeasurementResult& result,
                       const PhotoTrace& trace, const std::vector<NamedImage>& templates,
                       const std::string& picture_path) {
  const int index = trace.located ? trace.locate.template_index : -1;
  const bool located = index >= 0 && static_cast<std::size_t>(index) < templates.size();
  const std::string picture = FileNameOf(picture_path);
  SurveyRow row = MakeRow(photo.name, picture, result, FiguresFromTrace(result, trace),
                          located ? templates[static_cast<std::size_t>(index)].name : std::string(),
                          located ? trace.locate.score : 0.0, located, ReadPhotoExif(photo.bytes));
  row.source = FileNameOf(photo.path);
  // The doubts read from the trace, after the clamped 0's own (which
  // MakeRow gives with its figures). An ERROR line says so itself.
  if (row.measured) {
    for (const doubt::Doubt& d : doubt::DoubtsOf(trace, result)) {
      if (d.code == doubt::DoubtCode::kClamped || d.code == doubt::DoubtCode::kNotMeasured)
        continue;
      row.doubts.push_back(
          {doubt::CodeName(d.code), d.reason_ja, d.reason_en, d.hint_ja, d.hint_en});
    }
  }
  return row;
}

}  // namespace cw::survey
