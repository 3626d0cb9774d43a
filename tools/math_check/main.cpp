// crosswalk-math-check: how often the portable arc tangent, sine, cosine and
// power (numeric/portable_math.h) differ from this platform's C library, over
// the arguments the measurement meets: dense sweeps and random arguments in
// each function's range, every scan line of a --width x --height image
// (its angle and the rotation built from it), gamma tables for a sweep of
// gamma values, and the DFT twiddle factors OpenCV's matchTemplate derives
// from sin(-2 pi / n). Built for another platform, it measures that
// platform's library the same way.
//
//   crosswalk-math-check [--random N] [--width W] [--height H] [--threads T] [--dump FILE]
#include "numeric/numeric.h"
#include "numeric/portable_math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
  long random = 10'000'000;
  int width = 4032;
  int height = 3024;
  int threads = 6;
  std::string dump;
};

std::FILE* g_dump = nullptr;
std::mutex g_dump_mutex;

void Dump(const char* what, double x, double y, double ours, double theirs) {
  if (g_dump == nullptr) return;
  std::lock_guard<std::mutex> lock(g_dump_mutex);
  std::fprintf(g_dump, "%s %a %a %a %a\n", what, x, y, ours, theirs);
}

std::uint64_t SplitMix(std::uint64_t* state) {
  std::uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double Unit(std::uint64_t* state) { return static_cast<double>(SplitMix(state) >> 11) * 0x1p-53; }

// Runs body(i) for i in [0, n) on `threads` threads; body returns the number
// of mismatches at i.
long ParallelCount(long n, int threads, const std::function<long(long)>& body) {
  std::atomic<long> total{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      long count = 0;
      for (long i = t; i < n; i += threads) count += body(i);
      total += count;
    });
  }
  for (std::thread& th : pool) th.join();
  return total;
}

void Line(const char* what, long mismatches, long total) {
  std::printf(
      "%-58s %10ld of %11ld differ (%.4f %%)\n", what, mismatches, total,
      total > 0 ? 100.0 * static_cast<double>(mismatches) / static_cast<double>(total) : 0.0);
  std::fflush(stdout);
}

long Differs1(const char* what, double (*ours)(double), double (*theirs)(double), double x) {
  const double a = ours(x);
  const double b = theirs(x);
  if (std::memcmp(&a, &b, sizeof a) == 0) return 0;
  Dump(what, x, 0.0, a, b);
  return 1;
}

double LibAtan(double x) { return std::atan(x); }
double LibSin(double x) { return std::sin(x); }
double LibCos(double x) { return std::cos(x); }

void OneArgument(const char* name, double (*ours)(double), double (*theirs)(double), double lo,
                 double hi, const Options& o) {
  const long dense = 1L << 22;
  std::string what = std::string(name) + ", dense sweep of [" + cw::ShortestText(lo) + ", " +
                     cw::ShortestText(hi) + "]";
  Line(what.c_str(),
       ParallelCount(dense + 1, o.threads,
                     [&](long i) {
                       return Differs1(name, ours, theirs,
                                       lo + (hi - lo) * (static_cast<double>(i) / dense));
                     }),
       dense + 1);
  what = std::string(name) + ", random in the same range";
  Line(what.c_str(),
       ParallelCount(o.random, o.threads,
                     [&](long i) {
                       std::uint64_t s = 0x1234567ULL + static_cast<std::uint64_t>(i) * 7919ULL;
                       return Differs1(name, ours, theirs, lo + (hi - lo) * Unit(&s));
                     }),
       o.random);
}

long PowDiffers(double x, double y) {
  const double a = cw::PortablePow(x, y);
  const double b = std::pow(x, y);
  if (std::memcmp(&a, &b, sizeof a) == 0) return 0;
  Dump("pow", x, y, a, b);
  return 1;
}

// The gamma table's formula: trunc(pow(i / 255, 1 / gamma) * 255).
bool TablesEqual(double gamma) {
  const double exponent = 1.0 / gamma;
  for (int i = 0; i < 256; ++i) {
    const int a = cw::TruncToInt(cw::PortablePow(i / 255.0, exponent) * 255.0);
    const int b = cw::TruncToInt(std::pow(i / 255.0, exponent) * 255.0);
    if (a != b) {
      Dump("gamma", gamma, i, a, b);
      return false;
    }
  }
  return true;
}

