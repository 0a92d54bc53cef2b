// The in-memory sketch and geometry managers (records, geometry, one signal per change) and placement arithmetic.
#include <host/standard/geometry_manager.h>
#include <host/standard/placement.h>
#include <host/standard/sketch_manager.h>
#include <host/standard/sketch_service.h>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax1.hxx>
#include <gp_Vec.hxx>

#include "log_capture.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace morvela {
namespace {

// Not-a-number, used as a coordinate, size or angle that must be refused.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// QSignalSpy records each emission as a list of arguments. The manager signals carry the ID at
// index 0 and the ManagedShape at index 1, and `call` picks the emission.
ManagedShape managed_arg(const QSignalSpy& spy, int call) { return spy.at(call).at(1).value<ManagedShape>(); }
QString id_arg(const QSignalSpy& spy, int call) { return spy.at(call).at(0).toString(); }

// MapShapes stores each distinct sub-shape once, so a vertex shared by two edges is counted once.
// The far-polyline test relies on this when it counts corners.
int count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

// Compares every vertex of the shape to p within 1e-6.
bool has_vertex_at(const TopoDS_Shape& shape, const gp_Pnt& p) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, TopAbs_VERTEX, map);
    for (int i = 1; i <= map.Extent(); ++i) {
        if (BRep_Tool::Pnt(TopoDS::Vertex(map(i))).Distance(p) < 1e-6) {
            return true;
        }
    }
    return false;
}

struct Bounds {
    gp_Pnt min;
    gp_Pnt max;
};

// AddOptimal is called without triangulation and without enlarging by shape tolerances, so the box
// follows the exact geometry. That lets expect_bounds compare corners to 1e-6.
Bounds bounds(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return {{x0, y0, z0}, {x1, y1, z1}};
}

void expect_bounds(const TopoDS_Shape& shape, const gp_Pnt& min, const gp_Pnt& max) {
    const Bounds b = bounds(shape);
    EXPECT_TRUE(b.min.IsEqual(min, 1e-6)) << "min (" << b.min.X() << ", " << b.min.Y() << ", " << b.min.Z() << ")";
    EXPECT_TRUE(b.max.IsEqual(max, 1e-6)) << "max (" << b.max.X() << ", " << b.max.Y() << ", " << b.max.Z() << ")";
}

void expect_vec3(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---------------------------------------------------------------------------------------------------------
// Placement arithmetic

gp_Mat axis_rotation(const gp_Dir& axis, double degrees) {
    // Rotation about an axis through the origin by an angle in degrees. Only the 3×3 matrix part
    // of the transform is kept.
    gp_Trsf trsf;
    trsf.SetRotation(gp_Ax1(gp_Pnt(), axis), degrees * M_PI / 180.0);
    return trsf.VectorialPart();
}

// Compares all nine entries, using gp_Mat's 1-based row and column indices.
void expect_mat(const gp_Mat& a, const gp_Mat& b, double tolerance = 1e-12) {
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            EXPECT_NEAR(a.Value(r, c), b.Value(r, c), tolerance) << "entry " << r << ", " << c;
        }
    }
}

TEST(Placement, RotationIsRzTimesRyTimesRx) {
    const std::vector<Vec3> angles{{30, 0, 0}, {0, -45, 0}, {0, 0, 120}, {10, 20, 30}, {-170, 60, 95}, {45, -89, -30}};
    for (const Vec3& a : angles) {
        SCOPED_TRACE("angles " + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.z));
        // The product is Rz·Ry·Rx in that order, so when it is applied to a column vector, Rx acts
        // first.
        const gp_Mat expected =
            axis_rotation(gp::DZ(), a.z).Multiplied(axis_rotation(gp::DY(), a.y)).Multiplied(axis_rotation(gp::DX(), a.x));
        expect_mat(rotation_from_euler_xyz(a), expected);
    }
    // Rx first: X stays X, then Rz(90) turns it to Y; Y goes to Z under Rx(90) and stays there.
    const gp_Mat r = rotation_from_euler_xyz({90, 0, 90});
    EXPECT_TRUE(gp_Vec(gp_XYZ(1, 0, 0).Multiplied(r)).IsEqual(gp_Vec(0, 1, 0), 1e-12, 1e-12));
    EXPECT_TRUE(gp_Vec(gp_XYZ(0, 1, 0).Multiplied(r)).IsEqual(gp_Vec(0, 0, 1), 1e-12, 1e-12));
}

TEST(Placement, EulerAnglesSurviveTheRoundTripThroughTheMatrix) {
    // Includes angles near the ±90° pitch singularity (89.5 and -89), and ±179 near the
    // wrap-around, where a careless decomposition picks a different but equivalent triple.
    const std::vector<Vec3> angles{{0, 0, 0},     {30, 0, 0},      {0, 45, 0},     {0, 0, -60},
                                   {10, 20, 30},  {-170, 60, 95},  {179, -89, -179}, {45, 89.5, 135},
                                   {-90, 10, 90}, {120, -30, -150}};
    for (const Vec3& a : angles) {
        SCOPED_TRACE("angles " + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.z));
        expect_vec3(euler_xyz_from_rotation(rotation_from_euler_xyz(a)), a, 1e-7);
    }
}

// At y = ±90 only a combination of x and z is fixed by the matrix. The decomposition is therefore
// checked by setting x to 0, keeping y, and rebuilding the same matrix, not by recovering the
// original x and z.
TEST(Placement, GimbalLockKeepsTheRotationWithRxZero) {
    const std::vector<Vec3> angles{{30, 90, 10}, {-40, 90, 75}, {30, -90, 10}, {120, -90, -60}, {0, 90, 0}};
    for (const Vec3& a : angles) {
        SCOPED_TRACE("angles " + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.z));
        const gp_Mat r = rotation_from_euler_xyz(a);
        const Vec3 back = euler_xyz_from_rotation(r);
        EXPECT_NEAR(back.x, 0.0, 1e-9);
        EXPECT_NEAR(back.y, a.y, 1e-7);
        expect_mat(rotation_from_euler_xyz(back), r, 1e-9);
    }
}

