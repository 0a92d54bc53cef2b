// Both widgets on a host without a display: the offscreen platform and no X server (this program runs with
// DISPLAY unset). They construct, hold and register shapes, keep selection and mode state and emit their signals;
// they draw nothing, and what needs a view in a window answers none or does nothing, without an error.
#include <gyrell/gyrell.h>
#include <plenart/plenart.h>
#include <vistora/vistora.h>

#include <host/standard.h>

#include "log_capture.h"

#include <AIS_InteractiveContext.hxx>
#include <OpenGl_GraphicDriver.hxx>

#include <QApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace morvela;
using namespace morvela::testing;

namespace {

//! The warnings and errors the widgets logged (debug and info messages are allowed).
QStringList problems(const LogCapture& capture) {
    // Only warning, critical and fatal messages are kept, so debug and info chatter never fails a
    // test. The texts are also joined with newlines into the failure message, so each offending
    // message shows on its own line.
    QStringList texts;
    for (const LogCapture::Message& message : capture.messages())
        if (message.type == QtWarningMsg || message.type == QtCriticalMsg || message.type == QtFatalMsg)
            texts << message.text;
    return texts;
}

//! The sketch view with its services opened, to see what it registered.
class SketchProbe : public Plenart {
public:
    using Plenart::Plenart;
    using Plenart::_selection_service;
    using Plenart::_view_service;
};

//! Every kind of pointer and key input at a few places, as a user would give it.
void give_all_input(QWidget* widget) {
    // Three points, each tried in turn. Every drag below ends 30 to the right and 20 below its
    // start, so (200, 150) drags to (230, 170).
    for (const QPoint at : {QPoint(50, 60), QPoint(200, 150), QPoint(390, 290)}) {
        QTest::mouseMove(widget, at);
        // A plain click, a Control click and a double click, so that handlers which branch on the
        // modifier or on the click count are each reached.
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::ControlModifier, at);
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        // Press, move and release with each of the three buttons makes one drag per button from
        // the same start point.
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
            QTest::mousePress(widget, button, Qt::NoModifier, at);
            QTest::mouseMove(widget, at + QPoint(30, 20));
            QTest::mouseRelease(widget, button, Qt::NoModifier, at + QPoint(30, 20));
        }
        // The angle delta of 120 in y is one wheel notch in Qt's eighths of a degree, which is 15
        // degrees. The empty pixel delta makes it look like a mouse wheel, not a touchpad.
        QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the wheel event synchronously, so the widget has handled it before
        // the next point is tried.
        QApplication::sendEvent(widget, &wheel);
    }
    // The keys come after all pointer input, each as a press and a release.
    for (const Qt::Key key : {Qt::Key_R, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Escape}) QTest::keyClick(widget, key);
}

// The fixture refuses to run on a host with a display and provides the window that hosts the
// widget under test.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp skips the test body, so nothing runs against a real display,
        // where the GL path would be taken instead.
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY")) << "this program must run without an X server";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    }

    //! Shows the widget in a host window and lets its deferred set-up run.
    void show_in_window(QWidget* widget) {
        // The layout is parented to window_, and addWidget reparents the widget to the window.
        // From then on the window deletes the widget, which is why the tests hand over raw
        // pointers.
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(widget);
        // The size leaves room for the input points used by give_all_input, whose farthest drag
        // ends at (420, 310).
        window_.resize(900, 700);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // Five passes of event processing let posted events and zero-delay timers queued during
        // show run before the test continues. The count is fixed, not a wait for any condition.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // This window is destroyed with the fixture after each test, taking the laid-out widget with
    // it.
    QWidget window_;
};

}  // namespace

