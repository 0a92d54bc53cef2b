// Input arithmetic shared by the widgets: how far a wheel event zooms.
#pragma once

#include <QPoint>

#include <optional>

namespace morvela {

//! Units of QWheelEvent::angleDelta in one notch of a standard wheel.
constexpr int WHEEL_NOTCH_UNITS = 120;
//! Zoom factor of one whole notch forward.
constexpr double WHEEL_NOTCH_ZOOM_IN = 1.2;
//! Zoom factor of one whole notch back.
constexpr double WHEEL_NOTCH_ZOOM_OUT = 0.8;

//! The zoom factor of a wheel event's angle delta: a notch (120 units) forward zooms by 1.2, back by 0.8, any
//! other vertical delta by the same fraction of a notch (1.2^(d/120) forward, 0.8^(|d|/120) back), so that eight
//! 15-unit events of a high-resolution wheel zoom as far as one notch. An event with no delta at all zooms out by
//! one notch; a horizontal-only delta (a sideways swipe or tilt) does not zoom: none.
std::optional<double> wheel_zoom_factor(const QPoint& angle_delta);

}  // namespace morvela
