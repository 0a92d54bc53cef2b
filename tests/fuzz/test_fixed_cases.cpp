// Short fixed cases after what the random input once found to break the 3D viewer: cameras OCC cannot project,
// pick or fit with (set outright), and the last actions of the failing runs (orbits from pixels far outside the
// view, a plane at the model's bounds seen in perspective). After each, no public call throws or logs a failure,
// the camera is sound, and a hover and a click at a box of the model still pick it.
#include "log_capture.h"
#include "occ_view.h"

#include "random_input.h"

#include <gyrell/gyrell.h>
#include <vistora/vistora.h>

#include <host/pixels.h>
#include <host/standard.h>
#include <host/standard/framed_view.h>

#include <AIS_Shape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Graphic3d_Camera.hxx>
#include <V3d_TypeOfOrientation.hxx>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace morvela::fuzz {
namespace {

class Viewer : public Vistora {
public:
    using Vistora::Vistora;
    using Vistora::_view;
};

// Shapes reaching a thousand billion units behind a perspective camera, as the soak placed them (seeds 515152 and
// 424201): a polyline's vertex, and a box instance moved there.
struct FarShape {
    const char* name;
    std::function<void(InMemoryGeometryManager&)> add;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

//! A shown viewer on a geometry manager holding a box, a sphere and a plane, framed.
class FixedCase : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&model, &GeometryManager::shape_created, &viewer, &Vistora::on_shape_created);
        QObject::connect(&model, &GeometryManager::shape_updated, &viewer, &Vistora::on_shape_updated);
        QObject::connect(&model, &GeometryManager::shape_removed, &viewer, &Vistora::on_shape_removed);
        viewer.setMinimumSize(0, 0);
        viewer.resize(640, 480);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer._view.IsNull() && !viewer._view->Window().IsNull(); }));
        QCoreApplication::processEvents();
        box = *model.add_box(20, 20, 20);
        model.add_sphere(5);
        model.add_plane({0, 0, -5}, {0, 0, 1});
        viewer.fit_all();
        QCoreApplication::processEvents();
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(at), QPointF(at), button, held, modifiers);
        QApplication::sendEvent(&viewer, &event);
        QCoreApplication::processEvents();
    }

    //! A right-button drag (an orbit) from one pixel to another in a few steps.
    void orbit(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
        mouse(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, modifiers);
        for (int i = 1; i <= 4; ++i) {
            const double t = i / 4.0;
            const QPoint at(int(from.x() + (double(to.x()) - from.x()) * t), int(from.y() + (double(to.y()) - from.y()) * t));
            mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::RightButton, modifiers);
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton, modifiers);
    }

    //! A perspective camera looking at the box from (60, 60, 40), drawn; the depth of the point before the eye.
    double look_at_the_box_in_perspective(const gp_Pnt& point) {
        viewer.set_projection_type(ProjectionType::PERSPECTIVE);
        const Handle(Graphic3d_Camera)& camera = viewer._view->Camera();
        camera->SetUp(gp_Dir(0, 0, 1));
        camera->SetEyeAndCenter(gp_Pnt(60, 60, 40), gp_Pnt(10, 10, 10));
        viewer.update_display();
        QCoreApplication::processEvents();
        return gp_Vec(camera->Eye(), point).Dot(gp_Vec(camera->Direction()));
    }

    //! The calls that used to throw after a degenerate camera, each of which must simply work.
    void public_calls() {
        EXPECT_NO_THROW(viewer.fit_all());
        EXPECT_NO_THROW(viewer.select_shapes({box}));
        EXPECT_NO_THROW(viewer.set_shape_visibility(box, true));
        EXPECT_NO_THROW(viewer.set_polyline_drawing(true));
        EXPECT_NO_THROW(viewer.set_polyline_drawing(false));
        EXPECT_NO_THROW(viewer.update_display());
        EXPECT_NO_THROW(viewer.clear_selection());
        QCoreApplication::processEvents();
    }

    //! A left click at the pixel selects the box, and only it.
    void expect_click_selects_box(QPoint pixel) {
        mouse(QEvent::MouseButtonPress, pixel, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, pixel, Qt::LeftButton, Qt::NoButton);
        const QList<Handle(AIS_InteractiveObject)> selected = viewer.get_selected_shapes();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(viewer.get_view_service()->get_shape_id_for_ais_shape(selected.first()), box);
    }

    //! The camera is sound, and a hover and a click at the middle of the box's top, seen from above in a framed
    //! orthographic view, pick the box.
    void expect_box_picked() {
        EXPECT_TRUE(is_sound_camera(*viewer._view->Camera()));
        viewer.set_projection_type(ProjectionType::ORTHOGRAPHIC);
        viewer.fit_all();
        viewer.set_projection(ViewDirection::TOP);
        QCoreApplication::processEvents();
        const std::optional<QPointF> at = viewer.world_to_widget({10, 10, 20});
        ASSERT_TRUE(at.has_value());
        const QPoint pixel = at->toPoint();
        mouse(QEvent::MouseMove, pixel, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(viewer.get_selection_service()->get_hovered_shape_id(*viewer.get_view_service()), box);
        expect_click_selects_box(pixel);
    }

    InMemoryGeometryManager model;
    Viewer viewer;
    QString box;
};

