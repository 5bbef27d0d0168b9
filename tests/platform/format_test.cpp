// The number formatter must give exactly the text the standard library's shortest round-trip conversion
// gives, so that traces of the desktop and the browser build (which has no such conversion) compare.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/core/Format.h"

namespace {

// Expected text for a value of type T. The type matters, since a float needs fewer digits to
// round-trip than the same value widened to double. std::to_chars writes no terminator, so the
// string ends at r.ptr.
template <class T>
std::string Reference(T v) {
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

TEST(Format, ShortestTextMatchesTheStandardConversionOnChosenValues) {
    // Where the plain and the exponent form compete, the shorter one wins and a tie goes to the
    // plain form: 0.001 stays "0.001" because "1e-03" is as long, while 0.0001 becomes "1e-04".
    const double cases[] = {0.0085,
                            200,
                            -22,
                            0.1,
                            1e-5,
                            1.5e-5,
                            1e20,
                            1e21,
                            123456789,
                            1234567890123.0,
                            1e16,
                            1e15,
                            0.001,
                            0.0001,
                            1e-7,
                            5e-324,
                            1.7976931348623157e308,
                            100,
                            1e22,
                            -0.0,
                            0.0,
                            3.14159,
                            2.5e-3,
                            9.999999e9,
                            1e100,
                            12e5};
    for (double d : cases) {
        EXPECT_EQ(tb::ShortestText(d), Reference(d)) << "double " << Reference(d);
        float f = static_cast<float>(d);
        EXPECT_EQ(tb::ShortestText(f), Reference(f)) << "float " << Reference(f);
    }
    EXPECT_EQ(tb::ShortestText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(tb::ShortestText(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(tb::ShortestText(std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_EQ(tb::ShortestText(0.0085f), "0.0085");
    EXPECT_EQ(tb::ShortestText(1e20), "1e+20");
}

TEST(Format, ShortestTextMatchesTheStandardConversionOnRandomBitPatterns) {
    // The fixed seed gives the same patterns on every run, so a failure can be repeated.
    std::mt19937_64 rng(17);
    int checked = 0;
    for (int i = 0; i < 60000; ++i) {
        uint64_t bits = rng();
        // The float takes the upper half of the same draw. Raw bits reach every exponent size,
        // which a uniform range of values would hardly do.
        uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        double d;
        float f;
        std::memcpy(&d, &bits, sizeof d);
        std::memcpy(&f, &fbits, sizeof f);
        if (std::isfinite(d)) {
            ASSERT_EQ(tb::ShortestText(d), Reference(d));
            ++checked;
        }
        if (std::isfinite(f)) {
            ASSERT_EQ(tb::ShortestText(f), Reference(f));
            ++checked;
        }
    }
    // Guards against a loop that skips too much. About 1 double pattern in 2048 and 1 float in 256
    // is infinite or NaN, so roughly 119,700 of the 120,000 should be checked.
    EXPECT_GT(checked, 115000);
}

TEST(Format, ShortestTextMatchesOnGameSizedValues) {
    // Values of the size the game logs: positions, speeds, times, money.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> spread(-200.0f, 200.0f);
    for (int i = 0; i < 50000; ++i) {
        float f = spread(rng);
        ASSERT_EQ(tb::ShortestText(f), Reference(f));
        // Rounded to thousandths, so 12.3456 is also tried as 12.346: short texts as well as
        // full-length ones.
        float step = std::round(f * 1000.0f) / 1000.0f;
        ASSERT_EQ(tb::ShortestText(step), Reference(step));
    }
}

TEST(Format, FormatFloatAndFormatInt) {
    EXPECT_EQ(tb::FormatFloat(0.0085f), "0.0085");
    // FormatFloat departs from ShortestText here: the sign of a zero is dropped, and NaN has
    // capitals.
    EXPECT_EQ(tb::FormatFloat(-0.0f), "0");
    EXPECT_EQ(tb::FormatFloat(std::nanf("")), "NaN");
    EXPECT_EQ(tb::FormatFloat(200.0f), "200");
    EXPECT_EQ(tb::FormatInt(7, 2), "07");
    // The width counts digits without the sign, and a longer number is not cut.
    EXPECT_EQ(tb::FormatInt(-7, 3), "-007");
    EXPECT_EQ(tb::FormatInt(123, 2), "123");
}
