// A photograph's survey row from what crosswalk-inspect already has: its
// result, its measurement trace and its second reading. This is the one
// place that reads the trace's layout.
#pragma once

#include "config/run_paths.h"
#include "doubt/doubt.h"
#include "pipeline/pipeline.h"
#include "second/second.h"
#include "survey/survey_row.h"

#include <string>
#include <vector>

namespace cw::survey {

// The last part of a path (after the last "/" or "\\").
std::string FileNameOf(const std::string& path);

// The row of one photograph (keyed by its file name): `picture_path` is where its picture was
// written (only its file name is kept); the EXIF comes from the photograph's
// own bytes. `second` is the photograph's second reading; null when none
// was made, and `missing` then names why (kSecondUnreadable, kSecondFailed).
// `doubts` are the photograph's (doubt::DoubtsOf of the same trace, result
// and second reading), found by the caller: they read the whole trace,
// which takes a while on a large photograph, and can be found beside its
// measurement while the rows are made one after another.
SurveyRow RowFromTrace(const NamedImage& photo, const MeasurementResult& result,
                       const PhotoTrace& trace, const std::vector<NamedImage>& templates,
                       const std::string& picture_path, const second::SecondReading* second,
                       const char* missing, const std::vector<doubt::Doubt>& doubts);

}  // namespace cw::survey
