// StandardSketchService: plane axes, pixel-to-plane conversion on a real view, and the preview builders.
#include "occ_view.h"

#include <host/standard/sketch_service.h>

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Plane.hxx>
#include <Graphic3d_Camera.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace morvela {
namespace {

// Quiet NaN is fed to normals, origins, coordinates and radii to check that every entry point
// refuses non-finite input instead of building geometry from it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Absolute and relative tolerance for the frame checks; the axes are unit vectors, so 1e-9 leaves
// room only for rounding.
constexpr double TOL = 1e-9;

// Converts the service's Vec3 into a gp_Vec so the OCCT dot, cross and IsEqual helpers can be
// applied to its results.
gp_Vec vec(const Vec3& v) { return {v.x, v.y, v.z}; }

// Aggregate initialisation fills PlaneProperties in declaration order, so the first three values
// become the origin and the last three the normal; the normal is passed through unscaled, which
// lets tests give non-unit, zero or NaN normals.
PlaneProperties plane_of(const gp_Pnt& origin, const gp_Vec& normal) {
    return {origin.X(), origin.Y(), origin.Z(), normal.X(), normal.Y(), normal.Z()};
}

//! origin + u·U + v·V with the service's own axes.
gp_Pnt plane_point(const StandardSketchService& service, const PlaneProperties& plane, double u, double v) {
    // Takes U and V from the service under test rather than recomputing them, so the expected 3D
    // point uses exactly the frame the service itself uses for mapping back to UV.
    const auto [U, V] = service.plane_local_axes(plane);
    return gp_Pnt(plane.origin_x, plane.origin_y, plane.origin_z).Translated(vec(U) * u + vec(V) * v);
}

// An indexed map stores each sub-shape once, so an edge or vertex shared by two neighbours is
// counted a single time; a closed square wire gives 4 edges and 4 vertices, not 8.
int count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

// The indexed map is 1-based, so the loop runs from 1 to Extent inclusive; shared vertices appear
// once in the result.
std::vector<gp_Pnt> vertices(const TopoDS_Shape& shape) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, TopAbs_VERTEX, map);
    std::vector<gp_Pnt> points;
    for (int i = 1; i <= map.Extent(); ++i) {
        points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(map(i))));
    }
    return points;
}

// Presence test with a 1e-6 distance, loose enough for points that went through plane-to-world
// conversion and OCCT vertex storage, tight enough that distinct test corners several units apart
// never match.
bool has_vertex_at(const TopoDS_Shape& shape, const gp_Pnt& p) {
    for (const gp_Pnt& q : vertices(shape)) {
        if (q.Distance(p) < 1e-6) {
            return true;
        }
    }
    return false;
}

// SurfaceProperties gives the mass of a unit-density surface, which is its area; for an edge or
// wire the result is zero, so only faces give useful values here.
double area(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props);
    return props.Mass();
}

//! The outward normal of a planar face, its orientation taken into account.
gp_Vec face_normal(const TopoDS_Shape& shape) {
    const TopoDS_Face& face = TopoDS::Face(shape);
    // DownCast yields a null handle when the face lies on a non-plane surface, and the function
    // then returns the zero vector, which fails any IsEqual check against a unit normal.
    const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
    if (plane.IsNull()) {
        return {};
    }
    gp_Vec normal(plane->Axis().Direction());
    // A reversed face points opposite to its underlying plane's axis, so the sign is flipped to
    // get the side the face really shows.
    return face.Orientation() == TopAbs_REVERSED ? normal.Reversed() : normal;
}

struct NormalCase {
    const char* name;
    gp_Vec normal;
};

// Built once as a function-local static and shared by several tests; besides the six axis
// directions it holds diagonal and general tilts, plus three normals off ±Z by about 2.2e-7,
// 3.6e-4 and 2e-3 radians, so frame construction is tested where U or V might otherwise lose
// precision.
const std::vector<NormalCase>& normal_table() {
    static const std::vector<NormalCase> table{
        {"+Z", {0, 0, 1}},
        {"-Z", {0, 0, -1}},
        {"+X", {1, 0, 0}},
        {"-X", {-1, 0, 0}},
        {"+Y", {0, 1, 0}},
        {"-Y", {0, -1, 0}},
        {"(0,1,1)/sqrt2", gp_Vec(0, 1, 1).Normalized()},
        {"(1,2,3) general tilt", gp_Vec(1, 2, 3).Normalized()},
        {"(-2,1,-0.5) general tilt", gp_Vec(-2, 1, -0.5).Normalized()},
        {"almost +Z", gp_Vec(1e-7, -2e-7, 1).Normalized()},
        {"almost -Z", gp_Vec(3e-4, 2e-4, -1).Normalized()},
        {"just past the Z cone", gp_Vec(2e-3, 0, 1).Normalized()},
    };
    return table;
}

