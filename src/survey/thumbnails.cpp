#include "survey/thumbnails.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace cw::survey {

std::string ThumbnailPath(const std::string& picture) { return "thumbs/" + picture; }

bool ThumbnailJpeg(const cv::Mat& picture, std::vector<unsigned char>* jpeg) {
  if (picture.empty()) return false;
  const int height = std::max(1, static_cast<int>(static_cast<long long>(picture.rows) *
                                                  kThumbnailWidth / std::max(1, picture.cols)));
  cv::Mat small;
  cv::resize(picture, small, cv::Size(kThumbnailWidth, height), 0, 0, cv::INTER_AREA);
  return cv::imencode(".jpg", small, *jpeg, {cv::IMWRITE_JPEG_QUALITY, 80});
}

}  // namespace cw::survey
