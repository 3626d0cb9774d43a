#include "crosswalk.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace cw {
namespace {

TEST(Methods, EntryOneIsTheNormedCorrelationCoefficient) {
  EXPECT_STREQ(methods[1], "TM_CCOEFF_NORMED");
  EXPECT_EQ(cv::TM_CCOEFF_NORMED, 5);
}

}  // namespace
}  // namespace cw
