// Template matching by the normalised correlation coefficient with the
// memory of a few rows for the normalisation.
//
// OpenCV's TM_CCOEFF_NORMED first computes the plain cross-correlation of
// the template with every window (TM_CCORR), then normalises each score by
// the window's sum and sum of squares, read off two integral images of the
// whole photograph in doubles (48 bytes a pixel for three channels: 585 MB
// at 12 MP). For 8-bit images those window sums are whole numbers well
// below 2^53, so they come out exactly the same however they are added up:
// here they are kept as 64-bit integers per column, slid down the photograph
// one row at a time and across each row one column at a time, and only then
// converted to doubles and combined in the library's order of operations.
// The scores are the library's to the bit.
#pragma once

#include <opencv2/core.hpp>

namespace cw {

// The scores of `templ` at every position of `photo`: a CV_32F map of
// (W - w + 1) x (H - h + 1), bit for bit what
// cv::matchTemplate(photo, templ, scores, cv::TM_CCOEFF_NORMED) gives.
// `photo` and `templ` have the same type and the template fits inside the
// photograph. 8-bit images of one to four channels take the streaming
// normalisation; any other type is handed to the library as it is.
cv::Mat MatchCcoeffNormed(const cv::Mat& photo, const cv::Mat& templ);

// The two halves of MatchCcoeffNormed for 8-bit images of one to four
// channels, for a caller that computes the cross-correlation itself
// (cross_corr.h): whether the template has no variance at all (every score
// is then 1), and the normalisation of the TM_CCORR map `scores` in place.
bool IsFlatTemplate(const cv::Mat& templ);
void NormaliseCcoeffNormed(const cv::Mat& photo, const cv::Mat& templ, cv::Mat& scores);

}  // namespace cw