struct CameraFault {
    const char* name;
    std::function<void(const Handle(Graphic3d_Camera)&)> apply;
};

class DegenerateCamera : public FixedCase, public ::testing::WithParamInterface<CameraFault> {};

// Found as a zero-norm direction in the right click's pick (seeds 770013 and 990031) and as OCC's depth-range
// assertion in later redraws (seeds 990032 and 990033): a camera with its eye on its centre far away, or one that
// is not finite. Set outright here, it stands for any step that could leave one behind.
TEST_P(DegenerateCamera, NoLaterCallThrowsAndPicksWorkAgain) {
    testing::LogCapture log("morvela.widgets.vistora");
    GetParam().apply(viewer._view->Camera());
    public_calls();
    const QPoint middle(viewer.width() / 2, viewer.height() / 2);
    mouse(QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, middle, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, middle, Qt::RightButton, Qt::NoButton);
    expect_box_picked();
    EXPECT_FALSE(log.has(QtWarningMsg, QStringLiteral("Vistora::"))) << qPrintable(log.messages().value(0).text);
    EXPECT_FALSE(log.has(QtWarningMsg, QStringLiteral("FramedView::"))) << qPrintable(log.messages().value(0).text);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, DegenerateCamera,
    ::testing::Values(
        CameraFault{"EyeOnItsCentreFarAway",
                    [](const Handle(Graphic3d_Camera)& camera) {
                        camera->SetProjectionType(Graphic3d_Camera::Projection_Perspective);
                        const gp_Pnt far(-1.53422e37, -1.29186e37, 9.10799e36);
                        camera->SetEyeAndCenter(far, far);
                        camera->SetScale(0.0);
                    }},
        CameraFault{"NotFinite",
                    [](const Handle(Graphic3d_Camera)& camera) {
                        camera->SetEye(gp_Pnt(NaN, NaN, NaN));
                        camera->SetScale(NaN);
                    }},
        CameraFault{"UpOnTheLineOfSight",
                    [](const Handle(Graphic3d_Camera)& camera) { camera->SetUp(camera->Direction()); }}),
    [](const ::testing::TestParamInfo<CameraFault>& info) { return std::string(info.param.name); });

struct Orbit {
    const char* name;
    QSize window;
    QPoint from;
    QPoint to;
    Qt::KeyboardModifiers modifiers;
};

class FarOrbit : public FixedCase, public ::testing::WithParamInterface<Orbit> {};

// The orbits after which the soak found the camera degenerate (seeds 990031, 770013, 990033 and 990032): right
// drags from or to pixels outside the view, some in a window of a few pixels. From a freshly framed view they do
// not break the camera by themselves (the runs had turned and zoomed it for thousands of events first); they guard
// the orbit's own refusal of a step that would leave no sound camera.
TEST_P(FarOrbit, LeavesASoundCameraThatStillPicks) {
    testing::LogCapture log("morvela.widgets.vistora");
    const Orbit& orbit_case = GetParam();
    viewer.resize(orbit_case.window);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) orbit(orbit_case.from, orbit_case.to, orbit_case.modifiers);
    EXPECT_TRUE(is_sound_camera(*viewer._view->Camera()));
    viewer.resize(640, 480);
    QCoreApplication::processEvents();
    public_calls();
    expect_box_picked();
    EXPECT_FALSE(log.has(QtWarningMsg, QStringLiteral("Vistora::"))) << qPrintable(log.messages().value(0).text);
}

