// Where a run reads and writes, and how a file's name becomes the name the
// report and the survey know a photograph or template by.
#pragma once

#include <string>

namespace cw {

// The fixed paths of a run, relative to the working folder. Tests point them
// elsewhere.
struct RunPaths {
  std::string config = "../input/config.json";
  std::string input_folder = "../input/crosswalk/";
  std::string template_folder = "../input/template/";
  std::string report = "../output/results.txt";
};

// The name of a file: without its folder and without its last extension.
std::string NameOf(const std::string& file_name);

}  // namespace cw
