// The thumbnails of the survey page: each picture reduced to 160 pixels
// wide, as a JPEG in the folder "thumbs/" beside the pictures.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace cw::survey {

inline constexpr int kThumbnailWidth = 160;

// The thumbnail's file name for a picture: "thumbs/<picture>".
std::string ThumbnailPath(const std::string& picture);

// The thumbnail of a picture as JPEG bytes; false when it cannot be made
// (an empty picture).
bool ThumbnailJpeg(const cv::Mat& picture, std::vector<unsigned char>* jpeg);

}  // namespace cw::survey