TEST(Placement, TransformRotatesThenTranslates) {
    // Rz(90) takes (1, 0, 0) to (0, 1, 0), and the translation (10, -5, 2) then gives (10, -4, 2).
    const gp_Trsf trsf = placement_transform({10, -5, 2}, {0, 0, 90});
    const gp_Pnt moved = gp_Pnt(1, 0, 0).Transformed(trsf);
    EXPECT_TRUE(moved.IsEqual(gp_Pnt(10, -4, 2), 1e-12));
    const gp_Trsf general = placement_transform({3, 4, 5}, {10, 20, 30});
    const gp_XYZ p(2, -7, 1);
    // For the general case, the expected point is the rotated point plus the translation.
    const gp_XYZ expected = p.Multiplied(rotation_from_euler_xyz({10, 20, 30})) + gp_XYZ(3, 4, 5);
    EXPECT_TRUE(gp_Pnt(p).Transformed(general).IsEqual(gp_Pnt(expected), 1e-12));
}

// ---------------------------------------------------------------------------------------------------------
// Sketch manager

//! The standard sketch service that counts the geometry it is asked for.
class CountingSketchService : public StandardSketchService {
public:
    // Counts each call and remembers its plane, then delegates, so the geometry is the same as the
    // standard service would build.
    TopoDS_Shape create_line_on_plane(const PlaneProperties& plane, const UV& p1, const UV& p2) const override {
        ++calls;
        last_plane = plane;
        return StandardSketchService::create_line_on_plane(plane, p1, p2);
    }
    // Mutable because the overridden method is const.
    mutable int calls = 0;
    mutable PlaneProperties last_plane;
};

class SketchManagerTest : public ::testing::Test {
protected:
    // Maps plane coordinates to world coordinates with the standard service's axes. This is the
    // expected position wherever the manager's geometry is checked.
    gp_Pnt at(double u, double v) const {
        const auto [U, V] = StandardSketchService().plane_local_axes(plane_);
        return gp_Pnt(plane_.origin_x, plane_.origin_y, plane_.origin_z)
            .Translated(gp_Vec(U.x, U.y, U.z) * u + gp_Vec(V.x, V.y, V.z) * v);
    }

    // The origin is off the world origin, and the normal (0, -0.6, 0.8) has unit length but is
    // tilted, so plane coordinates and world coordinates differ.
    const PlaneProperties plane_{5.0, -2.0, 1.0, 0.0, -0.6, 0.8};
    // Members are initialised in declaration order, so the manager exists before the spies that
    // connect to its signals.
    InMemorySketchManager manager_{plane_};
    QSignalSpy created_{&manager_, &SketchManager::shape_created};
    QSignalSpy updated_{&manager_, &SketchManager::shape_updated};
    QSignalSpy removed_{&manager_, &SketchManager::shape_removed};
    QSignalSpy cleared_{&manager_, &SketchManager::all_cleared};

    int signals_total() const { return created_.count() + updated_.count() + removed_.count() + cleared_.count(); }
};

// For every kind of shape, one create call must return a fresh ID with the kind's prefix. It must
// emit shape_created exactly once, with that ID, the record, no parent and the sketch colour. It
// must also store a shape that IsSame as the one announced.
TEST_F(SketchManagerTest, EachCreateStoresItsRecordAndAnnouncesItOnce) {
    struct Case {
        const char* what;
        std::function<std::optional<QString>(InMemorySketchManager&)> create;
        ShapeType type;
        ShapeProperties record;
        const char* prefix;
    };
    const std::vector<Case> cases{
        {"line", [](auto& m) { return m.create_line({1, 2}, {7, -3}); }, ShapeType::LINE,
         LineProperties{{1, 2}, {7, -3}}, "line_"},
        {"rectangle", [](auto& m) { return m.create_rectangle(-4, 2, 10, 6); }, ShapeType::RECTANGLE,
         RectangleProperties{-4, 2, 10, 6, false}, "rect_"},
        {"circle", [](auto& m) { return m.create_circle(3, 3, 2.5); }, ShapeType::CIRCLE,
         CircleProperties{3, 3, 2.5, false}, "circle_"},
        {"arc", [](auto& m) { return m.create_arc({10, 0}, {0, 10}, {-10, 0}); }, ShapeType::ARC,
         ArcProperties{{10, 0}, {0, 10}, {-10, 0}}, "arc_"},
        {"polyline", [](auto& m) { return m.create_sketch_polyline({{0, 0}, {5, 0}, {5, 5}}, true, true); },
         ShapeType::SKETCH_POLYLINE, SketchPolylineProperties{{{0, 0}, {5, 0}, {5, 5}}, true, true}, "polyline_"},
    };
    QStringList ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = created_.count();
        const auto id = c.create(manager_);
        ASSERT_TRUE(id);
        EXPECT_TRUE(id->startsWith(QLatin1String(c.prefix))) << id->toStdString();
        EXPECT_FALSE(ids.contains(*id)) << "IDs must be unique";
        ids.append(*id);

        ASSERT_EQ(created_.count(), before + 1);
        EXPECT_EQ(id_arg(created_, before), *id);
        const ManagedShape announced = managed_arg(created_, before);
        EXPECT_EQ(announced.shape_id, *id);
        EXPECT_EQ(announced.shape_type, c.type);
        EXPECT_EQ(announced.properties, c.record);
        EXPECT_FALSE(announced.shape.IsNull());
        EXPECT_FALSE(announced.parent_id);
        EXPECT_EQ(announced.color, std::optional<Rgb>(InMemorySketchManager::SKETCH_SHAPE_COLOR));

        const auto stored = manager_.get_shape(*id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->shape_type, c.type);
        EXPECT_EQ(stored->properties, c.record);
        EXPECT_TRUE(stored->shape.IsSame(announced.shape));
    }
    // The IDs are listed in the order the shapes were created.
    EXPECT_EQ(manager_.shape_ids(), ids);
    EXPECT_EQ(updated_.count() + removed_.count() + cleared_.count(), 0);
}