// warpAffine (INTER_LINEAR, the forward matrix inverted first) turns the
// matrix into fixed-point source coordinates: per column
// round(M0 x 1024) and round(M3 x 1024), per row round((M1 y + M2) 1024)
// and round((M4 y + M5) 1024). The matrices are OpenCV's rotation about the
// image's centre from the two cosine/sine pairs; true when every one of
// those whole numbers agrees.
void InverseRotation(double alpha, double beta, int cols, int rows, double m[6]) {
  const double cx = static_cast<float>(static_cast<double>(cols) / 2.0);
  const double cy = static_cast<float>(static_cast<double>(rows) / 2.0);
  double M[6] = {alpha, beta,  (1 - alpha) * cx - beta * cy,
                 -beta, alpha, beta * cx + (1 - alpha) * cy};
  double D = M[0] * M[4] - M[1] * M[3];
  D = D != 0 ? 1. / D : 0;
  const double A11 = M[4] * D, A22 = M[0] * D;
  M[0] = A11;
  M[1] *= -D;
  M[3] *= -D;
  M[4] = A22;
  const double b1 = -M[0] * M[2] - M[1] * M[5];
  const double b2 = -M[3] * M[2] - M[4] * M[5];
  M[2] = b1;
  M[5] = b2;
  for (int k = 0; k < 6; ++k) m[k] = M[k];
}

