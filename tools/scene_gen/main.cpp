// crosswalk-scene: writes a survey folder of synthetic crossing photographs
// with known truth, laid out as the tool reads it:
//   OUT/input/config.json, OUT/input/crosswalk/*.JPG, OUT/input/template/*.JPG,
//   OUT/output/, OUT/run/ and OUT/truth.csv.
// The photographs look at the crossing from above (the default), from eye
// level or from a driver's seat (--view).
#include "platform/memory.h"
#include "scene_gen/gps_exif.h"
#include "scene_gen/scene.h"
#include "scene_gen/street.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using cw::scene::RenderScene;
using cw::scene::SceneSpec;

namespace {

struct Options {
  fs::path out;
  int count = 8;
  std::uint64_t seed = 1;
  cv::Size size{1600, 1200};
  std::vector<cv::Size> sizes;  // --sizes: photograph i takes sizes[i % n]
  cw::scene::View view = cw::scene::View::kAbove;
  int templates = 2;
  cv::Size template_size{0, 0};  // 0: 3/4 of the width by 7/24 of the height
  int stripes_lo = 3, stripes_hi = 12;
  double wear_lo = 0.0, wear_hi = 0.7;
  int threads = 0;   // 0: one per core
  int quality = -1;  // -1: 88 from above, drawn from 70 to 95 in the street views
  std::string prefix = "crossing_";
  fs::path config;  // copied when given; otherwise the tuned values
  int morph = -1;   // num_morpho_iter in the written configuration; -1: by resolution
  // What every photograph shares: the tilt, the distractors and shadows, the
  // harder photographs' parameters (unset: drawn as by default). The size,
  // seed, stripes and wear are set per photograph.
  cw::scene::SceneSpec scene;
  bool gps = true;         // GPS EXIF along a made-up route
  bool exif_only = false;  // only (re)write the GPS EXIF of the photographs already there
};

const char* kUsage =
    "usage: crosswalk-scene --out DIR [options]\n"
    "  --count N            photographs to draw (8)\n"
    "  --seed S             base seed (1); photograph i uses S*1000+i, template k S*1000+900+k\n"
    "  --view V             above (the default), eye (eye level on foot) or driver\n"
    "                       (a driver's seat): see README for the street views' truth\n"
    "  --size WxH           photograph size (1600x1200)\n"
    "  --sizes A,B,...      sizes taken in turn (e.g. 1280x960,4032x3024)\n"
    "  --templates K        templates to draw (2)\n"
    "  --template-size WxH  template size (3/4 of the width by 7/24 of the height)\n"
    "  --max-tilt DEG       largest in-plane tilt of the row of stripes (3)\n"
    "  --tilt DEG           the same tilt for every photograph\n"
    "  --stripes A-B        stripe counts, spread over the set (3-12)\n"
    "  --wear A-B           wear shares 0..1, spread over the set (0-0.7)\n"
    "  --quality Q          JPEG quality (88 from above; street views: drawn, 70-95)\n"
    "  --prefix P           photograph name prefix (crossing_)\n"
    "  --threads N          photographs drawn at once (one per core)\n"
    "  --config FILE        configuration to copy (default: the tuned values)\n"
    "  --morph N            num_morpho_iter of the written configuration (by resolution)\n"
    "  --no-distractors     no car body, kerb or lane line\n"
    "  --no-shadows         no cast shadows\n"
    "  --perspective P      the far side narrowed by this share (drawn, 0-0.12)\n"
    "  --span S             crossing width / photograph width (drawn); beyond the frame\n"
    "                       with --centre-dx\n"
    "  --length L           stripe length / photograph height (drawn, 0.2-0.27)\n"
    "  --centre-dx D        crossing centre offset / width (drawn, inside the frame)\n"
    "  --fade F             paint faded towards the asphalt by this share (0)\n"
    "  --patchy P           patches faded by up to this share more (0)\n"
    "  --hard-shadow D      a hard-edged shadow over part of the crossing, this deep (0)\n"
    "  --edge-lines         white lines along both ends of the stripes\n"
    "  --stop-line          a stop line beside the stripes\n"
    "  --no-gps             no GPS EXIF (positions along a made-up route, the time taken)\n"
    "  --exif-only          draw nothing: write the GPS EXIF into the photographs\n"
    "                       OUT/input/crosswalk/PREFIX01.JPG ... already there, pixels kept\n";

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "crosswalk-scene: " << message << "\n" << kUsage;
  std::exit(2);
}

