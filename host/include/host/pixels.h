// Screen-space arithmetic shared by the widgets, total for every input: world points projected to view pixels
// in floating point, pixel distances, and doubles turned into int pixels without overflow.
#pragma once

#include <host/types.h>

#include <V3d_View.hxx>

#include <QPoint>
#include <QPointF>

#include <optional>

namespace morvela {

//! Pixel coordinates are clamped to +-MAX_PIXEL_COORDINATE, far beyond any screen yet small enough that sums,
//! differences and small multiples of two such coordinates stay inside int.
constexpr int MAX_PIXEL_COORDINATE = 1 << 24;  // pixels

//! The nearest whole pixel to a coordinate (halves away from zero, as qRound), clamped to
//! +-MAX_PIXEL_COORDINATE; 0 for NaN.
int to_pixel_coordinate(double value);
//! A point's coordinates by to_pixel_coordinate.
QPoint to_pixel(const QPointF& point);

//! The view pixel (device pixels, origin top left, y down, not rounded) where a world point is drawn: the arithmetic
//! of V3d_View::Convert in floating point on the camera's matrices, so nothing saturates or is clamped. None when
//! the view is null or has no window, the point is not finite, it lies behind a perspective camera's eye, or the
//! result is not finite.
std::optional<QPointF> view_pixel_of(const Handle(V3d_View)& view, const Vec3& point);

//! The view pixel (origin top left, y down) where V3d_View::Convert draws a world point, as a double: the same
//! whole pixel for every point Convert can report, computed without its int saturation. None when the view is
//! null or has no window, the point is not finite, it lies behind a perspective camera's eye, or the result is
//! not finite.
std::optional<QPointF> project_to_view(const Handle(V3d_View)& view, const Vec3& point);

//! Makes OCC draw the view's line widths, marker sizes and text at their size in logical pixels on a screen of the
//! device pixel ratio: its rendering resolution becomes 72 dpi times the ratio (1 for an unusable ratio). OCC then
//! scales text heights by the ratio and line widths by the nearest whole ratio. The caller redraws.
void apply_device_pixel_ratio(const Handle(V3d_View)& view, double ratio);

//! The width to give OCC for a line `width` logical pixels wide in the view. OCC multiplies line widths by the
//! nearest whole ratio of its rendering resolution (see apply_device_pixel_ratio); at a fractional ratio this
//! makes the drawn width the nearest whole number of device pixels to width x ratio instead. At a whole ratio,
//! or without a view, the width itself.
double drawn_line_width(const Handle(V3d_View)& view, double width);

//! The distance between two pixels; +infinity when the first is none, so a missing projection never picks.
double pixel_distance(const std::optional<QPointF>& a, const QPointF& b);

}  // namespace morvela
