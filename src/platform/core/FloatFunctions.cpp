// The elementary functions the simulation calls (the game's code and the physics library's), the same to
// the last bit on every build. The C libraries of the desktop build and the browser build each round
// sinf, atan2f or powf their own way in a few cases out of millions, and one such bit in a bounce is
// enough for a replayed run to end on another frame. These definitions take the place of the C
// library's in the whole program (the linker binds the shared physics library's calls to them as well).
//
// Each function works in double precision with plain additions and multiplications in a fixed order
// (no fused multiply-add: the build turns contraction off), so both builds compute the same double
// and round it to the same float; the error is well under one unit in the last place of a float.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kQuarterPi = 7.85398163397448278999e-01;
// pi/2 in two parts, the first with 33 bits, so that k * part is exact for the k a float argument gives.
constexpr double kHalfPiHi = 1.57079632673412561417e+00;
constexpr double kHalfPiLo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kSqrt3 = 1.73205080756887719318e+00;
constexpr double kSixthPi = 5.23598775598298815659e-01;
constexpr double kTan15 = 2.67949192431122695740e-01;

bool IsNan(double v) { return v != v; }
bool IsInf(double v) { return v == HUGE_VAL || v == -HUGE_VAL; }

// Round to the nearest integer, halves away from zero, without the current rounding mode.
double RoundHalfAway(double v) { return v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5); }

// x = k * pi/2 + r with |r| <= about pi/4; q = k mod 4.
double ReduceHalfPi(double x, int& q) {
    const double k = RoundHalfAway(x * kTwoOverPi);
    q = static_cast<int>(static_cast<int64_t>(std::fmod(k, 4.0)) & 3);
    return (x - k * kHalfPiHi) - k * kHalfPiLo;
}

// 1/n!, folded by the compiler (a division of exact integers rounds the same way in every compiler).
constexpr double InvFactorial(int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return 1 / f;
}

// Taylor series on |r| <= pi/4, to terms below 1e-16.
double SinPoly(double r) {
    const double z = r * r;
    double p = -InvFactorial(15);
    p = p * z + InvFactorial(13);
    p = p * z - InvFactorial(11);
    p = p * z + InvFactorial(9);
    p = p * z - InvFactorial(7);
    p = p * z + InvFactorial(5);
    p = p * z - InvFactorial(3);
    return r + r * z * p;
}

double CosPoly(double r) {
    const double z = r * r;
    double p = InvFactorial(16);
    p = p * z - InvFactorial(14);
    p = p * z + InvFactorial(12);
    p = p * z - InvFactorial(10);
    p = p * z + InvFactorial(8);
    p = p * z - InvFactorial(6);
    p = p * z + InvFactorial(4);
    p = p * z - 0.5;
    return 1.0 + z * p;
}

void SinCos(double x, double& s, double& c) {
    if (IsNan(x) || IsInf(x)) {
        s = c = NAN;
        return;
    }
    if (x == 0) {  // keeps the sign of a zero
        s = x, c = 1;
        return;
    }
    int q = 0;
    const double r = ReduceHalfPi(x, q);
    const double sr = SinPoly(r), cr = CosPoly(r);
    switch (q) {
        case 0: s = sr, c = cr; break;
        case 1: s = cr, c = -sr; break;
        case 2: s = -sr, c = -cr; break;
        default: s = -cr, c = sr; break;
    }
}

// atan on [0, tan 15 degrees], Taylor series to terms below 1e-16.
double AtanSmall(double t) {
    const double z = t * t;
    double p = 1.0 / 23;
    for (int n = 21; n >= 3; n -= 2) p = p * -z + 1.0 / n;
    return t - t * z * p;
}

// atan of t >= 0.
double AtanNonNegative(double t) {
    bool inverted = false;
    if (t > 1) {
        t = 1 / t;
        inverted = true;
    }
    double a;
    if (t > kTan15) a = kSixthPi + AtanSmall((t * kSqrt3 - 1) / (t + kSqrt3));
    else a = AtanSmall(t);
    return inverted ? kHalfPi - a : a;
}

