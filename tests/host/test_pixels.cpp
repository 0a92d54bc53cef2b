// The widgets' screen-space arithmetic: clamped pixel rounding, and the floating-point projection that agrees
// with V3d_View::Convert wherever Convert has an answer and stays defined where it has none.
#include <host/pixels.h>

#include <occ_view.h>

#include <Graphic3d_Camera.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace morvela {
namespace {

using testing::OccView;

// Non-finite inputs for the cases where V3d_View::Convert has no integer answer: NaN should give
// no position, and the infinities should saturate or give none.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Rounding is half away from zero: 2.5 gives 3 and -2.5 gives -3, while -0.4 gives 0. Magnitudes
// past the bound saturate to plus or minus MAX_PIXEL_COORDINATE, and NaN maps to 0.
// double(INT_MAX) saturates too, because the check below keeps the bound under INT_MAX / 4.
TEST(Pixels, CoordinatesRoundToTheNearestPixelAndSaturate) {
    const struct {
        double in;
        int out;
    } cases[] = {
        {0.0, 0},
        {2.4, 2},
        {2.5, 3},
        {-2.5, -3},
        {-0.4, 0},
        {1e12, MAX_PIXEL_COORDINATE},
        {-1e12, -MAX_PIXEL_COORDINATE},
        {double(INT_MAX), MAX_PIXEL_COORDINATE},
        {INF, MAX_PIXEL_COORDINATE},
        {-INF, -MAX_PIXEL_COORDINATE},
        {NaN, 0},
        {std::numeric_limits<double>::max(), MAX_PIXEL_COORDINATE},
    };
    // Streaming c.in names the failing row of the table.
    for (const auto& c : cases) EXPECT_EQ(to_pixel_coordinate(c.in), c.out) << c.in;
    // to_pixel applies the same rule to each axis: 1e300 saturates and -7.6 rounds to -8.
    EXPECT_EQ(to_pixel(QPointF(1e300, -7.6)), QPoint(MAX_PIXEL_COORDINATE, -8));

    // The bound leaves room for the arithmetic done on clamped pixels.
    EXPECT_LT(4.0 * MAX_PIXEL_COORDINATE, double(INT_MAX));
}

// The Euclidean distance of (3, 4) from the origin is 5. A missing projection is infinitely far,
// so any real projection compares nearer. The result must also stay above 1e300 when the
// coordinates' squares exceed the double range.
TEST(Pixels, DistanceOfAMissingProjectionIsInfinite) {
    EXPECT_EQ(pixel_distance(QPointF(3, 4), QPointF(0, 0)), 5.0);
    EXPECT_EQ(pixel_distance(std::nullopt, QPointF(0, 0)), INF);
    EXPECT_GT(pixel_distance(QPointF(1e300, -1e300), QPointF(0, 0)), 1e300) << "no overflow to a wrong value";
}

// A 640 by 480 OccView, whose camera is set again for each projection under test.
class PixelsOnAView : public ::testing::Test {
protected:
    // Changes the view's camera in place through the handle. The eye sits 250 units from the
    // centre (sqrt(120² + 90² + 200²)), so every sampled point stays well inside the 1 to 2000
    // depth range.
    void look_at_origin(Graphic3d_Camera::Projection projection) {
        const Handle(Graphic3d_Camera)& camera = occ.view()->Camera();
        camera->SetProjectionType(projection);
        camera->SetCenter(gp_Pnt(0, 0, 0));
        camera->SetEye(gp_Pnt(120, -90, 200));
        camera->SetUp(gp_Dir(0, 0, 1));
        camera->SetZRange(1.0, 2000.0);
        occ.view()->SetSize(300.0);
    }