// The line's end points and the rectangle's corners are checked at their world positions on the
// tilted plane. Rectangle (-4, 2) with width 10 and height 6 has corners at u -4 and 6, and v 2
// and 8.
TEST_F(SketchManagerTest, GeometryLiesOnTheManagersPlane) {
    const auto line = manager_.create_line({1, 2}, {7, -3});
    ASSERT_TRUE(line);
    const TopoDS_Shape shape = manager_.get_shape(*line)->shape;
    EXPECT_TRUE(has_vertex_at(shape, at(1, 2)));
    EXPECT_TRUE(has_vertex_at(shape, at(7, -3)));

    const auto rect = manager_.create_rectangle(-4, 2, 10, 6);
    ASSERT_TRUE(rect);
    const TopoDS_Shape outline = manager_.get_shape(*rect)->shape;
    EXPECT_EQ(outline.ShapeType(), TopAbs_WIRE);
    for (const gp_Pnt& corner : {at(-4, 2), at(6, 2), at(6, 8), at(-4, 8)}) {
        EXPECT_TRUE(has_vertex_at(outline, corner));
    }
    const auto polyline = manager_.create_sketch_polyline({{0, 0}, {5, 0}, {5, 5}}, true, true);
    ASSERT_TRUE(polyline);
    // With both flags set, the three-point polyline comes back as a face, while the rectangle
    // created with default arguments comes back as a wire.
    EXPECT_EQ(manager_.get_shape(*polyline)->shape.ShapeType(), TopAbs_FACE);
}

TEST_F(SketchManagerTest, NegativeRectangleSizesAreStoredFromTheLowerLeftCorner) {
    // A corner at (6, 8) with size (-10, -6) is stored as (6 - 10, 8 - 6) = (-4, 2) with size (10,
    // 6), the same record as the corner-first case.
    const auto id = manager_.create_rectangle(6, 8, -10, -6);
    ASSERT_TRUE(id);
    EXPECT_EQ(manager_.get_shape(*id)->properties, ShapeProperties(RectangleProperties{-4, 2, 10, 6, false}));
}

// Each degenerate input returns an empty optional: zero length, NaN, zero width, zero or negative
// radius, collinear or coincident arc points, and polylines with fewer than two distinct points.
// No signal is emitted and no record is kept.
TEST_F(SketchManagerTest, DegenerateShapesAreRefusedSilently) {
    EXPECT_FALSE(manager_.create_line({3, 3}, {3, 3}));
    EXPECT_FALSE(manager_.create_line({NaN, 3}, {3, 3}));
    EXPECT_FALSE(manager_.create_rectangle(0, 0, 0, 5));
    EXPECT_FALSE(manager_.create_rectangle(0, 0, 5, NaN));
    EXPECT_FALSE(manager_.create_circle(0, 0, 0));
    EXPECT_FALSE(manager_.create_circle(0, 0, -3));
    EXPECT_FALSE(manager_.create_arc({0, 0}, {1, 1}, {2, 2}));
    EXPECT_FALSE(manager_.create_arc({0, 0}, {1, 1}, {0, 0}));
    EXPECT_FALSE(manager_.create_sketch_polyline({{1, 1}}));
    EXPECT_FALSE(manager_.create_sketch_polyline({{1, 1}, {1, 1}}));
    EXPECT_FALSE(manager_.create_sketch_polyline({}));
    EXPECT_EQ(signals_total(), 0);
    EXPECT_TRUE(manager_.shape_ids().isEmpty());
}

// The update replaces the record, rebuilds the geometry at the new place, and emits shape_updated
// once. The old end point at (0, 0) must be gone.
TEST_F(SketchManagerTest, UpdateStoresTheRecordRebuildsAndAnnouncesOnce) {
    const auto id = manager_.create_line({0, 0}, {10, 0});
    ASSERT_TRUE(id);
    const LineProperties moved{{2, 3}, {12, 3}};
    EXPECT_TRUE(manager_.update_shape(*id, moved));
    ASSERT_EQ(updated_.count(), 1);
    EXPECT_EQ(id_arg(updated_, 0), *id);
    const ManagedShape announced = managed_arg(updated_, 0);
    EXPECT_EQ(announced.shape_type, ShapeType::LINE);
    EXPECT_EQ(announced.properties, ShapeProperties(moved));
    EXPECT_TRUE(has_vertex_at(announced.shape, at(2, 3)));
    EXPECT_TRUE(has_vertex_at(announced.shape, at(12, 3)));
    EXPECT_FALSE(has_vertex_at(announced.shape, at(0, 0)));
    EXPECT_EQ(manager_.get_shape(*id)->properties, ShapeProperties(moved));
    EXPECT_TRUE(manager_.get_shape(*id)->shape.IsSame(announced.shape));
}

// A rectangle updated with its last flag set becomes a face. The open three-point polyline has 2
// edges. Each of the four successful updates emits once.
TEST_F(SketchManagerTest, UpdateOfEveryKindRebuildsItsGeometry) {
    const auto rect = manager_.create_rectangle(0, 0, 4, 4);
    const auto circle = manager_.create_circle(0, 0, 1);
    const auto arc = manager_.create_arc({1, 0}, {0, 1}, {-1, 0});
    const auto polyline = manager_.create_sketch_polyline({{0, 0}, {1, 0}});
    ASSERT_TRUE(rect && circle && arc && polyline);
    EXPECT_TRUE(manager_.update_shape(*rect, RectangleProperties{1, 1, 2, 3, true}));
    EXPECT_EQ(manager_.get_shape(*rect)->shape.ShapeType(), TopAbs_FACE);
    EXPECT_TRUE(manager_.update_shape(*circle, CircleProperties{5, 5, 2, false}));
    EXPECT_TRUE(manager_.update_shape(*arc, ArcProperties{{3, 0}, {0, 3}, {-3, 0}}));
    EXPECT_TRUE(has_vertex_at(manager_.get_shape(*arc)->shape, at(3, 0)));
    EXPECT_TRUE(manager_.update_shape(*polyline, SketchPolylineProperties{{{0, 0}, {1, 0}, {1, 1}}, false, false}));
    EXPECT_EQ(count(manager_.get_shape(*polyline)->shape, TopAbs_EDGE), 2);
    EXPECT_EQ(updated_.count(), 4);
}