INSTANTIATE_TEST_SUITE_P(
    Orbits, FarOrbit,
    ::testing::Values(Orbit{"FromLeftOfTheView", {640, 480}, {-4, 171}, {-92, 137}, Qt::NoModifier},
                      Orbit{"MillionsOfPixelsBelow", {640, 480}, {3758, 8717349}, {3748, 8717416}, Qt::ControlModifier},
                      Orbit{"FromAboveToBelow", {640, 480}, {-23, -72}, {4, 457}, Qt::NoModifier},
                      Orbit{"InAWindowOfAFewPixels", {1, 3}, {0, 1}, {61, 51}, Qt::ControlModifier},
                      Orbit{"FromTheEndsOfInt", {640, 480}, {INT_MIN + 2, INT_MAX - 2}, {INT_MAX - 2, INT_MIN + 2},
                            Qt::NoModifier}),
    [](const ::testing::TestParamInfo<Orbit>& info) { return std::string(info.param.name); });

// Seed 880021: a hover failed OCC's assertion that a selection box projects onto the picking frustum, with a plane
// at the model's bounds in a perspective view: the depth range fitted to the whole scene ran from a twentieth of a
// unit to 1e15. Hovers there now pick nothing rather than fail, every later call works, fitting frames the model
// and a click picks its box.
TEST_F(FixedCase, APlaneAtTheModelBoundsInPerspectiveFailsNoHover) {
    testing::LogCapture log("morvela.widgets.vistora");
    const QString far_plane = *model.add_plane({1e15, 46, -35}, {1, 0, 0});
    viewer.set_projection_type(ProjectionType::PERSPECTIVE);
    // The run's camera: near the model, looking towards the plane a thousand billion times farther away.
    const Handle(Graphic3d_Camera)& camera = viewer._view->Camera();
    camera->SetUp(gp_Dir(0, 0, 1));
    camera->SetEyeAndCenter(gp_Pnt(-80.8, 15.7327, 6), gp_Pnt(0.406328, -0.4626, 6));
    viewer.update_display();
    QCoreApplication::processEvents();
    for (const QPoint at : {QPoint(222, 372), QPoint(320, 240), QPoint(10, 10)}) {
        mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    }
    public_calls();
    // Planes are left out of framing: fitting from any side frames the box, not the far plane.
    const QRect window(QPoint(0, 0), viewer.size());
    for (int direction = 0; direction < 7; ++direction) {
        viewer.set_projection(ViewDirection(direction));
        viewer.fit_all();
        QCoreApplication::processEvents();
        const std::optional<QPointF> at = viewer.world_to_widget({10, 10, 10});
        ASSERT_TRUE(at.has_value()) << "direction " << direction;
        EXPECT_TRUE(window.contains(at->toPoint())) << "direction " << direction << ": the box at " << at->x() << ", "
                                                    << at->y();
        EXPECT_LT(viewer._view->Camera()->Scale(), 1000.0) << "direction " << direction;
    }
    expect_box_picked();
    model.remove_shape(far_plane);
    public_calls();
    EXPECT_TRUE(is_sound_camera(*viewer._view->Camera()));
    EXPECT_FALSE(log.has(QtWarningMsg, QStringLiteral("Vistora::"))) << qPrintable(log.messages().value(0).text);
}

class FarBehindTheEye : public FixedCase, public ::testing::WithParamInterface<FarShape> {};

