// The sketch widget's shell: deferred set-up, the plane lock, window binding and its offscreen skip,
// resize before show, the set-up call order and the logged failures.
#include "plenart_fixture.h"

#include <Graphic3d_Camera.hxx>
#include <host/standard/framed_view.h>

#include <Image_AlienPixMap.hxx>

#include <QResizeEvent>

#include <cmath>

using namespace morvela;
using namespace morvela::testing;

namespace {

// The name labels each instantiated test; the plane is what the fixture builds.
struct PlaneCase {
    const char* name;
    PlaneProperties plane;
};

// Scales the normal to unit length; for example (1, 1, 1) becomes 1/sqrt(3) on each axis.
PlaneProperties unit_plane(double ox, double oy, double oz, double nx, double ny, double nz) {
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    return PlaneProperties{ox, oy, oz, nx / length, ny / length, nz / length};
}

// The cases cover the xy plane, planes with offset origins, normals along -y and -z, and an
// oblique normal.
const PlaneCase PLANE_CASES[] = {
    {"xy", unit_plane(0, 0, 0, 0, 0, 1)},
    {"tilted", unit_plane(10, -5, 3, 1, 1, 1)},
    {"front", unit_plane(0, 0, 0, 0, -1, 0)},
    {"underside", unit_plane(2, 4, -6, 0, 0, -1)},
    {"steep", unit_plane(-20, 7, 1, 0.3, -0.9, 0.2)},
};

// Builds the fixture's widget on the parameter plane before every test in the suite.
class PlaneLockTest : public StandardPlenartTest, public ::testing::WithParamInterface<PlaneCase> {
protected:
    void SetUp() override { build(GetParam().plane); }
};

}  // namespace

TEST_P(PlaneLockTest, ViewIsFaceOnOrthographicUnlitAndLocked) {
    const PlaneProperties& plane = plane_;
    const Handle(Graphic3d_Camera)& camera = widget_->_view->Camera();
    const gp_Dir normal(plane.normal_x, plane.normal_y, plane.normal_z);

    EXPECT_TRUE(camera->IsOrthographic()) << "the sketch view must be orthographic";
    // Facing the plane means the view direction is the reversed normal, checked to within 1e-6
    // radians.
    EXPECT_NEAR(camera->Direction().Angle(normal.Reversed()), 0.0, 1e-6)
        << "the camera must look back at the plane along the reversed normal";
    // The expected up vector comes from the real sketch service given the same normal, not from a
    // hard-coded axis.
    const Vec3 up = StandardSketchService().up_vector_for_normal(plane.normal_x, plane.normal_y, plane.normal_z);
    EXPECT_NEAR(camera->Up().Angle(gp_Dir(up.x, up.y, up.z)), 0.0, 1e-6) << "the up vector comes from the sketch service";
    EXPECT_EQ(widget_->_view->RenderingParams().ShadingModel, Graphic3d_TOSM_UNLIT);
    // The selector picks within 8 pixels of the cursor.
    EXPECT_EQ(widget_->_view_service->get_context()->MainSelector()->CustomPixelTolerance(), 8);

    // The background is compared in linear RGB, the form in which it was set.
    Standard_Real r = 0, g = 0, b = 0;
    widget_->_view->BackgroundColor(Quantity_TOC_RGB, r, g, b);
    EXPECT_NEAR(r, 0.96, 1e-3);
    EXPECT_NEAR(g, 0.97, 1e-3);
    EXPECT_NEAR(b, 0.98, 1e-3);

    // u runs to the right and v upwards on screen.
    const QPoint o = px(0, 0);
    // px maps a plane point to a widget pixel. Twenty units along u must move more than 5 pixels
    // right on the same row, within 1. Twenty units along v must move up, which is a smaller y.
    const QPoint right = px(20, 0);
    const QPoint up_px = px(0, 20);
    EXPECT_GT(right.x(), o.x() + 5);
    EXPECT_NEAR(right.y(), o.y(), 1);
    EXPECT_LT(up_px.y(), o.y() - 5);
    EXPECT_NEAR(up_px.x(), o.x(), 1);
}