// Unknown IDs, records of another kind, an empty record and a zero radius are all refused. The
// stored record and the stored shape (compared with IsSame) stay as they were, and no signal is
// emitted.
TEST_F(SketchManagerTest, UpdateWithAnUnknownIdAWrongRecordOrDegenerateGeometryChangesNothing) {
    const auto circle = manager_.create_circle(1, 1, 2);
    ASSERT_TRUE(circle);
    const ManagedShape before = *manager_.get_shape(*circle);
    const int signals_before = signals_total();

    EXPECT_FALSE(manager_.update_shape(QStringLiteral("no_such_shape"), CircleProperties{0, 0, 1, false}));
    EXPECT_FALSE(manager_.update_shape(*circle, LineProperties{{0, 0}, {1, 1}}));
    EXPECT_FALSE(manager_.update_shape(*circle, RectangleProperties{0, 0, 1, 1, false}));
    EXPECT_FALSE(manager_.update_shape(*circle, ShapeProperties{}));
    EXPECT_FALSE(manager_.update_shape(*circle, PlaneProperties{}));
    EXPECT_FALSE(manager_.update_shape(*circle, CircleProperties{0, 0, 0, false}));

    EXPECT_EQ(signals_total(), signals_before);
    EXPECT_EQ(manager_.get_shape(*circle)->properties, before.properties);
    EXPECT_TRUE(manager_.get_shape(*circle)->shape.IsSame(before.shape));
}

// Removing emits shape_removed once with the ID, and a second removal of the same ID returns
// false. clear() emits all_cleared once and no per-shape removals. An ID given out before clear()
// is not given out again afterwards.
TEST_F(SketchManagerTest, RemoveAndClearAnnounceOnce) {
    const auto a = manager_.create_line({0, 0}, {1, 0});
    const auto b = manager_.create_circle(0, 0, 1);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(manager_.get_shape(QStringLiteral("unknown")));

    EXPECT_TRUE(manager_.remove_shape(*a));
    ASSERT_EQ(removed_.count(), 1);
    EXPECT_EQ(removed_.at(0).at(0).toString(), *a);
    EXPECT_FALSE(manager_.get_shape(*a));
    EXPECT_EQ(manager_.shape_ids(), QStringList{*b});

    EXPECT_FALSE(manager_.remove_shape(*a));
    EXPECT_FALSE(manager_.remove_shape(QStringLiteral("unknown")));
    EXPECT_EQ(removed_.count(), 1);

    manager_.clear();
    EXPECT_EQ(cleared_.count(), 1);
    EXPECT_EQ(removed_.count(), 1) << "clear announces itself, not every shape";
    EXPECT_TRUE(manager_.shape_ids().isEmpty());
    EXPECT_FALSE(manager_.get_shape(*b));

    const auto after = manager_.create_line({0, 0}, {1, 0});
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *a) << "an ID is not handed out twice";
}

// The manager builds its geometry through the service it is given. Both create and update reach
// create_line_on_plane once each, and pass the manager's own plane.
TEST(SketchManagerService, GeometryIsBuiltByTheGivenSketchService) {
    const auto service = std::make_shared<CountingSketchService>();
    const PlaneProperties plane{1, 2, 3, 1, 0, 0};
    InMemorySketchManager manager(plane, service);
    const auto id = manager.create_line({0, 0}, {4, 4});
    ASSERT_TRUE(id);
    EXPECT_EQ(service->calls, 1);
    EXPECT_EQ(service->last_plane, plane);
    EXPECT_TRUE(manager.update_shape(*id, LineProperties{{1, 1}, {4, 4}}));
    EXPECT_EQ(service->calls, 2);
    EXPECT_EQ(manager.plane(), plane);
}

// ---------------------------------------------------------------------------------------------------------
// Geometry manager

class GeometryManagerTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the manager exists before the spies that
    // connect to its signals.
    InMemoryGeometryManager manager_;
    QSignalSpy created_{&manager_, &GeometryManager::shape_created};
    QSignalSpy updated_{&manager_, &GeometryManager::shape_updated};
    QSignalSpy removed_{&manager_, &GeometryManager::shape_removed};
    QSignalSpy cleared_{&manager_, &GeometryManager::all_cleared};

    int signals_total() const { return created_.count() + updated_.count() + removed_.count() + cleared_.count(); }
};

