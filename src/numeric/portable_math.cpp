#include "numeric/portable_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Only +, -, *, / and sqrt below (all correctly rounded by IEEE 754); the
// <cmath> functions used are exact ones (isnan, isinf, floor).

namespace cw {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- double-double arithmetic ---------------------------------------------
// A value hi + lo with |lo| <= ulp(hi) / 2. The error-free transformations
// are Knuth's two-sum and Dekker's product (with Veltkamp's split, since a
// fused multiply-add is not available everywhere).

struct DD {
  double hi;
  double lo;
};

DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double err = (a - (s - bb)) + (b - bb);
  return {s, err};
}

// Needs |a| >= |b| (or a == 0).
DD FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Valid for |a| < 2^996, far beyond the magnitudes met here.
void Split(double a, double* hi, double* lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  *hi = c - (c - a);
  *lo = a - *hi;
}

DD TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, &ah, &al);
  Split(b, &bh, &bl);
  const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, err};
}

DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

DD Neg(DD a) { return {-a.hi, -a.lo}; }

DD Sub(DD a, DD b) { return Add(a, Neg(b)); }

DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

DD MulD(DD a, double b) {
  DD p = TwoProd(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

// Three quotient digits, each from the remainder left by the ones before.
DD Div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = Sub(a, MulD(b, q1));
  const double q2 = r.hi / b.hi;
  r = Sub(r, MulD(b, q2));
  const double q3 = r.hi / b.hi;
  const DD q = FastTwoSum(q1, q2);
  return Add(q, DD{q3, 0.0});
}

DD DivD(DD a, double b) { return Div(a, DD{b, 0.0}); }

// One Newton step from the double square root; a > 0.
DD Sqrt(DD a) {
  const double x = std::sqrt(a.hi);
  const DD xx = TwoProd(x, x);
  const double e = (((a.hi - xx.hi) - xx.lo) + a.lo) / (2.0 * x);
  return FastTwoSum(x, e);
}

// The nearest double to hi + lo.
double Round(DD a) { return a.hi + a.lo; }

DD Scale(DD a, double power_of_two) { return {a.hi * power_of_two, a.lo * power_of_two}; }

// ---- constants ------------------------------------------------------------

// pi / 2 in four parts; the first three have 33 significant bits, so their
// products with a quadrant number below 2^20 are exact.
constexpr double kPio2_1 = 0x1.921fb544p+0;
constexpr double kPio2_2 = 0x1.0b4611a6p-34;
constexpr double kPio2_3 = 0x1.3198a2ep-69;
constexpr double kPio2_4 = 0x1.b839a252049c1p-104;
constexpr DD kPio2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// ln 2 in three parts; the first two have 42 significant bits, so their
// products with an exponent below 2^11 are exact.
constexpr double kLn2_1 = 0x1.62e42fefa38p-1;
constexpr double kLn2_2 = 0x1.ef35793c768p-45;
constexpr double kLn2_3 = -0x1.9ff0342542fc3p-90;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

constexpr double kTwo52 = 0x1p52;

// k * ln 2 as a double-double; |k| < 2^11.
DD TimesLn2(double k) { return Add(TwoSum(k * kLn2_1, k * kLn2_2), DD{k * kLn2_3, 0.0}); }

// ---- arc tangent ----------------------------------------------------------

// atan(t) for |t| <= 1 (a double-double argument). Halving the angle
// (atan t = 2 atan(t / (1 + sqrt(1 + t^2)))) brings t below 1/32, where the
// Taylor series needs a dozen terms.
DD AtanReduced(DD t) {
  double scale = 1.0;
  while (std::fabs(t.hi) > 0x1p-5) {
    const DD root = Sqrt(Add(DD{1.0, 0.0}, Mul(t, t)));
    t = Div(t, Add(DD{1.0, 0.0}, root));
    scale *= 2.0;
  }
  // t - t^3/3 + t^5/5 - ..., |t| <= 1/32: the term t^25/25 is below
  // 2^-120 |t|.
  const DD t2 = Mul(t, t);
  DD sum = {0.0, 0.0};
  for (int k = 12; k >= 1; --k) {
    const DD coeff = DivD(DD{(k % 2 == 0) ? 1.0 : -1.0, 0.0}, static_cast<double>(2 * k + 1));
    sum = Mul(Add(sum, coeff), t2);
  }
  sum = Add(Mul(sum, t), t);
  return Scale(sum, scale);
}

// ---- sine and cosine ------------------------------------------------------

// sin r and cos r for |r| <= pi/4 (a little more is fine), by their Taylor
// series in nested form: sin r = r (1 - r^2/(2*3) (1 - r^2/(4*5) (...))).
// The first omitted terms are below 2^-107 of the result.
DD SinReduced(DD r) {
  const DD r2 = Mul(r, r);
  DD s = {1.0, 0.0};
  for (int j = 13; j >= 1; --j) {
    s = Sub(DD{1.0, 0.0}, DivD(Mul(r2, s), static_cast<double>((2 * j) * (2 * j + 1))));
  }
  return Mul(r, s);
}

DD CosReduced(DD r) {
  const DD r2 = Mul(r, r);
  DD c = {1.0, 0.0};
  for (int j = 14; j >= 1; --j) {
    c = Sub(DD{1.0, 0.0}, DivD(Mul(r2, c), static_cast<double>((2 * j - 1) * (2 * j))));
  }
  return c;
}

// x = k * pi/2 + r with |r| <= pi/4 (about); returns r and k mod 4.
DD ReduceQuadrant(double x, int* quadrant) {
  const double k = std::floor(x * kTwoOverPi + 0.5);
  // k * kPio2_1 is exact and close to x, so the subtraction is exact too.
  const double head = x - k * kPio2_1;
  DD r = TwoSum(head, -(k * kPio2_2));
  r = Add(r, DD{-(k * kPio2_3), 0.0});
  r = Add(r, DD{-(k * kPio2_4), 0.0});
  const std::int64_t ki = static_cast<std::int64_t>(k);
  *quadrant = static_cast<int>(((ki % 4) + 4) % 4);
  return r;
}

// sin (which = 0) or cos (which = 1) of x.
double SinCos(double x, int which) {
  if (std::isnan(x) || std::isinf(x)) return kNaN;
  if (x == 0.0) return which == 0 ? x : 1.0;  // sin keeps the sign of zero
  int quadrant = 0;
  const DD r = ReduceQuadrant(x, &quadrant);
  // cos x = sin(x + pi/2): the cosine is the sine one quadrant on.
  const int q = (quadrant + which) % 4;
  switch (q) {
    case 0:
      return Round(SinReduced(r));
    case 1:
      return Round(CosReduced(r));
    case 2:
      return -Round(SinReduced(r));
    default:
      return -Round(CosReduced(r));
  }
}

// ---- logarithm and exponential --------------------------------------------

// ln x for a finite x > 0: x = 2^e m with m in [sqrt(1/2), sqrt(2)), and
// ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1)/(m + 1),
// |s| <= 0.1716: the term s^47/47 is below 2^-120 |s|.
DD Log(double x) {
  std::int64_t bits = std::bit_cast<std::int64_t>(x);
  int e = 0;
  if ((bits >> 52) == 0) {  // subnormal: bring it into the normal range first
    bits = std::bit_cast<std::int64_t>(x * 0x1p54);
    e = -54;
  }
  e += static_cast<int>(bits >> 52) - 1023;
  double m = std::bit_cast<double>((bits & ((std::int64_t{1} << 52) - 1)) |
                                   (std::int64_t{1023} << 52));  // in [1, 2)
  if (m > 0x1.6a09e667f3bcdp+0) {                                // sqrt(2)
    m *= 0.5;
    ++e;
  }
  // m - 1 is exact for m in [1/2, 2].
  const DD s = Div(DD{m - 1.0, 0.0}, TwoSum(m, 1.0));
  const DD s2 = Mul(s, s);
  DD sum = DivD(DD{1.0, 0.0}, 47.0);
  for (int k = 22; k >= 0; --k) {
    sum = Add(Mul(sum, s2), DivD(DD{1.0, 0.0}, static_cast<double>(2 * k + 1)));
  }
  const DD log_m = Scale(Mul(s, sum), 2.0);
  return Add(TimesLn2(static_cast<double>(e)), log_m);
}

// e^t as a double, t a double-double with |t.hi| below about 760. The
// result rounds correctly into the subnormal range and overflows to
// infinity.
double Exp(DD t) {
  const double k = std::floor(t.hi * kInvLn2 + 0.5);
  const DD r = Sub(t, TimesLn2(k));  // |r| <= 0.35 or so
  // 1 + r (1 + r/2 (1 + r/3 (... (1 + r/23)))): the first omitted term,
  // r^24/24!, is below 2^-115.
  DD p = {1.0, 0.0};
  for (int j = 23; j >= 1; --j) p = Add(DD{1.0, 0.0}, DivD(Mul(r, p), static_cast<double>(j)));
  const int ki = static_cast<int>(k);
  if (ki > 1023) {
    // Past the largest power of two a double holds: scale in two steps, the
    // product overflowing to infinity when the result does.
    const double rest = std::bit_cast<double>(static_cast<std::int64_t>(ki) << 52);  // 2^(ki-1023)
    return (Round(p) * 0x1p1023) * rest;
  }
  if (ki >= -1021) {
    // A normal result: rounding, then an exact scaling.
    return Round(p) * std::bit_cast<double>(static_cast<std::int64_t>(ki + 1023) << 52);
  }
  // A subnormal result: a whole number of 2^-1074, rounded from the
  // double-double with ties to even.
  const int n = ki + 1074;  // the result is p * 2^n units of 2^-1074
  if (n < -2) return 0.0;   // below 1.42 * 2^-1076: rounds to 0
  double unit_scale = 1.0;
  for (int i = 0; i < n; ++i) unit_scale *= 2.0;
  for (int i = 0; i > n; --i) unit_scale *= 0.5;
  const DD w = Scale(p, unit_scale);                           // below 2^53, exact
  double q = w.hi < kTwo52 ? (w.hi + kTwo52) - kTwo52 : w.hi;  // nearest, ties to even
  const double d = (w.hi - q) + w.lo;                          // w.hi - q is exact
  const bool odd = (static_cast<std::int64_t>(q) & 1) != 0;
  if (d > 0.5 || (d == 0.5 && odd)) q += 1.0;
  if (d < -0.5 || (d == -0.5 && odd)) q -= 1.0;
  return q * 0x1p-1074;
}

}  // namespace