cv::Size ParseSize(const std::string& text) {
  int w = 0, h = 0;
  char x = 0;
  std::istringstream in(text);
  if (!(in >> w >> x >> h) || x != 'x' || w < 16 || h < 16) Fail("bad size: " + text);
  return {w, h};
}

template <typename T>
void ParseRange(const std::string& text, T* lo, T* hi) {
  std::istringstream in(text);
  char dash = 0;
  if (!(in >> *lo)) Fail("bad range: " + text);
  if (in >> dash) {
    if (dash != '-' || !(in >> *hi)) Fail("bad range: " + text);
  } else {
    *hi = *lo;
  }
  if (*hi < *lo) Fail("bad range: " + text);
}

Options Parse(int argc, char** argv) {
  Options o;
  // The options that take a number, and the switches with the value they set.
  const std::pair<const char*, int*> integers[] = {{"--count", &o.count},
                                                   {"--templates", &o.templates},
                                                   {"--quality", &o.quality},
                                                   {"--threads", &o.threads},
                                                   {"--morph", &o.morph}};
  const std::pair<const char*, double*> reals[] = {{"--max-tilt", &o.scene.max_tilt_deg},
                                                   {"--tilt", &o.scene.tilt_deg},
                                                   {"--perspective", &o.scene.perspective},
                                                   {"--span", &o.scene.span},
                                                   {"--length", &o.scene.length},
                                                   {"--centre-dx", &o.scene.centre_dx},
                                                   {"--fade", &o.scene.fade},
                                                   {"--patchy", &o.scene.patchy},
                                                   {"--hard-shadow", &o.scene.hard_shadow}};
  const std::tuple<const char*, bool*, bool> switches[] = {
      {"--no-distractors", &o.scene.distractors, false},
      {"--no-shadows", &o.scene.shadows, false},
      {"--edge-lines", &o.scene.edge_lines, true},
      {"--stop-line", &o.scene.stop_line, true},
      {"--no-gps", &o.gps, false},
      {"--exif-only", &o.exif_only, true}};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + a);
      return argv[++i];
    };
    auto is = [&](const auto& entry) { return a == std::get<0>(entry); };
    if (const auto* e = std::find_if(std::begin(integers), std::end(integers), is);
        e != std::end(integers))
      *e->second = std::stoi(value());
    else if (const auto* r = std::find_if(std::begin(reals), std::end(reals), is);
             r != std::end(reals))
      *r->second = std::stod(value());
    else if (const auto* w = std::find_if(std::begin(switches), std::end(switches), is);
             w != std::end(switches))
      *std::get<1>(*w) = std::get<2>(*w);
    else if (a == "--out")
      o.out = value();
    else if (a == "--seed")
      o.seed = std::stoull(value());
    else if (a == "--size")
      o.size = ParseSize(value());
    else if (a == "--sizes") {
      std::istringstream in(value());
      for (std::string part; std::getline(in, part, ',');) o.sizes.push_back(ParseSize(part));
    } else if (a == "--view") {
      const std::string v = value();
      if (!cw::scene::ParseView(v, &o.view)) Fail("bad view: " + v);
    } else if (a == "--template-size")
      o.template_size = ParseSize(value());
    else if (a == "--stripes")
      ParseRange(value(), &o.stripes_lo, &o.stripes_hi);
    else if (a == "--wear")
      ParseRange(value(), &o.wear_lo, &o.wear_hi);
    else if (a == "--prefix")
      o.prefix = value();
    else if (a == "--config")
      o.config = value();
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else
      Fail("unknown option " + a);
  }
  if (o.out.empty()) Fail("--out is required");
  if (o.count < 0 || o.templates < 1) Fail("--count must be >= 0 and --templates >= 1");
  if (o.stripes_lo < 2 || o.stripes_hi > 40) Fail("--stripes must lie within 2-40");
  if (o.sizes.empty()) o.sizes.push_back(o.size);
  // Templates fit the smallest photograph.
  o.size = *std::min_element(o.sizes.begin(), o.sizes.end(),
                             [](cv::Size a, cv::Size b) { return a.area() < b.area(); });
  if (o.template_size.width == 0) {
    o.template_size = cv::Size(o.size.width * 3 / 4, o.size.height * 7 / 24);
  }
  if (o.template_size.width >= o.size.width || o.template_size.height >= o.size.height) {
    Fail("templates must be smaller than the photographs");
  }
  return o;
}

