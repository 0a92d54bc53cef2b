// Wheel cases and touchpad gestures for the widget tests.
#include "input_cases.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace morvela::testing {

// Each case holds a name, the wheel deltas sent in order, and a factor. Eight 15-unit steps and
// two 60-unit steps each add up to one 120-unit notch and share its 1.2.
const std::vector<WheelCase>& wheel_cases() {
    static const std::vector<WheelCase> cases = {
        {"one notch forward", {QPoint(0, 120)}, 1.2},
        {"one notch back", {QPoint(0, -120)}, 0.8},
        {"eight 15-unit steps forward", std::vector<QPoint>(8, QPoint(0, 15)), 1.2},
        {"eight 15-unit steps back", std::vector<QPoint>(8, QPoint(0, -15)), 0.8},
        {"two half notches forward", std::vector<QPoint>(2, QPoint(0, 60)), 1.2},
        {"a sideways swipe", {QPoint(120, 0), QPoint(-45, 0)}, 1.0},
        {"no delta at all", {QPoint(0, 0)}, 0.8},
    };
    return cases;
}

// Multiplies the first argument of each call, read as a number. An empty list gives 1.0, and a
// call with no argument reads as 0, which makes the product 0.
double product_of_factors(const QList<LoggedCall>& zooms) {
    double product = 1.0;
    for (const LoggedCall& zoom : zooms) product *= zoom.args.value(0).toDouble();
    return product;
}

const QPointingDevice* touchpad() {
    static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
    return device;
}

// mapToGlobal takes an integer point, so the fractional part is added back: (10.5, 20.25) maps
// (10, 20), then adds (0.5, 0.25). The accepted flag is cleared first, so the return value reports
// only whether the widget accepted the event.
bool send_gesture(QWidget* widget, Qt::NativeGestureType type, QPointF pos, double value, QPointF delta) {
    const QPointF global = QPointF(widget->mapToGlobal(pos.toPoint())) + (pos - QPointF(pos.toPoint()));
    QNativeGestureEvent event(type, touchpad(), 2, pos, pos, global, value, delta);
    event.setAccepted(false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Brackets the steps with Begin and End at the same position and ignores whether each event was
// accepted.
void send_gesture_sequence(QWidget* widget, Qt::NativeGestureType type, QPointF pos,
                           const std::vector<GestureStep>& steps) {
    send_gesture(widget, Qt::BeginNativeGesture, pos);
    for (const GestureStep& step : steps) send_gesture(widget, type, pos, step.value, step.delta);
    send_gesture(widget, Qt::EndNativeGesture, pos);
}

}  // namespace morvela::testing
