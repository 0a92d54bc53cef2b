// StandardSketchGridService: grid compounds on tilted planes, refusals of unusable grids, snapping.
#include <host/standard/sketch_service.h>

#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Vec.hxx>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace morvela {
namespace {

// Not-a-number and infinity values, used as spacings and extents that no grid can be built from.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Turns a Vec3 into a gp_Vec so that the plane's local axes can be dotted with edge vectors.
gp_Vec vec(const Vec3& v) { return {v.x, v.y, v.z}; }

//! The grid's lines in plane coordinates: the offsets of lines running along v (constant u) and of
//! lines running along u (constant v). Fails the test for an edge that is neither or leaves the plane.
struct GridLines {
    // For each edge whose two ends share the same u, the offset is round(u / step). A multiset
    // keeps duplicates, so a line drawn twice makes the comparison with offsets() fail.
    std::multiset<long> along_v;  // offsets in units of the step
    std::multiset<long> along_u;
    // Counts every edge the explorer visits, including edges that matched neither direction and
    // only raised a failure.
    int edges = 0;
};

// Takes each edge's two end vertices relative to the plane origin and checks that both lie in the
// plane. It then projects them onto the U and V axes that `axes` reports for this plane. If both
// ends have the same u, the edge is a line along v: its length must be 2 * extent, and its u must
// be a whole number of steps. The v case mirrors this. All comparisons use an absolute tolerance
// of 1e-7.
GridLines read_grid(const TopoDS_Shape& grid, const PlaneProperties& plane, const SketchService& axes, double step,
                    double extent) {
    GridLines lines;
    // The axes come from the service passed in, not from a fixed convention, so a service with
    // turned axes changes how each edge is classified.
    const auto [U, V] = axes.plane_local_axes(plane);
    const gp_Pnt origin(plane.origin_x, plane.origin_y, plane.origin_z);
    const gp_Vec n(plane.normal_x, plane.normal_y, plane.normal_z);
    for (TopExp_Explorer it(grid, TopAbs_EDGE); it.More(); it.Next()) {
        ++lines.edges;
        TopoDS_Vertex first, last;
        TopExp::Vertices(TopoDS::Edge(it.Current()), first, last);
        const gp_Vec a(origin, BRep_Tool::Pnt(first));
        const gp_Vec b(origin, BRep_Tool::Pnt(last));
        // The normal is normalized before the dot product because a plane's normal need not have
        // unit length; TILTED's normal has length squared 1.0004.
        EXPECT_NEAR(a.Dot(n.Normalized()), 0.0, 1e-7);
        EXPECT_NEAR(b.Dot(n.Normalized()), 0.0, 1e-7);
        const double au = a.Dot(vec(U)), av = a.Dot(vec(V)), bu = b.Dot(vec(U)), bv = b.Dot(vec(V));
        // An edge whose ends differ in both u and v is neither kind of line and reaches the
        // failure branch.
        if (std::abs(au - bu) < 1e-7) {
            EXPECT_NEAR(std::abs(av - bv), 2 * extent, 1e-7) << "line along v does not span the extent";
            // Example: with step 0.5 and au = -3.5, lround(-7.0) gives -7. The next line checks
            // that -7 * 0.5 really equals au.
            lines.along_v.insert(std::lround(au / step));
            EXPECT_NEAR(au, std::lround(au / step) * step, 1e-7) << "line off the grid";
        } else if (std::abs(av - bv) < 1e-7) {
            EXPECT_NEAR(std::abs(au - bu), 2 * extent, 1e-7) << "line along u does not span the extent";
            lines.along_u.insert(std::lround(av / step));
            EXPECT_NEAR(av, std::lround(av / step) * step, 1e-7) << "line off the grid";
        } else {
            ADD_FAILURE() << "grid edge runs along neither axis";
        }
    }
    return lines;
}

// Builds the symmetric set of offsets from -half_count to half_count, which has 2 * half_count + 1
// entries. offsets(0) is {0}, a single line through the origin.
std::multiset<long> offsets(long half_count) {
    std::multiset<long> result;
    for (long i = -half_count; i <= half_count; ++i) {
        result.insert(i);
    }
    return result;
}

// Origin (12, -7, 3) with a normal that is tilted against every world axis and is not of unit
// length, so no axis-aligned shortcut can pass the tests.
const PlaneProperties TILTED{12.0, -7.0, 3.0, 0.3, -0.8, 0.52};

TEST(GridService, MinorGridHasOneLinePerSpacingMultipleInEachDirection) {
    struct Case {
        double spacing;
        double extent;
        long half_count;
    };
    // half_count is how many whole spacings fit in the extent. For example, 30 / 7 = 4.28 gives 4,
    // and 2 / 3 gives 0, which leaves only the centre lines. The {0.1, 0.3} case expects 3 even
    // though 0.3 / 0.1 in double arithmetic is slightly below 3.
    const std::vector<Case> cases{
        {10.0, 500.0, 50}, {7.0, 30.0, 4}, {3.0, 2.0, 0}, {0.5, 500.0, 1000}, {0.1, 0.3, 3}, {2.5, 10.0, 4},
    };
    const StandardSketchService axes;
    const StandardSketchGridService grid;
    for (const Case& c : cases) {
        SCOPED_TRACE("spacing " + std::to_string(c.spacing) + ", extent " + std::to_string(c.extent));
        const TopoDS_Shape minor = grid.create_minor_grid(TILTED, c.spacing, c.extent);
        ASSERT_FALSE(minor.IsNull());
        EXPECT_EQ(minor.ShapeType(), TopAbs_COMPOUND);
        const GridLines lines = read_grid(minor, TILTED, axes, c.spacing, c.extent);
        // Each direction has 2 * half_count + 1 lines, and there are two directions. For example,
        // half_count 50 gives 202 edges.
        EXPECT_EQ(lines.edges, 2 * (2 * c.half_count + 1));
        EXPECT_EQ(lines.along_u, offsets(c.half_count));
        EXPECT_EQ(lines.along_v, offsets(c.half_count));
    }
}

TEST(GridService, MajorGridHasALineEveryFactorSpacings) {
    struct Case {
        double spacing;
        int factor;
        double extent;
        long half_count;
    };
    // The step is spacing * factor. For example, 10 * 5 = 50 and 500 / 50 = 10 lines each side. 7
    // * 2 = 14 and 30 / 14 gives 2. A step of 50 against an extent of 20 gives only the centre
    // lines.
    const std::vector<Case> cases{
        {10.0, 5, 500.0, 10}, {7.0, 2, 30.0, 2}, {10.0, 5, 20.0, 0}, {1.0, 1, 3.0, 3}, {0.25, 4, 100.0, 100},
    };
    const StandardSketchService axes;
    const StandardSketchGridService grid;
    for (const Case& c : cases) {
        SCOPED_TRACE("spacing " + std::to_string(c.spacing) + ", factor " + std::to_string(c.factor));
        const TopoDS_Shape major = grid.create_major_grid(TILTED, c.spacing, c.factor, c.extent);
        ASSERT_FALSE(major.IsNull());
        EXPECT_EQ(major.ShapeType(), TopAbs_COMPOUND);
        // read_grid gets the major step, so the recorded offsets count major lines and not minor
        // spacings.
        const GridLines lines = read_grid(major, TILTED, axes, c.spacing * c.factor, c.extent);
        EXPECT_EQ(lines.edges, 2 * (2 * c.half_count + 1));
        EXPECT_EQ(lines.along_u, offsets(c.half_count));
        EXPECT_EQ(lines.along_v, offsets(c.half_count));
    }
}

// If the grid ignored the service it was given and used standard axes, its edges would run at 30
// degrees to the turned axes. read_grid would then report them as running along neither axis.
TEST(GridService, GridFollowsTheAxesOfItsSketchService) {
    // A sketch service whose XY plane axes are turned by 30 degrees.
    struct TurnedAxes : StandardSketchService {
        // Returns U = (cos 30°, sin 30°, 0) and V = (-sin 30°, cos 30°, 0) whatever the plane, and
        // they stay perpendicular.
        std::pair<Vec3, Vec3> plane_local_axes(const PlaneProperties&) const override {
            const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
            return {{c, s, 0}, {-s, c, 0}};
        }
    };
    TurnedAxes turned;
    // The grid service keeps a pointer to `turned`, which is declared first and so outlives it.
    const StandardSketchGridService grid(&turned);
    const PlaneProperties xy{};
    const TopoDS_Shape minor = grid.create_minor_grid(xy, 10.0, 25.0);
    ASSERT_FALSE(minor.IsNull());
    // The edges are read with the same turned axes. An extent of 25 with spacing 10 gives
    // half_count 2.
    const GridLines lines = read_grid(minor, xy, turned, 10.0, 25.0);
    EXPECT_EQ(lines.along_u, offsets(2));
    EXPECT_EQ(lines.along_v, offsets(2));
}

// Every request is made while the case vector is being built, between the clock start and the
// final time check. A service that tried to lay out a spacing of 1e-12 over an extent of 500,
// about 1e15 lines, would blow the two-second limit even if it finally returned a null shape.
TEST(GridService, UnusableGridsAreRefusedQuickly) {
    const StandardSketchGridService grid;
    const PlaneProperties xy{};
    // All six fields are zero, so the normal has no direction to build a plane from.
    const PlaneProperties no_normal{0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        TopoDS_Shape shape;
    };
    // The clock starts before the vector so that the construction of all the shapes is timed.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Case> cases{
        {"minor spacing 0", grid.create_minor_grid(xy, 0.0)},
        {"minor negative spacing", grid.create_minor_grid(xy, -10.0)},
        {"minor NaN spacing", grid.create_minor_grid(xy, NaN)},
        {"minor infinite spacing", grid.create_minor_grid(xy, INF)},
        {"minor extent 0", grid.create_minor_grid(xy, 10.0, 0.0)},
        {"minor negative extent", grid.create_minor_grid(xy, 10.0, -500.0)},
        {"minor NaN extent", grid.create_minor_grid(xy, 10.0, NaN)},
        {"minor infinite extent", grid.create_minor_grid(xy, 10.0, INF)},
        {"minor just past the line cap", grid.create_minor_grid(xy, 0.4, 500.0)},
        {"minor tiny spacing", grid.create_minor_grid(xy, 1e-12, 500.0)},
        {"minor denormal spacing", grid.create_minor_grid(xy, 1e-320, 500.0)},
        {"minor on a zero normal", grid.create_minor_grid(no_normal, 10.0)},
        {"major factor 0", grid.create_major_grid(xy, 10.0, 0)},
        {"major negative factor", grid.create_major_grid(xy, 10.0, -5)},
        {"major spacing 0", grid.create_major_grid(xy, 0.0, 5)},
        {"major NaN spacing", grid.create_major_grid(xy, NaN, 5)},
        {"major NaN extent", grid.create_major_grid(xy, 10.0, 5, NaN)},
        {"major tiny spacing", grid.create_major_grid(xy, 1e-12, 5, 500.0)},
        {"major on a zero normal", grid.create_major_grid(no_normal, 10.0, 5)},
    };
    // A refusal is reported as a null shape, not as an exception or an empty compound.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.shape.IsNull()) << c.what << " built a grid";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// With spacing 1000 / (MAX - 1) and extent 500, the span from -500 to 500 holds exactly MAX - 1
// spacings, giving MAX lines per direction. The grid must still be built at exactly the cap.
TEST(GridService, LineCapIsInclusive) {
    const StandardSketchGridService grid;
    const double spacing = 1000.0 / (StandardSketchGridService::MAX_LINES_PER_DIRECTION - 1);
    const TopoDS_Shape at_cap = grid.create_minor_grid(PlaneProperties{}, spacing, 500.0);
    ASSERT_FALSE(at_cap.IsNull());
    int edges = 0;
    for (TopExp_Explorer it(at_cap, TopAbs_EDGE); it.More(); it.Next()) {
        ++edges;
    }
    // Two directions of MAX_LINES_PER_DIRECTION lines each.
    EXPECT_EQ(edges, 2 * StandardSketchGridService::MAX_LINES_PER_DIRECTION);
}

TEST(GridService, SnapGoesToTheNearestNodeRoundingHalvesAwayFromZero) {
    struct Case {
        double u, v, spacing;
        UV expected;
    };
    const std::vector<Case> cases{
        {4.9, 5.0, 10.0, {0.0, 10.0}},
        {-5.0, -4.99, 10.0, {-10.0, 0.0}},
        {14.99, -15.01, 10.0, {10.0, -20.0}},
        {123.4, 0.0, 10.0, {120.0, 0.0}},
        {3.7, -1.3, 2.5, {2.5, -2.5}},
        {3.75, -3.75, 2.5, {5.0, -5.0}},
        {0.26, 0.24, 0.5, {0.5, 0.0}},
        {1e6 + 3, -1e6 - 7, 10.0, {1e6, -1e6 - 10}},
    };
    const StandardSketchGridService grid;
    for (const Case& c : cases) {
        const UV snapped = grid.snap_point(c.u, c.v, c.spacing);
        EXPECT_NEAR(snapped.u, c.expected.u, 1e-9) << "(" << c.u << ", " << c.v << ") spacing " << c.spacing;
        EXPECT_NEAR(snapped.v, c.expected.v, 1e-9) << "(" << c.u << ", " << c.v << ") spacing " << c.spacing;
    }
}

TEST(GridService, SnapLeavesThePointAloneForUnusableSpacing) {
    const StandardSketchGridService grid;
    // Zero, negative and non-finite spacings return the point unchanged. The check uses exact
    // equality, so the function must not even round-trip the point through arithmetic.
    for (const double spacing : {0.0, -10.0, NaN, INF, -INF}) {
        const UV snapped = grid.snap_point(13.7, -2.2, spacing);
        EXPECT_EQ(snapped, (UV{13.7, -2.2})) << "spacing " << spacing;
    }
}

}  // namespace
}  // namespace morvela