// ---------------------------------------------------------------------------------------------------------
// Axes

TEST(SketchServiceAxes, LocalAxesAreARightHandedOrthonormalFrameForEveryNormal) {
    const StandardSketchService service;
    for (const NormalCase& c : normal_table()) {
        SCOPED_TRACE(c.name);
        // The origin is off the world origin so that the axes are seen to depend only on the
        // normal, not on where the plane sits.
        const auto [u, v] = service.plane_local_axes(plane_of(gp_Pnt(3, -4, 5), c.normal));
        const gp_Vec U = vec(u), V = vec(v);
        EXPECT_NEAR(U.Magnitude(), 1.0, TOL);
        EXPECT_NEAR(V.Magnitude(), 1.0, TOL);
        EXPECT_NEAR(U.Dot(V), 0.0, TOL);
        EXPECT_NEAR(U.Dot(c.normal), 0.0, TOL);
        EXPECT_NEAR(V.Dot(c.normal), 0.0, TOL);
        // The cross-product check is what forces right-handedness: a frame with U and V swapped
        // would still pass every magnitude and dot test above but give the negated normal here.
        EXPECT_TRUE(U.Crossed(V).IsEqual(c.normal, TOL, TOL)) << "u x v must be the plane normal";
    }
}

TEST(SketchServiceAxes, XyPlaneHasUAlongXAndVAlongY) {
    const StandardSketchService service;
    // A value-initialised PlaneProperties is used; the test expects it to behave as the XY plane
    // with a +Z normal and the conventional X and Y axes.
    const auto [u, v] = service.plane_local_axes(PlaneProperties{});
    EXPECT_TRUE(vec(u).IsEqual(gp_Vec(1, 0, 0), TOL, TOL));
    EXPECT_TRUE(vec(v).IsEqual(gp_Vec(0, 1, 0), TOL, TOL));
}

TEST(SketchServiceAxes, NonUnitNormalGivesTheSameAxesAsItsUnitNormal) {
    const StandardSketchService service;
    // Reference axes from the unit normal (1,2,3)/√14; the scaled normals below must give the same
    // axes, so the service has to normalise internally.
    const auto unit = service.plane_local_axes(plane_of(gp_Pnt(), gp_Vec(1, 2, 3).Normalized()));
    // Also a normal whose length overflows a double: it is still a direction.
    for (const gp_Vec& normal : {gp_Vec(10, 20, 30), gp_Vec(1e300, 2e300, 3e300)}) {
        const auto scaled = service.plane_local_axes(plane_of(gp_Pnt(), normal));
        EXPECT_TRUE(vec(unit.first).IsEqual(vec(scaled.first), TOL, TOL)) << normal.X();
        EXPECT_TRUE(vec(unit.second).IsEqual(vec(scaled.second), TOL, TOL)) << normal.X();
        // plane_system returns an optional-like value; a present value here means the huge normal
        // is accepted as a valid plane, not rejected as degenerate.
        EXPECT_TRUE(StandardSketchService::plane_system(plane_of(gp_Pnt(), normal)).has_value()) << normal.X();
    }
}

TEST(SketchServiceAxes, UpVectorIsUnitPerpendicularAndMatchesThePlaneVAxis) {
    const StandardSketchService service;
    for (const NormalCase& c : normal_table()) {
        SCOPED_TRACE(c.name);
        // The normal is passed as three scalars, not as PlaneProperties, so this entry point is
        // checked separately from plane_local_axes on the same table.
        const gp_Vec up = vec(service.up_vector_for_normal(c.normal.X(), c.normal.Y(), c.normal.Z()));
        EXPECT_NEAR(up.Magnitude(), 1.0, TOL);
        EXPECT_NEAR(up.Dot(c.normal), 0.0, TOL);
        // The sketch view's up is the plane's v axis, so the grid lines stay aligned with the screen.
        const gp_Vec v = vec(service.plane_local_axes(plane_of(gp_Pnt(), c.normal)).second);
        // Equality rather than mere parallelism: an up of -V would flip the sketch vertically on
        // screen.
        EXPECT_TRUE(up.IsEqual(v, TOL, TOL));
    }
}

