// StandardViewService on a real OCC view: registries, planes, display modes, background and camera.
#include <host/standard/native_window.h>
#include <host/standard/view_service.h>

#include <occ_view.h>

#include <AIS_Trihedron.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Geom_Axis2Placement.hxx>
#include <Graphic3d_Camera.hxx>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace morvela {
namespace {

using testing::OccView;

// Unusable inputs that the service has to reject or replace without throwing. WHITE and RED are
// linear RGB, which on_screen converts before pixels are compared.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
const Rgb WHITE{1.0, 1.0, 1.0};
const Rgb RED{1.0, 0.0, 0.0};

TopoDS_Shape make_box(double x, double y, double z, double dx, double dy, double dz) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape();
}

// Counts every object the context displays, including ones the service never registered, so
// leftovers from replaced or erased objects show up in the count.
int displayed_count(const Handle(AIS_InteractiveContext)& context) {
    AIS_ListOfInteractive objects;
    context->DisplayedObjects(objects);
    return objects.Size();
}

double distance(const QPoint& a, const QPoint& b) {
    return std::hypot(double(a.x() - b.x()), double(a.y() - b.y()));
}

//! True when some pixel within `radius` of p satisfies the predicate.
bool any_pixel_near(const OccView& occ, const QPoint& p, int radius, const std::function<bool(const QColor&)>& pred) {
    // Scans a square of (2r+1)² pixels, 25 for radius 2, rather than a disc, and returns at the
    // first match.
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (pred(occ.pixel(p.x() + dx, p.y() + dy))) {
                return true;
            }
        }
    }
    return false;
}

//! How a colour given as linear RGB reads back from the sRGB frame buffer.
QColor on_screen(const Rgb& c) {
    // The frame buffer is sRGB, so each linear channel is encoded before comparing: a linear 0.2
    // reads back near 0.484, about 123 of 255.
    const auto encode = [](double v) { return static_cast<float>(Quantity_Color::Convert_LinearRGB_To_sRGB(v)); };
    return QColor::fromRgbF(encode(c.r), encode(c.g), encode(c.b));
}

