#include "numeric/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace cw {
namespace {

enum Function { kAtan, kSin, kCos, kPow };

double Call(Function f, double x, double y) {
  switch (f) {
    case kAtan:
      return PortableAtan(x);
    case kSin:
      return PortableSin(x);
    case kCos:
      return PortableCos(x);
    default:
      return PortablePow(x, y);
  }
}

const char* Name(Function f) {
  static const char* const kNames[] = {"atan", "sin", "cos", "pow"};
  return kNames[f];
}

struct Case {
  Function f;
  double x;
  double y;         // pow's exponent
  double expected;  // the correctly rounded result
};

// Correctly rounded results, worked out to 300 bits with an arbitrary-
// precision library. The first six of each function are arguments whose
// exact result lies within a few thousandths of an ulp of a rounding
// boundary, where the GNU C library's own functions (both its plain and its
// FMA code) round the wrong way; then round angles, gamma-table entries and
// the subnormal range.
const Case kCases[] = {
    {kAtan, -0x1.f644661afbe70p-3, 0x0.0p+0, -0x1.ec8bba3cd38f7p-3},
    {kAtan, 0x1.b7ec800000000p-4, 0x0.0p+0, 0x1.b63e6df2eb029p-4},
    {kAtan, 0x1.75f7ac2477c50p-4, 0x0.0p+0, 0x1.74eefbcc37a78p-4},
    {kAtan, 0x1.ba8554d18da4cp-2, 0x0.0p+0, 0x1.a1b34a8068758p-2},
    {kAtan, -0x1.21f9800000000p-2, 0x0.0p+0, -0x1.1a938fce41a84p-2},
    {kAtan, -0x1.a364000000000p-3, 0x0.0p+0, -0x1.9dabe48cf7ea1p-3},
    {kSin, -0x1.04a3178ed4fc4p-3, 0x0.0p+0, -0x1.03ef20c4562cdp-3},
    {kSin, 0x1.32bacde2a4de0p-2, 0x0.0p+0, 0x1.2e29d28a7cf79p-2},
    {kSin, -0x1.b694b3d327d98p-3, 0x0.0p+0, -0x1.b33c7d39ee0a3p-3},
    {kSin, -0x1.3644c7e55f2b8p-3, 0x0.0p+0, -0x1.35154a7d421d1p-3},
    {kSin, 0x1.897bcac5d07a6p-1, 0x0.0p+0, 0x1.63e0b77069ac7p-1},
    {kSin, -0x1.6ced49159229cp-2, 0x0.0p+0, -0x1.654059ba61bd7p-2},
    {kCos, -0x1.a4e341c9cf80fp-1, 0x0.0p+0, 0x1.5c87ce25e3029p-1},
    {kCos, 0x1.85c0157ec513cp-1, 0x0.0p+0, 0x1.72ae776ed2ed5p-1},
    {kCos, 0x1.21e51de424da8p-1, 0x0.0p+0, 0x1.b0198b0646291p-1},
    {kCos, -0x1.6ccc66df61dc0p-1, 0x0.0p+0, 0x1.83725d639bd03p-1},
    {kCos, -0x1.0588a2cf61333p-1, 0x0.0p+0, 0x1.bea49fff93b8bp-1},
    {kCos, -0x1.46401ed10c4dfp-1, 0x0.0p+0, 0x1.9b866f3d614dbp-1},
    {kPow, 0x1.67f659d427a4bp-1, 0x1.9f550e4c15665p+8, 0x1.d9947da2d1e4ep-212},
    {kPow, 0x1.17a15b8ae03a0p-2, 0x1.9f62e399ade04p+3, 0x1.9d852b69afbd3p-25},
    {kPow, 0x1.b108c1cc38010p-3, 0x1.24a51d662e27cp+3, 0x1.69f313c921b0fp-21},
    {kPow, 0x1.40572e6afa21fp-1, 0x1.af4c9e9202cf2p+1, 0x1.a5cae6cfe7a48p-3},
    {kPow, 0x1.0101010101010p-7, 0x1.0f9e37ae83bc2p-2, 0x1.1b03cbd31d572p-2},
    {kPow, 0x1.c0f057ecdc298p-3, 0x1.0e839b19bcb2cp+2, 0x1.ad077252ce052p-10},
    {kAtan, 0x1.0000000000000p+0, 0x0.0p+0, 0x1.921fb54442d18p-1},
    {kAtan, -0x1.0000000000000p+0, 0x0.0p+0, -0x1.921fb54442d18p-1},
    {kAtan, 0x1.0000000000000p-1, 0x0.0p+0, 0x1.dac670561bb4fp-2},
    {kAtan, 0x1.56e1fc2f8f359p-997, 0x0.0p+0, 0x1.56e1fc2f8f359p-997},
    {kAtan, 0x0.0000000000001p-1022, 0x0.0p+0, 0x0.0000000000001p-1022},
    {kAtan, 0x1.0000000000000p+1, 0x0.0p+0, 0x1.1b6e192ebbe44p+0},
    {kAtan, 0x1.2a05f20000000p+33, 0x0.0p+0, 0x1.921fb543d4de0p+0},
    {kAtan, -0x1.8000000000000p+1, 0x0.0p+0, -0x1.3fc176b7a8560p+0},
    {kAtan, 0x1.999999999999ap-4, 0x0.0p+0, 0x1.983e282e2cc4dp-4},
    {kPow, 0x1.0101010101010p-8, 0x1.d1745d1745d17p-2, 0x1.49f904ba73d29p-4},
    {kPow, 0x1.0101010101010p-1, 0x1.d1745d1745d17p-2, 0x1.764acd79b2abap-1},
    {kPow, 0x1.fdfdfdfdfdfe0p-1, 0x1.1c71c71c71c72p+1, 0x1.fb8c7f37df6dcp-1},
    {kPow, 0x1.0000000000000p-1, 0x1.0c80000000000p+10, 0x0.0000000000001p-1022},
    {kPow, 0x1.0000000000000p-1, 0x1.0ca0000000000p+10, 0x0.0000000000001p-1022},
    {kPow, 0x1.0000000000000p-1, 0x1.0910000000000p+10, 0x0.00000000035d1p-1022},
    {kPow, 0x1.ccccccccccccdp-1, 0x1.b580000000000p+12, 0x0.00000000003f1p-1022},
    {kPow, 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0, 0x1.56e1fc2f8f359p-997},
    {kPow, 0x1.0000000000000p-2, 0x1.0000000000000p-1, 0x1.0000000000000p-1},
    {kPow, 0x1.ffffde7210be9p-1, 0x1.4f8b588e368f1p-17, 0x1.ffffffffea028p-1},
    {kPow, 0x1.8000000000000p-1, 0x1.8000000000000p+1, 0x1.b000000000000p-2},
};

// Sine and cosine at the same arguments: round angles (pi/6, pi/4, pi/2
// and pi as doubles) among them.
struct SinCosCase {
  double x;
  double sin;  // the correctly rounded sine
  double cos;  // and cosine
};

const SinCosCase kSinCosCases[] = {
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {-0x1.921fb54442d18p-1, -0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {0x1.0c152382d7365p-1, 0x1.fffffffffffffp-2, 0x1.bb67ae8584cabp-1},
    {0x1.b9438ff48c393p-3, 0x1.b5db903e1c950p-3, 0x1.f429590fe535ep-1},
    {-0x1.6e05a695f8191p-13, -0x1.6e05a676cada7p-13, 0x1.ffffff7d2af5fp-1},
    {0x1.330aa445be654p-36, 0x1.330aa445be654p-36, 0x1.0000000000000p+0},
    {0x1.921fb54442d18p+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
    {0x1.1740afa84ad8ap+4, -0x1.f838b8c811c16p-1, 0x1.63a1a7e0b73aap-3},
};

TEST(PortableMath, GivesTheCorrectlyRoundedResult) {
  for (const Case& c : kCases) {
    const double got = Call(c.f, c.x, c.y);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(c.expected))
        << Name(c.f) << "(" << std::hexfloat << c.x << ", " << c.y << ") = " << got << ", expected "
        << c.expected;
  }
  for (const SinCosCase& c : kSinCosCases) {
    for (const Function f : {kSin, kCos}) {
      const double got = Call(f, c.x, 0.0);
      const double expected = f == kSin ? c.sin : c.cos;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
          << Name(f) << "(" << std::hexfloat << c.x << ") = " << got << ", expected " << expected;
    }
  }
}

TEST(PortableMath, SpecialArguments) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double half_pi = std::numbers::pi / 2;
  EXPECT_EQ(PortableAtan(inf), half_pi);
  EXPECT_EQ(PortableAtan(-inf), -half_pi);
  EXPECT_TRUE(std::signbit(PortableAtan(-0.0)));
  EXPECT_TRUE(std::isnan(PortableAtan(nan)));
  EXPECT_TRUE(std::signbit(PortableSin(-0.0)));
  EXPECT_EQ(PortableCos(-0.0), 1.0);
  EXPECT_TRUE(std::isnan(PortableSin(inf)));
  EXPECT_TRUE(std::isnan(PortableCos(nan)));

  EXPECT_EQ(PortablePow(0.0, 2.5), 0.0);
  EXPECT_EQ(PortablePow(0.0, -1.0), inf);
  EXPECT_EQ(PortablePow(0.0, 0.0), 1.0);
  EXPECT_EQ(PortablePow(0.3, 0.0), 1.0);
  EXPECT_EQ(PortablePow(1.0, 1e300), 1.0);
  EXPECT_EQ(PortablePow(0.5, inf), 0.0);
  EXPECT_EQ(PortablePow(0.5, -inf), inf);
  EXPECT_EQ(PortablePow(inf, 0.5), inf);
  EXPECT_EQ(PortablePow(2.0, 1024.0), inf);
  EXPECT_EQ(PortablePow(2.0, 1023.0), 0x1p1023);
  EXPECT_EQ(PortablePow(0.5, 1e300), 0.0);
  EXPECT_EQ(PortablePow(1.0 - 0x1p-53, 1e300), 0.0);
  // 2^-1075 lies halfway between 0 and the smallest subnormal: ties to even.
  EXPECT_EQ(PortablePow(0.5, 1075.0), 0.0);
  EXPECT_EQ(PortablePow(0.5, 1074.0), 0x1p-1074);
  EXPECT_TRUE(std::isnan(PortablePow(-0.5, 2.0)));
  EXPECT_TRUE(std::isnan(PortablePow(nan, 1.0)));
  EXPECT_TRUE(std::isnan(PortablePow(0.5, nan)));
}

// Exact results come out exact.
TEST(PortableMath, ExactResultsStayExact) {
  for (int i = 0; i <= 255; ++i) {
    const double x = i / 255.0;
    EXPECT_EQ(PortablePow(x, 1.0), x) << i;
    EXPECT_EQ(PortablePow(x, 2.0), x * x) << i;  // x * x is rounded once, as pow must be
    EXPECT_EQ(PortablePow(x, 0.5), std::sqrt(x)) << i;
  }
  EXPECT_EQ(PortablePow(0.125, 1.0 / 3.0), 0.5);
  EXPECT_EQ(PortableAtan(1.0), std::numbers::pi / 4);
}

// A digest of the result bits over a deterministic sweep of each function's
// range (200,000 arguments each), so that a build on another platform, or a
// change to the code, that alters a single bit is caught. The digests were
// taken on Linux, where every result of the sweep either equals the GNU C
// library's or, for the 1,061 where they differ, was checked to be the
// correctly rounded one (the library's being off by one ulp).
std::uint64_t Digest(Function f) {
  std::uint64_t state = 0x243f6a8885a308d3ULL;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double v = static_cast<double>(state >> 11) * 0x1p-53;
    double r = 0.0;
    switch (f) {
      case kAtan:
        r = PortableAtan(2.0 * u - 1.0);
        break;
      case kSin:
        r = PortableSin((2.0 * u - 1.0) * 0.83);
        break;
      case kCos:
        r = PortableCos((2.0 * u - 1.0) * 0.83);
        break;
      case kPow:
        r = PortablePow(u, 0.05 + 19.95 * v);
        break;
    }
    hash = (hash ^ std::bit_cast<std::uint64_t>(r)) * 0x100000001b3ULL;
  }
  return hash;
}

TEST(PortableMath, SweepDigestsAreTheSameEverywhere) {
  EXPECT_EQ(Digest(kAtan), 0xa705a366a808a2a8ULL);
  EXPECT_EQ(Digest(kSin), 0xddf367646353dea6ULL);
  EXPECT_EQ(Digest(kCos), 0x6ee9539eb69682cbULL);
  EXPECT_EQ(Digest(kPow), 0xd91d7b1fbdfd290bULL);
}

}  // namespace
}  // namespace cw