// The box spans from the origin to (10, 20, 30). The cylinder stands on z = 0 around the z axis.
// The sphere is centred on the origin. A requested ID ("ball") is used as given, and a missing
// colour stays empty.
TEST_F(GeometryManagerTest, PrimitivesAreCreatedAndAnnouncedOnce) {
    const Rgb red{1, 0, 0};
    const auto box = manager_.add_box(10, 20, 30, red);
    ASSERT_TRUE(box);
    ASSERT_EQ(created_.count(), 1);
    EXPECT_EQ(id_arg(created_, 0), *box);
    ManagedShape announced = managed_arg(created_, 0);
    EXPECT_EQ(announced.shape_id, *box);
    EXPECT_EQ(announced.shape_type, ShapeType::BOX);
    EXPECT_EQ(announced.color, std::optional<Rgb>(red));
    expect_bounds(announced.shape, {0, 0, 0}, {10, 20, 30});

    const auto cylinder = manager_.add_cylinder(5, 12);
    ASSERT_TRUE(cylinder);
    ASSERT_EQ(created_.count(), 2);
    announced = managed_arg(created_, 1);
    EXPECT_EQ(announced.shape_type, ShapeType::CYLINDER);
    EXPECT_FALSE(announced.color);
    expect_bounds(announced.shape, {-5, -5, 0}, {5, 5, 12});

    const auto sphere = manager_.add_sphere(4, std::nullopt, QStringLiteral("ball"));
    ASSERT_EQ(sphere, std::optional<QString>(QStringLiteral("ball")));
    ASSERT_EQ(created_.count(), 3);
    EXPECT_EQ(managed_arg(created_, 2).shape_type, ShapeType::SPHERE);
    expect_bounds(managed_arg(created_, 2).shape, {-4, -4, -4}, {4, 4, 4});

    EXPECT_EQ(manager_.shape_ids(), (QStringList{*box, *cylinder, QStringLiteral("ball")}));
    EXPECT_EQ(manager_.get_shape(*box)->shape_type, ShapeType::BOX);
    EXPECT_FALSE(manager_.get_shape(QStringLiteral("unknown")));
}

// Each refused request returns an empty optional and emits nothing. The cases cover sizes that are
// not positive or not finite, zero normals, NaN, coordinates beyond 1e15, a null shape, and an ID
// that is already taken. The original "taken" box must survive with its 1×1×1 bounds, not be
// replaced by the 2×2×2 request under the same ID.
TEST_F(GeometryManagerTest, UnusableSizesAndTakenIdsAreRefusedSilently) {
    ASSERT_TRUE(manager_.add_box(1, 1, 1, std::nullopt, QStringLiteral("taken")));
    const int before = signals_total();
    struct Case {
        const char* what;
        std::optional<QString> id;
    };
    const std::vector<Case> cases{
        {"box of zero depth", manager_.add_box(1, 1, 0)},
        {"box of negative width", manager_.add_box(-1, 1, 1)},
        {"box of NaN height", manager_.add_box(1, NaN, 1)},
        {"cylinder of zero radius", manager_.add_cylinder(0, 5)},
        {"cylinder of negative height", manager_.add_cylinder(2, -5)},
        {"sphere of NaN radius", manager_.add_sphere(NaN)},
        {"sphere of infinite radius", manager_.add_sphere(std::numeric_limits<double>::infinity())},
        {"plane of zero normal", manager_.add_plane({0, 0, 0}, {0, 0, 0})},
        {"plane of NaN normal", manager_.add_plane({0, 0, 0}, {NaN, 0, 1})},
        {"plane of NaN origin", manager_.add_plane({NaN, 0, 0}, {0, 0, 1})},
        {"polyline of one point", manager_.add_polyline({{1, 2, 3}})},
        {"polyline of one repeated point", manager_.add_polyline({{1, 2, 3}, {1, 2, 3}})},
        {"polyline with NaN", manager_.add_polyline({{0, 0, 0}, {NaN, 1, 1}, {2, 2, 2}})},
        {"polyline reaching beyond 1e15", manager_.add_polyline({{0, 0, 0}, {1e300, 1, 1}})},
        {"box longer than 1e15", manager_.add_box(1e16, 1, 1)},
        {"plane at 1e300", manager_.add_plane({0, 1e300, 0}, {0, 0, 1})},
        {"null shape", manager_.add_shape(TopoDS_Shape(), ShapeType::OTHER)},
        {"box under a taken ID", manager_.add_box(2, 2, 2, std::nullopt, QStringLiteral("taken"))},
        {"plane under a taken ID", manager_.add_plane({0, 0, 0}, {0, 0, 1}, QStringLiteral("taken"))},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.id) << c.what << " was created";
    }
    EXPECT_EQ(signals_total(), before);
    EXPECT_EQ(manager_.shape_ids(), QStringList{QStringLiteral("taken")});
    expect_bounds(manager_.get_shape(QStringLiteral("taken"))->shape, {0, 0, 0}, {1, 1, 1});
}

// A requested ID that looks like a generated one must not be handed out again by the generator.
TEST_F(GeometryManagerTest, GeneratedIdsSkipRequestedOnes) {
    ASSERT_TRUE(manager_.add_box(1, 1, 1, std::nullopt, QStringLiteral("box_1")));
    const auto generated = manager_.add_box(1, 1, 1);
    ASSERT_TRUE(generated);
    EXPECT_NE(*generated, QStringLiteral("box_1"));
    EXPECT_EQ(manager_.shape_ids().size(), 2);
}

// A normal of (0, 0, 2) is stored with unit length as (0, 0, 1). The face lies flat at z = 3, so
// its minimum and maximum z are equal.
TEST_F(GeometryManagerTest, PlaneCarriesItsPropertiesRecord) {
    const auto id = manager_.add_plane({1, 2, 3}, {0, 0, 2});
    ASSERT_TRUE(id);
    ASSERT_EQ(created_.count(), 1);
    const ManagedShape plane = managed_arg(created_, 0);
    EXPECT_EQ(plane.shape_type, ShapeType::PLANE);
    const auto* props = std::get_if<PlaneProperties>(&plane.properties);
    ASSERT_TRUE(props) << "a plane must carry a PlaneProperties record";
    expect_vec3({props->origin_x, props->origin_y, props->origin_z}, {1, 2, 3});
    expect_vec3({props->normal_x, props->normal_y, props->normal_z}, {0, 0, 1});
    ASSERT_FALSE(plane.shape.IsNull());
    EXPECT_EQ(plane.shape.ShapeType(), TopAbs_FACE);
    const Bounds b = bounds(plane.shape);
    EXPECT_NEAR(b.min.Z(), 3.0, 1e-9);
    EXPECT_NEAR(b.max.Z(), 3.0, 1e-9);
}

