// crosswalk-second-check: how well the second reading reads photographs
// whose truth is known.
//   crosswalk-second-check scenes DIR [DIR...]   generated survey folders (DIR/truth.csv,
//                                                DIR/input/crosswalk/NAME.JPG)
//   crosswalk-second-check photos DIR COUNTS     a folder of photographs and a CSV
//                                                "name,stripes" of counts made by eye
// Prints one line a photograph, then the reading share, the count exact and
// within one, and the wear's mean absolute error and bias (scenes). For
// photographs the eye count is a number of stripes, compared with the
// reading's stripes (its count less one). Options: --no-perspective,
// --no-kerb, --no-relative, --no-ground switch a step off; --true-row reads
// street scenes through their true row (the steps after the row alone);
// --draw DIR writes each reading drawn over its photograph, and the ground
// view with the rows found along its scan lines (printing, for scenes, how
// much of each is the true row); -j N reads N photographs at once. For street
// scenes each reading also prints which of the true stripes its first and
// last are ("span"), which tells a row found in part from one too wide.
#include "second/second.h"
#include "second/steps.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Item {
  fs::path photo;
  int truth_count = 0;               // scenes: the report's count; photographs: stripes by eye
  double truth_wear = -1.0;          // scenes only
  int stripes = 0;                   // street scenes: N, and the row's true corners
  std::vector<cv::Point2d> corners;  // near left, near right, far right, far left
  cw::second::SecondReading reading;
  double seconds = 0.0;
  bool loaded = false;
};

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
  return out;
}

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "crosswalk-second-check: " << message << "\n";
  std::exit(2);
}