// The closing must grow with the resolution: measured on generated scenes,
// 5 to 8 dilations suit 1600 x 1200 (gaps of 60 px and more); the rule
// scales 6 there by the square root of the pixel count, 1 for tiny images.
int MorphForSize(cv::Size size) {
  const double mp = static_cast<double>(size.width) * size.height / 1e6;
  return std::clamp(static_cast<int>(std::lround(4.3 * std::sqrt(mp))), 1, 20);
}

void WriteJpeg(const fs::path& path, const cv::Mat& image, int quality) {
  std::vector<std::uint8_t> bytes;
  if (!cv::imencode(".JPG", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality})) {
    Fail("cannot encode " + path.string());
  }
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) Fail("cannot write " + path.string());
}

std::string DefaultConfig(int morph) {
  std::string s = "{\n  \"gamma\": 1.0,\n  \"num_morpho_iter\": ";
  s += std::to_string(morph);
  s += ",\n  \"s_thresh\": 80,\n  \"dif_white_line\": 0.5,\n  \"standard_white_width\": 0.2,\n"
       "  \"width_ratio\": 0.7,\n  \"standard_white\": 0.2\n}\n";
  return s;
}

// A spread of k values over [lo, hi]: one value in each of k equal slices,
// the slices in a shuffled order, so that a small set covers the range.
std::vector<double> Spread(int k, double lo, double hi, cv::RNG& rng) {
  std::vector<int> order(static_cast<std::size_t>(k));
  std::iota(order.begin(), order.end(), 0);
  for (int i = k - 1; i > 0; --i)
    std::swap(order[static_cast<std::size_t>(i)], order[rng.uniform(0, i + 1)]);
  std::vector<double> v;
  for (int i = 0; i < k; ++i) {
    v.push_back(lo + (hi - lo) * (order[static_cast<std::size_t>(i)] + rng.uniform(0.0, 1.0)) / k);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const fs::path photos = o.out / "input" / "crosswalk";
  const fs::path templates = o.out / "input" / "template";
  auto photo_name = [&](int i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d", o.prefix.c_str(), i + 1);
    return std::string(name);
  };
  auto tag = [&](int i) {
    const std::string error = cw::scene::AddGpsExifToFile(
        (photos / (photo_name(i) + ".JPG")).string(), cw::scene::SurveyRoutePoint(o.seed, i));
    if (!error.empty()) Fail(error);
  };
  if (o.exif_only) {
    for (int i = 0; i < o.count; ++i) tag(i);
    return 0;
  }
  for (const fs::path& p : {photos, templates, o.out / "output", o.out / "run"})
    fs::create_directories(p);

  if (!o.config.empty()) {
    fs::copy_file(o.config, o.out / "input" / "config.json", fs::copy_options::overwrite_existing);
  } else {
    std::ofstream(o.out / "input" / "config.json")
        << DefaultConfig(o.morph >= 0 ? o.morph : MorphForSize(o.size));
  }

  for (int k = 0; k < o.templates; ++k) {
    const std::uint64_t seed = o.seed * 1000 + 900 + static_cast<std::uint64_t>(k);
    const cv::Mat t = cw::scene::RenderTemplate(seed, o.size, o.template_size);
    char name[64];
    std::snprintf(name, sizeof name, "template_%02d.JPG", k + 1);
    WriteJpeg(templates / name, t, o.quality >= 0 ? o.quality : 88);
  }

  cv::RNG plan(o.seed * 7919 + 17);
  const std::vector<double> wears = Spread(o.count, o.wear_lo, o.wear_hi, plan);
  const std::vector<double> stripes = Spread(o.count, o.stripes_lo, o.stripes_hi + 1, plan);

  // The photographs are independent of one another: draw them on all cores,
  // as many at once as the memory holds (drawing one takes about 200 bytes
  // a pixel: 2.4 GB at 12 MP).
  std::vector<std::string> lines(static_cast<std::size_t>(o.count));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  const cw::MemoryInfo memory = cw::QueryMemory();
  const std::uint64_t room =
      memory.limit != 0 && (memory.available == 0 || memory.limit < memory.available)
          ? memory.limit
          : memory.available;
  const auto largest = *std::max_element(
      o.sizes.begin(), o.sizes.end(), [](cv::Size a, cv::Size b) { return a.area() < b.area(); });
  const std::uint64_t per_photo = 200ull * static_cast<std::uint64_t>(largest.area());
  const int fit = room == 0 ? 1 : static_cast<int>(std::min<std::uint64_t>(room / per_photo, 1024));
  const int cores =
      o.threads > 0 ? o.threads : static_cast<int>(std::thread::hardware_concurrency());
  const int threads = std::max(1, std::min({o.count, cores, fit}));
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i; (i = next++) < o.count;) {
        const cv::Size size = o.sizes[static_cast<std::size_t>(i) % o.sizes.size()];
        const std::uint64_t seed = o.seed * 1000 + static_cast<std::uint64_t>(i) + 1;
        const int stripe_count =
            std::min(o.stripes_hi, static_cast<int>(stripes[static_cast<std::size_t>(i)]));
        const std::string name = photo_name(i);
        char line[512];
        if (o.view == cw::scene::View::kAbove) {
          SceneSpec params = o.scene;
          params.width = size.width;
          params.height = size.height;
          params.seed = seed;
          params.stripes = stripe_count;
          params.wear = wears[static_cast<std::size_t>(i)];
          const cw::scene::Scene s = RenderScene(params);
          WriteJpeg(photos / (name + ".JPG"), s.image, o.quality >= 0 ? o.quality : 88);
          std::snprintf(line, sizeof line, "%s,%d,%d,%.2f,%d,%d,%llu,%.2f\n", name.c_str(),
                        s.truth.stripes, s.truth.design_count, s.truth.wear_percent, size.width,
                        size.height, static_cast<unsigned long long>(seed), s.truth.tilt_deg);
        } else {
          cw::scene::StreetSpec params;
          params.view = o.view;
          params.width = size.width;
          params.height = size.height;
          params.seed = seed;
          params.stripes = stripe_count;
          params.wear = wears[static_cast<std::size_t>(i)];
          params.quality = o.quality;
          const cw::scene::StreetScene s = cw::scene::RenderStreetScene(params);
          const cw::scene::StreetTruth& t = s.truth;
          WriteJpeg(photos / (name + ".JPG"), s.image, t.quality);
          std::snprintf(
              line, sizeof line,
              "%s,%d,%d,%.2f,%d,%d,%llu,%.2f,%s,%d,%d,%.2f,%.3f,%.2f,%.2f,%.2f,%.2f,%.2f,"
              "%.1f,%d,%s,%d,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f\n",
              name.c_str(), t.stripes, t.design_count, t.wear_percent, size.width, size.height,
              static_cast<unsigned long long>(seed), t.tilt_deg, cw::scene::ViewName(t.view),
              t.cut ? 1 : 0, t.stripes_in_frame, t.wear_all_percent, t.camera_height, t.pitch_deg,
              t.yaw_deg, t.roll_deg, t.distance, t.offset, t.focal_mm, t.hidden ? 1 : 0,
              cw::scene::LightingName(t.lighting), t.quality, t.row_corners[0].x,
              t.row_corners[0].y, t.row_corners[1].x, t.row_corners[1].y, t.row_corners[2].x,
              t.row_corners[2].y, t.row_corners[3].x, t.row_corners[3].y);
        }
        if (o.gps) tag(i);
        lines[static_cast<std::size_t>(i)] = line;
      }
    });
  }
  for (std::thread& w : workers) w.join();

  std::ofstream truth(o.out / "truth.csv");
  truth << "name,stripes,design_count,true_wear,width,height,seed,tilt_deg";
  if (o.view != cw::scene::View::kAbove) {
    // The street views' own columns follow the common ones.
    truth << ",view,cut,stripes_in_frame,wear_all,camera_height_m,pitch_deg,yaw_deg,roll_deg,"
             "distance_m,offset_m,focal_mm,hidden,lighting,quality,near_left_x,near_left_y,"
             "near_right_x,near_right_y,far_right_x,far_right_y,far_left_x,far_left_y";
  }
  truth << "\n";
  for (const std::string& line : lines) truth << line;
  if (!truth) Fail("cannot write truth.csv");
  return 0;
}