// OCC put the near end of the perspective depth range at a fraction of the depth of the whole scene's middle, the
// part behind the eye included: a shape 1e12 behind the eye pushed it millions of units out, beyond the whole
// model in front, and hovers, clicks and the frame found nothing. The near end now follows the part in front.
TEST_P(FarBehindTheEye, LeavesTheBoxInFrontShownAndPicked) {
    testing::LogCapture log("morvela.widgets.vistora");
    viewer.set_background_color({0, 0, 0});
    GetParam().add(model);
    const Handle(Graphic3d_Camera)& camera = viewer._view->Camera();
    const gp_Pnt top(10, 10, 20);  // the middle of the box's top, facing the eye
    const double depth = look_at_the_box_in_perspective(top);
    EXPECT_LT(camera->ZNear(), depth);
    EXPECT_GT(camera->ZFar(), depth);
    const std::optional<QPointF> at = viewer.world_to_widget({top.X(), top.Y(), top.Z()});
    ASSERT_TRUE(at.has_value());
    const QPoint pixel = at->toPoint();
    const QColor shown = testing::grab_screen(&viewer, viewer._view).pixelColor(pixel);
    EXPECT_GT(shown.red() + shown.green() + shown.blue(), 150) << "the box is not drawn at " << pixel.x() << ", " << pixel.y();

    mouse(QEvent::MouseMove, pixel, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(viewer.get_selection_service()->get_hovered_shape_id(*viewer.get_view_service()), box);
    expect_click_selects_box(pixel);
    EXPECT_FALSE(log.has(QtWarningMsg, QStringLiteral("Vistora::"))) << qPrintable(log.messages().value(0).text);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FarBehindTheEye,
    ::testing::Values(FarShape{"PolylineVertex",
                               [](InMemoryGeometryManager& model) {
                                   ASSERT_TRUE(model.add_polyline({{-30, 30, 0}, {-20, 40, 0}, {1e12, 1e12, 0}}));
                               }},
                      FarShape{"PlacedBoxInstance",
                               [](InMemoryGeometryManager& model) {
                                   const QString far_box = *model.add_box(20, 20, 20);
                                   model.set_placement(far_box, {1e12, 1e12, -83.7955}, {0, 0, 0});
                               }}),
    [](const ::testing::TestParamInfo<FarShape>& info) { return std::string(info.param.name); });

// Seeds 737301 and 626201: a shape a thousand billion units wide set the perspective depth range far beyond the
// model; the hover right after hiding it, before the next frame, still picked with that range and found nothing
// or a shape it should not. A pick now fits the range to the scene as changed.
TEST_F(FixedCase, APickRightAfterHidingAHugeShapeSeesTheSceneWithoutIt) {
    testing::LogCapture log("morvela.widgets.vistora");
    const QString huge = *model.add_sphere(1.5e12);
    const Handle(Graphic3d_Camera)& camera = viewer._view->Camera();
    const gp_Pnt top(10, 10, 20);  // the middle of the box's top, facing the eye
    const double depth = look_at_the_box_in_perspective(top);
    ASSERT_GT(camera->ZNear(), depth) << "the huge sphere no longer sets the depth range: the case tests nothing";

    viewer.set_shape_visibility(huge, false);
    const std::optional<QPointF> at = viewer.world_to_widget({top.X(), top.Y(), top.Z()});
    ASSERT_TRUE(at.has_value());
    const QPoint pixel = at->toPoint();
    mouse(QEvent::MouseMove, pixel, Qt::NoButton, Qt::NoButton);  // sent at once, before the frame
    EXPECT_EQ(viewer.get_selection_service()->get_hovered_shape_id(*viewer.get_view_service()), box);
    EXPECT_LT(camera->ZNear(), depth);
    expect_click_selects_box(pixel);
    EXPECT_FALSE(log.has(QtWarningMsg, QStringLiteral("Vistora::"))) << qPrintable(log.messages().value(0).text);
}

// Seed 910003: after the wheel had zoomed in some hundred thousand times, the recovery probe's box, a twentieth of
// the view high, was a few millionths of a unit: its mesh deflection fell below what OCC's mesher takes, and
// display_shape threw Standard_NumericError to the caller. Tiny parts are shown, hovered and picked.
TEST_F(FixedCase, ATinyShapeIsShownAndPickedWhereTheViewIsZoomedIn) {
    testing::LogCapture log("morvela.widgets.vistora");
    viewer.set_projection(ViewDirection::TOP);
    for (const double side : {1e-4, 3e-6}) {
        SCOPED_TRACE(side);
        const QString id = QStringLiteral("tiny");
        EXPECT_NO_THROW(viewer.display_shape(BRepPrimAPI_MakeBox(gp_Pnt(30, 30, 30), side, side, side).Shape(), id,
                                             Rgb{0.9, 0.5, 0.1}, true));
        ASSERT_TRUE(viewer.get_shape_info(id).has_value());
        const Handle(Graphic3d_Camera)& camera = viewer._view->Camera();
        camera->SetCenter(gp_Pnt(30 + side / 2, 30 + side / 2, 30 + side));
        camera->SetScale(side * 20);
        viewer.update_display();
        QCoreApplication::processEvents();
        const std::optional<QPointF> at = viewer.world_to_widget({30 + side / 2, 30 + side / 2, 30 + side});
        ASSERT_TRUE(at.has_value());
        mouse(QEvent::MouseMove, at->toPoint(), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(viewer.get_selection_service()->get_hovered_shape_id(*viewer.get_view_service()), id);
        viewer.erase_shape(id);
        viewer.fit_all();
    }
    EXPECT_FALSE(log.has(QtWarningMsg, QStringLiteral("Vistora::"))) << qPrintable(log.messages().value(0).text);
}

// The gizmo with its arm length in view.
struct InspectedGizmo : Gyrell {
    using Gyrell::_trihedron_len_world;
    using Gyrell::Gyrell;
};

// The gizmo on a view of its own, as the gizmo's random input drives it: a box at the origin, seen from a corner.
class GizmoCase : public ::testing::TestWithParam<Graphic3d_Camera::Projection> {
protected:
    GizmoCase() : gizmo(view.context(), view.view()) {
        view.context()->Display(new AIS_Shape(BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, -10), 20, 20, 20).Shape()),
                                AIS_Shaded, 0, false);
        view.view()->SetProj(V3d_XposYnegZpos);
        view.view()->Camera()->SetProjectionType(GetParam());
        view.view()->FitAll(0.2, false);
        view.view()->Redraw();
    }

    testing::OccView view{560, 420};
    InspectedGizmo gizmo;
};