TEST(SketchServiceAxes, UpVectorChoices) {
    const StandardSketchService service;
    struct Case {
        gp_Vec normal;
        gp_Vec up;
    };
    // Expected ups for representative normals: both ±Z give +Y, +X and -Y give +Z, and (0,1,1)/√2
    // gives (0,-1,1)/√2, which has dot (−1+1)/2 = 0 with the normal and so lies in the plane.
    const std::vector<Case> cases{
        {{0, 0, 1}, {0, 1, 0}},
        {{0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {0, 0, 1}},
        {gp_Vec(0, 1, 1).Normalized(), gp_Vec(0, -1, 1).Normalized()},
    };
    for (const Case& c : cases) {
        const gp_Vec up = vec(service.up_vector_for_normal(c.normal.X(), c.normal.Y(), c.normal.Z()));
        EXPECT_TRUE(up.IsEqual(c.up, TOL, TOL))
            << "normal (" << c.normal.X() << ", " << c.normal.Y() << ", " << c.normal.Z() << ") gave up (" << up.X()
            << ", " << up.Y() << ", " << up.Z() << ")";
    }
}

TEST(SketchServiceAxes, UnusableNormalsGiveFiniteFallbacks) {
    const StandardSketchService service;
    // Zero, NaN-bearing and infinite normals cannot define a direction; the up vector and axes
    // must still be finite unit vectors so that callers never receive NaN, while plane_system
    // reports no value.
    for (const gp_Vec& n : {gp_Vec(0, 0, 0), gp_Vec(NaN, 0, 1), gp_Vec(0, std::numeric_limits<double>::infinity(), 0)}) {
        const Vec3 up = service.up_vector_for_normal(n.X(), n.Y(), n.Z());
        EXPECT_NEAR(vec(up).Magnitude(), 1.0, TOL);
        const auto [u, v] = service.plane_local_axes(plane_of(gp_Pnt(), n));
        EXPECT_NEAR(vec(u).Magnitude(), 1.0, TOL);
        EXPECT_NEAR(vec(v).Magnitude(), 1.0, TOL);
        EXPECT_FALSE(StandardSketchService::plane_system(plane_of(gp_Pnt(), n)));
    }
}

TEST(SketchServiceAxes, PlaneSystemCarriesOriginNormalAndUAxis) {
    const StandardSketchService service;
    // A non-unit normal (1,-1,2) and an off-origin location check that the system stores the
    // origin as given and the normal normalised to (1,-1,2)/√6.
    const PlaneProperties plane = plane_of(gp_Pnt(10, -20, 30), gp_Vec(1, -1, 2));
    const auto system = StandardSketchService::plane_system(plane);
    ASSERT_TRUE(system);
    EXPECT_TRUE(system->Location().IsEqual(gp_Pnt(10, -20, 30), TOL));
    EXPECT_TRUE(gp_Vec(system->Direction()).IsEqual(gp_Vec(1, -1, 2).Normalized(), TOL, TOL));
    const auto [u, v] = service.plane_local_axes(plane);
    // The system's X and Y directions must match plane_local_axes, so code that uses the gp_Ax3
    // and code that uses the pair agree on UV coordinates.
    EXPECT_TRUE(gp_Vec(system->XDirection()).IsEqual(vec(u), TOL, TOL));
    EXPECT_TRUE(gp_Vec(system->YDirection()).IsEqual(vec(v), TOL, TOL));

    // Only the origin is made NaN, showing that plane_system validates the location as well as the
    // normal.
    PlaneProperties bad_origin = plane;
    bad_origin.origin_y = NaN;
    EXPECT_FALSE(StandardSketchService::plane_system(bad_origin));
}

// ---------------------------------------------------------------------------------------------------------
// Pixel to plane

class SketchServiceScreen : public ::testing::Test {
protected:
    // The fixture's view is fixed at 640×480 pixels so that pixel sizes and the on-screen bounds
    // checks are predictable.
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    static constexpr double EYE_DISTANCE = 500.0;
    // With 480 pixels of height an orthographic pixel covers 220/480 ≈ 0.458 world units.
    static constexpr double ORTHO_SCALE = 220.0;  // world units across the view height

    //! Points the camera at the plane origin from eye_dir (unit), with an up perpendicular to it.
    void aim(const gp_Pnt& center, const gp_Vec& eye_dir, bool perspective) {
        const Handle(Graphic3d_Camera)& camera = occ_.view()->Camera();
        // Projection type is set first, so the orthographic scale and Z range below apply to the
        // chosen projection.
        camera->SetProjectionType(perspective ? Graphic3d_Camera::Projection_Perspective
                                              : Graphic3d_Camera::Projection_Orthographic);
        // A world-Z reference would be nearly parallel to a near-vertical eye direction, so world
        // Y is used when |eye_dir.Z| exceeds 0.9.
        gp_Vec reference = std::abs(eye_dir.Z()) > 0.9 ? gp_Vec(0, 1, 0) : gp_Vec(0, 0, 1);
        // Gram–Schmidt step: subtracting the part of the reference along eye_dir leaves a vector
        // perpendicular to the viewing direction; for eye_dir (−1,0,0) and reference Z this gives
        // up (0,0,1).
        const gp_Vec up = (reference - eye_dir * reference.Dot(eye_dir)).Normalized();
        // The eye sits EYE_DISTANCE from the centre along eye_dir, so the camera looks back toward
        // the plane origin from the side the normal points to when eye_dir has a positive normal
        // component.
        camera->SetEyeAndCenter(center.Translated(eye_dir * EYE_DISTANCE), center);
        camera->SetUp(gp_Dir(up));
        if (!perspective) {
            camera->SetScale(ORTHO_SCALE);
        }
        // A perspective near plane must be positive (10 here), while the orthographic range runs
        // from −2000 so nothing between eye and plane is clipped.
        camera->SetZRange(perspective ? 10.0 : -2000.0, 2000.0);
    }

    //! World size of one pixel around the plane origin (before the slant of the plane).
    double pixel_size() const {
        const Handle(Graphic3d_Camera)& camera = occ_.view()->Camera();
        if (camera->IsOrthographic()) {
            return ORTHO_SCALE / HEIGHT;
        }
        // FOVy is in degrees, so multiplying by π/360 gives the half-angle in radians; the visible
        // height at the target is 2·d·tan(fov/2), divided over 480 pixels.
        return 2.0 * EYE_DISTANCE * std::tan(camera->FOVy() * M_PI / 360.0) / HEIGHT;
    }

    // Holds the real V3d view whose camera aim configures and whose project maps world points to
    // pixels.
    testing::OccView occ_{WIDTH, HEIGHT};
    StandardSketchService service_;
};

TEST_F(SketchServiceScreen, PixelOfAPlanePointMapsBackToItsPlaneCoordinates) {
    const std::vector<NormalCase> planes{
        {"+Z at origin", {0, 0, 1}},
        {"-Z", {0, 0, -1}},
        {"+X", {1, 0, 0}},
        {"(0,1,1)/sqrt2", gp_Vec(0, 1, 1).Normalized()},
        {"general tilt", gp_Vec(-1, 2, 0.7).Normalized()},
    };
    // Only the last plane is moved off the world origin, so one case checks that the mapping
    // subtracts the plane origin.
    const std::vector<gp_Pnt> origins{gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 0),
                                      gp_Pnt(37, -15, 22)};
    // Test points reach 60 units from the origin, chosen to stay on screen; the assertion below
    // stops the test if one does not.
    const std::vector<UV> points{{0, 0}, {30, -20}, {-45, 35}, {12.5, 40}, {-60, -30}};

    for (const bool perspective : {false, true}) {
        for (size_t i = 0; i < planes.size(); ++i) {
            SCOPED_TRACE(std::string(planes[i].name) + (perspective ? ", perspective" : ", orthographic"));
            const PlaneProperties plane = plane_of(origins[i], planes[i].normal);
            const auto [U, V] = service_.plane_local_axes(plane);
            // Look at the plane about 35 degrees off its normal, from its front side.
            const gp_Vec eye_dir = (planes[i].normal + vec(U) * 0.5 + vec(V) * 0.4).Normalized();
            aim(origins[i], eye_dir, perspective);
            // A pixel on a slanted plane covers 1/cos(angle) times more plane distance along the
            // tilt; here slant ≈ 1.187.
            const double slant = 1.0 / eye_dir.Dot(planes[i].normal);
            // Projection rounds to whole pixels, so the round trip can be off by up to about one
            // pixel plus rounding; orthographically this gives 1.5 × 0.458 × 1.187 ≈ 0.82 plane
            // units.
            const double tolerance = 1.5 * pixel_size() * slant;

            for (const UV& p : points) {
                // Forward map plane UV → world point → pixel; screen_to_plane_coords must invert
                // it to within the tolerance.
                const QPoint pixel = occ_.project(plane_point(service_, plane, p.u, p.v));
                ASSERT_TRUE(pixel.x() >= 0 && pixel.x() < WIDTH && pixel.y() >= 0 && pixel.y() < HEIGHT)
                    << "test point (" << p.u << ", " << p.v << ") is off screen";
                const auto uv = service_.screen_to_plane_coords(occ_.view(), plane, pixel.x(), pixel.y());
                ASSERT_TRUE(uv) << "no plane point under pixel of (" << p.u << ", " << p.v << ")";
                EXPECT_NEAR(uv->u, p.u, tolerance);
                EXPECT_NEAR(uv->v, p.v, tolerance);
            }
        }
    }
}