bool is_dark(const QColor& c) {
    // Below 90 in all three channels: black edge lines pass, while the red faces (red above 150)
    // and the white background do not.
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

// Each test gets a fresh window and service, and the service is built from the OccView's view,
// viewer and context.
class ViewServiceTest : public ::testing::Test {
protected:
    //! A red 40 x 30 x 20 box seen from the top on a white background, framed.
    void show_red_box_from_top() {
        // The background is set first so that white shows wherever the box does not. fit_all comes
        // before redraw so the pixels read back show the framed box.
        service.set_background_color(WHITE);
        ASSERT_TRUE(service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box", RED));
        service.set_projection(ViewDirection::TOP);
        service.fit_all();
        service.redraw();
    }

    // (20, 15, 20) is the middle of the box's top face, which faces the camera in the TOP
    // projection.
    QPoint top_centre() const { return occ.project(gp_Pnt(20, 15, 20)); }

    // Declared before service so that it is constructed first: service's initialiser reads its
    // view, viewer and context.
    OccView occ;
    StandardViewService service{occ.view(), occ.viewer(), occ.context()};
};

// ---------------------------------------------------------------------------------------------------------------
// Registry

TEST_F(ViewServiceTest, DisplayRegistersTheShapeUnderItsIdAndFindsItBack) {
    // display_shape answers with the ID it registered, or nullopt when it displays nothing.
    const auto id = service.display_shape(make_box(0, 0, 0, 10, 10, 10), "box");
    ASSERT_EQ(id, QString("box"));

    const auto info = service.get_shape_info("box");
    ASSERT_TRUE(info);
    ASSERT_FALSE(info->ais_shape.IsNull());
    EXPECT_TRUE(occ.context()->IsDisplayed(info->ais_shape));
    EXPECT_EQ(service.get_shape_count(), 1);
    EXPECT_TRUE(service.get_all_shapes().contains("box"));
    EXPECT_TRUE(service.is_shape_visible("box"));
    EXPECT_EQ(service.get_shape_id_for_ais_shape(info->ais_shape), QString("box"));
    EXPECT_TRUE(service.get_plane_ais("box").IsNull()) << "a shape is not a plane";
}

TEST_F(ViewServiceTest, RedisplayUnderAKnownIdReplacesTheOldObject) {
    service.display_shape(make_box(0, 0, 0, 10, 10, 10), "box");
    const Handle(AIS_InteractiveObject) old = service.get_shape_info("box")->ais_shape;

    // A second display under the same ID must swap in a new object, remove the old one from the
    // context and keep a single registry entry.
    ASSERT_EQ(service.display_shape(make_box(0, 0, 0, 20, 20, 20), "box"), QString("box"));
    const Handle(AIS_InteractiveObject) now = service.get_shape_info("box")->ais_shape;

    EXPECT_NE(old, now);
    EXPECT_FALSE(occ.context()->IsDisplayed(old)) << "the replaced object stays on screen";
    EXPECT_TRUE(occ.context()->IsDisplayed(now));
    EXPECT_EQ(service.get_shape_count(), 1);
    EXPECT_EQ(displayed_count(occ.context()), 1);
    // The old object no longer maps back to the ID; only the new one does.
    EXPECT_EQ(service.get_shape_id_for_ais_shape(old), std::nullopt);
    EXPECT_EQ(service.get_shape_id_for_ais_shape(now), QString("box"));
}

TEST_F(ViewServiceTest, NullShapeOrEmptyIdDisplaysNothingAndKeepsWhatTheIdShowed) {
    // Both refusals return nullopt and leave the context empty.
    EXPECT_EQ(service.display_shape(TopoDS_Shape(), "nothing"), std::nullopt);
    EXPECT_EQ(service.display_shape(make_box(0, 0, 0, 1, 1, 1), ""), std::nullopt);
    EXPECT_EQ(service.get_shape_count(), 0);
    EXPECT_EQ(displayed_count(occ.context()), 0);

    service.display_shape(make_box(0, 0, 0, 1, 1, 1), "box");
    const Handle(AIS_InteractiveObject) kept = service.get_shape_info("box")->ais_shape;
    // A refused display under a known ID keeps the object that ID already showed, and keeps it on
    // screen.
    EXPECT_EQ(service.display_shape(TopoDS_Shape(), "box"), std::nullopt);
    ASSERT_TRUE(service.get_shape_info("box"));
    EXPECT_EQ(service.get_shape_info("box")->ais_shape, kept);
    EXPECT_TRUE(occ.context()->IsDisplayed(kept));
}

TEST_F(ViewServiceTest, EachEraseTouchesOnlyItsOwnRegistry) {
    // Each case displays one item under one ID, erases it with one call and states whether the
    // item went. The wrong-kind and unknown-ID cases must leave it in place, and the unknown-ID
    // cases also ask for a redraw.
    enum class Kind { SHAPE, PLANE };
    struct Case {
        const char* name;
        Kind displayed;
        std::function<void(StandardViewService&, const QString&)> erase;
        bool removed;
    };
    const Case cases[] = {
        {"erase_shape of a shape", Kind::SHAPE, [](auto& s, auto& id) { s.erase_shape(id, false); }, true},
        {"erase_plane of a shape", Kind::SHAPE, [](auto& s, auto& id) { s.erase_plane(id, false); }, false},
        {"erase_plane of a plane", Kind::PLANE, [](auto& s, auto& id) { s.erase_plane(id, false); }, true},
        {"erase_shape of a plane", Kind::PLANE, [](auto& s, auto& id) { s.erase_shape(id, false); }, false},
        {"erase_shape of an unknown ID", Kind::SHAPE, [](auto& s, auto&) { s.erase_shape("unknown", true); }, false},
        {"erase_plane of an unknown ID", Kind::PLANE, [](auto& s, auto&) { s.erase_plane("unknown", true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = "item";
        if (c.displayed == Kind::SHAPE) {
            service.display_shape(make_box(0, 0, 0, 10, 10, 10), id);
        } else {
            service.display_plane(id, {0, 0, 0}, {0, 0, 1});
        }
        // get_shape_info answers for planes as well, so the same lookup serves both kinds.
        const Handle(AIS_InteractiveObject) object = service.get_shape_info(id)->ais_shape;

        c.erase(service, id);

        EXPECT_EQ(service.get_shape_info(id).has_value(), !c.removed);
        EXPECT_EQ(occ.context()->IsDisplayed(object), !c.removed);
        EXPECT_EQ(service.get_shape_count(), c.removed ? 0 : 1);
        // Clears the registries between cases so that each case starts empty.
        service.erase_all();
    }
}

TEST_F(ViewServiceTest, ShapesAndPlanesShareOneIdNamespace) {
    // A plane registered under "ref" is found both by get_plane_ais and by the reverse lookup.
    service.display_plane("ref", {0, 0, 0}, {0, 0, 1});
    const Handle(AIS_InteractiveObject) plane = service.get_plane_ais("ref");
    ASSERT_FALSE(plane.IsNull());
    EXPECT_EQ(service.get_shape_id_for_ais_shape(plane), QString("ref"));

    // Displaying a shape under the plane's ID must drop the plane entirely, from the plane
    // registry and from the screen.
    service.display_shape(make_box(0, 0, 0, 10, 10, 10), "ref");
    EXPECT_TRUE(service.get_plane_ais("ref").IsNull()) << "the plane survived a shape displayed under its ID";
    EXPECT_FALSE(occ.context()->IsDisplayed(plane));
    // A non-null downcast to ShapeInstance shows that the object now under "ref" is a shape.
    EXPECT_FALSE(Handle(ShapeInstance)::DownCast(service.get_shape_info("ref")->ais_shape).IsNull());
    EXPECT_EQ(service.get_shape_count(), 1);

    const Handle(AIS_InteractiveObject) shape = service.get_shape_info("ref")->ais_shape;
    // The reverse direction: a plane displayed under the shape's ID removes the shape, leaving
    // exactly one displayed object.
    service.display_plane("ref", {0, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(occ.context()->IsDisplayed(shape)) << "the shape survived a plane displayed under its ID";
    EXPECT_EQ(service.get_shape_info("ref")->ais_shape, service.get_plane_ais("ref"));
    EXPECT_EQ(service.get_shape_count(), 1);
    EXPECT_EQ(displayed_count(occ.context()), 1);
}

TEST_F(ViewServiceTest, QueriesCoverShapesAndPlanesAlike) {
    service.display_shape(make_box(0, 0, 0, 10, 10, 10), "box");
    service.display_plane("xy", {0, 0, 0}, {0, 0, 1});

    const auto all = service.get_all_shapes();
    // The test expects the IDs back in this order, shape first, and the plane's entry to hold the
    // plane's AIS object.
    EXPECT_EQ(all.keys(), (QList<QString>{"box", "xy"}));
    EXPECT_EQ(all.value("xy").ais_shape, service.get_plane_ais("xy"));
    EXPECT_EQ(service.get_shape_count(), 2);

    // Visibility works the same for both kinds: hiding takes the object off the context but keeps
    // the count at 2, and showing puts back the same object.
    for (const QString id : {"box", "xy"}) {
        SCOPED_TRACE(id.toStdString());
        const Handle(AIS_InteractiveObject) object = service.get_shape_info(id)->ais_shape;
        service.set_shape_visibility(id, false);
        EXPECT_FALSE(service.is_shape_visible(id));
        EXPECT_FALSE(occ.context()->IsDisplayed(object));
        EXPECT_EQ(service.get_shape_count(), 2) << "hiding unregisters";
        service.set_shape_visibility(id, true);
        EXPECT_TRUE(service.is_shape_visible(id));
        EXPECT_TRUE(occ.context()->IsDisplayed(object));
    }

    // erase_all empties both registries and the context.
    service.erase_all();
    EXPECT_EQ(service.get_shape_count(), 0);
    EXPECT_TRUE(service.get_all_shapes().isEmpty());
    EXPECT_EQ(displayed_count(occ.context()), 0);
}

TEST_F(ViewServiceTest, EraseAllLeavesObjectsItDidNotRegister) {
    Handle(AIS_Trihedron) trihedron = new AIS_Trihedron(new Geom_Axis2Placement(gp::XOY()));
    // Displayed straight on the context, outside the service's registries.
    occ.context()->Display(trihedron, 0, -1, false);
    service.display_shape(make_box(0, 0, 0, 10, 10, 10), "box");

    service.erase_all();

    EXPECT_TRUE(occ.context()->IsDisplayed(trihedron));
    // Only the service's own objects go, so the trihedron remains as the single displayed object.
    EXPECT_EQ(displayed_count(occ.context()), 1);
}

TEST_F(ViewServiceTest, ReverseLookupAnswersNoneForUnregisteredObjects) {
    service.display_shape(make_box(0, 0, 0, 10, 10, 10), "box");
    Handle(AIS_Shape) stranger = new AIS_Shape(make_box(0, 0, 0, 1, 1, 1));
    occ.context()->Display(stranger, false);

    // A null handle, an object the service never registered and one it has since erased all map to
    // no ID.
    EXPECT_EQ(service.get_shape_id_for_ais_shape(Handle(AIS_InteractiveObject)()), std::nullopt);
    EXPECT_EQ(service.get_shape_id_for_ais_shape(stranger), std::nullopt);

    const Handle(AIS_InteractiveObject) erased = service.get_shape_info("box")->ais_shape;
    service.erase_shape("box");
    EXPECT_EQ(service.get_shape_id_for_ais_shape(erased), std::nullopt);
}

TEST_F(ViewServiceTest, SelectShapesMakesThoseObjectsTheContextSelection) {
    service.display_shape(make_box(0, 0, 0, 10, 10, 10), "a");
    service.display_shape(make_box(20, 0, 0, 10, 10, 10), "b");
    service.display_plane("p", {0, 0, 0}, {0, 0, 1});

    // The unknown ID is skipped and the repeated "a" counts once, so two objects end up selected,
    // the plane among them.
    service.select_shapes({"a", "unknown", "p", "a"});
    EXPECT_EQ(occ.context()->NbSelected(), 2);
    EXPECT_TRUE(occ.context()->IsSelected(service.get_shape_info("a")->ais_shape));
    EXPECT_TRUE(occ.context()->IsSelected(service.get_plane_ais("p")));

    // A new call replaces the selection rather than adding to it, and an empty list clears it.
    service.select_shapes({"b"});
    EXPECT_EQ(occ.context()->NbSelected(), 1) << "the previous selection was not replaced";
    EXPECT_TRUE(occ.context()->IsSelected(service.get_shape_info("b")->ais_shape));

    service.select_shapes({});
    EXPECT_EQ(occ.context()->NbSelected(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// What the user sees

TEST_F(ViewServiceTest, TheDisplayColourShowsAtTheShapeCentre) {
    show_red_box_from_top();
    const QColor c = occ.pixel(top_centre().x(), top_centre().y());
    // The bounds allow for shading: red only needs to exceed 150 while green and blue stay below
    // 80.
    EXPECT_GT(c.red(), 150) << "pixel " << c.name().toStdString();
    EXPECT_LT(c.green(), 80) << "pixel " << c.name().toStdString();
    EXPECT_LT(c.blue(), 80) << "pixel " << c.name().toStdString();

    service.set_shape_visibility("box", false);
    // Once hidden, the box leaves exactly the white background at its centre.
    EXPECT_EQ(occ.pixel(top_centre().x(), top_centre().y()), QColor(Qt::white)) << "a hidden shape still shows";
}

TEST_F(ViewServiceTest, DisplayModesDecideWhatShowsOfFacesAndEdges) {
    service.set_background_color(WHITE);
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box", RED);
    service.setup_initial_view();
    service.fit_all();
    // zoom(0.8) scales the fitted picture to 80%, which keeps the box's edges away from the window
    // border.
    service.zoom(0.8);
    service.redraw();
    const QPoint face = occ.project(gp_Pnt(20, 15, 20));
    const QPoint edge = occ.project(gp_Pnt(20, 0, 20));  // between the top and the front face
    const auto is_red = [](const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; };

    ASSERT_TRUE(is_red(occ.pixel(face.x(), face.y())));
    // In shaded mode, no dark pixel may lie within 2 px of the top-front edge.
    EXPECT_FALSE(any_pixel_near(occ, edge, 2, is_dark)) << "shaded mode draws dark edges";

    service.set_display_mode(DisplayMode::WIREFRAME);
    service.redraw();
    // Wireframe leaves the face's interior unfilled, so the centre reads pure white.
    EXPECT_EQ(occ.pixel(face.x(), face.y()), QColor(Qt::white)) << "wireframe mode fills faces";

    service.set_display_mode(DisplayMode::BOTH);
    service.redraw();
    EXPECT_TRUE(is_red(occ.pixel(face.x(), face.y()))) << "BOTH mode does not shade faces";
    EXPECT_TRUE(any_pixel_near(occ, edge, 2, is_dark)) << "BOTH mode draws no visible edges";

    // A shape displayed later follows the current mode.
    service.set_display_mode(DisplayMode::WIREFRAME);
    // Redisplaying under "box" creates a new object, which must take the mode set before it rather
    // than a default.
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box", RED);
    service.redraw();
    EXPECT_EQ(occ.pixel(face.x(), face.y()), QColor(Qt::white)) << "a new shape ignores wireframe mode";
    service.set_display_mode(DisplayMode::BOTH);
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box", RED);
    service.redraw();
    EXPECT_TRUE(any_pixel_near(occ, edge, 2, is_dark)) << "a new shape ignores BOTH mode";
}

TEST_F(ViewServiceTest, GlobalTransparencyLetsTheBackgroundThroughAndHoldsForNewShapes) {
    show_red_box_from_top();
    const QPoint centre = top_centre();
    // Green is the channel that rises as the white background mixes into the red box.
    const int opaque_green = occ.pixel(centre.x(), centre.y()).green();

    service.set_global_transparency(0.6);
    const int translucent_green = occ.pixel(centre.x(), centre.y()).green();
    // At 0.6 transparency the green has to rise by more than 60 levels.
    EXPECT_GT(translucent_green, opaque_green + 60) << "the white background does not show through";

    // A replacement shape displayed after the setting is translucent too.
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box", RED);
    service.redraw();
    EXPECT_GT(occ.pixel(centre.x(), centre.y()).green(), opaque_green + 60) << "a new shape is opaque";

    service.set_global_transparency(0.0);
    EXPECT_NEAR(occ.pixel(centre.x(), centre.y()).green(), opaque_green, 10);

    // NaN is ignored, so the transparency stays at the 0.0 set just before, and the pixel keeps
    // its opaque green.
    service.set_global_transparency(NaN);
    EXPECT_NEAR(occ.pixel(centre.x(), centre.y()).green(), opaque_green, 10) << "NaN transparency was applied";
}

TEST_F(ViewServiceTest, SolidBackgroundClearsAGradient) {
    // A vertical gradient from black to blue. Pixels two rows from the top and bottom of the 640 x
    // 480 window must differ by more than 150 in blue.
    service.set_background_gradient({0, 0, 0}, {0, 0, 1}, Aspect_GradientFillMethod_Vertical);
    const QColor top = occ.pixel(320, 2);
    const QColor bottom = occ.pixel(320, 477);
    EXPECT_GT(std::abs(top.blue() - bottom.blue()), 150) << "no vertical gradient";

    service.set_background_color({0.2, 0.8, 0.4});
    const QColor expected = on_screen({0.2, 0.8, 0.4});
    // Top, bottom and left-edge samples: the solid colour must replace the gradient everywhere,
    // within 3 levels of its sRGB value.
    for (const QPoint p : {QPoint(320, 2), QPoint(320, 477), QPoint(5, 240)}) {
        const QColor c = occ.pixel(p.x(), p.y());
        EXPECT_NEAR(c.red(), expected.red(), 3);
        EXPECT_NEAR(c.green(), expected.green(), 3);
        EXPECT_NEAR(c.blue(), expected.blue(), 3);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reference planes

TEST_F(ViewServiceTest, APlaneIsAFiniteTranslucentFilledRectangle) {
    // A red block under the XY plane, seen from the top.
    service.set_background_color(WHITE);
    // A 10 x 10 block centred on the Z axis, running from z = -10 to -5, lies entirely under the
    // XY plane.
    service.display_shape(make_box(-5, -5, -10, 10, 10, 5), "under", RED);
    service.set_projection(ViewDirection::TOP);
    service.fit_all();
    // Zooming to a fifth of the fitted size leaves room around the plane, so its border falls
    // inside the window.
    service.zoom(0.2);
    const QPoint centre = occ.project(gp_Pnt(0, 0, 0));
    const QColor bare_block = occ.pixel(centre.x(), centre.y());

    service.display_plane("xy", {0, 0, 0}, {0, 0, 1});
    // The plane's size is read after this call, which sets it from the current view.
    service.update_plane_display_sizes();
    service.redraw();

    double size_x = 0.0;
    double size_y = 0.0;
    Handle(AIS_Plane)::DownCast(service.get_plane_ais("xy"))->Size(size_x, size_y);
    // The plane must be wider than the 10-unit block so that the block is seen through it.
    ASSERT_GT(size_x, 10.0);

    const QColor through = occ.pixel(centre.x(), centre.y());
    EXPECT_NE(through, bare_block) << "the plane is not drawn over the block";
    // Red must still lead green by 40 levels, so the block shows through the plane.
    EXPECT_GT(through.red(), through.green() + 40) << "the plane hides the block: not translucent";

    // Points at 0.3 and 0.6 of the reported size along X must fall inside and outside the filled
    // rectangle respectively.
    const QPoint on_plane = occ.project(gp_Pnt(0.3 * size_x, 0, 0));
    EXPECT_NE(occ.pixel(on_plane.x(), on_plane.y()), QColor(Qt::white)) << "the plane is not filled";
    const QPoint beyond = occ.project(gp_Pnt(0.6 * size_x, 0, 0));
    // Checks that the outside point is on screen, so white there means the plane has ended rather
    // than the window.
    ASSERT_TRUE(QRect(0, 0, 640, 480).contains(beyond));
    EXPECT_EQ(occ.pixel(beyond.x(), beyond.y()), QColor(Qt::white)) << "the plane is not finite";
}

TEST_F(ViewServiceTest, PlanesFollowTheViewScale) {
    service.display_plane("xy", {0, 0, 0}, {0, 0, 1});
    service.update_plane_display_sizes();
    const Handle(AIS_Plane) plane = Handle(AIS_Plane)::DownCast(service.get_plane_ais("xy"));
    double before = 0.0;
    double unused = 0.0;
    plane->Size(before, unused);

    // zoom(0.5) halves projected distances, so the plane's size must double to keep its screen
    // size: 100 becomes 200 ± 1.
    service.zoom(0.5);
    service.update_plane_display_sizes();
    double after = 0.0;
    plane->Size(after, unused);
    EXPECT_NEAR(after, 2.0 * before, 0.01 * before) << "zooming out by 2 should double the plane";
}

TEST_F(ViewServiceTest, UnusablePlaneInputDisplaysNothing) {
    // Each case has a normal with no usable direction or an origin that is not finite. All cases
    // use the same ID and must register nothing, display nothing and throw nothing.
    const struct {
        const char* name;
        Vec3 origin;
        Vec3 normal;
    } cases[] = {
        {"zero normal", {0, 0, 0}, {0, 0, 0}},
        {"tiny normal", {0, 0, 0}, {1e-300, 0, 0}},
        {"NaN normal", {0, 0, 0}, {NaN, 0, 1}},
        {"infinite normal", {0, 0, 0}, {INF, 0, 0}},
        {"NaN origin", {NaN, 0, 0}, {0, 0, 1}},
        {"infinite origin", {0, -INF, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(service.display_plane("p", c.origin, c.normal));
        EXPECT_EQ(service.get_shape_count(), 0);
        EXPECT_TRUE(service.get_plane_ais("p").IsNull());
        EXPECT_EQ(displayed_count(occ.context()), 0);
    }
    // A valid plane under an empty ID is refused as well.
    service.display_plane("", {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(service.get_shape_count(), 0) << "a plane was registered under an empty ID";
}

// ---------------------------------------------------------------------------------------------------------------
// Camera

TEST_F(ViewServiceTest, PanMovesTheSceneWithThePointer) {
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box");
    service.setup_initial_view();
    service.fit_all();
    const gp_Pnt corner(40, 0, 20);
    const struct {
        int dx;
        int dy;
    } cases[] = {{0, 20}, {20, 0}, {-15, -10}, {0, 0}};
    // Each case pans from where the previous one left the camera, and {0, 0} must not move
    // anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pan(" << c.dx << ", " << c.dy << ")");
        const QPoint before = occ.project(corner);
        service.pan(c.dx, c.dy);
        const QPoint after = occ.project(corner);
        // The projected corner moves by the requested pixels within 1, with positive dy pointing
        // downward as in screen coordinates.
        EXPECT_NEAR(after.x() - before.x(), c.dx, 1);
        EXPECT_NEAR(after.y() - before.y(), c.dy, 1) << "dragging down must move the scene down";
    }
}

TEST_F(ViewServiceTest, ZoomScalesProjectedDistancesByTheFactor) {
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box");
    service.setup_initial_view();
    service.fit_all();
    const gp_Pnt a(0, 0, 0);
    const gp_Pnt b(40, 30, 20);
    // Factors apply cumulatively: each ratio is measured against the picture just before it, with
    // a 3% tolerance.
    for (const double factor : {2.0, 0.5, 1.2, 0.8}) {
        SCOPED_TRACE(factor);
        const double before = distance(occ.project(a), occ.project(b));
        service.zoom(factor);
        const double after = distance(occ.project(a), occ.project(b));
        EXPECT_NEAR(after / before, factor, 0.03);
    }
}

TEST_F(ViewServiceTest, ZoomIgnoresUnusableFactors) {
    service.setup_initial_view();
    const double scale = occ.view()->Camera()->Scale();
    // Zero, negative, NaN and infinite factors leave the camera scale exactly as it was.
    for (const double factor : {0.0, -1.0, -0.5, NaN, INF, -INF}) {
        SCOPED_TRACE(factor);
        EXPECT_NO_THROW(service.zoom(factor));
        EXPECT_DOUBLE_EQ(occ.view()->Camera()->Scale(), scale);
    }
}

TEST_F(ViewServiceTest, ZoomAtAPixelKeepsWhatIsUnderIt) {
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box");
    service.set_projection(ViewDirection::TOP);
    service.fit_all();
    const gp_Pnt corner(40, 30, 20);
    for (const double factor : {1.5, 0.6, 2.0}) {
        SCOPED_TRACE(factor);
        const QPoint at = occ.project(corner);
        const double scale = occ.view()->Camera()->Scale();
        service.zoom_at(factor, at.x(), at.y());
        // Camera scale falls as the picture grows, so zooming in by 1.5 divides the scale by 1.5.
        // The corner under the chosen pixel must stay within 2 px of it.
        EXPECT_NEAR(scale / occ.view()->Camera()->Scale(), factor, 1e-9);
        EXPECT_LE(distance(occ.project(corner), at), 2.0) << "the corner stays under the pixel";
    }
    const gp_Dir eye = occ.view()->Camera()->Direction();
    const double scale = occ.view()->Camera()->Scale();
    for (const double factor : {0.0, -1.0, NaN, INF}) {
        // Unusable factors at another pixel must neither rescale nor turn the camera.
        EXPECT_NO_THROW(service.zoom_at(factor, 10, 10));
        EXPECT_DOUBLE_EQ(occ.view()->Camera()->Scale(), scale) << factor;
    }
    EXPECT_TRUE(occ.view()->Camera()->Direction().IsEqual(eye, 1e-12)) << "a zoom never turns the camera";
}

TEST_F(ViewServiceTest, TurnRollsTheCameraAboutItsLineOfSight) {
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box");
    service.set_projection(ViewDirection::TOP);
    service.fit_all();
    const gp_Pnt centre = occ.view()->Camera()->Center();
    const QPoint c = occ.project(centre);
    // Offsets the camera centre by 10 units along the axis perpendicular to both up and sight; the
    // assertion below checks that this point projects to the right of centre.
    const gp_Pnt right = occ.view()->Camera()->Center().Translated(gp_Vec(occ.view()->Camera()->Up()).Crossed(
                                                                       gp_Vec(occ.view()->Camera()->Direction())) *
                                                                   -10.0);
    const QPoint r = occ.project(right);
    ASSERT_GT(r.x() - c.x(), 5) << "the point lies right of the centre";
    const gp_Dir sight = occ.view()->Camera()->Direction();
    // A quarter turn by a positive angle about the line of sight.
    service.turn(M_PI / 2);
    const QPoint turned = occ.project(right);
    EXPECT_NEAR(turned.x(), c.x(), 1) << "a quarter turn counter-clockwise brings it above the centre";
    // The point ends up above the centre, at the same pixel distance it had to the right.
    EXPECT_NEAR(c.y() - turned.y(), r.x() - c.x(), 1);
    EXPECT_TRUE(occ.view()->Camera()->Direction().IsEqual(sight, 1e-12));
    const gp_Dir up = occ.view()->Camera()->Up();
    // NaN and infinite angles must leave the up direction untouched.
    for (const double angle : {NaN, INF}) service.turn(angle);
    EXPECT_TRUE(occ.view()->Camera()->Up().IsEqual(up, 1e-12)) << "unusable angles leave the camera";
}

TEST_F(ViewServiceTest, OrbitTurnsTheEyeDirection) {
    service.display_shape(make_box(0, 0, 0, 40, 30, 20), "box");
    service.setup_initial_view();
    service.fit_all();
    const gp_Dir before = occ.view()->Camera()->Direction();
    const gp_Dir up_before = occ.view()->Camera()->Up();

    // Drags 100 px to the right from the middle of the 640 x 480 window.
    service.start_rotation(320, 240);
    service.rotate(420, 240);
    const gp_Dir after = occ.view()->Camera()->Direction();
    EXPECT_GT(before.Angle(after), 10.0 * M_PI / 180.0) << "a 100 px drag hardly turned the camera";

    // A horizontal drag turns about the screen's vertical: the camera keeps its up direction.
    EXPECT_LT(up_before.Angle(occ.view()->Camera()->Up()), 1e-3);
}

TEST_F(ViewServiceTest, ProjectionsLookAlongTheirAxes) {
    // k makes (-k, k, -k) a unit vector: the isometric direction from the eye, along −x, +y and
    // −z.
    const double k = 1.0 / std::sqrt(3.0);
    const struct {
        ViewDirection direction;
        gp_Dir looking;  // from the eye towards the scene
    } cases[] = {
        {ViewDirection::FRONT, gp_Dir(0, 1, 0)},   {ViewDirection::BACK, gp_Dir(0, -1, 0)},
        {ViewDirection::TOP, gp_Dir(0, 0, -1)},    {ViewDirection::BOTTOM, gp_Dir(0, 0, 1)},
        {ViewDirection::LEFT, gp_Dir(1, 0, 0)},    {ViewDirection::RIGHT, gp_Dir(-1, 0, 0)},
        {ViewDirection::ISOMETRIC, gp_Dir(-k, k, -k)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        service.set_projection(c.direction);
        EXPECT_LT(occ.view()->Camera()->Direction().Angle(c.looking), 1e-6);
    }
}

TEST_F(ViewServiceTest, InitialViewIsIsometric) {
    service.set_projection(ViewDirection::TOP);
    // setup_initial_view overrides the TOP projection set just before it.
    service.setup_initial_view();
    const double k = 1.0 / std::sqrt(3.0);
    EXPECT_LT(occ.view()->Camera()->Direction().Angle(gp_Dir(-k, k, -k)), 1e-6);
}

TEST_F(ViewServiceTest, ProjectionTypeSwitchesTheCamera) {
    service.set_projection_type(ProjectionType::ORTHOGRAPHIC);
    EXPECT_EQ(occ.view()->Camera()->ProjectionType(), Graphic3d_Camera::Projection_Orthographic);
    service.set_projection_type(ProjectionType::PERSPECTIVE);
    EXPECT_EQ(occ.view()->Camera()->ProjectionType(), Graphic3d_Camera::Projection_Perspective);
}

TEST_F(ViewServiceTest, FitAllFramesTheShapes) {
    EXPECT_NO_THROW(service.fit_all()) << "empty scene";

    service.display_shape(make_box(1000, 1000, 1000, 50, 50, 50), "far");
    // A plane at the origin and a box a thousand units away: all of the box has to be framed, not
    // merely visible.
    service.display_plane("xy", {0, 0, 0}, {0, 0, 1});
    service.setup_initial_view();
    service.fit_all();
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the far side in x, y and z; i = 5 gives (1050, 1000, 1050).
        const gp_Pnt corner(1000 + 50 * (i & 1), 1000 + 50 * ((i >> 1) & 1), 1000 + 50 * ((i >> 2) & 1));
        const QPoint p = occ.project(corner);
        EXPECT_TRUE(QRect(0, 0, 640, 480).contains(p)) << "corner " << i << " off screen";
    }
    const QPoint lo = occ.project(gp_Pnt(1000, 1000, 1000));
    const QPoint hi = occ.project(gp_Pnt(1050, 1050, 1050));
    // A diagonal longer than 200 px shows that the box fills the view rather than sitting small
    // inside it.
    EXPECT_GT(distance(lo, hi), 200) << "the box is not framed, only shown";
}

// ---------------------------------------------------------------------------------------------------------------
// Degenerate stacks

TEST_F(ViewServiceTest, EveryOperationIsSafeOnAViewWithoutWindow) {
    // Its own stack, as a widget builds it on the offscreen platform: the view is never bound to a window.
    Handle(V3d_Viewer) viewer = new V3d_Viewer(new OpenGl_GraphicDriver(new Aspect_DisplayConnection()));
    // The view is created but never given a window.
    Handle(V3d_View) bare = viewer->CreateView();
    Handle(AIS_InteractiveContext) context = new AIS_InteractiveContext(viewer);
    {
        // The braces end the service's lifetime while the viewer, view and context it uses are
        // still held.
        StandardViewService offscreen(bare, viewer, context);
        EXPECT_NO_THROW({
            offscreen.must_be_resized();
            offscreen.redraw();
            offscreen.setup_initial_view();
            offscreen.display_shape(make_box(0, 0, 0, 10, 10, 10), "box", RED, true, 3.0);
            offscreen.display_plane("xy", {0, 0, 0}, {0, 0, 1});
            offscreen.fit_all();
            offscreen.update_plane_display_sizes();
            offscreen.set_projection(ViewDirection::FRONT);
            offscreen.set_projection_type(ProjectionType::ORTHOGRAPHIC);
            offscreen.set_display_mode(DisplayMode::BOTH);
            offscreen.set_background_color(WHITE);
            offscreen.set_background_gradient(WHITE, RED, Aspect_GradientFillMethod_Vertical);
            offscreen.set_global_transparency(0.3);
            offscreen.start_rotation(10, 10);
            offscreen.rotate(50, 10);
            offscreen.pan(10, 10);
            offscreen.select_shapes({"box"});
            offscreen.set_shape_visibility("box", false);
            offscreen.erase_shape("box");
            offscreen.erase_plane("xy");
            offscreen.erase_all();
        });
        const double scale = bare->Camera()->Scale();
        offscreen.zoom(2.0);
        // Halving the scale for a factor of 2 matches what zoom does on a windowed view.
        EXPECT_NEAR(bare->Camera()->Scale(), scale / 2.0, 1e-9 * scale) << "zoom needs no window";
    }
}

TEST_F(ViewServiceTest, AServiceWithoutOccObjectsAnswersNeutrally) {
    // With a null view, viewer and context, each call must return without throwing, and queries
    // give empty answers.
    StandardViewService empty(nullptr, nullptr, nullptr);
    EXPECT_NO_THROW({
        empty.must_be_resized();
        empty.redraw();
        empty.setup_initial_view();
        empty.fit_all();
        empty.update_plane_display_sizes();
        empty.display_plane("xy", {0, 0, 0}, {0, 0, 1});
        empty.erase_shape("x");
        empty.erase_plane("x");
        empty.erase_all();
        empty.set_shape_visibility("x", true);
        empty.select_shapes({"x"});
        empty.set_projection(ViewDirection::TOP);
        empty.set_projection_type(ProjectionType::PERSPECTIVE);
        empty.set_display_mode(DisplayMode::WIREFRAME);
        empty.set_background_color(WHITE);
        empty.set_background_gradient(WHITE, RED, Aspect_GradientFillMethod_Vertical);
        empty.set_global_transparency(0.5);
        empty.start_rotation(1, 1);
        empty.rotate(2, 2);
        empty.pan(1, 1);
        empty.zoom(2.0);
    });
    EXPECT_EQ(empty.display_shape(make_box(0, 0, 0, 1, 1, 1), "box"), std::nullopt);
    EXPECT_EQ(empty.get_shape_count(), 0);
    EXPECT_FALSE(empty.is_shape_visible("box"));
    // get_context hands back the null context the service was given.
    EXPECT_TRUE(empty.get_context().IsNull());
}

TEST_F(ViewServiceTest, BadColoursAndWidthsFallBackInsteadOfFailing) {
    // NaN, above-1 and negative channels, together with a NaN width, still display under the ID.
    EXPECT_EQ(service.display_shape(make_box(0, 0, 0, 1, 1, 1), "a", Rgb{NaN, 2.0, -1.0}, true, NaN), QString("a"));
    // Negative and zero widths are accepted as well, and the shape is shown.
    EXPECT_EQ(service.display_shape(make_box(0, 0, 0, 1, 1, 1), "b", RED, true, -3.0), QString("b"));
    EXPECT_EQ(service.display_shape(make_box(0, 0, 0, 1, 1, 1), "c", RED, true, 0.0), QString("c"));
    EXPECT_NO_THROW(service.set_background_color({NaN, 5.0, -2.0}));
    EXPECT_EQ(service.get_shape_count(), 3);
    // Widths OCC's single-precision aspects cannot take (they would throw) get the default as well.
    for (const double width : {5e-324, 1e-300, 1e300, INF}) {
        ASSERT_EQ(service.display_shape(make_box(0, 0, 0, 1, 1, 1), "w", RED, true, width), QString("w")) << width;
        // 5e-324 and 1e-300 fall below float range, while 1e300 and INF lie above it; all of them
        // read back as DEFAULT_LINE_WIDTH. Each one replaces the previous "w".
        EXPECT_EQ(service.get_shape_info("w")->ais_shape->Width(), StandardViewService::DEFAULT_LINE_WIDTH) << width;
    }
    ASSERT_EQ(service.display_shape(make_box(0, 0, 0, 1, 1, 1), "w", RED, true, 7.5), QString("w"));
    // An ordinary width is kept exactly.
    EXPECT_EQ(service.get_shape_info("w")->ais_shape->Width(), 7.5);
}

TEST_F(ViewServiceTest, ShapesOccCannotPickAreRefusedAndPickingStaysDefined) {
    ASSERT_TRUE(service.display_shape(make_box(0, 0, 0, 10, 10, 10), "kept"));
    const Handle(AIS_InteractiveObject) kept = service.get_shape_info("kept")->ais_shape;
    struct Case {
        const char* what;
        TopoDS_Shape shape;
    };
    // A coordinate of 1e300, a length of 2e15 and a NaN size are refused, while the 1e12 offset
    // below is accepted.
    const Case cases[] = {
        {"a box at 1e300", make_box(1e300, 0, 0, 1, 1, 1)},
        {"a box longer than 1e15", make_box(0, 0, 0, 2e15, 1, 1)},
        {"a box of NaN size", BRepPrimAPI_MakeBox(NaN, 1, 1).Shape()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(service.display_shape(c.shape, "kept"), std::nullopt) << c.what;
        ASSERT_TRUE(service.get_shape_info("kept")) << c.what;
        EXPECT_EQ(service.get_shape_info("kept")->ais_shape, kept) << "what the ID showed stays, after " << c.what;
    }
    EXPECT_EQ(service.display_shape(make_box(0, 0, 1e12, 1, 1, 1), "far"), QString("far")) << "1e12 is in range";
    EXPECT_EQ(displayed_count(occ.context()), 2);
    // Activates selection mode 0 on the displayed objects so that MoveTo below runs picking over
    // them.
    occ.context()->Activate(0);
    service.fit_all();
    // Sixteen pointer positions, every 40 px along the middle row, sweep across the framed scene.
    for (int x = 0; x < 640; x += 40) EXPECT_NO_THROW(occ.context()->MoveTo(x, 240, occ.view(), false));
}

}  // namespace
}  // namespace morvela

namespace morvela {
namespace {

TEST(ViewServiceWindow, MustBeResizedAdoptsTheNewWindowSize) {
    // The bound window keeps its size between resizes; the service must tell it, or projections and picks
    // keep working in the old size after the widget grew.
    OccView host(320, 240);
    // The host supplies the viewer and context; the view under test is bound to a separate native
    // widget.
    QWidget widget;
    widget.setAttribute(Qt::WA_NativeWindow);
    widget.resize(400, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    Handle(V3d_View) view = host.viewer()->CreateView();
    // winId() gives the widget's native window handle, and the view is bound to that window.
    view->SetWindow(create_native_window(new Aspect_DisplayConnection(), static_cast<std::uintptr_t>(widget.winId())));
    StandardViewService views(view, host.viewer(), host.context());

    widget.resize(560, 420);
    // Lets the resize reach the native window before its size is read.
    QCoreApplication::processEvents();
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view->Window()->Size(width, height);
    EXPECT_EQ(width, 400) << "the window asked the X server for its size";

    views.must_be_resized();
    view->Window()->Size(width, height);
    EXPECT_EQ(width, 560);
    EXPECT_EQ(height, 420);
    // Detaches the view from the host's viewer before the widget goes away.
    view->Remove();
}

}  // namespace
}  // namespace morvela

namespace morvela {
namespace {

// A view whose Redraw only counts calls and renders nothing; the counter is mutable because Redraw
// is const.
class CountingView : public V3d_View {
public:
    explicit CountingView(const Handle(V3d_Viewer)& viewer) : V3d_View(viewer) {}
    void Redraw() const override { ++redraws; }
    mutable int redraws = 0;
};

TEST(ViewServiceWindow, AHiddenWindowIsNotDrawnInto) {
    // A redraw queued before its widget was hidden again must not render into the unmapped window.
    OccView host(320, 240);
    QWidget widget;
    widget.setAttribute(Qt::WA_NativeWindow);
    widget.resize(300, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    Handle(CountingView) view = new CountingView(host.viewer());
    view->SetWindow(create_native_window(new Aspect_DisplayConnection(), static_cast<std::uintptr_t>(widget.winId())));
    StandardViewService views(view, host.viewer(), host.context());

    // A shown, exposed window is drawn into.
    int before = view->redraws;
    views.redraw();
    EXPECT_GT(view->redraws, before);
    widget.hide();
    QCoreApplication::processEvents();
    before = view->redraws;
    views.redraw();
    // Neither a redraw nor a resize may reach the view while the widget is hidden.
    views.must_be_resized();
    EXPECT_EQ(view->redraws, before) << "the hidden window was drawn into";
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Once the widget is shown again, redraws reach the view.
    before = view->redraws;
    views.redraw();
    EXPECT_GT(view->redraws, before);
    view->Remove();
}

}  // namespace
}  // namespace morvela

namespace morvela {
namespace {

TEST(ViewServiceWindow, CameraStepsOnAHiddenOrEmptyWindowLeaveTheCameraWhole) {
    // Turning, panning or resizing on a window of no size would divide by it: the camera would turn NaN for good.
    OccView host(320, 240);
    QWidget widget;
    widget.setAttribute(Qt::WA_NativeWindow);
    widget.resize(300, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const Handle(V3d_View) view = host.viewer()->CreateView();
    view->SetWindow(create_native_window(new Aspect_DisplayConnection(), static_cast<std::uintptr_t>(widget.winId())));
    StandardViewService views(view, host.viewer(), host.context());
    views.display_shape(make_box(0, 0, 0, 10, 10, 10), "box");
    views.setup_initial_view();
    // The eye and scale before any step, to be compared after the steps run on the hidden window.
    const gp_Pnt eye = view->Camera()->Eye();
    const double scale = view->Camera()->Scale();

    // The window-dependent camera steps the service offers: resize, orbit, pan and a round trip
    // through perspective.
    const auto camera_steps = [&] {
        views.must_be_resized();
        views.start_rotation(10, 10);
        views.rotate(200, 150);
        views.pan(40, -30);
        views.set_projection_type(ProjectionType::PERSPECTIVE);
        views.set_projection_type(ProjectionType::ORTHOGRAPHIC);
    };
    widget.hide();
    QCoreApplication::processEvents();
    camera_steps();
    // While the window is hidden, the steps must leave the eye and scale exactly as they were.
    EXPECT_TRUE(view->Camera()->Eye().IsEqual(eye, 1e-9)) << "no turn or pan on a hidden window";
    EXPECT_EQ(view->Camera()->Scale(), scale);

    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.resize(0, 0);
    QCoreApplication::processEvents();
    // Makes the view read the now zero-sized window before the steps run on it.
    refresh_window_size(view);
    camera_steps();
    const gp_Pnt after = view->Camera()->Eye();
    EXPECT_TRUE(std::isfinite(after.X()) && std::isfinite(after.Y()) && std::isfinite(after.Z()));
    EXPECT_TRUE(std::isfinite(view->Camera()->Scale()) && view->Camera()->Scale() > 0.0);
    // Scale and aspect must stay finite and positive even though the window has no size.
    EXPECT_TRUE(std::isfinite(view->Camera()->Aspect()) && view->Camera()->Aspect() > 0.0);
    view->Remove();
}

}  // namespace
}  // namespace morvela
