// The read-only accessors a host uses: grid, snapping and spacing in use, the view, the picked polyline points,
// and the conversions between widget pixels and plane points (with and without a window or sketch service).
#include "plenart_fixture.h"

#include <cmath>
#include <limits>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Tests the widget's read-only accessors on shown widgets. The grid, snap and spacing getters are
// checked against their setters, including spacings that are refused. It also checks the polyline
// points collected by clicks and the round trip between widget pixels and plane points on three
// planes. A final test builds widgets by hand: both conversions must answer nothing before the
// view has a window and when the host has no sketch service.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Normalises the normal before building the plane. For example, (1, 1, 1) becomes about 0.577 in
// each component.
PlaneProperties unit_plane(double ox, double oy, double oz, double nx, double ny, double nz) {
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    return PlaneProperties{ox, oy, oz, nx / length, ny / length, nz / length};
}

struct PlaneCase {
    const char* name;
    PlaneProperties plane;
};

// The planes are the xy plane, a tilted plane off the origin, and a plane facing minus z below the
// origin.
const PlaneCase PLANES[] = {
    {"xy", unit_plane(0, 0, 0, 0, 0, 1)},
    {"tilted", unit_plane(10, -5, 3, 1, 1, 1)},
    {"underside", unit_plane(2, 4, -6, 0, 0, -1)},
};

// Overrides the fixture's SetUp so each instance is built on its parameter plane instead of the xy
// plane.
class PixelPlaneTest : public StandardPlenartTest, public ::testing::WithParamInterface<PlaneCase> {
protected:
    void SetUp() override { build(GetParam().plane); }
};

}  // namespace

TEST_F(StandardPlenartTest, GridSnappingAndSpacingReadBackAsSet) {
    EXPECT_FALSE(widget_->is_grid_visible());
    EXPECT_FALSE(widget_->is_snap_enabled());
    // A fresh widget shows no grid, no snapping and a spacing of 10.
    EXPECT_EQ(widget_->get_grid_spacing(), 10.0);

    widget_->set_grid_visible(true);
    widget_->set_snap_enabled(true);
    widget_->set_grid_spacing(2.5);
    EXPECT_TRUE(widget_->is_grid_visible());
    EXPECT_TRUE(widget_->is_snap_enabled());
    EXPECT_EQ(widget_->get_grid_spacing(), 2.5) << "the spacing in use, before the grid's delayed rebuild";
    // Zero, negative, NaN and infinite spacings each leave the last accepted spacing of 2.5 in
    // use.
    for (const double refused : {0.0, -1.0, NaN, INF}) {
        widget_->set_grid_spacing(refused);
        EXPECT_EQ(widget_->get_grid_spacing(), 2.5) << "a refused spacing " << refused << " is not in use";
    }
    widget_->set_grid_visible(false);
    widget_->set_snap_enabled(false);
    EXPECT_FALSE(widget_->is_grid_visible());
    EXPECT_FALSE(widget_->is_snap_enabled());

    EXPECT_FALSE(widget_->get_view().IsNull());
    // The handles are compared, so both must refer to the same view object.
    EXPECT_EQ(widget_->get_view(), widget_->_view) << "the widget's own view, not a copy";
}

TEST_F(StandardPlenartTest, PolylinePointsAreThePointsPickedSoFar) {
    EXPECT_TRUE(widget_->get_polyline_points().isEmpty());
    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    const UV picks[] = {UV{-20, -10}, UV{15, -10}, UV{15, 25}};
    QList<UV> expected;
    for (const UV& p : picks) {
        // Each pick is checked right after its click, so the list is seen growing one point at a
        // time.
        QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(p.u, p.v));
        expected.append(p);
        const QList<UV> points = widget_->get_polyline_points();
        ASSERT_EQ(points.size(), expected.size());
        // Clicks land on whole pixels, so the picked point may be off by up to one pixel's width
        // in plane units.
        const double tolerance = plane_units_per_pixel(plane_, widget_->_view);
        EXPECT_NEAR(points.last().u, p.u, tolerance);
        EXPECT_NEAR(points.last().v, p.v, tolerance);
    }
    // Cancelling discards every picked point.
    widget_->cancel_polyline();
    EXPECT_TRUE(widget_->get_polyline_points().isEmpty());
}

