// The game's elementary functions: the simulation's results rest on them on both builds, so they must be
// as good as the C library's and keep its answers for the special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
float sinf(float);
float cosf(float);
void sincosf(float, float*, float*);
float tanf(float);
float atan2f(float, float);
float asinf(float);
float acosf(float);
float expf(float);
float powf(float, float);
float hypotf(float, float);
}

namespace {

// Distance in units in the last place between two floats of the same sign (0 for two NaNs).
int64_t Ulps(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return 0;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0) ia = INT32_MIN - ia;
    if (ib < 0) ib = INT32_MIN - ib;
    return std::llabs(int64_t(ia) - ib);
}

bool Same(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

TEST(FloatFunctions, AgreeWithTheDoubleFunctionsRoundedToFloat) {
    // Against the C library's double functions, which this build does not replace: at most one unit in
    // the last place anywhere, over the ranges the game and the physics use.
    uint64_t s = 12345;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    auto uniform = [&](float scale) { return float(int64_t(next() % 2000001) - 1000000) / 1e6f * scale; };
    int64_t worst = 0;
    const char* worstName = "";
    auto check = [&](const char* name, float got, double want) {
        const int64_t u = Ulps(got, float(want));
        if (u > worst) worst = u, worstName = name;
    };
    for (int i = 0; i < 200000; ++i) {
        const float x = uniform(i % 3 == 0 ? 100.f : i % 3 == 1 ? 4.f : 1.f), y = uniform(10.f);
        check("sinf", sinf(x), std::sin(double(x)));
        check("cosf", cosf(x), std::cos(double(x)));
        check("tanf", tanf(x), std::tan(double(x)));
        float sn, cs;
        sincosf(x, &sn, &cs);
        EXPECT_TRUE(Same(sn, sinf(x)) && Same(cs, cosf(x))) << x;
        check("atan2f", atan2f(y, x), std::atan2(double(y), double(x)));
        check("asinf", asinf(x / 100), std::asin(double(x / 100)));
        check("acosf", acosf(x / 100), std::acos(double(x / 100)));
        check("expf", expf(x), std::exp(double(x)));
        check("powf", powf(std::fabs(x), y / 3), std::pow(std::fabs(double(x)), double(y / 3)));
        check("hypotf", hypotf(x, y), std::hypot(double(x), double(y)));
    }
    EXPECT_LE(worst, 1) << worstName;
}

TEST(FloatFunctions, SpecialValuesAsTheCLibraryGivesThem) {
    const float inf = INFINITY, nan = NAN;
    const float values[] = {0.f, -0.f, 1.f, -1.f, 2.f, -2.f, 0.5f, 3.f, inf, -inf, nan};
    for (float a : values) {
        for (float b : values) {
            EXPECT_TRUE(Same(atan2f(a, b), float(std::atan2(double(a), double(b))))) << "atan2f " << a << " " << b;
            EXPECT_TRUE(Same(powf(a, b), float(std::pow(double(a), double(b))))) << "powf " << a << " " << b;
            EXPECT_TRUE(Same(hypotf(a, b), float(std::hypot(double(a), double(b))))) << "hypotf " << a << " " << b;
        }
        EXPECT_TRUE(Same(sinf(a), float(std::sin(double(a))))) << "sinf " << a;
        EXPECT_TRUE(Same(cosf(a), float(std::cos(double(a))))) << "cosf " << a;
        EXPECT_TRUE(Same(expf(a), float(std::exp(double(a))))) << "expf " << a;
        EXPECT_TRUE(Same(asinf(a), float(std::asin(double(a))))) << "asinf " << a;
        EXPECT_TRUE(Same(acosf(a), float(std::acos(double(a))))) << "acosf " << a;
    }
    EXPECT_TRUE(Same(powf(-2.f, 0.5f), nan));
    EXPECT_TRUE(Same(powf(2.f, 1000.f), inf));
    EXPECT_TRUE(Same(powf(2.f, -1000.f), 0.f));
    EXPECT_TRUE(Same(expf(100.f), inf));
    EXPECT_TRUE(Same(expf(-200.f), 0.f));
}

}  // namespace
