// The sketch view under a wheel of any resolution and touchpad gestures as Qt delivers them: the exact service
// calls, and on a real view the camera scale of each wheel case, the plane point under the fingers staying there,
// the plane following two fingers and never turning. CTest runs the real-view cases again at ratios 2 and 1.5.
#include "plenart_fixture.h"

#include <Graphic3d_Camera.hxx>

#include <cmath>

using namespace morvela;
using namespace morvela::testing;

namespace {

TEST_F(FakePlenartTest, GesturesZoomAndPanButNeverTurn) {
    const QPointF at(120, 90);
    const double ratio = widget_->devicePixelRatioF();
    const auto px = [&](double logical) { return QString::number(qRound(logical * ratio)); };
    const struct {
        Qt::NativeGestureType type;
        double value;
        QPointF delta;
        QStringList calls;
    } cases[] = {
        {Qt::BeginNativeGesture, 0, {}, {}},
        {Qt::EndNativeGesture, 0, {}, {}},
        {Qt::ZoomNativeGesture, 0.25, {}, {"view.zoom_at(1.25, " + px(120) + ", " + px(90) + ")", "view.redraw()"}},
        {Qt::ZoomNativeGesture, -2.0, {}, {}},
        {Qt::PanNativeGesture, 0, {7, -5},
         {"view.pan(" + QString::number(qRound(127 * ratio) - qRound(120 * ratio)) + ", " +
              QString::number(qRound(85 * ratio) - qRound(90 * ratio)) + ")",
          "view.redraw()"}},
        {Qt::RotateNativeGesture, 90, {}, {}},
    };
    for (const auto& c : cases) {
        log->clear();
        EXPECT_TRUE(send_gesture(widget_.get(), c.type, at, c.value, c.delta)) << "gesture " << c.type;
        EXPECT_EQ(log->lines(), c.calls) << "gesture " << c.type;
    }
}

class HiDpiSketchGestureTest : public StandardPlenartTest {
protected:
    void SetUp() override {
        StandardPlenartTest::SetUp();
        ratio = widget_->devicePixelRatioF();
    }
    //! The plane point under a widget position.
    UV plane_point(QPointF logical) const {
        const QPoint pixel = (logical * ratio).toPoint();
        return *StandardSketchService().screen_to_plane_coords(widget_->_view, plane_, pixel.x(), pixel.y());
    }
    QPointF at(const UV& p) const { return QPointF(px(p.u, p.v)) / ratio; }

    double ratio = 1.0;
};

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TEST_F(HiDpiSketchGestureTest, WheelNotchesScaleTheViewByTheirFactor) {
    for (const WheelCase& c : wheel_cases()) {
        const double before = widget_->_view->Camera()->Scale();
        for (const QPoint& delta : c.deltas) wheel(widget_.get(), delta, QPoint(400, 300));
        EXPECT_NEAR(before / widget_->_view->Camera()->Scale(), c.factor, 1e-9) << c.name;
    }
}

TEST_F(HiDpiSketchGestureTest, PinchZoomsAboutTheFingersAndPanFollowsThem) {
    for (const QPointF fingers : {QPointF(150, 120), QPointF(700, 500)}) {
        const UV under = plane_point(fingers);
        send_gesture_sequence(widget_.get(), Qt::ZoomNativeGesture, fingers, {{0.3, {}}, {0.2, {}}});
        EXPECT_LE(distance(at(under), fingers), 2.0) << "the plane point under the fingers stays there";
    }
    const UV point = plane_point(QPointF(400, 300));
    const QPointF before = at(point);
    send_gesture_sequence(widget_.get(), Qt::PanNativeGesture, QPointF(400, 300), {{0, {12, 5}}, {0, {8, -30}}});
    EXPECT_LE(distance(at(point), before + QPointF(20, -25)), 2.0);

    const gp_Dir up = widget_->_view->Camera()->Up();
    send_gesture_sequence(widget_.get(), Qt::RotateNativeGesture, QPointF(400, 300), {{45, {}}});
    EXPECT_TRUE(widget_->_view->Camera()->Up().IsEqual(up, 1e-12)) << "the sketch view never turns";
}

}  // namespace