TEST_F(HeadlessTest, ViewerHoldsShapesSelectionAndModesAndDrawsNothing) {
    // Both categories are captured because the test shows a shape gizmo through the viewer, and
    // that gizmo logs under its own category.
    LogCapture capture("morvela.widgets.vistora");
    LogCapture gizmo_capture("morvela.widgets.gyrell");
    InMemoryGeometryManager manager;
    std::unique_ptr<Vistora> owned;
    // Construction is the first step that could need a display, so it is checked on its own.
    ASSERT_NO_THROW(owned = std::make_unique<Vistora>());
    Vistora* viewer = owned.release();  // the host window owns it once laid out
    // The manager's four signals are the only route by which shapes reach the viewer in this test,
    // so every count below reflects these connections.
    QObject::connect(&manager, &GeometryManager::shape_created, viewer, &Vistora::on_shape_created);
    QObject::connect(&manager, &GeometryManager::shape_updated, viewer, &Vistora::on_shape_updated);
    QObject::connect(&manager, &GeometryManager::shape_removed, viewer, &Vistora::on_shape_removed);
    QObject::connect(&manager, &GeometryManager::all_cleared, viewer, &Vistora::on_all_cleared);
    show_in_window(viewer);

    // No display connection, no GL, no window: the viewer draws nothing.
    const Handle(OpenGl_GraphicDriver) driver = Handle(OpenGl_GraphicDriver)::DownCast(viewer->get_viewer()->Driver());
    ASSERT_FALSE(driver.IsNull());
    EXPECT_TRUE(driver->GetDisplayConnection().IsNull());
    EXPECT_TRUE(driver->GetSharedContext().IsNull()) << "no GL context";
    EXPECT_TRUE(viewer->get_view()->Window().IsNull());

    // Shapes arrive, are registered and displayed in the context.
    const QString box = *manager.add_box(10, 20, 30, std::nullopt, "box");
    const QString sphere = *manager.add_sphere(5, Rgb{1, 0, 0}, "sphere");
    const QString plane = *manager.add_plane(Vec3{0, 0, 0}, Vec3{0, 0, 1}, "plane");
    EXPECT_EQ(viewer->get_shape_count(), 3);
    // The expected order is not creation order (sphere was added before plane), so this check
    // depends on how get_all_shapes orders its keys.
    EXPECT_EQ(viewer->get_all_shapes().keys(), (QStringList{box, plane, sphere}));
    const Handle(AIS_InteractiveObject) box_ais = viewer->get_shape_info(box)->ais_shape;
    EXPECT_TRUE(viewer->get_context()->IsDisplayed(box_ais));
    // Visibility is a round trip on a registered shape: hidden, read back, shown, read back.
    viewer->set_shape_visibility(box, false);
    EXPECT_FALSE(viewer->is_shape_visible(box));
    viewer->set_shape_visibility(box, true);
    EXPECT_TRUE(viewer->is_shape_visible(box));
    // The placement change reaches the viewer through shape_updated. Only the continued
    // registration of the shape is checked.
    manager.set_placement(sphere, Vec3{40, 0, 0}, Vec3{0, 0, 45});
    EXPECT_TRUE(viewer->get_shape_info(sphere).has_value());

    // Selection is kept by the context.
    viewer->set_selection_mode(SelectionMode::SURFACE);
    EXPECT_EQ(viewer->get_selection_mode(), SelectionMode::SURFACE);
    // Volume mode is restored before whole shapes are selected.
    viewer->set_selection_mode(SelectionMode::VOLUME);
    viewer->select_shapes({box, sphere});
    EXPECT_EQ(viewer->get_selected_shapes().size(), 2);
    // select_shape replaces the earlier two-shape selection rather than adding to it, so exactly
    // one object remains: box's.
    viewer->select_shape(box);
    ASSERT_EQ(viewer->get_selected_shapes().size(), 1);
    EXPECT_EQ(viewer->get_selected_shapes().front(), box_ais);
    viewer->clear_selection();
    EXPECT_TRUE(viewer->get_selected_shapes().isEmpty());

    // The view operations run on the camera alone.
    viewer->fit_all();
    viewer->set_projection(ViewDirection::TOP);
    viewer->set_projection_type(ProjectionType::ORTHOGRAPHIC);
    viewer->set_display_mode(DisplayMode::BOTH);
    viewer->set_background_gradient(Rgb{0, 0, 0}, Rgb{1, 1, 1});
    viewer->set_global_transparency(0.2);
    viewer->update_display();

    // Modes and their signals.
    QSignalSpy drawing_cancelled(viewer, &Vistora::polyline_drawing_cancelled);
    QSignalSpy edit_cancelled(viewer, &Vistora::polyline_edit_cancelled);
    QSignalSpy edit_completed(viewer, &Vistora::polyline_edit_completed);
    QSignalSpy selection(viewer, &Vistora::shape_selection_changed);
    QSignalSpy menu(viewer, &Vistora::context_menu_requested);
    // The gizmo is shown for box with position and rotation values, and its shape ID is recorded
    // although nothing is drawn.
    viewer->show_shape_gizmo(box, 1, 2, 3, 0, 0, 30);
    EXPECT_EQ(viewer->get_shape_gizmo_id(), box);
    viewer->hide_shape_gizmo();
    EXPECT_EQ(viewer->get_shape_gizmo_id(), std::nullopt);
    viewer->set_polyline_drawing(true);
    EXPECT_TRUE(viewer->is_drawing_polyline());
    // Escape leaves drawing mode and emits exactly one cancellation.
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->is_drawing_polyline());
    EXPECT_EQ(drawing_cancelled.count(), 1);
    const QList<Vec3> points{Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}};
    viewer->set_polyline_edit(QStringLiteral("p"), points, true);
    EXPECT_TRUE(viewer->is_editing_polyline());
    EXPECT_EQ(viewer->get_polyline_points(), points);
    // Calling again with false ends the edit, and this counts as one cancellation.
    viewer->set_polyline_edit(QStringLiteral("p"), {}, false);
    EXPECT_FALSE(viewer->is_editing_polyline());
    EXPECT_EQ(edit_cancelled.count(), 1);
    viewer->set_polyline_edit(QStringLiteral("p"), points, true);
    // The edit is restarted first. The double click position does not matter, since no point can
    // be picked without a window.
    QTest::mouseDClick(viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_EQ(edit_completed.count(), 1) << "a double click confirms the edit";
    // The second argument of the completion signal carries the edited points unchanged.
    EXPECT_EQ(edit_completed[0][1].value<QList<Vec3>>(), points);

    // Input reaches the widget: a click reports the (unchanged) selection, a right click asks for a menu; nothing
    // is picked or projected, and nothing fails.
    viewer->select_shape(box);
    QTest::mouseClick(viewer, Qt::RightButton, Qt::NoModifier, QPoint(120, 80));
    ASSERT_EQ(menu.count(), 1);
    give_all_input(viewer);
    // Only that at least one selection signal came is checked, not how many.
    EXPECT_FALSE(selection.isEmpty());
    viewer->set_polyline_drawing(true);
    give_all_input(viewer);
    // Even with drawing on, no point can be turned into a world position, so none is added.
    EXPECT_TRUE(viewer->get_polyline_points().isEmpty()) << "no point is picked without a window";
    viewer->set_polyline_drawing(false);
    // Both projections need a view in a window, so both answer none.
    EXPECT_EQ(viewer->world_to_widget(Vec3{0, 0, 0}), std::nullopt);
    EXPECT_EQ(viewer->widget_to_world(100, 100), std::nullopt);

    // Removal and clear arrive through the connected manager signals, and the count follows them:
    // three, then two, then none.
    manager.remove_shape(sphere);
    EXPECT_EQ(viewer->get_shape_count(), 2);
    manager.clear();
    EXPECT_EQ(viewer->get_shape_count(), 0);
    // The captures are checked last, so a warning logged at any step above fails the test.
    EXPECT_TRUE(problems(capture).isEmpty()) << problems(capture).join("\n").toStdString();
    EXPECT_TRUE(problems(gizmo_capture).isEmpty()) << problems(gizmo_capture).join("\n").toStdString();
}

