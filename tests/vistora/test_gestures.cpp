// Touchpad gestures as Qt delivers them (native gesture events of a touchpad device): the exact service calls of
// pinch, two-finger pan and rotation, and on a real view the scene point under the fingers staying there, the
// scene following the fingers, the turn about the line of sight and the gizmo keeping its screen size. CTest runs
// the real-view cases again at device pixel ratios 2 and 1.5.
#include "vistora_fixture.h"

#include <cmath>

using namespace morvela;
using namespace morvela::testing;

namespace {

TEST_F(FakeVistoraTest, GesturesCallTheCameraStepsOfTheViewService) {
    // The fingers sit at logical (120, 90); each expected call below gives positions in device
    // pixels.
    const QPointF at(120, 90);
    const double ratio = widget_->devicePixelRatioF();
    // Turns a logical coordinate into the device-pixel text the log shows, rounding after scaling:
    // at ratio 2, 120 becomes "240"; at 1.5, 90 becomes "135".
    const auto view_px = [&](double logical) { return QString::number(qRound(logical * ratio)); };
    const struct {
        Qt::NativeGestureType type;
        double value;
        QPointF delta;
        QStringList calls;
    } cases[] = {
        {Qt::BeginNativeGesture, 0, {}, {}},
        {Qt::EndNativeGesture, 0, {}, {}},
        {Qt::ZoomNativeGesture, 0.25, {},
         {"view.zoom_at(1.25, " + view_px(120) + ", " + view_px(90) + ")", "view.update_plane_display_sizes()",
          "view.redraw()"}},
        {Qt::ZoomNativeGesture, -0.2, {},
         {"view.zoom_at(0.8, " + view_px(120) + ", " + view_px(90) + ")", "view.update_plane_display_sizes()",
          "view.redraw()"}},
        {Qt::ZoomNativeGesture, -1.0, {}, {}},  // a pinch to nothing is no zoom
        {Qt::PanNativeGesture, 0, {7, -5},
         {"view.pan(" + QString::number(qRound(127 * ratio) - qRound(120 * ratio)) + ", " +
              QString::number(qRound(85 * ratio) - qRound(90 * ratio)) + ")",
          "view.redraw()"}},
        {Qt::RotateNativeGesture, 90, {}, {"view.turn(-1.5708)", "view.redraw()"}},
    };
    // The log is cleared before each case, so each expectation sees only the calls of that one
    // gesture. Begin and End expect no calls, but they must still be accepted. The zoom cases show
    // a factor of 1 plus the value (0.25 gives 1.25, -0.2 gives 0.8), and -1.0, whose factor would
    // be 0, makes no call. The pan is the difference of two rounded positions, not the rounded
    // delta: at 1.5, round(190.5) - 180 = 11.
    for (const auto& c : cases) {
        log->clear();
        // The return value is whether the widget accepted the event; an accepted gesture is not
        // passed to the parent.
        EXPECT_TRUE(send_gesture(widget_.get(), c.type, at, c.value, c.delta)) << c.type << " is taken";
        EXPECT_EQ(log->lines(), c.calls) << "gesture " << c.type;
    }
    // A swipe is refused, so Qt offers it to the parent widget.
    EXPECT_FALSE(send_gesture(widget_.get(), Qt::SwipeNativeGesture, at, 0)) << "a swipe is left to the parent";
}

TEST_F(FakeVistoraTest, GesturesNeitherHoverNorPick) {
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    log->clear();
    // Two pinch steps and one pan step. Any hover or pick would show in the log as a call with the
    // "selection." prefix.
    send_gesture_sequence(widget_.get(), Qt::ZoomNativeGesture, QPointF(100, 100), {{0.1, {}}, {0.1, {}}});
    send_gesture_sequence(widget_.get(), Qt::PanNativeGesture, QPointF(100, 100), {{0, {3, 4}}});
    EXPECT_EQ(log->count("selection."), 0) << log->lines().join("\n").toStdString();
    EXPECT_EQ(changed.count(), 0);
}

// Runs against a real view. The ratio is read after the base SetUp, so the tests convert between
// logical and device pixels the same way the widget does.
class HiDpiGestureTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        ratio = widget_->devicePixelRatioF();
        look_down_z(widget_->_view, 60.0);
    }
    //! The scene point (on the plane z = 0 the camera looks at) under a widget position.
    Vec3 scene_point(QPointF logical) const {
        double x = 0, y = 0, z = 0;
        // The view converts device pixels, so the logical position is scaled first.
        const QPoint pixel = (logical * ratio).toPoint();
        widget_->_view->Convert(pixel.x(), pixel.y(), x, y, z);
        // Depth is dropped. With the camera looking straight down Z, x and y do not depend on it.
        return Vec3{x, y, 0.0};
    }
    // The reverse of scene_point: from a scene point to its logical widget position.
    QPointF at(const Vec3& point) const { return widget_->_project_to_widget(point); }

    double ratio = 1.0;
};

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TEST_F(HiDpiGestureTest, PinchZoomsAboutTheFingers) {
    // Two of the finger positions are off-centre, so a zoom about the widget centre would move the
    // point under them and fail.
    for (const QPointF fingers : {QPointF(200, 150), QPointF(650, 480), QPointF(400, 300)}) {
        const Vec3 under = scene_point(fingers);
        const double scale_before = widget_->_view->Camera()->Scale();
        send_gesture_sequence(widget_.get(), Qt::ZoomNativeGesture, fingers, {{0.1, {}}, {0.2, {}}, {-0.05, {}}});
        // The steps compound: 1.1 × 1.2 × 0.95 = 1.254. A larger zoom gives a smaller camera
        // scale, hence before divided by after.
        const double factor = 1.1 * 1.2 * 0.95;
        EXPECT_NEAR(scale_before / widget_->_view->Camera()->Scale(), factor, 1e-6);
        EXPECT_LE(distance(at(under), fingers), 2.0) << "what was under the fingers stays under them";
        // One step of -0.4 is a factor of 0.6, zooming back out about the same fingers.
        send_gesture_sequence(widget_.get(), Qt::ZoomNativeGesture, fingers, {{-0.4, {}}});
        EXPECT_LE(distance(at(under), fingers), 2.0) << "also when zooming out";
    }
}