// Rz(90) takes the box's x range [0, 10] to y [0, 10], and its y range [0, 20] to x [-20, 0].
// Translating by (100, 0, 5) gives x [80, 100], y [0, 10] and z [5, 35].
TEST_F(GeometryManagerTest, PlacementMovesTheBaseGeometryAbsolutely) {
    const auto id = manager_.add_box(10, 20, 30);
    ASSERT_TRUE(id);
    EXPECT_EQ(manager_.get_placement(*id), (std::optional<std::pair<Vec3, Vec3>>{{Vec3{}, Vec3{}}}));

    // Rz(90): x → y, y → −x; then translate.
    ASSERT_TRUE(manager_.set_placement(*id, {100, 0, 5}, {0, 0, 90}));
    ASSERT_EQ(updated_.count(), 1);
    EXPECT_EQ(id_arg(updated_, 0), *id);
    expect_bounds(managed_arg(updated_, 0).shape, {80, 0, 5}, {100, 10, 35});
    expect_bounds(manager_.get_shape(*id)->shape, {80, 0, 5}, {100, 10, 35});
    const auto placement = manager_.get_placement(*id);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->first, (Vec3{100, 0, 5}));
    EXPECT_EQ(placement->second, (Vec3{0, 0, 90}));

    // A second placement replaces the first instead of adding to it.
    ASSERT_TRUE(manager_.set_placement(*id, {0, 0, 0}, {90, 0, 0}));
    EXPECT_EQ(updated_.count(), 2);
    // Rx(90) applied to the unmoved box takes y [0, 20] to z [0, 20], and z [0, 30] to y [-30, 0].
    expect_bounds(manager_.get_shape(*id)->shape, {0, -30, 0}, {10, 0, 20});

    // A zero placement restores the original bounds and still counts as an update.
    ASSERT_TRUE(manager_.set_placement(*id, {}, {}));
    expect_bounds(manager_.get_shape(*id)->shape, {0, 0, 0}, {10, 20, 30});
    EXPECT_EQ(updated_.count(), 3);
}