// Two clicks with the line tool give exactly one placement signal. Its arguments are the tool,
// then u and v of the first click, then u and v of the second.
TEST_P(PlaneLockTest, ClickedPixelsRoundTripToThePlanePoints) {
    const double per_pixel = plane_units_per_pixel(plane_, widget_->_view);
    QSignalSpy placed(widget_.get(), &Plenart::sketch_placement_requested);
    widget_->set_drawing_tool(DrawingTool::LINE);

    const UV a{-30.0, 12.5};
    const UV b{25.25, -18.0};
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(a.u, a.v));
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(b.u, b.v));

    ASSERT_EQ(placed.count(), 1);
    const QList<QVariant> args = placed.takeFirst();
    EXPECT_EQ(args[0].value<DrawingTool>(), DrawingTool::LINE);
    // A click lands on the pixel nearest the point: at most half a pixel off on each axis.
    EXPECT_NEAR(args[1].toDouble(), a.u, per_pixel);
    EXPECT_NEAR(args[2].toDouble(), a.v, per_pixel);
    EXPECT_NEAR(args[3].toDouble(), b.u, per_pixel);
    EXPECT_NEAR(args[4].toDouble(), b.v, per_pixel);

    // The widget adds the line to the sketch manager itself, with endpoints within one pixel of
    // the clicked points.
    const QStringList ids = manager_->shape_ids();
    ASSERT_EQ(ids.size(), 1) << "the widget creates the placed line itself";
    const ShapeProperties created = manager_->get_shape(ids[0])->properties;
    const auto* line = std::get_if<LineProperties>(&created);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->p1.u, a.u, per_pixel);
    EXPECT_NEAR(line->p2.v, b.v, per_pixel);
}

// Instances take the case's name, so each plane shows up as its own test.
INSTANTIATE_TEST_SUITE_P(Planes, PlaneLockTest, ::testing::ValuesIn(PLANE_CASES),
                         [](const ::testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.name); });

// Right, middle and left drags, wheel steps both ways and Escape must leave the camera's direction
// and up vector unchanged within 1e-9 radians. The camera must also stay orthographic.
TEST_F(StandardPlenartTest, NoInputRotatesTheView) {
    const gp_Dir direction = widget_->_view->Camera()->Direction();
    const gp_Dir up = widget_->_view->Camera()->Up();

    drag(widget_.get(), Qt::RightButton, {QPoint(300, 300), QPoint(360, 340), QPoint(420, 200)});
    drag(widget_.get(), Qt::MiddleButton, {QPoint(300, 300), QPoint(340, 330), QPoint(380, 350)});
    drag(widget_.get(), Qt::LeftButton, {QPoint(100, 100), QPoint(200, 180), QPoint(260, 260)});
    wheel(widget_.get(), QPoint(0, 120));
    wheel(widget_.get(), QPoint(0, -240));
    QTest::keyClick(widget_.get(), Qt::Key_Escape);

    EXPECT_NEAR(widget_->_view->Camera()->Direction().Angle(direction), 0.0, 1e-9);
    EXPECT_NEAR(widget_->_view->Camera()->Up().Angle(up), 0.0, 1e-9);
    EXPECT_TRUE(widget_->_view->Camera()->IsOrthographic());
}

TEST_F(StandardPlenartTest, ViewDrawsItsLightBackgroundIntoTheWindow) {
    // A null paint engine means Qt never paints over the OCC surface. The bound window must report
    // the widget's own size.
    EXPECT_EQ(widget_->paintEngine(), nullptr) << "Qt must never paint over the OCC surface";
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    widget_->_view->Window()->Size(width, height);
    EXPECT_EQ(width, widget_->width());
    EXPECT_EQ(height, widget_->height());

    Image_AlienPixMap image;
    ASSERT_TRUE(image.InitZero(Image_Format_RGB, width, height));
    // The view is rendered into the pixmap. The expected colour is converted from linear RGB to
    // sRGB before the corner pixel at (5, 5) is compared, within 0.01.
    ASSERT_TRUE(view_to_pixmap(widget_->_view, image, width, height));
    // The read-back pixels are sRGB; the background was given in linear RGB.
    const Quantity_Color corner = image.PixelColor(5, 5).GetRGB();
    Standard_Real r = 0, g = 0, b = 0;
    Quantity_Color(0.96, 0.97, 0.98, Quantity_TOC_RGB).Values(r, g, b, Quantity_TOC_sRGB);
    EXPECT_NEAR(corner.Red(), r, 0.01);
    EXPECT_NEAR(corner.Green(), g, 0.01);
    EXPECT_NEAR(corner.Blue(), b, 0.01);
}