// Seeds 77, 78 and 80 of the gizmo: a frame with directions of 1e15 and 1e300 drew the shafts and rings that far
// out; the view's depth range followed them, and the gizmo shown again in the world frame could be neither drawn
// nor picked (the orthographic run fails without the fix). Seed 79: a gizmo shown a thousand billion units away in
// perspective, sized on the near plane, grew with the depth range it pushed out until it lay in front of the near
// plane; from this freshly framed view the near plane came back by itself, so the perspective run guards rather
// than reproduces it (the gizmo's own tests reproduce it). After each, the gizmo shown where the camera looks has
// an arrow a hover finds, a press takes and a drag moves.
TEST_P(GizmoCase, TheGizmoShownAgainAfterAFarFrameIsPickedAndDragged) {
    const struct {
        const char* what;
        Vec3 origin, x, y, z;
    } frames[] = {
        {"seed 77", {13.3124, -7.56975, 6.16288}, {-1e-300, -0.643066, 1e15}, {-0.852792, -1e12, -1e300},
         {-0.242427, 0.315, -0.30505}},
        {"seed 80", {-32.7855, 1e12, 41.8492}, {0.497704, -0.092308, 0.24182}, {-0.678321, -0.81513, 0.9992},
         {0.395667, 1.79769e308, 1e12}},
        {"seed 79", {1e12, -50.5516, -20.1474}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"seed 78", {1e15, -32.7937, 45.1661}, {0.994536, -0.104391, 0}, {0.104391, 0.994536, 0}, {0, 0, 1}},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(probe_gizmo(gizmo, view.view()), std::nullopt) << "before";
        gizmo.show(f.origin, f.x, f.y, f.z);
        QCoreApplication::processEvents();
        view.view()->Redraw();
        EXPECT_EQ(probe_gizmo(gizmo, view.view()), std::nullopt);
        // The view frames what it shows again: the box and the gizmo, nothing far away.
        view.view()->Redraw();
        EXPECT_LT(view.view()->Camera()->ZFar(), 1e4);
    }
}