double PortableAtan(double x) {
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return x > 0.0 ? Round(kPio2) : -Round(kPio2);
  if (x == 0.0) return x;  // keeps the sign of zero
  const double ax = std::fabs(x);
  DD a;
  if (ax <= 1.0) {
    a = AtanReduced(DD{ax, 0.0});
  } else {
    // atan x = pi/2 - atan(1/x) for x > 1.
    a = Sub(kPio2, AtanReduced(Div(DD{1.0, 0.0}, DD{ax, 0.0})));
  }
  const double r = Round(a);
  return x < 0.0 ? -r : r;
}

double PortableSin(double x) { return SinCos(x, 0); }

double PortableCos(double x) { return SinCos(x, 1); }

double PortablePow(double x, double y) {
  if (std::isnan(x) || std::isnan(y) || x < 0.0) return kNaN;
  if (y == 0.0 || x == 1.0) return 1.0;
  if (x == 0.0) return y > 0.0 ? 0.0 : kInf;
  if (std::isinf(x)) return y > 0.0 ? kInf : 0.0;
  if (std::isinf(y)) return (x < 1.0) == (y > 0.0) ? 0.0 : kInf;
  const DD log_x = Log(x);
  // Far outside the range of doubles: decided by the sign alone (this also
  // keeps the products below within the reach of Dekker's split).
  const double estimate = y * log_x.hi;
  if (estimate < -760.0) return 0.0;
  if (estimate > 720.0) return kInf;
  return Exp(MulD(log_x, y));
}

}  // namespace cw