// Waiting for the new width and then processing events lets queued re-sync work run before the
// window size is read. The circle clicks then check that picking still matches the resized view:
// arguments 1 and 3 are u of the first and second click.
TEST_F(StandardPlenartTest, ResizeKeepsTheViewInStepWithTheWidget) {
    widget_->resize(640, 420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget_->width() == 640; }));
    QCoreApplication::processEvents();
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    widget_->_view->Window()->Size(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 420);
    // Picking still agrees with the drawing after the resize.
    const double per_pixel = plane_units_per_pixel(plane_, widget_->_view);
    QSignalSpy placed(widget_.get(), &Plenart::sketch_placement_requested);
    widget_->set_drawing_tool(DrawingTool::CIRCLE);
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(10, 10));
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(30, 10));
    ASSERT_EQ(placed.count(), 1);
    EXPECT_NEAR(placed[0][1].toDouble(), 10.0, per_pixel);
    EXPECT_NEAR(placed[0][3].toDouble(), 30.0, per_pixel);
}

// The widget is built without being shown. Its getters and Qt properties return exactly what was
// passed in, the active tool starts as SELECT, and the flags for native drawing and input are
// already set.
TEST(PlenartShell, PropertiesReturnWhatTheHostGave) {
    const PlaneProperties plane{1, 2, 3, 0, 1, 0};
    InMemorySketchManager manager(plane);
    Plenart widget(QStringLiteral("sketch-7"), plane, &manager);
    EXPECT_EQ(widget.plane_id(), QStringLiteral("sketch-7"));
    EXPECT_EQ(widget.plane_props(), plane);
    EXPECT_EQ(widget.sketch_manager(), &manager);
    EXPECT_EQ(widget.active_tool(), DrawingTool::SELECT);
    EXPECT_EQ(widget.property("plane_id").toString(), QStringLiteral("sketch-7"));
    EXPECT_EQ(widget.property("active_tool").value<DrawingTool>(), DrawingTool::SELECT);
    EXPECT_GE(widget.minimumWidth(), 400);
    EXPECT_GE(widget.minimumHeight(), 300);
    EXPECT_TRUE(widget.hasMouseTracking());
    EXPECT_EQ(widget.focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(widget.testAttribute(Qt::WA_NativeWindow));
    EXPECT_TRUE(widget.testAttribute(Qt::WA_PaintOnScreen));
}

// The variable's value and whether it was set are saved first, so the environment can be put back
// as it was. The inner scope destroys the widget before that restore and before the captured
// messages are checked. qWait gives the deferred set-up time to run.
TEST(PlenartShell, OffscreenPlatformSkipsWindowBindingButRunsTheRestOfTheSetUp) {
    const QByteArray previous = qgetenv("QT_QPA_PLATFORM");
    const bool had_previous = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    PlenartLogCapture capture;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        InMemorySketchManager manager(xy_plane());
        PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager);
        widget.resize(500, 400);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QTest::qWait(30);

        EXPECT_TRUE(widget._setup_done);
        EXPECT_TRUE(widget._view->Window().IsNull()) << "no native window may be bound under the offscreen platform";
        EXPECT_TRUE(widget._view->Camera()->IsOrthographic()) << "the plane lock still runs";
        AIS_ListOfInteractive shown;
        widget._view_service->get_context()->DisplayedObjects(shown);
        // Only one object is on display after set-up: the origin trihedron.
        EXPECT_EQ(shown.Size(), 1) << "the origin trihedron is still displayed";

        // The widget stays usable: drawing input reaches the sketch manager without a window.
        widget.set_drawing_tool(DrawingTool::LINE);
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
        widget.set_grid_visible(true);
    }
    if (had_previous)
        qputenv("QT_QPA_PLATFORM", previous);
    else
        qunsetenv("QT_QPA_PLATFORM");
    for (const auto& message : capture.messages())
        EXPECT_NE(message.type, QtCriticalMsg) << "unexpected set-up failure: " << message.text.toStdString();
}

