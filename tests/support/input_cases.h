// Input shared by the widget tests: the table of wheel deltas and the zoom each must give, and touchpad gestures
// built as Qt delivers them.
#pragma once

#include "call_log.h"

#include <QEvent>
#include <QPoint>
#include <QPointF>

#include <vector>

class QPointingDevice;
class QWidget;

namespace morvela::testing {

//! Wheel events sent one after another and the zoom factor they make together (1 = no zoom).
struct WheelCase {
    const char* name;
    std::vector<QPoint> deltas;  // angleDelta of each event
    double factor;
};

//! One notch each way, a high-resolution wheel's eight 15-unit steps each way, two half notches, a sideways
//! swipe and an event without any delta.
const std::vector<WheelCase>& wheel_cases();

//! The product of the factors of logged view.zoom calls.
double product_of_factors(const QList<LoggedCall>& zooms);

//! A touchpad as the platform registers one (one per process, registered on first use).
const QPointingDevice* touchpad();

//! Sends one native gesture event with a touchpad device at the widget position; returns whether it was accepted.
bool send_gesture(QWidget* widget, Qt::NativeGestureType type, QPointF pos, double value = 0.0,
                  QPointF delta = QPointF());

//! A whole gesture: Begin, each step in turn, End, all at the same position.
struct GestureStep {
    double value = 0.0;
    QPointF delta;
};
void send_gesture_sequence(QWidget* widget, Qt::NativeGestureType type, QPointF pos,
                           const std::vector<GestureStep>& steps);

}  // namespace morvela::testing