    OccView occ{640, 480};
};

// The grid has 11 x values, 10 y values and 5 z values, which gives 550 points per projection, so
// the count check below fails if a step change thins the grid.
TEST_F(PixelsOnAView, AgreesWithConvertForEveryPointConvertCanReport) {
    for (const auto projection : {Graphic3d_Camera::Projection_Orthographic, Graphic3d_Camera::Projection_Perspective}) {
        SCOPED_TRACE(projection == Graphic3d_Camera::Projection_Orthographic ? "orthographic" : "perspective");
        look_at_origin(projection);
        int compared = 0;
        for (double x = -200; x <= 200; x += 37.5) {
            for (double y = -200; y <= 200; y += 41.25) {
                for (double z = -60; z <= 60; z += 30) {
                    Standard_Integer cx = 0;
                    Standard_Integer cy = 0;
                    // Convert writes whole pixels. project_to_view must return exactly those
                    // values as doubles, not merely nearby ones.
                    occ.view()->Convert(x, y, z, cx, cy);
                    const std::optional<QPointF> p = project_to_view(occ.view(), Vec3{x, y, z});
                    ASSERT_TRUE(p.has_value()) << x << ", " << y << ", " << z;
                    EXPECT_EQ(p->x(), double(cx)) << x << ", " << y << ", " << z;
                    EXPECT_EQ(p->y(), double(cy)) << x << ", " << y << ", " << z;
                    ++compared;
                }
            }
        }
        EXPECT_GT(compared, 500);
    }
}

// Under the orthographic camera, a point at 1e12 still projects to a finite position. It lies far
// from the window and far from its centre (320, 240), as pixel_distance measures.
TEST_F(PixelsOnAView, PointsConvertCannotReportStayDefined) {
    look_at_origin(Graphic3d_Camera::Projection_Orthographic);
    // Convert saturates these to INT_MIN or INT_MAX (or converts NaN to int); here they are far away or none.
    const std::optional<QPointF> far = project_to_view(occ.view(), Vec3{1e12, 0, 0});
    ASSERT_TRUE(far.has_value());
    EXPECT_GT(std::hypot(far->x(), far->y()), 1e9) << "a point at 1e12 projects far off the window";
    EXPECT_GT(pixel_distance(far, QPointF(320, 240)), 1e9);

    // NaN, infinite coordinates and 1e308 on every axis must each yield no projection at all,
    // never a garbage pixel.
    const Vec3 unprojectable[] = {{NaN, 0, 0}, {0, INF, 0}, {0, 0, -INF}, {1e308, 1e308, 1e308}};
    for (const Vec3& p : unprojectable) {
        EXPECT_FALSE(project_to_view(occ.view(), p).has_value()) << p.x << ", " << p.y << ", " << p.z;
    }

    // (240, -180, 400) is the eye pushed a further 250 units away from the centre. (60, -45, 100)
    // is halfway from the centre to the eye.
    look_at_origin(Graphic3d_Camera::Projection_Perspective);
    // The eye is at (120, -90, 200); a point behind it would be mirrored onto the screen by the division.
    EXPECT_FALSE(project_to_view(occ.view(), Vec3{240, -180, 400}).has_value()) << "behind the eye";
    EXPECT_TRUE(project_to_view(occ.view(), Vec3{60, -45, 100}).has_value()) << "between the eye and the centre";
}

// Both a view with no window and a null handle give nullopt, never a crash.
TEST_F(PixelsOnAView, AViewWithoutAWindowProjectsNothing) {
    const Handle(V3d_View) bare = occ.viewer()->CreateView();  // never bound to a window
    EXPECT_FALSE(project_to_view(bare, Vec3{0, 0, 0}).has_value());
    EXPECT_FALSE(project_to_view(Handle(V3d_View)(), Vec3{0, 0, 0}).has_value());
}

// OCC scales widths itself by max(1, floor(ratio + 0.5)), so drawn_line_width must return width ×
// ratio rounded, divided by that scale. At ratio 1.5 and width 3, 4.5 rounds to 5 and the scale is
// 2, so the drawn width is 2.5. At ratio 1.25 and width 2, 2.5 rounds to 3 and the scale is 1.
TEST(DrawnSizes, LineWidthsComeOutAsTheNearestWholeDevicePixelsAtAnyRatio) {
    OccView occ{200, 100};
    const struct {
        double ratio;
        double width;
        double device;  // device pixels OCC draws
    } cases[] = {
        {1.0, 1.0, 1.0}, {1.0, 2.5, 2.5}, {2.0, 1.0, 2.0}, {2.0, 3.0, 6.0},  // whole ratios: OCC's own scaling
        {1.5, 1.0, 2.0}, {1.5, 2.0, 3.0}, {1.5, 3.0, 5.0},                  // 1.5, 3 and 4.5 rounded
        {1.25, 1.0, 1.0}, {1.25, 2.0, 3.0}, {1.25, 4.0, 5.0},
    };
    for (const auto& c : cases) {
        apply_device_pixel_ratio(occ.view(), c.ratio);
        const double ratio = occ.view()->RenderingParams().ResolutionRatio();
        EXPECT_NEAR(ratio, c.ratio, 1e-6) << "72 dpi times the ratio";
        const double occ_scale = std::max(1.0, std::floor(ratio + 0.5));
        EXPECT_NEAR(drawn_line_width(occ.view(), c.width) * occ_scale, c.device, 1e-6)
            << "width " << c.width << " at ratio " << c.ratio;
    }
    // Zero, a negative ratio and NaN all fall back to 72 dpi.
    for (const double unusable : {0.0, -2.0, NaN}) {
        apply_device_pixel_ratio(occ.view(), unusable);
        EXPECT_EQ(occ.view()->RenderingParams().Resolution, 72u) << "an unusable ratio draws as ratio 1";
    }
    // Without a view, the width is returned unscaled.
    EXPECT_EQ(drawn_line_width(Handle(V3d_View)(), 2.0), 2.0);
}

}  // namespace
}  // namespace morvela