TEST_F(HiDpiGestureTest, TwoFingerPanMovesTheSceneWithTheFingers) {
    const Vec3 point{5, 5, 0};
    const QPointF before = at(point);
    send_gesture_sequence(widget_.get(), Qt::PanNativeGesture, QPointF(300, 300),
                          {{0, {10, 0}}, {0, {15, -20}}, {0, {-5, 40}}});
    // The three deltas add up to (10 + 15 - 5, 0 - 20 + 40) = (20, 20) logical pixels, and the
    // scene point moves by that sum.
    EXPECT_LE(distance(at(point), before + QPointF(20, 20)), 2.0);
}

TEST_F(HiDpiGestureTest, RotationTurnsTheViewAboutItsLineOfSight) {
    const Vec3 centre = scene_point(QPointF(widget_->width() / 2.0, widget_->height() / 2.0));
    const Vec3 right{centre.x + 10, centre.y, 0};
    const QPointF c = at(centre);
    const double radius = distance(at(right), c);
    // At a radius above 50 pixels, the 2-pixel tolerance below catches a wrong angle or direction.
    ASSERT_GT(radius, 50.0);
    // Qt's rotation is clockwise on screen (y down): a quarter turn brings what was right of the centre below it.
    send_gesture_sequence(widget_.get(), Qt::RotateNativeGesture, c, {{30, {}}, {60, {}}});
    EXPECT_LE(distance(at(centre), c), 2.0) << "the centre stays";
    // Screen y points down, so below the centre is +radius in y.
    EXPECT_LE(distance(at(right), c + QPointF(0, radius)), 2.0);
    const gp_Dir sight = widget_->_view->Camera()->Direction();
    EXPECT_NEAR(sight.Z(), -1.0, 1e-9) << "the line of sight does not move";
}

TEST_F(HiDpiGestureTest, TheGizmoKeepsItsScreenSizeThroughGestures) {
    const Vec3 origin{0, 0, 0};
    widget_->show_shape_gizmo("none", 0, 0, 0, 0, 0, 0);
    const auto x_hit_at = [&](const QPoint& p) {
        // handle_hover takes device pixels, while gizmo_tip gives logical ones.
        const QPoint pixel = (QPointF(p) * ratio).toPoint();
        return widget_->_gizmo->handle_hover(pixel.x(), pixel.y()) == QString("x");
    };
    const double length_before = distance(at(origin), QPointF(gizmo_tip(*widget_, origin, WX)));
    // The pinch zooms in by 1.5 × 1.3 = 1.95, yet the arm's screen length must stay within 2
    // pixels of its length before.
    send_gesture_sequence(widget_.get(), Qt::ZoomNativeGesture, at(origin), {{0.5, {}}, {0.3, {}}});
    EXPECT_TRUE(x_hit_at(gizmo_tip(*widget_, origin, WX))) << "a pinch refreshes the gizmo";
    EXPECT_NEAR(distance(at(origin), QPointF(gizmo_tip(*widget_, origin, WX))), length_before, 2.0);
    send_gesture_sequence(widget_.get(), Qt::RotateNativeGesture, at(origin), {{40, {}}});
    EXPECT_TRUE(x_hit_at(gizmo_tip(*widget_, origin, WX))) << "a rotation refreshes the gizmo";
}

}  // namespace