TEST_F(SketchServiceScreen, LockedSketchViewShowsUToTheRightAndVUpwards) {
    for (const NormalCase& c : normal_table()) {
        SCOPED_TRACE(c.name);
        const PlaneProperties plane = plane_of(gp_Pnt(5, 6, 7), c.normal);
        // The view is set the way a locked sketch view would be: looking at the plane origin from
        // along the normal, with the service's up vector.
        const Vec3 up = service_.up_vector_for_normal(c.normal.X(), c.normal.Y(), c.normal.Z());
        occ_.view()->SetAt(5, 6, 7);
        occ_.view()->SetProj(c.normal.X(), c.normal.Y(), c.normal.Z());
        occ_.view()->SetUp(up.x, up.y, up.z);
        const QPoint origin = occ_.project(plane_point(service_, plane, 0, 0));
        const QPoint along_u = occ_.project(plane_point(service_, plane, 100, 0));
        const QPoint along_v = occ_.project(plane_point(service_, plane, 0, 100));
        // Screen x grows to the right, so +U must move the pixel right by more than 5 pixels while
        // keeping the row within one pixel.
        EXPECT_GT(along_u.x(), origin.x() + 5);
        EXPECT_NEAR(along_u.y(), origin.y(), 1);
        // Screen y grows downward, so +V showing as upward means a smaller y.
        EXPECT_LT(along_v.y(), origin.y() - 5);
        EXPECT_NEAR(along_v.x(), origin.x(), 1);
    }
}

