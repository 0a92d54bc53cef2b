// Projection of world points to a bound view's pixels in floating point.
#include <host/standard/view_pixels.h>

#include <Graphic3d_Camera.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cmath>

namespace morvela {

std::optional<QPointF> view_pixel_of(const Handle(V3d_View)& view, const Vec3& point) {
    if (view.IsNull() || view->Window().IsNull()) {
        return std::nullopt;
    }
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        return std::nullopt;
    }
    const Handle(Graphic3d_Camera)& camera = view->Camera();
    const gp_Pnt world(point.x, point.y, point.z);
    if (!camera->IsOrthographic() && gp_Vec(camera->Eye(), world).Dot(gp_Vec(camera->Direction())) <= 0.0) {
        return std::nullopt;
    }
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view->Window()->Size(width, height);
    const gp_Pnt ndc = camera->Project(world);
    const double x = (ndc.X() + 1.0) * 0.5 * width;
    const double y = height - 1 - (ndc.Y() + 1.0) * 0.5 * height;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    return QPointF(x, y);
}

}  // namespace morvela
