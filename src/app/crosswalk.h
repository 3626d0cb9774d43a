// The program's driver under the names its stages are known by: reading
// the folders (image_read), measuring the photographs and writing the
// report (cw_detector), the whole run (main), and the last two stages of a
// photograph (PCA, counter). Each member calls into the batch engine
// (batch/) or the measurement of one photograph (pipeline/).
#pragma once

#include "config/run_paths.h"
#include "config/tuning.h"
#include "measure/scan_axis.h"
#include "pipeline/pipeline.h"
#include "types.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace cw {

class crosswalk {
 public:
  // Lists the matching files of the folder with a loading display. With
  // `decode` the files are read and decoded at once (templates); otherwise
  // only their names and paths are kept (photographs), and each is read at
  // its turn in the batch.
  std::vector<NamedImage> image_read(const std::string& folder_path, bool decode) const;

  // Empties the report, measures every photograph and appends its line, in
  // order, with the measuring display. Throws RunError when the run ends
  // early; the lines of the photographs before stay in the report.
  void cw_detector(const std::vector<NamedImage>& targets, const std::vector<NamedImage>& templates,
                   int method, const Tuning& tuning, const RunPaths& paths) const;

  // The whole run after the configuration has been read; returns the exit
  // status.
  int main(const Tuning& tuning, const RunPaths& paths) const;

  // The last two stages of a photograph, as MeasurePhoto runs them.

  // The scan axis of the closed binary image; false when it has no white
  // pixel.
  bool PCA(const cv::Mat& closed, ScanLine* line) const { return cw::PCA(closed, line); }

  // The stripe measurement (MeasureStripes): error:1, error:2 or error:3,
  // or the stripe count with the wear rate.
  MeasurementResult counter(const cv::Mat& image, const cv::Mat& image_original, ScanLine line,
                            const Tuning& tuning, MeasureTrace* trace = nullptr) const {
    return MeasureStripes(image, image_original, line, tuning, trace);
  }
};

}  // namespace cw