bool SameWarpMaps(double c1, double s1, double c2, double s2, int cols, int rows) {
  double a[6], b[6];
  InverseRotation(c1, s1, cols, rows, a);
  InverseRotation(c2, s2, cols, rows, b);
  constexpr double kScale = 1024.0;
  for (int x = 0; x < cols; ++x) {
    if (std::lrint(a[0] * x * kScale) != std::lrint(b[0] * x * kScale)) return false;
    if (std::lrint(a[3] * x * kScale) != std::lrint(b[3] * x * kScale)) return false;
  }
  for (int y = 0; y < rows; ++y) {
    if (std::lrint((a[1] * y + a[2]) * kScale) != std::lrint((b[1] * y + b[2]) * kScale))
      return false;
    if (std::lrint((a[4] * y + a[5]) * kScale) != std::lrint((b[4] * y + b[5]) * kScale))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--random")
      o.random = std::atol(argv[i + 1]);
    else if (a == "--width")
      o.width = std::atoi(argv[i + 1]);
    else if (a == "--height")
      o.height = std::atoi(argv[i + 1]);
    else if (a == "--threads")
      o.threads = std::atoi(argv[i + 1]);
    else if (a == "--dump")
      o.dump = argv[i + 1];
    else {
      std::fprintf(stderr, "crosswalk-math-check: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!o.dump.empty()) g_dump = std::fopen(o.dump.c_str(), "w");

  const double quarter = std::numbers::pi / 4 * 1.05;
  OneArgument("atan", cw::PortableAtan, LibAtan, -1.0, 1.0, o);
  OneArgument("sin", cw::PortableSin, LibSin, -quarter, quarter, o);
  OneArgument("cos", cw::PortableCos, LibCos, -quarter, quarter, o);

  // pow over the gamma table's range: x in [0, 1], y = 1/gamma for gamma in
  // [0.05, 20]; then y over a wider range.
  Line("pow, x random in [0, 1], y random in [0.05, 20]",
       ParallelCount(o.random, o.threads,
                     [&](long i) {
                       std::uint64_t s = 0xabcdefULL + static_cast<std::uint64_t>(i) * 104729ULL;
                       const double x = Unit(&s);
                       return PowDiffers(x, 0.05 + 19.95 * Unit(&s));
                     }),
       o.random);
  Line("pow, x random in [0, 1], y log-uniform in [0.001, 1000]",
       ParallelCount(o.random, o.threads,
                     [&](long i) {
                       std::uint64_t s = 0xfedcbaULL + static_cast<std::uint64_t>(i) * 104729ULL;
                       const double x = Unit(&s);
                       return PowDiffers(x, 0.001 * cw::PortablePow(1e6, Unit(&s)));
                     }),
       o.random);
  Line("pow, x = i/255 (i = 0..255), y = 1/gamma for the gamma sweep",
       ParallelCount(19951, o.threads,
                     [&](long g) {
                       const double gamma = 0.05 + 0.001 * static_cast<double>(g);
                       long n = 0;
                       for (int i = 0; i < 256; ++i) n += PowDiffers(i / 255.0, 1.0 / gamma);
                       return n;
                     }),
       19951L * 256);

  // Gamma tables: 0.05 to 20 in steps of 0.001, and the round values.
  Line("gamma tables, gamma = 0.05 to 20 in steps of 0.001",
       ParallelCount(
           19951, o.threads,
           [&](long g) { return TablesEqual(0.05 + 0.001 * static_cast<double>(g)) ? 0 : 1; }),
       19951);
  Line("gamma tables, gamma = 0.05 to 20 in steps of 0.00001",
       ParallelCount(
           1995001, o.threads,
           [&](long g) { return TablesEqual(0.05 + 0.00001 * static_cast<double>(g)) ? 0 : 1; }),
       1995001);
  {
    const double nice[] = {0.1, 0.2, 0.25, 0.3,  0.4,  0.5,  0.6,       0.7,       0.75,
                           0.8, 0.9, 1.0,  1.1,  1.2,  1.25, 1.3,       1.4,       1.5,
                           1.6, 1.7, 1.75, 1.8,  1.9,  2.0,  2.2,       2.4,       2.5,
                           2.6, 2.8, 3.0,  3.5,  4.0,  4.5,  5.0,       6.0,       7.0,
                           8.0, 9.0, 10.0, 12.0, 15.0, 20.0, 1.0 / 2.2, 1.0 / 3.0, 1.0 / 1.8};
    long bad = 0;
    for (double g : nice) bad += TablesEqual(g) ? 0 : 1;
    Line("gamma tables, round values (0.1 .. 20, 1/2.2, 1/3, 1/1.8)", bad,
         static_cast<long>(sizeof nice / sizeof nice[0]));
  }

  // Every scan line of a W x H image: dx = 1..W-1 and |dy| <= dx + 1 (and
  // below H). The angle theta = atan(dy/dx) * 180/pi, then the rotation's
  // cos and sin of theta * pi/180 (the matrix of the turned image and,
  // negated, the one that turns the line's ends). Where the rotation differs,
  // warpAffine's fixed-point source coordinates are compared as well: when
  // they agree the turned image is the same pixel for pixel.
  {
    constexpr double kDegPerRad = 180.0 / std::numbers::pi;
    constexpr double kRadPerDeg = std::numbers::pi / 180.0;
    std::atomic<long> angle_bad{0}, lines{0}, image_bad{0};
    const long rotation_bad = ParallelCount(o.width - 1, o.threads, [&](long i) {
      const long dx = i + 1;
      long bad = 0, abad = 0, ibad = 0, n = 0;
      const long reach = std::min(dx + 1, static_cast<long>(o.height - 1));
      for (long dy = -reach; dy <= reach; ++dy) {
        ++n;
        const double r = static_cast<double>(dy) / static_cast<double>(dx);
        const double t_ours = cw::PortableAtan(r) * kDegPerRad;
        const double t_lib = std::atan(r) * kDegPerRad;
        if (t_ours != t_lib) {
          ++abad;
          Dump("angle", static_cast<double>(dx), static_cast<double>(dy), t_ours, t_lib);
        }
        const double a_ours = t_ours * kRadPerDeg;
        const double a_lib = t_lib * kRadPerDeg;
        const double c_ours = cw::PortableCos(a_ours), s_ours = cw::PortableSin(a_ours);
        const double c_lib = std::cos(a_lib), s_lib = std::sin(a_lib);
        const bool same = c_ours == c_lib && s_ours == s_lib &&
                          cw::PortableCos(-a_ours) == std::cos(-a_lib) &&
                          cw::PortableSin(-a_ours) == std::sin(-a_lib);
        if (same) continue;
        ++bad;
        Dump("rotation", static_cast<double>(dx), static_cast<double>(dy), a_ours, a_lib);
        if (!SameWarpMaps(c_ours, s_ours, c_lib, s_lib, o.width, o.height)) {
          ++ibad;
          Dump("warp", static_cast<double>(dx), static_cast<double>(dy), a_ours, a_lib);
        }
      }
      angle_bad += abad;
      image_bad += ibad;
      lines += n;
      return bad;
    });
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    std::string what = "scan lines of a " + size + " image: angle";
    Line(what.c_str(), angle_bad, lines);
    what = "scan lines of a " + size + " image: rotation (cos, sin of the angle)";
    Line(what.c_str(), rotation_bad, lines);
    what = "scan lines of a " + size + " image: warpAffine's source map";
    Line(what.c_str(), image_bad, lines);
  }

  // OpenCV's DFT (matchTemplate) takes sin(-2 pi / n) from the library for
  // every transform length n that is not a power of two; the lengths are
  // products of 2, 3 and 5.
  {
    long bad = 0, total = 0;
    constexpr double kCvPi = 3.1415926535897932384626433832795;
    for (long n = 3; n <= (1L << 17); ++n) {
      long m = n;
      for (long f : {2L, 3L, 5L})
        while (m % f == 0) m /= f;
      if (m != 1 || (n & (n - 1)) == 0) continue;
      ++total;
      const double t = -kCvPi * 2 / static_cast<double>(n);
      if (cw::PortableSin(t) != std::sin(t)) {
        ++bad;
        Dump("dft-sin", static_cast<double>(n), 0.0, cw::PortableSin(t), std::sin(t));
      }
    }
    Line("DFT twiddles sin(-2 pi / n), n 5-smooth <= 131072", bad, total);
  }
  if (g_dump != nullptr) std::fclose(g_dump);
  return 0;
}