TEST_F(SketchServiceScreen, RayParallelToThePlaneHitsNothing) {
    const PlaneProperties plane = plane_of(gp_Pnt(0, 0, 0), gp_Vec(0, 0, 1));
    // Orthographic camera looking along +X: every ray runs inside or beside the plane.
    aim(gp_Pnt(0, 0, 0), gp_Vec(-1, 0, 0), false);
    for (const QPoint& pixel : {QPoint(WIDTH / 2, HEIGHT / 2), QPoint(10, 10), QPoint(600, 400)}) {
        EXPECT_FALSE(service_.screen_to_plane_coords(occ_.view(), plane, pixel.x(), pixel.y()))
            << "pixel " << pixel.x() << ", " << pixel.y();
    }
}

TEST_F(SketchServiceScreen, PerspectivePlaneBehindTheEyeIsNotUnderThePixel) {
    const PlaneProperties plane = plane_of(gp_Pnt(0, 0, 0), gp_Vec(0, 0, 1));
    // Eye 500 above the plane, looking straight up, away from it.
    const Handle(Graphic3d_Camera)& camera = occ_.view()->Camera();
    camera->SetProjectionType(Graphic3d_Camera::Projection_Perspective);
    // The plane z = 0 is 500 units behind an eye looking toward +Z, so the line through each pixel
    // meets it only at a negative ray parameter, which must be rejected.
    camera->SetEyeAndCenter(gp_Pnt(0, 0, 500), gp_Pnt(0, 0, 1000));
    camera->SetUp(gp_Dir(0, 1, 0));
    camera->SetZRange(10.0, 2000.0);
    EXPECT_FALSE(service_.screen_to_plane_coords(occ_.view(), plane, WIDTH / 2, HEIGHT / 2));
    EXPECT_FALSE(service_.screen_to_plane_coords(occ_.view(), plane, 100, 80));
}

TEST_F(SketchServiceScreen, UnusableInputGivesNone) {
    const PlaneProperties good = plane_of(gp_Pnt(), gp_Vec(0, 0, 1));
    // A null view handle must be refused before any camera access.
    EXPECT_FALSE(service_.screen_to_plane_coords(Handle(V3d_View)(), good, 10, 10));
    EXPECT_FALSE(service_.screen_to_plane_coords(occ_.view(), plane_of(gp_Pnt(), gp_Vec(0, 0, 0)), 10, 10));
    EXPECT_FALSE(service_.screen_to_plane_coords(occ_.view(), plane_of(gp_Pnt(), gp_Vec(NaN, 0, 1)), 10, 10));
    EXPECT_FALSE(service_.screen_to_plane_coords(occ_.view(), plane_of(gp_Pnt(NaN, 0, 0), gp_Vec(0, 0, 1)), 10, 10));
}

// ---------------------------------------------------------------------------------------------------------
// Builders

class SketchServiceBuilders : public ::testing::Test {
protected:
    // Maps plane UV to world using the fixture plane, giving the points builders are expected to
    // produce.
    gp_Pnt at(double u, double v) const { return plane_point(service_, plane_, u, v); }
    //! Whether every vertex of the shape lies on the plane.
    bool on_plane(const TopoDS_Shape& shape) const {
        // Hard-coded copy of plane_ below; the signed distance of each vertex from origin (4,−3,8)
        // along the unit normal (1,2,−2)/3 must be within 1e-7.
        const gp_Vec n = gp_Vec(1, 2, -2).Normalized();
        for (const gp_Pnt& p : vertices(shape)) {
            if (std::abs(gp_Vec(gp_Pnt(4, -3, 8), p).Dot(n)) > 1e-7) {
                return false;
            }
        }
        return true;
    }

    StandardSketchService service_;
    // A tilted plane with non-unit normal (1,2,−2), length 3, so builders must normalise and must
    // not simply place UV values into world X and Y.
    const PlaneProperties plane_ = plane_of(gp_Pnt(4, -3, 8), gp_Vec(1, 2, -2));
    // Same origin with a zero normal; every builder is expected to return a null shape for it.
    const PlaneProperties no_plane_ = plane_of(gp_Pnt(4, -3, 8), gp_Vec(0, 0, 0));
};

