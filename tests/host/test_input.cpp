// The wheel's zoom by notches: whole and partial notches, sideways and empty deltas, deltas of any size.
#include <host/input.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace morvela {
namespace {

// Each 120-unit notch forward multiplies by 1.2, and each notch back by 0.8. A partial notch
// raises that base to its fraction of a notch. For example, 60 gives 1.2^0.5, and 15 gives
// 1.2^(1/8).
TEST(WheelZoomFactor, WholeNotchesZoomByTheirStepAndPartsByTheirFraction) {
    const struct {
        QPoint delta;
        double factor;
    } cases[] = {
        {{0, 120}, 1.2},
        {{0, -120}, 0.8},
        {{0, 240}, 1.44},
        {{0, -240}, 0.64},
        {{0, 60}, std::sqrt(1.2)},
        {{0, -60}, std::sqrt(0.8)},
        {{0, 15}, std::pow(1.2, 0.125)},
        {{35, 120}, 1.2},  // a diagonal delta zooms by its vertical part
        {{0, 0}, 0.8},
    };
    for (const auto& c : cases) {
        const std::optional<double> factor = wheel_zoom_factor(c.delta);
        ASSERT_TRUE(factor) << c.delta.x() << ", " << c.delta.y();
        EXPECT_NEAR(*factor, c.factor, 1e-12) << c.delta.x() << ", " << c.delta.y();
    }
}

// Multiplying eight 1.2^(1/8) factors must give 1.2 again, so smooth scrolling in 15-unit steps
// zooms as far as one full notch.
TEST(WheelZoomFactor, EightSmallStepsMakeOneNotch) {
    double forward = 1.0;
    double back = 1.0;
    for (int i = 0; i < 8; ++i) {
        forward *= *wheel_zoom_factor(QPoint(0, 15));
        back *= *wheel_zoom_factor(QPoint(0, -15));
    }
    EXPECT_NEAR(forward, 1.2, 1e-12);
    EXPECT_NEAR(back, 0.8, 1e-12);
}

// A delta with no vertical part gives no factor at all (an empty optional), rather than a factor
// of 1.
TEST(WheelZoomFactor, SidewaysDeltasDoNotZoom) {
    for (const QPoint delta : {QPoint(120, 0), QPoint(-120, 0), QPoint(1, 0), QPoint(INT_MIN, 0)})
        EXPECT_FALSE(wheel_zoom_factor(delta)) << delta.x();
}

// EXPECT_GE(0) admits both zero and infinity. A factor that overflows or underflows for
// INT_MAX-sized deltas therefore passes, provided it is not NaN and points the right way.
TEST(WheelZoomFactor, ExtremeDeltasGiveNoUndefinedFactor) {
    for (const int dy : {INT_MAX, INT_MIN, INT_MAX / 2, -INT_MAX / 2}) {
        const std::optional<double> factor = wheel_zoom_factor(QPoint(0, dy));
        ASSERT_TRUE(factor);
        EXPECT_FALSE(std::isnan(*factor)) << dy;
        EXPECT_GE(*factor, 0.0) << dy;
        EXPECT_EQ(*factor > 1.0, dy > 0) << dy;
    }
}

}  // namespace
}  // namespace morvela