// NaN or infinite positions and angles, and unknown IDs, are refused without a signal. The box
// stays at its original bounds.
TEST_F(GeometryManagerTest, PlacementRefusesNanAndUnknownIds) {
    const auto id = manager_.add_box(1, 2, 3);
    ASSERT_TRUE(id);
    const int before = signals_total();
    EXPECT_FALSE(manager_.set_placement(*id, {NaN, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(manager_.set_placement(*id, {0, 0, 0}, {0, NaN, 0}));
    EXPECT_FALSE(manager_.set_placement(*id, {0, 0, 0}, {0, 0, std::numeric_limits<double>::infinity()}));
    EXPECT_FALSE(manager_.set_placement(QStringLiteral("unknown"), {1, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(manager_.get_placement(QStringLiteral("unknown")));
    EXPECT_EQ(signals_total(), before);
    expect_bounds(manager_.get_shape(*id)->shape, {0, 0, 0}, {1, 2, 3});
}

TEST_F(GeometryManagerTest, PlacementMovesPlaneOriginAndNormal) {
    const auto id = manager_.add_plane({0, 0, 5}, {0, 0, 1});
    ASSERT_TRUE(id);
    // Rx(90) takes (0, 0, 5) to (0, −5, 0) and +Z to −Y; then the translation.
    ASSERT_TRUE(manager_.set_placement(*id, {10, 0, 0}, {90, 0, 0}));
    ASSERT_EQ(updated_.count(), 1);
    const ManagedShape announced = managed_arg(updated_, 0);
    const auto* props = std::get_if<PlaneProperties>(&announced.properties);
    ASSERT_TRUE(props);
    expect_vec3({props->origin_x, props->origin_y, props->origin_z}, {10, -5, 0});
    expect_vec3({props->normal_x, props->normal_y, props->normal_z}, {0, -1, 0});
    const Bounds b = bounds(announced.shape);
    EXPECT_NEAR(b.min.Y(), -5.0, 1e-9);
    EXPECT_NEAR(b.max.Y(), -5.0, 1e-9);

    // Resetting the placement gives back the plane's original origin and normal, so the base
    // record is kept apart from the placed one.
    ASSERT_TRUE(manager_.set_placement(*id, {}, {}));
    const auto stored = manager_.get_shape(*id);
    ASSERT_TRUE(stored);
    const auto* reset = std::get_if<PlaneProperties>(&stored->properties);
    ASSERT_TRUE(reset);
    expect_vec3({reset->origin_x, reset->origin_y, reset->origin_z}, {0, 0, 5});
    expect_vec3({reset->normal_x, reset->normal_y, reset->normal_z}, {0, 0, 1});
}

// Six points with two consecutive repeats give three edges. get_polyline_points still returns all
// six points as given, repeats included.
TEST_F(GeometryManagerTest, PolylineKeepsItsPointsAndSkipsZeroLengthSegments) {
    const QList<Vec3> points{{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {10, 5, 0}, {10, 5, 8}};
    const auto id = manager_.add_polyline(points, Rgb{0, 0, 1});
    ASSERT_TRUE(id);
    ASSERT_EQ(created_.count(), 1);
    const ManagedShape polyline = managed_arg(created_, 0);
    EXPECT_EQ(polyline.shape_type, ShapeType::POLYLINE);
    ASSERT_EQ(polyline.shape.ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(count(polyline.shape, TopAbs_EDGE), 3);
    for (const Vec3& p : points) {
        EXPECT_TRUE(has_vertex_at(polyline.shape, gp_Pnt(p.x, p.y, p.z)));
    }
    EXPECT_EQ(manager_.get_polyline_points(*id), std::optional<QList<Vec3>>(points));
}

// OCC's own polygon maker refuses an edge whose end, evaluated on its line, lands further than 1e-7 from the point
// (which happens far from the origin) and then silently leaves that point out: a polyline came back without its
// far vertex, or not at all.
TEST_F(GeometryManagerTest, PolylinesFarFromTheOriginKeepEverySegment) {
    const struct {
        const char* name;
        QList<Vec3> points;
        // MapShapes counts distinct vertices. In "back to the start" the last point equals the
        // first, so four points give three corners and a closed wire.
        int corners;  // distinct vertices of the wire
        bool closed;
    } cases[] = {
        {"two points, one at 1e12", {{-30, 30, 0}, {1e12, 1e12, 0}}, 2, false},
        {"three points, the last at 1e12", {{-30, 30, 0}, {-20, 40, 0}, {1e12, 1e12, 0}}, 3, false},
        {"far in every direction", {{-1e14, 3e13, 7}, {2.5e14, -1e14, -3}, {1e15, 1e15, 1e15}, {0.1, 0.2, 0.3}}, 4, false},
        {"a small step far out", {{1e12, 1e12, 0}, {1e12 + 1, 1e12, 0}, {1e12 + 1, 1e12 + 1, 0}}, 3, false},
        {"back to the start", {{1e12, 0, 0}, {0, 1e12, 0}, {-7, -3, 0}, {1e12, 0, 0}}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = manager_.add_polyline(c.points);
        ASSERT_TRUE(id);
        const TopoDS_Shape wire = manager_.get_shape(*id)->shape;
        ASSERT_EQ(wire.ShapeType(), TopAbs_WIRE);
        EXPECT_EQ(count(wire, TopAbs_VERTEX), c.corners);
        // None of these cases repeats a point consecutively, so every pair of neighbouring points
        // must become an edge.
        EXPECT_EQ(count(wire, TopAbs_EDGE), c.points.size() - 1);
        EXPECT_EQ(wire.Closed(), c.closed);
        EXPECT_TRUE(BRepCheck_Analyzer(wire).IsValid());
        for (const Vec3& p : c.points) {
            const gp_Pnt at(p.x, p.y, p.z);
            bool found = false;
            TopTools_IndexedMapOfShape vertices;
            TopExp::MapShapes(wire, TopAbs_VERTEX, vertices);
            for (int i = 1; i <= vertices.Extent(); ++i) {
                // The tolerance is 0.0, so each vertex must sit exactly on the given coordinates,
                // even at 1e15.
                found = found || BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))).IsEqual(at, 0.0);
            }
            EXPECT_TRUE(found) << p.x << ", " << p.y << ", " << p.z;
        }
        // Consecutive edges share their corner: the wire is one connected chain.
        TopTools_IndexedDataMapOfShapeListOfShape edges_at;
        // Maps each vertex to the edges that contain it. A vertex with one edge is an end of the
        // chain: an open chain has two ends, and a closed loop has none.
        TopExp::MapShapesAndAncestors(wire, TopAbs_VERTEX, TopAbs_EDGE, edges_at);
        int ends = 0;
        for (int i = 1; i <= edges_at.Extent(); ++i) {
            ends += edges_at(i).Extent() == 1 ? 1 : 0;
        }
        EXPECT_EQ(ends, c.closed ? 0 : 2);
    }
}

// Rz(90) takes (1, 0, 0) to (0, 1, 0) and (1, 2, 0) to (-2, 1, 0). Adding (0, 0, 7) gives the
// world points that get_polyline_points must report.
TEST_F(GeometryManagerTest, PolylinePointsFollowThePlacement) {
    const auto id = manager_.add_polyline({{1, 0, 0}, {1, 2, 0}});
    ASSERT_TRUE(id);
    ASSERT_TRUE(manager_.set_placement(*id, {0, 0, 7}, {0, 0, 90}));
    const auto world = manager_.get_polyline_points(*id);
    ASSERT_TRUE(world);
    ASSERT_EQ(world->size(), 2);
    expect_vec3(world->at(0), {0, 1, 7});
    expect_vec3(world->at(1), {-2, 1, 7});
    EXPECT_TRUE(has_vertex_at(manager_.get_shape(*id)->shape, gp_Pnt(-2, 1, 7)));
}

// Setting new points replaces them and resets the placement to zero. Two updates are expected, one
// for the placement and one for the points.
TEST_F(GeometryManagerTest, SetPolylinePointsReplacesThemAndResetsThePlacement) {
    const auto id = manager_.add_polyline({{0, 0, 0}, {1, 0, 0}});
    ASSERT_TRUE(id);
    ASSERT_TRUE(manager_.set_placement(*id, {5, 5, 5}, {0, 30, 0}));
    const QList<Vec3> replacement{{0, 0, 0}, {0, 4, 0}, {3, 4, 0}};
    ASSERT_TRUE(manager_.set_polyline_points(*id, replacement));
    ASSERT_EQ(updated_.count(), 2);
    EXPECT_EQ(id_arg(updated_, 1), *id);
    const ManagedShape announced = managed_arg(updated_, 1);
    EXPECT_EQ(count(announced.shape, TopAbs_EDGE), 2);
    EXPECT_TRUE(has_vertex_at(announced.shape, gp_Pnt(3, 4, 0)));
    EXPECT_EQ(manager_.get_polyline_points(*id), std::optional<QList<Vec3>>(replacement));
    EXPECT_EQ(manager_.get_placement(*id), (std::optional<std::pair<Vec3, Vec3>>{{Vec3{}, Vec3{}}}));

    // A single point, NaN, an unknown ID and a non-polyline ID are all refused. Only the add_box
    // call in between adds a signal, and the stored points stay the replacement ones.
    const int before = signals_total();
    EXPECT_FALSE(manager_.set_polyline_points(*id, {{1, 1, 1}}));
    EXPECT_FALSE(manager_.set_polyline_points(*id, {{0, 0, 0}, {NaN, 0, 0}}));
    EXPECT_FALSE(manager_.set_polyline_points(QStringLiteral("unknown"), replacement));
    const auto box = manager_.add_box(1, 1, 1);
    ASSERT_TRUE(box);
    EXPECT_FALSE(manager_.set_polyline_points(*box, replacement));
    EXPECT_FALSE(manager_.get_polyline_points(*box));
    EXPECT_EQ(signals_total(), before + 1) << "only the box creation may have been announced";
    EXPECT_EQ(manager_.get_polyline_points(*id), std::optional<QList<Vec3>>(replacement));
}

// The shape is stored as given (IsSame), with no copy or rebuild. A placement that only translates
// by (1, 1, 1) moves the 2×3×4 box to bounds from (1, 1, 1) to (3, 4, 5).
TEST_F(GeometryManagerTest, AddShapeKeepsTheHostsShape) {
    InMemoryGeometryManager source;
    const auto box = source.add_box(2, 3, 4);
    ASSERT_TRUE(box);
    const TopoDS_Shape shape = source.get_shape(*box)->shape;
    const auto id = manager_.add_shape(shape, ShapeType::OTHER, Rgb{0.5, 0.5, 0.5});
    ASSERT_TRUE(id);
    ASSERT_EQ(created_.count(), 1);
    EXPECT_EQ(managed_arg(created_, 0).shape_type, ShapeType::OTHER);
    EXPECT_TRUE(managed_arg(created_, 0).shape.IsSame(shape));
    ASSERT_TRUE(manager_.set_placement(*id, {1, 1, 1}, {}));
    expect_bounds(manager_.get_shape(*id)->shape, {1, 1, 1}, {3, 4, 5});
}

// Removal emits once and keeps the order of the remaining IDs. clear() emits all_cleared once,
// with no per-shape removals.
TEST_F(GeometryManagerTest, RemoveAndClearAnnounceOnce) {
    const auto a = manager_.add_box(1, 1, 1);
    const auto b = manager_.add_sphere(1);
    const auto c = manager_.add_plane({0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(manager_.shape_ids(), (QStringList{*a, *b, *c}));

    EXPECT_TRUE(manager_.remove_shape(*b));
    ASSERT_EQ(removed_.count(), 1);
    EXPECT_EQ(removed_.at(0).at(0).toString(), *b);
    EXPECT_EQ(manager_.shape_ids(), (QStringList{*a, *c}));
    EXPECT_FALSE(manager_.remove_shape(*b));
    EXPECT_FALSE(manager_.remove_shape(QStringLiteral("unknown")));
    EXPECT_EQ(removed_.count(), 1);

    manager_.clear();
    EXPECT_EQ(cleared_.count(), 1);
    EXPECT_EQ(removed_.count(), 1);
    EXPECT_TRUE(manager_.shape_ids().isEmpty());
    EXPECT_FALSE(manager_.get_shape(*a));
}

}  // namespace
}  // namespace morvela

namespace morvela {
namespace {

// For each bad colour, all five adders refuse and log one message each, so five in total, and one
// of them is a warning naming add_box. The bad colours include NaN, infinity and overshoots as
// small as 1e-7. Nothing is stored and no signal is emitted.
TEST_F(GeometryManagerTest, ColoursOutsideZeroToOneAreRefusedWithAWarningAndAddNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TopoDS_Shape part = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    const QList<Vec3> points{{0, 0, 0}, {1, 0, 0}};
    for (const Rgb& bad : {Rgb{2, -1, 0.5}, Rgb{nan, 0, 0}, Rgb{0, 0, 1.0000001}, Rgb{0, -0.0001, 0},
                           Rgb{std::numeric_limits<double>::infinity(), 0, 0}}) {
        SCOPED_TRACE(color_text(bad).toStdString());
        // Constructed inside the loop, so its message count covers only this colour's five calls.
        testing::LogCapture log("morvela.host");
        EXPECT_FALSE(manager_.add_box(1, 1, 1, bad).has_value());
        EXPECT_FALSE(manager_.add_cylinder(1, 1, bad).has_value());
        EXPECT_FALSE(manager_.add_sphere(1, bad).has_value());
        EXPECT_FALSE(manager_.add_polyline(points, bad).has_value());
        EXPECT_FALSE(manager_.add_shape(part, ShapeType::OTHER, bad).has_value());
        EXPECT_EQ(log.messages().size(), 5);
        EXPECT_TRUE(log.has(QtWarningMsg, QStringLiteral("add_box refused the colour")));
    }
    EXPECT_TRUE(manager_.shape_ids().isEmpty());
    EXPECT_EQ(signals_total(), 0);
    // The ends of the range are colours.
    EXPECT_TRUE(manager_.add_box(1, 1, 1, Rgb{0, 1, 0}).has_value());
    EXPECT_TRUE(manager_.add_sphere(1, Rgb{1, 1, 1}).has_value());
}

// replay() emits shape_created again for each shape still held, in creation order, and returns how
// many it sent. The removed circle is skipped, and after clear() nothing is sent.
TEST_F(SketchManagerTest, ReplaySendsEveryHeldShapeAgainInOrder) {
    const QString line = *manager_.create_line(UV{0, 0}, UV{5, 0});
    const QString circle = *manager_.create_circle(1, 1, 2);
    const QString rectangle = *manager_.create_rectangle(0, 0, 3, 4);
    manager_.remove_shape(circle);
    // The spy is emptied so that only replay's emissions are counted.
    created_.clear();
    EXPECT_EQ(manager_.replay(), 2);
    ASSERT_EQ(created_.count(), 2);
    EXPECT_EQ(created_.at(0).at(0).toString(), line);
    EXPECT_EQ(created_.at(1).at(0).toString(), rectangle);
    EXPECT_EQ(created_.at(1).at(1).value<ManagedShape>().properties, manager_.get_shape(rectangle)->properties);
    manager_.clear();
    created_.clear();
    EXPECT_EQ(manager_.replay(), 0);
    EXPECT_EQ(created_.count(), 0);
}

}  // namespace
}  // namespace morvela