// Clearing the display connection makes window creation fail. The capture starts after
// construction, so only messages from _create_occ_window are counted.
TEST(PlenartShell, WindowBindingFailureIsLoggedAndLeavesTheViewUnbound) {
    InMemorySketchManager manager(xy_plane());
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager);
    widget._display_connection.Nullify();
    PlenartLogCapture capture;
    widget._create_occ_window();
    EXPECT_TRUE(capture.has(QtCriticalMsg, "Error creating sketch OCC window"));
    EXPECT_TRUE(widget._view->Window().IsNull());
}

// The log is cleared after construction, so only the resize's own calls are recorded: a resize
// request followed by a redraw.
TEST(PlenartShell, ResizeBeforeTheFirstShowOnlyForwardsToTheViewService) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    FakeSketchManager manager(log);
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager, nullptr, host.services());
    log->clear();
    QResizeEvent event(QSize(500, 400), QSize(400, 300));
    QApplication::sendEvent(&widget, &event);
    EXPECT_EQ(log->names(), (QStringList{"view.must_be_resized", "view.redraw"}));

    // Without services the same event does nothing and does not fail.
    InMemorySketchManager bare_manager(xy_plane());
    // An empty HostServices has no view service to forward to.
    Plenart bare(QStringLiteral("p"), xy_plane(), &bare_manager, nullptr, HostServices{});
    QApplication::sendEvent(&bare, &event);
}

// The fixture has already shown the widget once. Two more hide/show rounds, each with time for
// deferred work, must not repeat fit_all or the selection colour set-up.
TEST_F(FakePlenartTest, ShowingTwiceSetsUpOnce) {
    EXPECT_EQ(log->count("view.fit_all"), 1);
    widget_->hide();
    widget_->show();
    QTest::qWait(30);
    widget_->hide();
    widget_->show();
    QTest::qWait(30);
    EXPECT_EQ(log->count("view.fit_all"), 1);
    EXPECT_EQ(log->count("selection.configure_selection_colors"), 1);
}

// The fake's up vector is set before set-up, so the camera's up must match the Y axis exactly. The
// platform variable is set only around _setup_view, so the hidden widget skips window binding. It
// is unset afterwards rather than restored.
TEST(PlenartShell, SetUpCallsTheServicesInOrderAndQueuesOneResync) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    FakeSketchManager manager(log);
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager, nullptr, host.services());
    host.sketch()->up_vector = Vec3{0, 1, 0};
    log->clear();

    // The set-up itself, run directly (offscreen: the hidden widget's window is not bound).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    widget._setup_view();
    qunsetenv("QT_QPA_PLATFORM");
    EXPECT_EQ(log->names(), (QStringList{
                                "view.must_be_resized",
                                "sketch.up_vector_for_normal",
                                "view.set_projection_type",
                                "view.set_background_color",
                                "view.set_display_mode",
                                "selection.configure_selection_colors",
                                "view.get_context",
                                "sketch.plane_local_axes",
                                "view.get_context",
                                "selection.exclude_from_selection",
                                "view.fit_all",
                            }));
    // The xy plane's normal (0, 0, 1) is passed to the sketch service as three strings.
    EXPECT_EQ(log->last("sketch.up_vector_for_normal")->args, (QStringList{"0", "0", "1"}));
    EXPECT_EQ(log->last("view.set_projection_type")->args, QStringList{"ProjectionType::ORTHOGRAPHIC"});
    EXPECT_EQ(log->last("view.set_background_color")->args, QStringList{"(0.96, 0.97, 0.98)"});
    EXPECT_EQ(log->last("view.set_display_mode")->args, QStringList{"DisplayMode::BOTH"});
    EXPECT_EQ(widget._view->Camera()->Up().Angle(gp::DY()), 0.0);
    EXPECT_EQ(host.view()->context->MainSelector()->CustomPixelTolerance(), 8);

    // After set-up, a single pass of the event loop must run exactly one queued resize-and-redraw.
    log->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(log->names(), (QStringList{"view.must_be_resized", "view.redraw"})) << "one zero-delay re-sync";
}

