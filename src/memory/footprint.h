// The memory model of one photograph: the bytes it holds at its largest, by
// step, from the width and height of the photograph and of the templates.
// The figures were measured by counting the bytes of every image alive
// (BufferCache::peak_live_bytes) around each step, on random BGR images,
// and the matches also by the process's peak resident size; W x H is the
// photograph, w x h a template, R = (W-w+1)(H-h+1):
//
//   one match (TM_CCOEFF_NORMED, BGR, template_match.h): what the library's
//     cross-correlation holds, 17 T bytes for a tile of T = X x Y pixels
//     (the template's spectrum in three channels of floats, one tile's
//     spectrum, one channel of the tile in bytes), the score map's 4 R, the
//     normalisation's column sums (48 W) and 2 MB for the DFT's own tables.
//     X is the DFT size the library picks for min(4.5 w, W-w+1) + w - 1
//     (at least 256), Y likewise. The photograph's integral images are no
//     longer made. Resident peak of one match, measured against the model:
//     4032 x 3024 with a 1200 x 500 template 227.7 MB (model 229.2 MB); with
//     1232 x 516: 227.8 (228.7); 600 x 250: 121.9 (123.0); 2400 x 1000: 225.4
//     (227.0); 2016 x 1512 with 600 x 250: 57.8 (58.9); 1008 x 756 with
//     300 x 125: 15.3 (16.5); 6000 x 4500 with 1200 x 500: 372.0 (373.0).
//     Three matches at once at 12 MP: 681.3 MB, three times one. (The
//     library's own TM_CCOEFF_NORMED held 802 MB a match at 12 MP.)
//   the cut-out scaled back to W x H and the conditioning (gamma, colour
//     replacement, Otsu, closing): 12.00 W H at every size (146.3 MB at
//     12 MP), beside the decoded photograph. The stripe measurement reads
//     the binary images and adds a few W H of its own; 4 W H are counted
//     for it (not measured).
//   the decoded photograph: 3 W H; the decoder's own working memory, outside
//     OpenCV's allocator, is counted as another 3 W H (what a progressive
//     JPEG's coefficients take), beside the file's bytes.
//
//   the localisation's own matching (locate/cross_corr.h), which takes the
//     place of the library's cross-correlation, keeps within the same
//     figure per match admitted: a template's spectrum (12 T) when it is not
//     kept for the run, a worker's one or two tile spectra (4 or 8 T, two
//     where templates share the tile), the map and the normalisation; it
//     runs no more workers than that leaves room for (one per match
//     admitted when the spectra are kept, 5/8 of the templates at once
//     otherwise). The spectra kept for the run are held apart, as the
//     admission gate's reclaimable memory beside the buffer cache's blocks,
//     for as long as they are kept: 12 T per template and
//     DFT size (KeptSpectraBytes; 0.42 GB for three 1200 x 500 templates at
//     12 MP).
//
// So a photograph of 12 MP with three 1200 x 500 templates holds 232 MB
// outside the matches and 229 MB per match in flight: 0.46 GB with its
// matches one at a time, 0.92 GB with all three at once.
#pragma once

#include <cstdint>
#include <vector>

namespace cw {

struct ImageSize {
  int width = 0;
  int height = 0;
};

// One match of a BGR template of `templ` against a BGR photograph of `photo`.
std::uint64_t MatchBytes(ImageSize photo, ImageSize templ);

// What a photograph holds apart from its matches: the larger of decoding
// (file bytes, the decoder's working memory) and the steps after matching
// (cut-out, conditioning, measurement), on top of the decoded photograph.
std::uint64_t PhotoBaseBytes(ImageSize photo, std::uint64_t file_bytes);

// The largest match among the templates; 0 without templates.
std::uint64_t LargestMatchBytes(ImageSize photo, const std::vector<ImageSize>& templates);

// The BGR templates' spectra at the DFT sizes a photograph of `photo`
// needs, as the run keeps them: 3 floats per DFT cell and template.
std::uint64_t KeptSpectraBytes(ImageSize photo, const std::vector<ImageSize>& templates);

}  // namespace cw
