// Projection of world points to a bound view's pixels in floating point.
#include <host/standard/view_pixels.h>

#include <Graphic3d_Camera.hxx>
#include <Graphic3d_Vec4.hxx>

#include <cmath>

namespace morvela {

std::optional<QPointF> view_pixel_of(const Handle(V3d_View)& view, const Vec3& point) {
    if (view.IsNull() || view->Window().IsNull()) {
        return std::nullopt;
    }
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        return std::nullopt;
    }
    // The camera's own matrices, applied here rather than through Graphic3d_Camera::Project, which clamps
    // coordinates beyond 1e15 and so projects far points to the wrong place.
    const Handle(Graphic3d_Camera)& camera = view->Camera();
    const Graphic3d_Vec4d clip =
        camera->ProjectionMatrix() * (camera->OrientationMatrix() * Graphic3d_Vec4d(point.x, point.y, point.z, 1.0));
    // w is the distance ahead of a perspective eye (1 for an orthographic camera): nothing behind it is drawn.
    if (!(clip.w() > 0.0)) {
        return std::nullopt;
    }
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view->Window()->Size(width, height);
    // V3d_View::Convert's arithmetic, without its rounding to integers.
    const double x = (clip.x() / clip.w() + 1.0) * 0.5 * width;
    const double y = height - 1 - (clip.y() / clip.w() + 1.0) * 0.5 * height;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    return QPointF(x, y);
}

}  // namespace morvela