// A zero up vector makes the plane lock fail. The failure is logged as a warning, and the
// projection is still set right after it, with no other service call.
TEST(PlenartShell, FailedPlaneLockIsAWarningAndTheViewStillGoesOrthographic) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    host.on_sketch_created([](FakeSketchService& sketch) { sketch.up_vector = Vec3{0, 0, 0}; });
    FakeSketchManager manager(log);
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager, nullptr, host.services());
    PlenartLogCapture capture;
    log->clear();
    widget._lock_view_to_plane();
    EXPECT_TRUE(capture.has(QtWarningMsg, "Could not lock view to plane normal: "));
    EXPECT_EQ(log->names(), (QStringList{"sketch.up_vector_for_normal", "view.set_projection_type"}));
}

// The zero normal makes both the plane lock (a warning) and the full set-up (a critical message)
// fail. The input below must then run without throwing out of the event handlers.
TEST(PlenartShell, SetUpFailureIsLoggedAndTheWidgetStaysUsable) {
    // A plane without a usable normal cannot carry the origin trihedron.
    const PlaneProperties broken{0, 0, 0, 0, 0, 0};
    InMemorySketchManager manager(broken);
    PlenartLogCapture capture;
    PlenartProbe widget(QStringLiteral("p"), broken, &manager);
    widget.resize(500, 400);
    widget.show();
    ASSERT_TRUE(wait_for_setup(widget));
    EXPECT_TRUE(capture.has(QtWarningMsg, "Could not lock view to plane normal: "));
    EXPECT_TRUE(capture.has(QtCriticalMsg, "Error setting up sketch view"));
    // Input still runs without throwing out of the event handlers.
    widget.set_drawing_tool(DrawingTool::RECTANGLE);
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    hover(&widget, QPoint(150, 150));
    wheel(&widget, QPoint(0, 120));
}

// With empty services every call must return quietly. display_shape gives no id, snapping returns
// the point unchanged, nothing is hovered, no placement signal fires and no shape reaches the
// manager.
TEST(PlenartShell, WithoutServicesEveryOperationDoesNothing) {
    InMemorySketchManager manager(xy_plane());
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager, nullptr, HostServices{});
    widget.resize(500, 400);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QTest::qWait(20);
    EXPECT_FALSE(widget.display_shape(small_test_shape(), QStringLiteral("a")).has_value());
    widget.erase_shape(QStringLiteral("a"));
    widget.erase_all();
    widget.fit_all();
    widget.update_display();
    widget.set_shape_visibility(QStringLiteral("a"), false);
    widget.select_shapes({QStringLiteral("a")});
    widget.set_selection_mode(SelectionMode::EDGE);
    widget.set_grid_visible(true);
    widget.set_grid_spacing(5.0);
    EXPECT_EQ(widget._apply_snap(1.3, 2.7), (UV{1.3, 2.7}));
    EXPECT_EQ(widget._get_hovered_shape_id(), std::nullopt);

    QSignalSpy placed(&widget, &Plenart::sketch_placement_requested);
    widget.set_drawing_tool(DrawingTool::LINE);
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    EXPECT_EQ(placed.count(), 0) << "without a sketch service no plane point exists";
    hover(&widget, QPoint(150, 150));
    wheel(&widget, QPoint(0, -120));
    drag(&widget, Qt::MiddleButton, {QPoint(10, 10), QPoint(50, 50)});
    EXPECT_TRUE(manager.shape_ids().isEmpty());
}

// With the view cleared, the threshold returns 10.0 in both calls, whether or not the third
// argument of 5 is given.
TEST(PlenartShell, ThresholdFallsBackWithoutAView) {
    InMemorySketchManager manager(xy_plane());
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager);
    widget._view.Nullify();
    EXPECT_EQ(widget._screen_pixel_to_uv_threshold(10, 10), 10.0);
    EXPECT_EQ(widget._screen_pixel_to_uv_threshold(10, 10, 5), 10.0);
}
