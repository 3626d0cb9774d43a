// crosswalk-inspect: its command line, and the run that measures the
// photographs as the batch does and writes one picture of each.
#pragma once

#include "config/tuning.h"
#include "config/run_paths.h"
#include "types.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace cw {

// The command line of crosswalk-inspect.
struct InspectOptions {
  bool help = false;
  bool version = false;
  int panel_width = 800;           // the widest a panel may be, in pixels
  std::vector<std::string> names;  // photographs to inspect, as the report names them; empty: all
  std::string error;               // why the command line cannot be used; empty when it can
};

// Reads the arguments (without the program name). "--" ends the options, so
// a photograph whose name begins with "-" can be named.
InspectOptions ParseInspectArgs(const std::vector<std::string>& args);

// The picture's file name: the report's name with ".jpg". A name already
// used in this run (two files differing only in the case of ".JPG", or two
// names whose control characters the report writes alike) gets "-2", "-3"
// and so on; a name that would be longer than a file name may be is cut
// short first. Records the name in *used.
std::string PictureFileName(const std::string& name, std::set<std::string>* used);

// Where the pictures go, relative to the working folder.
inline constexpr const char* kInspectFolder = "../output/inspect/";

// The photographs of `targets` that `names` asks for (all when it is
// empty), in listing order; a name is matched as the report writes it and
// as the file name gives it. Throws UnknownPhotoError for a name that
// matches no photograph.
std::vector<std::size_t> ChoosePhotos(const std::vector<NamedImage>& targets,
                                      const std::vector<std::string>& names,
                                      const std::string& input_folder);

// Creates the folder for the pictures when it is missing; throws RunError
// naming it when that fails.
void MakeInspectFolder(const std::string& folder);

// The whole inspection after the configuration has been read: reads the
// photographs and templates as the measuring program does, measures the
// photographs named (all when `names` is empty) in listing order, writes
// one picture each into `inspect_folder` (created when missing) and prints
// one line each on `out`; warnings go to `err`. After the last picture it
// writes the survey page, spreadsheet and map layer of the photographs
// measured beside them (with NAMEs, the other photographs' rows of the
// previous run are kept). Every file is put in place only at the end, so a
// run that ends early leaves the previous survey whole; a picture that
// cannot be written is a warning. Returns the exit status. Throws RunError
// when a photograph ends the run (with the measuring program's message), a
// name matches no photograph, or a survey file cannot be written.
int RunInspect(const Tuning& tuning, const RunPaths& paths, const std::string& inspect_folder,
               const std::vector<std::string>& names, int panel_width, std::FILE* out,
               std::FILE* err);

// Thrown by RunInspect for a name that matches no photograph (a wrong
// command line rather than a failed run).
class UnknownPhotoError : public RunError {
 public:
  using RunError::RunError;
};

}  // namespace cw
