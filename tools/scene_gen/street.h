// Street photographs of a crossing as surveyors take them: from eye level on
// foot, or from a driver's seat, looking along the road at a row of stripes
// that fans out towards a vanishing point, with kerbs, a stop line, lane
// lines, a second marking, buildings, trees, poles, cars and people.
//
// The road is drawn top-down first, in metres, so that the truth is known
// exactly in the plane (which stripes the frame shows, how much paint is
// gone); then a pinhole camera looks at it. Everything is a pure function of
// the description and its seed (same OpenCV build).
#pragma once

#include "scene_gen/scene.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace cw::scene {

enum class View { kAbove, kEye, kDriver };
enum class Lighting { kSun, kOvercast, kDusk };

// "above", "eye", "driver"; "sun", "overcast", "dusk".
const char* ViewName(View v);
const char* LightingName(Lighting l);
bool ParseView(const std::string& text, View* view);

// What to draw. Fields left at kUnset (or -1) are drawn from the seed within
// the ranges noted; the camera's ranges depend on the view (eye level: 1.45
// to 1.8 m high, 4 to 12 m before the crossing; driver's eye: 1.2 to 1.45 m,
// 6 to 22 m).
struct StreetSpec {
  View view = View::kEye;
  int width = 1600;
  int height = 1200;
  std::uint64_t seed = 1;
  int stripes = -1;               // 3 to 12
  double wear = kUnset;           // share of the stripes' paint removed, 0 to 0.7
  double camera_height = kUnset;  // metres above the road, 1.2 to 2.0
  double pitch_deg = kUnset;      // below the horizon, 5 to 35 (aimed near the crossing)
  double yaw_deg = kUnset;        // from the road's direction, +-15 (towards the crossing)
  double roll_deg = kUnset;       // +-5
  double distance = kUnset;       // metres from the camera to the crossing's near edge
  double offset = kUnset;         // the camera's sideways place, metres from the row's middle
  double focal_mm = kUnset;       // 35 mm equivalent, 24 to 28 (a phone's main camera)
  int lighting = -1;              // a Lighting, or -1: drawn
  int occluder = -1;              // 0 none, 1 a car, 2 a person over the crossing; -1 drawn
  int quality = -1;               // the JPEG quality the photograph should be saved at, 70 to 95
};

// What was drawn. The count and the wear are those of the stripes the frame
// shows: a stripe is in the frame when at least half of its rectangle is.
struct StreetTruth {
  View view = View::kEye;
  int stripes = 0;                // N, the whole crossing
  int stripes_in_frame = 0;       // k
  int design_count = 0;           // the count the tool should give for k stripes (k + 1)
  bool cut = false;               // some stripe is not wholly in the frame
  bool hidden = false;            // a car or a person covers part of a stripe
  double wear_percent = 0.0;      // paint removed in the plane, stripes in the frame
  double wear_all_percent = 0.0;  // the same over all N stripes
  double tilt_deg = 0.0;  // the row's slant in the photograph, first to last stripe in it, + rising
  double stripe_width = 0.0, gap = 0.0, stripe_length = 0.0;  // metres
  double camera_height = 0.0, pitch_deg = 0.0, yaw_deg = 0.0, roll_deg = 0.0;
  double distance = 0.0, offset = 0.0, focal_mm = 0.0;
  Lighting lighting = Lighting::kSun;
  int quality = 85;
  // The row's rectangle in the photograph (near left, near right, far
  // right, far left; it may reach beyond the frame), and each stripe's
  // share of its rectangle inside the frame.
  std::array<cv::Point2d, 4> row_corners{};
  std::vector<double> stripe_in_frame_share;
};

struct StreetScene {
  cv::Mat image;  // 8-bit BGR, width x height
  StreetTruth truth;
};

StreetScene RenderStreetScene(const StreetSpec& setup);

}  // namespace cw::scene