// Seed 932001 of the gizmo: a press on an arrow during a ring drag (its release never came) started an axis drag
// beside the ring drag. A cancel ended only the ring drag; the stale axis drag then took over the next ring press,
// and dragging moved by nothing. A press now ends the running drag first.
TEST_P(GizmoCase, APressOnAnArrowDuringARingDragLeavesOneDragThatACancelEnds) {
    gizmo.show({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    QCoreApplication::processEvents();
    const double len = gizmo._trihedron_len_world;
    const double r = len * Gyrell::RING_RADIUS_RATIO * std::sqrt(0.5);
    const std::optional<QPointF> ring = project_to_view(view.view(), Vec3{r, r, 0});
    const std::optional<QPointF> tip = project_to_view(view.view(), Vec3{len, 0, 0});
    ASSERT_TRUE(ring && tip);
    const QPoint on_ring = to_pixel(*ring);
    const QPoint on_tip = to_pixel(*tip);
    ASSERT_TRUE(gizmo.handle_press(on_ring.x(), on_ring.y()));
    ASSERT_TRUE(gizmo.is_dragging_ring());
    gizmo.handle_drag(on_ring.x(), on_ring.y() - 20);

    ASSERT_TRUE(gizmo.handle_press(on_tip.x(), on_tip.y()));
    EXPECT_TRUE(gizmo.is_dragging_axis());
    EXPECT_FALSE(gizmo.is_dragging_ring());
    gizmo.cancel_drag();
    EXPECT_FALSE(gizmo.is_dragging_axis() || gizmo.is_dragging_ring());
    EXPECT_EQ(probe_gizmo(gizmo, view.view()), std::nullopt);
}

// Seed 931001 of the gizmo: a camera looking nearly along -Z puts the Z arrow's tip 9 pixels from the origin on
// screen, within the pick radius of the X arrow's shaft next to the origin. The recovery probe walked out along X,
// pressed the first arrow a hover found there (Z) and dragged across it, which moves nothing. The probe now walks
// on to the tip of the arrow it walks along.
TEST(GizmoSeenAlongAnArrow, TheProbeDragsEachArrowAlongItsOwnDirection) {
    testing::OccView view{560, 420};
    Gyrell gizmo(view.context(), view.view());
    const Handle(Graphic3d_Camera)& camera = view.view()->Camera();
    camera->SetProjectionType(Graphic3d_Camera::Projection_Orthographic);
    camera->SetEyeAndCenter(gp_Pnt(1.960261622645173, -1.9768425600947257, 61.704051420396269),
                            gp_Pnt(1.8873952402179199, 2.8681315960813771, 0.36001971893035289));
    camera->SetUp(gp_Dir(-0.014991186033040997, 0.99678214398835729, 0.078744026867417119));
    camera->SetScale(72.824787332347839);
    view.view()->Redraw();

    EXPECT_EQ(probe_gizmo(gizmo, view.view()), std::nullopt);
    // What misled the old probe: just right of the origin, the hover finds the Z arrow, whose tip is there.
    const std::optional<QPointF> origin = project_to_view(view.view(), Vec3{1.8873952402179199, 2.8681315960813771,
                                                                            0.36001971893035289});
    ASSERT_TRUE(origin.has_value());
    const QPoint by_origin = to_pixel(*origin) + QPoint(4, 0);
    EXPECT_EQ(gizmo.handle_hover(by_origin.x(), by_origin.y()), QStringLiteral("z"));
}

INSTANTIATE_TEST_SUITE_P(Projections, GizmoCase,
                         ::testing::Values(Graphic3d_Camera::Projection_Orthographic,
                                           Graphic3d_Camera::Projection_Perspective),
                         [](const auto& info) {
                             return std::string(info.param == Graphic3d_Camera::Projection_Orthographic ? "Orthographic"
                                                                                                         : "Perspective");
                         });

}  // namespace
}  // namespace morvela::fuzz
