// Inspection pictures: for one photograph, a picture of what its
// measurement computed (the matched and the widened box, the scan line with
// its runs, the stripe band, the turned image with its trimming box) and a
// caption with the figures the report gives, so a wear rate can be checked by
// eye. The figures come from MeasurePhoto and the report's own formatting,
// never from a second computation.
#pragma once

#include "config/tuning.h"
#include "pipeline/pipeline.h"
#include "second/second.h"
#include "survey/survey_row.h"
#include "types.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cw {

// What the picture of one photograph shows besides its trace.
struct InspectSubject {
  std::string name;  // the photograph's name
  cv::Mat photo;     // the decoded photograph; empty when unreadable
  const std::vector<NamedImage>* templates = nullptr;  // to name the chosen template
  // The photograph's second reading, drawn on the photograph in a colour of
  // its own with one caption line; null when none was made.
  const second::SecondReading* second = nullptr;
};

// The caption's line for the second reading: its count and wear, or why
// there is none.
std::string SecondReadingLine(const second::SecondReading& second);

// The caption's lines: the photograph's name as the report writes it
// (Japanese kept, controls and reordering characters as "?"), the figures
// and what the trace shows. The count and the rate are the report's own
// fields.
std::vector<std::string> CaptionLines(const InspectSubject& subject,
                                      const MeasurementResult& result, const PhotoTrace& trace);

// The whole picture: the photograph, the closed binary image, the turned
// plain binary image and the caption, each panel at most `panel_width`
// pixels wide and twice that tall, and at least half that wide (small
// photographs are enlarged by a whole factor so their pixels stay square,
// as far as the height allows; a narrow one lies at its panel's left). The caption ends with one
// entry per doubt of the photograph (its Japanese reason, then its retake hint if it has one),
// wrapped to the caption's width. A rate clamped to 0 % says nothing of the
// paint: its white pixels are drawn in the survey page's grey for doubtful
// rows, not in the green of counted paint.
cv::Mat DrawInspection(const InspectSubject& subject, const MeasurementResult& result,
                       const PhotoTrace& trace, int panel_width = 800,
                       const std::vector<survey::Doubt>& doubts = {});

// The caption's entries for the doubts: "疑い: " and the Japanese reason,
// then "撮り直し: " and the hint when there is one.
std::vector<std::string> DoubtLines(const std::vector<survey::Doubt>& doubts);

// The most bytes drawing and encoding a photograph's picture holds beside
// its trace, for a photograph of `photo` (empty: unreadable) and the panel
// width: bounded whatever the photograph's shape, since every panel is at
// most `panel_width` wide and twice that tall.
std::uint64_t PictureBytes(cv::Size photo, int panel_width);

// The line printed for one photograph: its report line (without the line
// break), then the white count against the ideal area or the error code,
// then the picture's path.
std::string InspectLine(const std::string& name, const MeasurementResult& result,
                        const PhotoTrace& trace, const std::string& picture_path);

}  // namespace cw