TEST_P(PixelPlaneTest, WidgetToPlaneAndPlaneToWidgetAreInverse) {
    const double tolerance = plane_units_per_pixel(plane_, widget_->_view);
    for (const UV& p : {UV{0, 0}, UV{-30, 12.5}, UV{44, -7}, UV{3.25, 0.75}}) {
        const std::optional<QPointF> pixel = widget_->plane_to_widget(p.u, p.v);
        ASSERT_TRUE(pixel.has_value()) << p.u << ", " << p.v;
        // Where OCC itself draws the point (its integer projection truncates).
        const QPoint occ = px(p.u, p.v);
        // plane_to_widget answers with fractions while the view's conversion truncates, so the two
        // may differ by less than one pixel.
        EXPECT_LT(std::abs(pixel->x() - occ.x()), 1.0);
        EXPECT_LT(std::abs(pixel->y() - occ.y()), 1.0);
        // Converting the fractional pixel back must land within one pixel of the start point.
        const std::optional<UV> back = widget_->widget_to_plane(pixel->x(), pixel->y());
        ASSERT_TRUE(back.has_value()) << p.u << ", " << p.v;
        EXPECT_NEAR(back->u, p.u, tolerance);
        EXPECT_NEAR(back->v, p.v, tolerance);
    }
    // Snapping shapes what the tools place, not what the conversion answers.
    widget_->set_snap_enabled(true);
    // The point lies between grid lines at the default spacing of 10, so any snapping of the
    // answer would show.
    const QPointF pixel = *widget_->plane_to_widget(3.25, 0.75);
    EXPECT_NEAR(widget_->widget_to_plane(pixel.x(), pixel.y())->u, 3.25, tolerance);

    // Each pair has a NaN or infinite coordinate, which both conversions refuse.
    for (const auto& [a, b] : {std::pair{NaN, 0.0}, std::pair{0.0, INF}, std::pair{-INF, NaN}}) {
        EXPECT_EQ(widget_->widget_to_plane(a, b), std::nullopt) << "(" << a << ", " << b << ") is no widget pixel";
        EXPECT_EQ(widget_->plane_to_widget(a, b), std::nullopt) << "(" << a << ", " << b << ") is no plane point";
    }
    // A pixel coordinate of 1e300 is refused. A plane point at 1e100 still converts to a pixel
    // more than 1e90 from the widget origin.
    EXPECT_EQ(widget_->widget_to_plane(1e300, 0), std::nullopt) << "far beyond any pixel the view can convert";
    const std::optional<QPointF> far = widget_->plane_to_widget(1e100, 0);
    ASSERT_TRUE(far.has_value()) << "a far plane point is still drawn somewhere";
    EXPECT_GT(std::hypot(far->x(), far->y()), 1e90);
}

// Names each instance after its plane, such as xy or tilted.
INSTANTIATE_TEST_SUITE_P(Planes, PixelPlaneTest, ::testing::ValuesIn(PLANES),
                         [](const ::testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.name); });

TEST(PlenartAccessors, ConversionsAnswerNoneWithoutAWindowOrASketchService) {
    InMemorySketchManager manager(xy_plane());
    {
        // This widget is destroyed at the end of the block, before the shown one is built.
        PlenartProbe unshown(QStringLiteral("p"), xy_plane(), &manager);
        // The widget was never shown, so its view has no window and neither conversion has a view
        // to project through.
        ASSERT_TRUE(unshown._view->Window().IsNull()) << "never shown, so never bound";
        EXPECT_EQ(unshown.widget_to_plane(100, 100), std::nullopt);
        EXPECT_EQ(unshown.plane_to_widget(1, 2), std::nullopt);
    }
    HostServices services = HostServices::standard();
    // Only the sketch service is removed; the view still binds to its window.
    services.sketch_service = nullptr;
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager, nullptr, services);
    widget.resize(600, 400);
    widget.show();
    ASSERT_TRUE(wait_for_setup(widget));
    EXPECT_EQ(widget.widget_to_plane(100, 100), std::nullopt);
    EXPECT_EQ(widget.plane_to_widget(1, 2), std::nullopt);
    // The view exists even though the conversions answer nothing.
    EXPECT_FALSE(widget.get_view().IsNull());
}
