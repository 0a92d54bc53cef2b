// Where a world point is drawn in a bound view, computed in floating point for every input.
#pragma once

#include <host/types.h>

#include <V3d_View.hxx>

#include <QPointF>

#include <optional>

namespace morvela {

//! The view pixel (device pixels, origin top left, not rounded) where a world point is drawn: the arithmetic of
//! V3d_View::Convert in floating point on the camera's matrices, so nothing saturates or is clamped. None for a
//! null view or one without a window, a point that is not finite or lies behind the eye of a perspective camera,
//! and a result too large to represent.
std::optional<QPointF> view_pixel_of(const Handle(V3d_View)& view, const Vec3& point);

}  // namespace morvela
