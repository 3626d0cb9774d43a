// A photograph's share of the run's memory, planned before it is decoded:
// from the size its file's header claims and the templates' sizes, by the
// memory model of a photograph (memory/footprint.h).
#pragma once

#include "memory/footprint.h"
#include "pipeline/pipeline.h"
#include "types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cw {

// The memory a photograph's file says it will need, from the size its header
// claims (12 MP when the header does not tell). A claimed size that needs
// more than `ceiling` (RunCeiling: the most the run could ever have) even
// alone gets a refusal. A file that could not be read needs nothing; a size
// beyond what the decoder takes is left to the decoder's own message. With
// `traced`, the photograph also keeps its trace and file bytes until its
// line is committed, and its picture is drawn from them (kept_bytes), the
// drawing's own bytes given by `drawing` for the photograph's size.
using DrawingBytes = std::function<std::uint64_t(ImageSize photo)>;
PhotoMemory PlanPhotoMemory(const NamedImage& photo, const std::vector<ImageSize>& template_sizes,
                            std::uint64_t ceiling, bool traced = false,
                            const DrawingBytes& drawing = {});

// What a photograph's trace holds until its commit, and the drawing of its
// picture from it: the decoded photograph and the cut-out (3 W H each), the
// closed, plain and turned binary images (W H each), the drawing's
// full-size colour copy of a binary image and its mask (4 W H), and the
// file's bytes, read again for the survey's EXIF figures.
std::uint64_t TracedPhotoBytes(ImageSize photo, std::uint64_t file_bytes);

// Gigabytes (10^9 bytes) with one decimal, for messages: "22.1".
std::string FormatGigabytes(std::uint64_t bytes);

// Whether a photograph whose measurement ran out of memory is measured again,
// alone: only when it was not alone already and other photographs held
// memory beside it.
bool RetryAlone(const PhotoOutcome& outcome, bool was_alone, bool had_company);

}  // namespace cw
