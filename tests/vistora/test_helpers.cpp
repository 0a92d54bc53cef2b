// The viewer's shared arithmetic: the 2-pixel rules, label clamping, whole-unit snapping, number formatting,
// vertex picking by screen distance and the polyline wire builder.
#include <vistora/vistora_helpers.h>

#include <TopExp_Explorer.hxx>

#include <QLocale>

#include <gtest/gtest.h>

using namespace morvela;
using namespace morvela::vistora_detail;

namespace {

// Counts each edge the explorer visits. In a wire built from distinct segments, this is the number
// of segments.
int edge_count(const TopoDS_Shape& shape) {
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) ++n;
    return n;
}

}  // namespace

// The cases show how the two rules differ. The drag radius is a distance: (2, 1) is √5 away and
// counts. The step threshold needs one axis beyond 2: (2, 2) is √8 away and still takes no step.
TEST(VistoraHelpers, TwoPixelRules) {
    const struct {
        int dx, dy;
        bool radius, step;
    } cases[] = {
        {0, 0, false, false},  {2, 0, false, false}, {1, 1, false, false}, {2, 2, true, false},
        {2, -2, true, false},  {-3, 0, true, true},  {0, 3, true, true},   {2, 1, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(beyond_drag_radius(c.dx, c.dy), c.radius) << c.dx << ", " << c.dy;
        EXPECT_EQ(beyond_step_threshold(c.dx, c.dy), c.step) << c.dx << ", " << c.dy;
    }
}

// The label's top-left is held between 5 and the widget size minus the label size minus 5. For the
// right edge, that is 800 - 100 - 5 = 695.
TEST(VistoraHelpers, LabelsKeepFivePixelsInsideTheWidget) {
    const QSize widget(800, 600);
    const QSize label(100, 30);
    const struct {
        QPoint desired;
        QPoint expected;
    } cases[] = {
        {{200, 300}, {200, 300}},  // inside: unchanged
        {{780, 300}, {695, 300}},  // right edge: 800 - 100 - 5
        {{200, 590}, {200, 565}},  // bottom edge: 600 - 30 - 5
        {{790, 590}, {695, 565}},
        {{-20, -40}, {5, 5}},  // top-left corner
        {{3, 200}, {5, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(clamp_label(c.desired, label, widget), c.expected) << c.desired.x();
    // The upper bound here is 200 - 300 - 5 = -105, below the lower bound, so the result is 5.
    EXPECT_EQ(clamp_label(QPoint(50, 50), QSize(300, 200), QSize(200, 100)), QPoint(5, 5))
        << "in a widget too small for the label the 5-pixel minimum wins";
}

// Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Other values round to the
// nearest whole unit.
TEST(VistoraHelpers, WholeUnitsRoundHalvesToEven) {
    const struct {
        double in, out;
    } cases[] = {{2.4, 2},   {2.5, 2},   {3.5, 4},  {-3.5, -4}, {-2.5, -2}, {0.5, 0},
                 {-0.5, -0}, {1.5, 2},   {-1.5, -2}, {2.6, 3},  {-3.49, -3}, {7, 7}};
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
    EXPECT_EQ(snap_to_whole_units(Vec3{2.4, -3.5, 0}), (Vec3{2, -4, 0}));
    // Each coordinate is snapped on its own: 2.5 gives 2, -1.5 gives -2, 0.4 gives 0.
    EXPECT_EQ(snap_to_whole_units(Vec3{2.5, -1.5, 0.4}), (Vec3{2, -2, 0}));
}

TEST(VistoraHelpers, FixedFormatsRoundLikeTheFormatAndIgnoreTheLocale) {
    // The German locale writes a decimal comma, so a formatter that followed the locale would fail
    // every case.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.234, 2, "1.23"}, {5, 2, "5.00"},  {-0.005, 2, "-0.01"}, {12.6, 0, "13"}, {12.5, 0, "12"},
        {13.5, 0, "14"},    {-45.4, 0, "-45"}, {0.125, 2, "0.12"},  {1234567.891, 2, "1234567.89"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
    // The default locale is global, so it is restored for the tests that run after this one.
    QLocale::setDefault(QLocale::c());
}

TEST(VistoraHelpers, NearestPointWithinTheRadiusWithTiesToTheLowerIndex) {
    const QPointF click(100, 100);
    // Both points are 10 pixels away; the tie goes to index 0.
    EXPECT_EQ(nearest_within({QPointF(110, 100), QPointF(100, 110)}, click, 18), 0) << "10 and 10 pixels: lower index";
    EXPECT_EQ(nearest_within({QPointF(112, 100), QPointF(100, 105)}, click, 18), 1) << "the nearer one";
    // The radius is inclusive, and an empty list gives no index.
    EXPECT_EQ(nearest_within({QPointF(118, 100)}, click, 18), 0) << "exactly 18 pixels is picked";
    EXPECT_EQ(nearest_within({QPointF(118.01, 100)}, click, 18), std::nullopt) << "18.01 pixels is not";
    EXPECT_EQ(nearest_within({}, click, 18), std::nullopt);
}

TEST(VistoraHelpers, WiresSkipSegmentsOfAtMost1e10) {
    // Fewer than two distinct points make no edge, and then no wire is returned.
    EXPECT_FALSE(build_polyline_wire({}).has_value());
    EXPECT_FALSE(build_polyline_wire({Vec3{1, 2, 3}}).has_value());
    EXPECT_FALSE(build_polyline_wire({Vec3{1, 2, 3}, Vec3{1, 2, 3}}).has_value()) << "no edge, no wire";

    // The repeated (1, 0, 0) is skipped, leaving two segments.
    const auto wire = build_polyline_wire({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}});
    ASSERT_TRUE(wire.has_value());
    EXPECT_EQ(edge_count(*wire), 2) << "the repeated vertex adds no edge";

    // The 1e-10 rule decides, not OCC's tolerance: 1e-9 apart is still a segment, 5e-11 apart is none.
    const auto near = build_polyline_wire({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1 + 1e-9, 0, 0}, Vec3{2, 0, 0}});
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(edge_count(*near), 3);
    // The points are 5e-11 apart, below the cutoff, so that segment is dropped.
    const auto coincident = build_polyline_wire({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1 + 5e-11, 0, 0}, Vec3{2, 0, 0}});
    ASSERT_TRUE(coincident.has_value());
    EXPECT_EQ(edge_count(*coincident), 2);

    // Far from the origin every segment is drawn (OCC's own edge maker refuses some there).
    const auto far = build_polyline_wire({Vec3{-30, 30, 0}, Vec3{-20, 40, 0}, Vec3{1e12, 1e12, 0}, Vec3{3e14, -1e13, 5}});
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(edge_count(*far), 3);
}
