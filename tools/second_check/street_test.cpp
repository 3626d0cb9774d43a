// The second reading on generated street views with known truth: a crossing
// seen at eye level and from a driver's seat, askew to the road, is counted
// as the truth counts it and its wear read within 11 points of the truth's;
// without the ground view (the search on the picture alone) the same
// pictures are not.
#include "scene_gen/street.h"
#include "second/second.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace cw::second {
namespace {

using scene::Lighting;
using scene::RenderStreetScene;
using scene::StreetSpec;
using scene::View;

TEST(SecondStreet, StreetViewsAreReadWithinTheirTruthThroughTheGroundView) {
  struct Case {
    View view;
    double yaw, wear, distance;
  };
  const Case cases[] = {
      {View::kEye, 6.0, 0.4, 6.0}, {View::kDriver, -8.0, 0.4, 9.0}, {View::kDriver, 6.0, 0.4, 9.0}};
  for (const Case& c : cases) {
    StreetSpec s;
    s.view = c.view;
    s.width = 1280;
    s.height = 960;
    s.seed = 77;
    s.stripes = 8;
    s.wear = c.wear;
    s.yaw_deg = c.yaw;
    s.roll_deg = 1.5;
    s.distance = c.distance;
    s.pitch_deg = 10.0;
    s.offset = 0.3;
    s.lighting = static_cast<int>(Lighting::kOvercast);
    s.occluder = 0;
    s.quality = 90;
    const scene::StreetScene street = RenderStreetScene(s);
    SCOPED_TRACE(std::string(c.view == View::kEye ? "eye" : "driver") + " yaw " +
                 std::to_string(c.yaw) + " wear " + std::to_string(c.wear));
    const SecondReading on = ReadSecond(street.image);
    ASSERT_TRUE(on.ok()) << ReasonName(on.reason);
    EXPECT_EQ(on.count, street.truth.design_count);
    // Within 11 points: from a driver's seat these stripes lie 9 m off and
    // blurred, and their finest holes, which the camera cannot resolve,
    // read as paint (about 11 points low there: a stripe's band blurred to
    // one even grey reads as paint of one shade, as a faded patch does).
    EXPECT_NEAR(on.wear_rate, street.truth.wear_percent, 11.0);
    SecondOptions off;
    off.ground_view = false;
    const SecondReading without = ReadSecond(street.image, off);
    EXPECT_TRUE(!without.ok() || without.count != street.truth.design_count)
        << without.count << " " << without.wear_rate;
  }
}

// A street view, worn 70 % and partly behind a car, whose rows of bars,
// tried first, give five stripes that fit the wave poorly (0.48): the best
// row along the ground view's scan lines is read too, and it is the
// crossing's whole row. Scene 3 of the driver's-eye tuning set (seed 402).
TEST(SecondStreet, APoorlyFittingRowGivesWayToTheRowAlongTheScanLines) {
  StreetSpec s;
  s.view = View::kDriver;
  s.width = 2016;
  s.height = 1512;
  s.seed = 402003;
  s.stripes = 8;
  s.wear = 0.69973358795515739;
  const scene::StreetScene street = RenderStreetScene(s);
  // As the scene generator saves it.
  std::vector<unsigned char> jpeg;
  ASSERT_TRUE(
      cv::imencode(".jpg", street.image, jpeg, {cv::IMWRITE_JPEG_QUALITY, street.truth.quality}));
  const SecondReading on = ReadSecond(cv::imdecode(jpeg, cv::IMREAD_COLOR));
  ASSERT_TRUE(on.ok()) << ReasonName(on.reason);
  EXPECT_GE(on.period_fit, 0.6);
  EXPECT_EQ(on.count, street.truth.design_count);
  EXPECT_NEAR(on.wear_rate, street.truth.wear_percent, 10.0);
}

}  // namespace
}  // namespace cw::second