double Atan2(double y, double x) {
    if (IsNan(x) || IsNan(y)) return NAN;
    const bool negY = std::signbit(y);
    double r;
    if (y == 0) {
        r = std::signbit(x) ? kPi : 0;
    } else if (x == 0) {
        r = kHalfPi;
    } else if (IsInf(x)) {
        if (IsInf(y)) r = x > 0 ? kQuarterPi : 3 * kQuarterPi;
        else r = x > 0 ? 0 : kPi;
    } else if (IsInf(y)) {
        r = kHalfPi;
    } else {
        const double a = AtanNonNegative(std::fabs(y) / std::fabs(x));
        r = x > 0 ? a : kPi - a;
    }
    return negY ? -r : r;
}

// e^x for |x| below about 745, Taylor series after reduction by ln 2.
double Exp(double x) {
    if (IsNan(x)) return x;
    if (x > 709.0) return HUGE_VAL;
    if (x < -745.0) return 0;
    const double k = RoundHalfAway(x * kInvLn2);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    // 1 + r(1 + r/2(1 + r/3(... (1 + r/13)))): the series to r^13/13!, below 1e-17 for |r| <= ln2/2.
    double p = 1;
    for (int n = 13; n >= 1; --n) p = 1 + r * p / n;
    return std::ldexp(p, static_cast<int>(k));
}

// log of a positive finite x.
double Log(double x) {
    int e = 0;
    double m = std::frexp(x, &e);  // m in [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2;
        e -= 1;
    }
    const double s = (m - 1) / (m + 1);
    const double z = s * s;
    double p = 1.0 / 23;
    for (int n = 21; n >= 3; n -= 2) p = p * z + 1.0 / n;
    const double logm = 2 * s + 2 * s * z * p;
    return e * kLn2Hi + (e * kLn2Lo + logm);
}

bool IsInteger(double v) { return std::floor(v) == v; }
bool IsOddInteger(double v) { return IsInteger(v) && std::fmod(std::fabs(v), 2.0) == 1.0; }

double Pow(double x, double y) {
    if (y == 0 || x == 1) return 1;
    if (IsNan(x) || IsNan(y)) return NAN;
    if (IsInf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1) return 1;
        return (ax < 1) == (y > 0) ? 0 : HUGE_VAL;
    }
    if (x == 0) {
        const bool odd = IsOddInteger(y);
        if (y < 0) return odd ? std::copysign(HUGE_VAL, x) : HUGE_VAL;
        return odd ? x : 0;
    }
    if (IsInf(x)) {
        const bool neg = x < 0 && IsOddInteger(y);
        const double v = y < 0 ? 0 : HUGE_VAL;
        return neg ? -v : v;
    }
    bool negate = false;
    if (x < 0) {
        if (!IsInteger(y)) return NAN;
        negate = IsOddInteger(y);
        x = -x;
    }
    const double v = Exp(y * Log(x));
    return negate ? -v : v;
}

}  // namespace

extern "C" {

float sinf(float x) {
    double s, c;
    SinCos(x, s, c);
    return static_cast<float>(s);
}

float cosf(float x) {
    double s, c;
    SinCos(x, s, c);
    return static_cast<float>(c);
}

void sincosf(float x, float* s, float* c) {
    double sd, cd;
    SinCos(x, sd, cd);
    *s = static_cast<float>(sd);
    *c = static_cast<float>(cd);
}

float tanf(float x) {
    double s, c;
    SinCos(x, s, c);
    return static_cast<float>(s / c);
}

float atan2f(float y, float x) { return static_cast<float>(Atan2(y, x)); }

float atanf(float x) { return static_cast<float>(Atan2(x, 1.0)); }

float asinf(float x) {
    if (IsNan(x) || std::fabs(x) > 1) return NAN;
    const double d = x;
    return static_cast<float>(Atan2(d, std::sqrt(1 - d * d)));
}

float acosf(float x) {
    if (IsNan(x) || std::fabs(x) > 1) return NAN;
    const double d = x;
    return static_cast<float>(Atan2(std::sqrt(1 - d * d), d));
}

float expf(float x) { return static_cast<float>(Exp(x)); }

float powf(float x, float y) { return static_cast<float>(Pow(x, y)); }

float hypotf(float x, float y) {
    if (IsInf(x) || IsInf(y)) return HUGE_VALF;
    if (IsNan(x) || IsNan(y)) return NAN;
    const double dx = x, dy = y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // extern "C"