TEST_F(HeadlessTest, SketchViewHoldsShapesGridToolsAndSelection) {
    LogCapture capture("morvela.widgets.plenart");
    // The first three values are the plane's origin and the last three its normal, here the plane
    // through the origin facing +z.
    const PlaneProperties plane{0, 0, 0, 0, 0, 1};
    InMemorySketchManager manager(plane);
    // SketchProbe exposes the protected services so registrations can be checked. The window takes
    // ownership once it is laid out.
    auto* sketch = new SketchProbe(QStringLiteral("plane"), plane, &manager);
    show_in_window(sketch);
    EXPECT_TRUE(sketch->get_view()->Window().IsNull());

    const QString rectangle = *manager.create_rectangle(0, 0, 30, 20);
    const QString line = *manager.create_line(UV{-10, -10}, UV{40, 5});
    // The circle's ID is not kept, only its creation checked.
    ASSERT_TRUE(manager.create_circle(5, 5, 3).has_value());
    // Registered with the view service and displayed, with the origin trihedron beside them.
    EXPECT_EQ(sketch->_view_service->get_shape_count(), 3);
    const Handle(AIS_InteractiveObject) rectangle_ais = sketch->_view_service->get_shape_info(rectangle)->ais_shape;
    EXPECT_TRUE(sketch->_view_service->get_context()->IsDisplayed(rectangle_ais));

    QSignalSpy tool_switched(sketch, &Plenart::tool_auto_switched);
    QSignalSpy picking_started(sketch, &Plenart::polyline_picking_started);
    QSignalSpy picking_cancelled(sketch, &Plenart::polyline_picking_cancelled);
    QSignalSpy selection(sketch, &Plenart::shape_selection_changed);
    QSignalSpy menu(sketch, &Plenart::context_menu_requested);

    sketch->set_grid_visible(true);
    sketch->set_snap_enabled(true);
    sketch->set_grid_spacing(5);
    // The minor grid is registered in the view service under a fixed ID, so its presence shows the
    // grid was built.
    EXPECT_TRUE(sketch->_view_service->get_shape_info(Plenart::GRID_MINOR_ID).has_value()) << "the grid is built";
    EXPECT_TRUE(sketch->is_grid_visible());
    EXPECT_TRUE(sketch->is_snap_enabled());
    EXPECT_EQ(sketch->get_grid_spacing(), 5.0);
    // Selection by ID is checked against the selection service itself, not against a widget
    // getter.
    sketch->select_shapes({rectangle, line});
    EXPECT_EQ(sketch->_selection_service->get_selected_shapes().size(), 2);
    sketch->set_selection_mode(SelectionMode::EDGE);
    EXPECT_EQ(sketch->_selection_service->get_mode(), SelectionMode::EDGE);
    sketch->fit_all();

    sketch->set_drawing_tool(DrawingTool::POLYLINE);
    EXPECT_EQ(sketch->active_tool(), DrawingTool::POLYLINE);
    // Choosing the polyline tool starts picking and emits exactly one signal.
    EXPECT_EQ(picking_started.count(), 1);
    give_all_input(sketch);
    EXPECT_TRUE(sketch->get_polyline_points().isEmpty()) << "no plane point is picked without a window";
    // Cancelling emits one cancellation and falls back to the select tool.
    sketch->cancel_polyline();
    EXPECT_EQ(picking_cancelled.count(), 1);
    EXPECT_EQ(sketch->active_tool(), DrawingTool::SELECT);
    // SELECT comes last, so the sketch ends in the select tool with all input given under each
    // tool.
    for (const DrawingTool tool : {DrawingTool::LINE, DrawingTool::RECTANGLE, DrawingTool::CIRCLE, DrawingTool::ARC,
                                   DrawingTool::MOVE, DrawingTool::SELECT}) {
        sketch->set_drawing_tool(tool);
        EXPECT_EQ(sketch->active_tool(), tool);
        give_all_input(sketch);
    }
    QTest::mouseClick(sketch, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
    // The input loops above also press the right button, so the spy may hold several requests. The
    // last one belongs to this click.
    ASSERT_FALSE(menu.isEmpty());
    QStringList offered = menu.last()[0].toStringList();
    // The list is sorted because the order of the selected IDs is not part of what is checked.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{line, rectangle})) << "the selection is kept";
    EXPECT_EQ(sketch->widget_to_plane(100, 100), std::nullopt);
    EXPECT_EQ(sketch->plane_to_widget(1, 1), std::nullopt);

    // Update, remove and clear go through the manager's signals. After clear, even the rectangle's
    // registration is gone.
    ASSERT_TRUE(manager.update_shape(rectangle, RectangleProperties{1, 1, 10, 10, true}));
    EXPECT_TRUE(manager.remove_shape(line));
    manager.clear();
    EXPECT_EQ(sketch->_view_service->get_shape_info(rectangle), std::nullopt);
    EXPECT_TRUE(problems(capture).isEmpty()) << problems(capture).join("\n").toStdString();
}

TEST_F(HeadlessTest, GizmoOnAHeadlessViewShowsMovesAndPicksNothing) {
    // The viewer is never put in a window, so its view has none.
    Vistora viewer;
    // The gizmo draws into the viewer's own context and view.
    Gyrell gizmo(viewer.get_context(), viewer.get_view());
    QSignalSpy hover(&gizmo, &Gyrell::hover_changed);
    gizmo.show(Vec3{1, 2, 3}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1});
    EXPECT_TRUE(gizmo.is_visible());
    gizmo.move(Vec3{4, 5, 6});
    EXPECT_EQ(gizmo.origin(), (Vec3{4, 5, 6}));
    // Press and hover both need a pick through a windowed view, so they report nothing at any
    // pixel.
    EXPECT_FALSE(gizmo.handle_press(100, 100));
    EXPECT_EQ(gizmo.handle_hover(100, 100), std::nullopt);
    gizmo.refresh();
    gizmo.hide();
    EXPECT_FALSE(gizmo.is_visible());
}