TEST_F(SketchServiceBuilders, LineIsOneEdgeBetweenThePlanePoints) {
    const TopoDS_Shape line = service_.create_line_on_plane(plane_, {1, 2}, {-7, 11});
    ASSERT_FALSE(line.IsNull());
    EXPECT_EQ(line.ShapeType(), TopAbs_EDGE);
    EXPECT_TRUE(has_vertex_at(line, at(1, 2)));
    EXPECT_TRUE(has_vertex_at(line, at(-7, 11)));
    EXPECT_TRUE(on_plane(line));
}

TEST_F(SketchServiceBuilders, ArcPassesThroughItsThreePoints) {
    // Start (10,0), middle (0,10) and end (−10,0) lie on the circle of radius 10 about the plane
    // origin, so the arc must be its upper half.
    const TopoDS_Shape arc = service_.create_arc_on_plane(plane_, {10, 0}, {0, 10}, {-10, 0});
    ASSERT_FALSE(arc.IsNull());
    ASSERT_EQ(arc.ShapeType(), TopAbs_EDGE);
    EXPECT_TRUE(has_vertex_at(arc, at(10, 0)));
    EXPECT_TRUE(has_vertex_at(arc, at(-10, 0)));
    Standard_Real first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(arc), first, last);
    // Projection is restricted to the edge's parameter range so a point on the full circle but
    // outside the arc would not count.
    GeomAPI_ProjectPointOnCurve projection(at(0, 10), curve, first, last);
    ASSERT_GT(projection.NbPoints(), 0);
    EXPECT_NEAR(projection.LowerDistance(), 0.0, 1e-7) << "the arc misses its middle point";
    // The arc through (0, 10) is the upper half: (0, -10) is not on it.
    GeomAPI_ProjectPointOnCurve other(at(0, -10), curve, first, last);
    // The perpendicular feet of (0,−10) on that circle are (0,10), 20 away, and (0,−10) itself,
    // which is outside the range, so either no point is found or the nearest is far.
    EXPECT_TRUE(other.NbPoints() == 0 || other.LowerDistance() > 1.0);
}