void Draw(const Item& item, const cv::Mat& photo, const fs::path& dir) {
  cv::Mat img = photo.clone();
  const auto& r = item.reading;
  const double f = std::min(1.0, 1200.0 / std::max(img.cols, img.rows));
  cv::resize(img, img, cv::Size(), f, f, cv::INTER_AREA);
  if (r.quad.size() == 4) {
    std::vector<cv::Point2f> from = {
        {0.0f, 0.0f},
        {static_cast<float>(r.rectified_size.width), 0.0f},
        {static_cast<float>(r.rectified_size.width), static_cast<float>(r.rectified_size.height)},
        {0.0f, static_cast<float>(r.rectified_size.height)}};
    std::vector<cv::Point2f> to;
    for (const auto& p : r.quad)
      to.emplace_back(static_cast<float>(p.x * f), static_cast<float>(p.y * f));
    const cv::Mat h = cv::getPerspectiveTransform(from, to);
    {
      // The rectified plane with the stripes' rectangles.
      std::vector<cv::Point2f> full;
      for (const auto& p : r.quad)
        full.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
      cv::Mat plane;
      const cv::Size size(std::min(r.rectified_size.width, 4000),
                          std::min(r.rectified_size.height, 4000));
      cv::warpPerspective(photo, plane, cv::getPerspectiveTransform(from, full), size,
                          cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      for (const auto& st : r.stripes)
        cv::rectangle(plane, cv::Rect(st.rect), cv::Scalar(0, 0, 255), 1);
      cv::imwrite((dir / (item.photo.stem().string() + "_plane.png")).string(), plane);
    }
    std::vector<cv::Point> quad;
    for (const auto& p : to) quad.emplace_back(p);
    cv::polylines(img, quad, true, cv::Scalar(255, 0, 255), 2);
    for (const auto& s : r.stripes) {
      std::vector<cv::Point2f> c = {
          {static_cast<float>(s.rect.x), static_cast<float>(s.rect.y)},
          {static_cast<float>(s.rect.br().x), static_cast<float>(s.rect.y)},
          {static_cast<float>(s.rect.br().x), static_cast<float>(s.rect.br().y)},
          {static_cast<float>(s.rect.x), static_cast<float>(s.rect.br().y)}};
      cv::perspectiveTransform(c, c, h);
      std::vector<cv::Point> poly;
      for (const auto& p : c) poly.emplace_back(p);
      cv::polylines(img, poly, true,
                    s.cut_by_frame ? cv::Scalar(0, 200, 255) : cv::Scalar(0, 255, 0), 1);
    }
  }
  {
    // The ground view the search also looks at, when the picture has one.
    const double scale = std::min(1.0, std::sqrt(0.75e6 / photo.size().area()));
    cv::Mat small, gray;
    cv::resize(photo, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::cvtColor(small, gray, cv::COLOR_BGR2GRAY);
    cv::Point2d v;
    double strength = 0.0;
    cw::second::Ground ground;
    double roll = 0.0;
    if (cw::second::RoadVanishing(gray, &v, &strength, &roll) &&
        cw::second::GroundView(small, v, roll, 0.6e6, &ground)) {
      const cw::second::PaintImage view = cw::second::GroundPaint(ground);
      const cv::Matx33d inv = ground.to_image.inv();
      auto to_view = [&](cv::Point2d p) {
        p *= scale;
        const double z = inv(2, 0) * p.x + inv(2, 1) * p.y + inv(2, 2);
        return cv::Point((inv(0, 0) * p.x + inv(0, 1) * p.y + inv(0, 2)) / z,
                         (inv(1, 0) * p.x + inv(1, 1) * p.y + inv(1, 2)) / z);
      };
      if (item.corners.size() == 4) {
        std::vector<cv::Point> t;
        for (const auto& p : item.corners) t.push_back(to_view(p));
        cv::polylines(ground.bgr, t, true, cv::Scalar(255, 0, 0), 2);
      }
      // The rows found along scan lines of the view, and (scenes) how much
      // of each is the true row's: the shared area of the shown ground
      // over both together.
      const auto ground_rows = cw::second::GroundRows(view);
      std::string overlap;
      cv::Mat truth_mask(ground.size, CV_8U, cv::Scalar(0));
      if (item.corners.size() == 4) {
        std::vector<cv::Point> t;
        for (const auto& p : item.corners) t.push_back(to_view(p));
        cv::fillConvexPoly(truth_mask, t, cv::Scalar(255));
        truth_mask &= ground.valid;
      }
      for (std::size_t k = 0; k < ground_rows.size(); ++k) {
        std::vector<cv::Point> q;
        for (const auto& p : ground_rows[k].quad) q.emplace_back(p);
        if (item.corners.size() == 4) {
          cv::Mat mask(ground.size, CV_8U, cv::Scalar(0));
          cv::fillConvexPoly(mask, q, cv::Scalar(255));
          mask &= ground.valid;
          const double both = cv::countNonZero(mask & truth_mask);
          const double either = cv::countNonZero(mask | truth_mask);
          char text[16];
          std::snprintf(text, sizeof text, " %.2f", either > 0 ? both / either : 0.0);
          overlap += text;
        }
        cv::polylines(ground.bgr, q, true, k == 0 ? cv::Scalar(0, 255, 0) : cv::Scalar(0, 160, 255),
                      k == 0 ? 2 : 1);
        for (const auto& b : ground_rows[k].bars)
          cv::circle(ground.bgr, b.centre, 3, cv::Scalar(0, 0, 255), -1);
      }
      std::printf("ground view %s: vanishing point %.0f %.0f strength %.2f",
                  item.photo.stem().c_str(), v.x / scale, v.y / scale, strength);
      if (item.corners.size() == 4)
        std::printf(", rows along scan lines cover the true row by%s",
                    overlap.empty() ? " none" : overlap.c_str());
      std::printf("\n");
      char caption[80];
      std::snprintf(caption, sizeof caption, "v %.0f %.0f strength %.2f", v.x / scale, v.y / scale,
                    strength);
      cv::putText(ground.bgr, caption, {10, 30}, cv::FONT_HERSHEY_SIMPLEX, 0.8,
                  cv::Scalar(0, 0, 255), 2);
      cv::imwrite((dir / (item.photo.stem().string() + "_ground.png")).string(), ground.bgr);
      cv::circle(img,
                 cv::Point(static_cast<int>(v.x / scale * f), static_cast<int>(v.y / scale * f)), 8,
                 cv::Scalar(0, 0, 255), 3);
    }
  }
  char text[200];
  std::snprintf(text, sizeof text, "%s count %d wear %.1f truth %d %.1f %s",
                item.photo.stem().c_str(), r.count, r.wear_rate, item.truth_count, item.truth_wear,
                cw::second::ReasonName(r.reason));
  cv::putText(img, text, {10, 30}, cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(0, 0, 0), 4);
  cv::putText(img, text, {10, 30}, cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(255, 255, 255), 1);
  cv::imwrite((dir / (item.photo.stem().string() + ".png")).string(), img);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cw::second::SecondOptions options;
  fs::path draw;
  int jobs = 1;
  bool verbose = false;
  bool true_row = false;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-perspective") {
      options.perspective_grouping = false;
    } else if (args[i] == "--no-kerb") {
      options.kerb_rejection = false;
    } else if (args[i] == "--no-ground") {
      options.ground_view = false;
    } else if (args[i] == "--no-relative") {
      options.relative_wear = false;
    } else if (args[i] == "--true-row") {
      true_row = true;
    } else if (args[i] == "--verbose") {
      verbose = true;
    } else if (args[i] == "--draw" && i + 1 < args.size()) {
      draw = args[++i];
    } else if (args[i] == "-j" && i + 1 < args.size()) {
      jobs = std::max(1, std::stoi(args[++i]));
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() < 2 || (rest[0] != "scenes" && rest[0] != "photos"))
    Fail("usage: crosswalk-second-check scenes DIR... | photos DIR COUNTS.csv [options]");
  const bool scenes = rest[0] == "scenes";
  std::vector<Item> items;
  if (scenes) {
    for (std::size_t d = 1; d < rest.size(); ++d) {
      std::ifstream truth(fs::path(rest[d]) / "truth.csv");
      if (!truth) Fail("cannot read " + (fs::path(rest[d]) / "truth.csv").string());
      std::string line;
      std::getline(truth, line);
      const std::vector<std::string> head = SplitCsv(line);
      auto column = [&](const std::string& name) {
        const auto it = std::find(head.begin(), head.end(), name);
        if (it == head.end()) Fail("truth.csv has no column " + name);
        return static_cast<std::size_t>(it - head.begin());
      };
      const std::size_t c_name = column("name"), c_count = column("design_count"),
                        c_wear = column("true_wear");
      // Street views: the count for the stripes in the frame is k + 1.
      const auto in_frame = std::find(head.begin(), head.end(), "stripes_in_frame");
      const std::size_t c_frame = static_cast<std::size_t>(in_frame - head.begin());
      while (std::getline(truth, line)) {
        const auto cells = SplitCsv(line);
        if (cells.size() <= std::max({c_name, c_count, c_wear})) continue;
        Item it;
        it.photo = fs::path(rest[d]) / "input" / "crosswalk" / (cells[c_name] + ".JPG");
        it.truth_count = in_frame != head.end() && c_frame < cells.size()
                             ? std::stoi(cells[c_frame]) + 1
                             : std::stoi(cells[c_count]);
        it.truth_wear = std::stod(cells[c_wear]);
        const auto nl = std::find(head.begin(), head.end(), "near_left_x");
        if (nl != head.end()) {
          const auto at = static_cast<std::size_t>(nl - head.begin());
          for (std::size_t k = 0; k < 4 && at + 2 * k + 1 < cells.size(); ++k)
            it.corners.emplace_back(std::stod(cells[at + 2 * k]), std::stod(cells[at + 2 * k + 1]));
          it.stripes = std::stoi(cells[column("stripes")]);
        }
        items.push_back(it);
      }
    }
  } else {
    if (rest.size() < 3) Fail("photos needs a folder and a CSV of eye counts");
    std::ifstream counts(rest[2]);
    if (!counts) Fail("cannot read " + rest[2]);
    for (std::string line; std::getline(counts, line);) {
      const auto cells = SplitCsv(line);
      if (cells.size() < 2 || cells[0] == "name") continue;
      Item it;
      it.photo = fs::path(rest[1]) / cells[0];
      it.truth_count = std::stoi(cells[1]);
      items.push_back(it);
    }
  }
  if (!draw.empty()) fs::create_directories(draw);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < jobs; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < items.size();) {
        Item& it = items[i];
        const cv::Mat photo = cv::imread(it.photo.string(), cv::IMREAD_COLOR);
        if (photo.empty()) continue;
        it.loaded = true;
        const auto start = std::chrono::steady_clock::now();
        if (true_row && it.corners.size() == 4 && it.stripes >= 2) {
          // The true row: its corners, and its stripes' centres (stripes as
          // wide as the gaps) that lie in the frame.
          std::vector<cv::Point2d> quad = {it.corners[3], it.corners[2], it.corners[1],
                                           it.corners[0]};
          std::vector<cv::Point2f> unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, to;
          for (const auto& p : quad)
            to.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
          const cv::Mat h = cv::getPerspectiveTransform(unit, to);
          std::vector<cv::Point2f> at, seen;
          for (int k = 0; k < it.stripes; ++k)
            at.emplace_back(static_cast<float>((2 * k + 0.5) / (2 * it.stripes - 1)), 0.5f);
          cv::perspectiveTransform(at, at, h);
          std::vector<cv::Point2d> seeds;
          for (const auto& p : at)
            if (p.x >= 0 && p.y >= 0 && p.x < photo.cols && p.y < photo.rows) seeds.emplace_back(p);
          it.reading = cw::second::ReadGivenRow(photo, quad, seeds, options);
        } else {
          it.reading = cw::second::ReadSecond(photo, options);
        }
        it.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!draw.empty()) Draw(it, photo, draw);
      }
    });
  }
  for (auto& w : workers) w.join();

  // Street scenes: whether the row read is the true one (its centre inside
  // the true row's quadrilateral).
  auto on_row = [](const Item& it) {
    if (it.corners.size() != 4 || it.reading.quad.size() != 4) return true;
    cv::Point2d c(0, 0);
    for (const auto& p : it.reading.quad) c += p * 0.25;
    std::vector<cv::Point2f> poly;
    for (const auto& p : it.corners)
      poly.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    return cv::pointPolygonTest(poly, cv::Point2f(static_cast<float>(c.x), static_cast<float>(c.y)),
                                false) >= 0;
  };
  int n = 0, read = 0, exact = 0, near = 0, wrong_row = 0;
  double abs_err = 0.0, bias = 0.0, seconds = 0.0, slowest = 0.0;
  for (const Item& it : items) {
    if (!it.loaded) {
      std::printf("%-28s cannot read the photograph\n", it.photo.filename().c_str());
      continue;
    }
    ++n;
    seconds += it.seconds;
    slowest = std::max(slowest, it.seconds);
    const auto& r = it.reading;
    const int got = scenes ? r.count : r.count - 1;
    std::printf("%-28s truth %3d", it.photo.stem().c_str(), it.truth_count);
    if (scenes) std::printf(" %5.1f", it.truth_wear);
    if (!r.ok()) {
      std::printf("   no reading: %s  (%.3f s)\n", cw::second::ReasonName(r.reason), it.seconds);
      continue;
    }
    ++read;
    exact += got == it.truth_count;
    near += std::abs(got - it.truth_count) <= 1;
    std::printf("   read %3d %5.1f  cut %d hidden %d fit %.2f contrast %.2f  (%.3f s)%s%s\n", got,
                r.wear_rate, r.cut_stripes, r.hidden_stripes, r.period_fit, r.contrast, it.seconds,
                got == it.truth_count ? "" : "  COUNT", on_row(it) ? "" : "  ROW");
    wrong_row += on_row(it) ? 0 : 1;
    if (it.corners.size() == 4 && it.stripes >= 2 && r.quad.size() == 4 && !r.stripes.empty()) {
      // Which of the true stripes the reading's stripes are: their centres
      // in the true row's own units.
      std::vector<cv::Point2f> unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, truth, rect, read_q;
      for (int k : {3, 2, 1, 0})
        truth.emplace_back(static_cast<float>(it.corners[static_cast<std::size_t>(k)].x),
                           static_cast<float>(it.corners[static_cast<std::size_t>(k)].y));
      const float rw = static_cast<float>(r.rectified_size.width),
                  rh = static_cast<float>(r.rectified_size.height);
      rect = {{0, 0}, {rw, 0}, {rw, rh}, {0, rh}};
      for (const auto& q : r.quad)
        read_q.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
      const cv::Mat to_photo = cv::getPerspectiveTransform(rect, read_q);
      const cv::Mat to_unit = cv::getPerspectiveTransform(truth, unit);
      std::vector<cv::Point2f> c;
      for (const auto& st : r.stripes)
        c.emplace_back(static_cast<float>(st.rect.x + st.rect.width / 2),
                       static_cast<float>(st.rect.y + st.rect.height / 2));
      cv::perspectiveTransform(c, c, to_photo);
      cv::perspectiveTransform(c, c, to_unit);
      const double m = 2.0 * it.stripes - 1.0;
      std::printf("    span %.1f .. %.1f of 0 .. %d\n", (c.front().x * m - 0.5) / 2.0,
                  (c.back().x * m - 0.5) / 2.0, it.stripes - 1);
    }
    if (verbose) {
      std::printf("    plane %dx%d:", r.rectified_size.width, r.rectified_size.height);
      for (const auto& s : r.stripes)
        std::printf(" [%.0f+%.0f %.0f+%.0f %.2f]", s.rect.x, s.rect.width, s.rect.y, s.rect.height,
                    s.paint_share);
      std::printf("\n");
    }
    if (scenes) {
      abs_err += std::abs(r.wear_rate - it.truth_wear);
      bias += r.wear_rate - it.truth_wear;
    }
  }
  auto pct = [](int a, int b) { return b > 0 ? 100.0 * a / b : 0.0; };
  std::printf("\nphotographs %d, read %d (%.0f %%)\n", n, read, pct(read, n));
  std::printf(
      "count exact %d (%.0f %% of all, %.0f %% of read), within one %d (%.0f %% of all, "
      "%.0f %% of read)\n",
      exact, pct(exact, n), pct(exact, read), near, pct(near, n), pct(near, read));
  if (wrong_row > 0) std::printf("rows read that are not the crossing: %d\n", wrong_row);
  if (scenes && read > 0)
    std::printf("wear mean absolute error %.2f points, bias %+.2f points\n", abs_err / read,
                bias / read);
  if (n > 0) std::printf("time per photograph %.3f s mean, %.3f s slowest\n", seconds / n, slowest);
  return 0;
}
