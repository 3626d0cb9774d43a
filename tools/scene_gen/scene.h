// Synthetic photographs of zebra crossings with known truth: textured
// asphalt, a row of white stripes seen from the kerb or a low pole (mild
// perspective, small in-plane tilt), lighting gradients and shadows, the
// distractors a street scene brings (a saturated car body, a painted kerb, a
// lane line), and wear that removes a known share of the paint. Everything is
// a pure function of the scene description and its seed, so that a set of
// photographs can be made again byte for byte (same OpenCV build).
//
// Tests and benchmarks may link the `cw_scene` library to draw scenes.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace cw::scene {

inline constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

// What to draw. Fields left at kUnset (or -1 for counts) are drawn from the
// seed within the ranges noted.
struct SceneSpec {
  int width = 1600;
  int height = 1200;
  std::uint64_t seed = 1;
  int stripes = -1;          // 3 to 12
  double wear = kUnset;      // share of paint removed, 0 to 0.7
  double tilt_deg = kUnset;  // in-plane rotation, within +-max_tilt_deg
  double max_tilt_deg = 3.0;
  double span = kUnset;         // crossing width / image width, 0.68 + 0.02·N +-0.04, at most 0.88
  double length = kUnset;       // stripe length / image height, 0.2 to 0.27
  double gap_ratio = kUnset;    // gap / stripe width, 0.95 to 1.05
  double perspective = kUnset;  // far (top) edge narrowed by this share, 0 to 0.12
  double centre_dx = kUnset;    // crossing centre offset / width, keeping 3 % to either side
  double centre_dy = kUnset;    // crossing centre offset / height, +-0.06
  bool distractors = true;      // car body, painted kerb, lane line (each by chance)
  bool shadows = true;          // cast shadows (by chance)

  // What harder photographs show; the defaults draw none of it, and none of
  // it takes a draw from the scene's own sequence, so a scene without them
  // is the same scene as before they existed. Their draws come from a second
  // sequence of the same seed.
  double fade = 0.0;         // paint faded towards the asphalt by this share, 0 to 1
  double patchy = 0.0;       // patches faded by up to this share more, 0 to 1
  double hard_shadow = 0.0;  // a hard-edged shadow over part of the crossing, this deep, 0 to 1
  bool edge_lines = false;   // white lines along both ends of the stripes, touching them
  bool stop_line = false;    // a thick white stop line beside the stripes
};

// What was drawn, in the photograph's own pixels.
struct SceneTruth {
  int stripes = 0;            // N
  double wear_percent = 0.0;  // paint removed / intact paint, in percent
  double tilt_deg = 0.0;
  double stripe_width = 0.0;  // in the ground frame, which the photograph
  double gap = 0.0;           //   sees at about scale 1 near the crossing
  double stripe_length = 0.0;
  int design_count = 0;   // the count the tool's formula gives (see DesignCount)
  cv::Rect crossing_box;  // bounding box of the intact stripes in the photograph
  // Share of the crossing's width inside the photograph (1 when it is all
  // there), and the crossing's height as a share of the photograph's, both
  // from its corners as the camera sees them.
  double frame_share = 1.0;
  double height_share = 0.0;
  double perspective = 0.0;  // the far side's narrowing that was drawn
};

struct Scene {
  cv::Mat image;  // 8-bit BGR, params.width x params.height
  SceneTruth truth;
};

// Draws the scene. Faded paint is still paint: the true wear counts only
// paint that is gone.
Scene RenderScene(const SceneSpec& params);

// The count the tool reports for a row of `stripes` stripes of width w with
// gaps g: the distance from the first stripe's first white pixel to the last
// stripe's closing pixel, N·w + (N−1)·g + 1, divided by two widths, rounded
// up, plus one. With gaps equal to the width this is N + 1.
int DesignCount(int stripes, double width, double gap);

// A template: a `size` window of a separate scene centred on its crossing.
// The scene is drawn at `photo_size` with its crossing sized to fill the
// window (about 90 % of its width and 80 % of its height), level, lightly
// worn and without distractors.
cv::Mat RenderTemplate(std::uint64_t seed, cv::Size photo_size, cv::Size size);

// A plain crossing for the tests, where every pixel must be known: a flat
// ground with optional Gaussian noise and a row of upright bars of one
// colour, the first at `origin`, each `stripe_width` wide, `gap` apart.
struct PlainCrossing {
  cv::Size size{320, 200};
  cv::Scalar ground{70, 72, 75};
  double noise_sigma = 0.0;  // 0: no noise
  std::uint64_t seed = 1;    // the noise's
  int stripes = 4;
  int stripe_width = 14;
  int gap = -1;  // -1: as wide as a stripe
  cv::Point origin{40, 70};
  int stripe_height = 50;
  cv::Scalar paint{235, 238, 240};
};

cv::Mat DrawPlainCrossing(const PlainCrossing& c);

}  // namespace cw::scene