TEST_F(SketchServiceBuilders, PolylineWireSkipsZeroLengthSegments) {
    // Six points with two repeated pairs collapse to four distinct points, (0,0), (10,0), (10,5),
    // (3,8), hence 3 open edges and 4 once closed.
    const QList<UV> points{{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 5}, {3, 8}};
    const TopoDS_Shape open = service_.create_polyline_on_plane(plane_, points);
    ASSERT_FALSE(open.IsNull());
    EXPECT_EQ(open.ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(count(open, TopAbs_EDGE), 3);
    EXPECT_FALSE(BRep_Tool::IsClosed(open));
    for (const UV& p : points) {
        EXPECT_TRUE(has_vertex_at(open, at(p.u, p.v)));
    }
    EXPECT_TRUE(on_plane(open));

    const TopoDS_Shape closed = service_.create_polyline_on_plane(plane_, points, true);
    ASSERT_FALSE(closed.IsNull());
    EXPECT_EQ(closed.ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(count(closed, TopAbs_EDGE), 4);
    EXPECT_TRUE(BRep_Tool::IsClosed(closed));

    // Filled without closed stays an outline.
    EXPECT_EQ(service_.create_polyline_on_plane(plane_, points, false, true).ShapeType(), TopAbs_WIRE);
}

TEST_F(SketchServiceBuilders, PolylinesFarOnThePlaneKeepEverySegment) {
    // Coordinates of 1e12 are below the builders' rejection limit, so the long segment must
    // survive and not be dropped as degenerate.
    const TopoDS_Shape open = service_.create_polyline_on_plane(plane_, {{-30, 30}, {1e12, 1e12}});
    ASSERT_FALSE(open.IsNull());
    EXPECT_EQ(count(open, TopAbs_EDGE), 1);

    const QList<UV> triangle{{1e12, 0}, {0, 1e12}, {-7, -3}};
    const TopoDS_Shape face = service_.create_polyline_on_plane(plane_, triangle, true, true);
    ASSERT_FALSE(face.IsNull());
    EXPECT_EQ(face.ShapeType(), TopAbs_FACE);
    EXPECT_EQ(count(face, TopAbs_EDGE), 3);
    // Shoelace area of (1e12,0), (0,1e12), (−7,−3) is ½(1e24 + 3e12 + 7e12) = 0.5e24 + 5e12; the
    // 1e15 tolerance is a relative 1e-9 of 1e24.
    EXPECT_NEAR(area(face), 0.5e24 + 5e12, 1e24 * 1e-9);
}

TEST_F(SketchServiceBuilders, ClosedFilledPolylineIsAPlanarFace) {
    // The fifth point repeats the first, so closing must not add a zero-length edge and the face
    // is a 10×10 square of area 100.
    const QList<UV> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const TopoDS_Shape face = service_.create_polyline_on_plane(plane_, square, true, true);
    ASSERT_FALSE(face.IsNull());
    EXPECT_EQ(face.ShapeType(), TopAbs_FACE);
    EXPECT_NEAR(area(face), 100.0, 1e-6);
    EXPECT_EQ(count(face, TopAbs_EDGE), 4) << "the repeated first point must not add an edge";
    EXPECT_TRUE(on_plane(face));
}

TEST_F(SketchServiceBuilders, FilledShapesFaceAlongThePlaneNormal) {
    const gp_Vec n = gp_Vec(1, 2, -2).Normalized();
    // Both windings of the same square are built so the face normal is shown not to depend on
    // point order.
    const QList<UV> clockwise{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const QList<UV> counter_clockwise{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* what;
        TopoDS_Shape face;
    };
    const std::vector<Case> cases{
        {"clockwise polyline", service_.create_polyline_on_plane(plane_, clockwise, true, true)},
        {"counter-clockwise polyline", service_.create_polyline_on_plane(plane_, counter_clockwise, true, true)},
        {"rectangle", service_.create_rectangle_on_plane(plane_, 0, 0, 4, 3, true)},
        {"flipped rectangle", service_.create_rectangle_on_plane(plane_, 0, 0, -4, 3, true)},
        {"circle", service_.create_circle_on_plane(plane_, 1, 1, 2, true)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.face.IsNull()) << c.what;
        ASSERT_EQ(c.face.ShapeType(), TopAbs_FACE) << c.what;
        // face_normal takes face orientation into account, so this checks the side the face
        // presents, not only the underlying surface axis.
        EXPECT_TRUE(face_normal(c.face).IsEqual(n, 1e-9, 1e-9)) << c.what << " faces away from the plane normal";
        EXPECT_GT(area(c.face), 1.0) << c.what;
    }
}

TEST_F(SketchServiceBuilders, TwoPointClosedPolylineHasNothingToClose) {
    // With two points the closing edge would retrace the only segment, so the shape keeps a single
    // edge.
    const TopoDS_Shape shape = service_.create_polyline_on_plane(plane_, {{0, 0}, {5, 5}}, true);
    ASSERT_FALSE(shape.IsNull());
    EXPECT_EQ(count(shape, TopAbs_EDGE), 1);
}

TEST_F(SketchServiceBuilders, RectangleIsAClosedFourEdgeWireOrAFace) {
    // Corner (2,3) with width 8 and height 5 spans U 2…10 and V 3…8, giving the four corners
    // checked below and an area of 40 when filled.
    const TopoDS_Shape outline = service_.create_rectangle_on_plane(plane_, 2, 3, 8, 5);
    ASSERT_FALSE(outline.IsNull());
    EXPECT_EQ(outline.ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(count(outline, TopAbs_EDGE), 4);
    EXPECT_TRUE(BRep_Tool::IsClosed(outline));
    for (const gp_Pnt& corner : {at(2, 3), at(10, 3), at(10, 8), at(2, 8)}) {
        EXPECT_TRUE(has_vertex_at(outline, corner));
    }
    const TopoDS_Shape filled = service_.create_rectangle_on_plane(plane_, 2, 3, 8, 5, true);
    ASSERT_FALSE(filled.IsNull());
    EXPECT_EQ(filled.ShapeType(), TopAbs_FACE);
    EXPECT_NEAR(area(filled), 40.0, 1e-6);
    EXPECT_TRUE(on_plane(filled));
}

TEST_F(SketchServiceBuilders, NegativeRectangleSizesExtendToTheOtherSide) {
    // Starting at (10,8) with size (−8,−5) reaches back to (2,3), so the same four corners as the
    // positive rectangle are expected.
    const TopoDS_Shape flipped = service_.create_rectangle_on_plane(plane_, 10, 8, -8, -5);
    ASSERT_FALSE(flipped.IsNull());
    for (const gp_Pnt& corner : {at(2, 3), at(10, 3), at(10, 8), at(2, 8)}) {
        EXPECT_TRUE(has_vertex_at(flipped, corner));
    }
}

TEST_F(SketchServiceBuilders, CircleIsCentredOnThePlanePoint) {
    const TopoDS_Shape circle = service_.create_circle_on_plane(plane_, -3, 4, 6);
    ASSERT_FALSE(circle.IsNull());
    ASSERT_EQ(circle.ShapeType(), TopAbs_EDGE);
    Standard_Real first = 0, last = 0;
    const Handle(Geom_Circle) curve = Handle(Geom_Circle)::DownCast(BRep_Tool::Curve(TopoDS::Edge(circle), first, last));
    ASSERT_FALSE(curve.IsNull());
    EXPECT_TRUE(curve->Location().IsEqual(at(-3, 4), 1e-7));
    EXPECT_NEAR(curve->Radius(), 6.0, 1e-9);
    // Parallel, not equal: the circle axis may point either way along (1,2,−2) as long as it is
    // perpendicular to the plane.
    EXPECT_TRUE(gp_Vec(curve->Axis().Direction()).IsParallel(gp_Vec(1, 2, -2), 1e-9));

    const TopoDS_Shape disc = service_.create_circle_on_plane(plane_, -3, 4, 6, true);
    ASSERT_FALSE(disc.IsNull());
    EXPECT_EQ(disc.ShapeType(), TopAbs_FACE);
    // A disc of radius 6 has area 36π ≈ 113.1.
    EXPECT_NEAR(area(disc), M_PI * 36.0, 1e-6);
}

TEST_F(SketchServiceBuilders, DegenerateInputGivesANullShape) {
    struct Case {
        const char* what;
        TopoDS_Shape shape;
    };
    // Builders are called through a const reference, so each must be callable on a const service.
    const StandardSketchService& s = service_;
    const std::vector<Case> cases{
        {"line of coincident points", s.create_line_on_plane(plane_, {3, 3}, {3, 3})},
        {"line with NaN", s.create_line_on_plane(plane_, {NaN, 0}, {3, 3})},
        {"line reaching beyond 1e15", s.create_line_on_plane(plane_, {0, 0}, {3, 2e15})},
        {"arc reaching beyond 1e15", s.create_arc_on_plane(plane_, {-1e300, 0}, {0, 1}, {1, 0})},
        {"polyline reaching beyond 1e15", s.create_polyline_on_plane(plane_, {{0, 0}, {1e16, 1}})},
        {"rectangle wider than 1e15", s.create_rectangle_on_plane(plane_, 0, 0, 1e300, 5)},
        {"circle of radius 1e300", s.create_circle_on_plane(plane_, 0, 0, 1e300)},
        {"line on a zero normal", s.create_line_on_plane(no_plane_, {0, 0}, {3, 3})},
        {"arc of collinear points", s.create_arc_on_plane(plane_, {0, 0}, {5, 5}, {10, 10})},
        {"arc with coincident ends", s.create_arc_on_plane(plane_, {0, 0}, {5, 5}, {0, 0})},
        {"arc with coincident start and mid", s.create_arc_on_plane(plane_, {0, 0}, {0, 0}, {4, 1})},
        {"arc of one point three times", s.create_arc_on_plane(plane_, {2, 3}, {2, 3}, {2, 3})},
        {"arc with NaN", s.create_arc_on_plane(plane_, {0, 0}, {NaN, 5}, {10, 0})},
        {"empty polyline", s.create_polyline_on_plane(plane_, {})},
        {"one-point polyline", s.create_polyline_on_plane(plane_, {{1, 1}})},
        {"polyline of one repeated point", s.create_polyline_on_plane(plane_, {{1, 1}, {1, 1}, {1, 1}})},
        {"polyline with NaN", s.create_polyline_on_plane(plane_, {{0, 0}, {NaN, 1}, {2, 2}})},
        {"filled collinear polyline", s.create_polyline_on_plane(plane_, {{0, 0}, {1, 1}, {2, 2}}, true, true)},
        {"filled two-point polyline", s.create_polyline_on_plane(plane_, {{0, 0}, {1, 1}}, true, true)},
        {"polyline on a zero normal", s.create_polyline_on_plane(no_plane_, {{0, 0}, {1, 1}})},
        {"rectangle of zero width", s.create_rectangle_on_plane(plane_, 0, 0, 0, 5)},
        {"rectangle of zero height", s.create_rectangle_on_plane(plane_, 0, 0, 5, 0, true)},
        {"rectangle with NaN", s.create_rectangle_on_plane(plane_, 0, 0, NaN, 5)},
        {"rectangle on a zero normal", s.create_rectangle_on_plane(no_plane_, 0, 0, 5, 5)},
        {"circle of radius 0", s.create_circle_on_plane(plane_, 0, 0, 0)},
        {"circle of negative radius", s.create_circle_on_plane(plane_, 0, 0, -2, true)},
        {"circle of NaN radius", s.create_circle_on_plane(plane_, 0, 0, NaN)},
        {"circle with infinite centre", s.create_circle_on_plane(plane_, std::numeric_limits<double>::infinity(), 0, 1)},
        {"circle on a zero normal", s.create_circle_on_plane(no_plane_, 0, 0, 2)},
    };
    for (const Case& c : cases) {
        // Each case is reported by its description, so a failing entry names which degenerate
        // input unexpectedly built a shape.
        EXPECT_TRUE(c.shape.IsNull()) << c.what << " built a shape";
    }
}

}  // namespace
}  // namespace morvela
