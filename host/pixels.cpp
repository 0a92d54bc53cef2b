// Screen-space arithmetic: clamped pixel rounding and a projection to view pixels that no input can overflow.
#include <host/pixels.h>

#include <Aspect_Window.hxx>
#include <Graphic3d_Camera.hxx>
#include <Graphic3d_Mat4d.hxx>
#include <Graphic3d_RenderingParams.hxx>
#include <Graphic3d_Vec4.hxx>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double MAX_DEVICE_PIXEL_RATIO = 16.0;  // beyond any screen; keeps OCC's resolution small
}  // namespace

namespace morvela {

int to_pixel_coordinate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double clamped = std::clamp(value, -double(MAX_PIXEL_COORDINATE), double(MAX_PIXEL_COORDINATE));
    return static_cast<int>(std::round(clamped));
}

QPoint to_pixel(const QPointF& point) { return QPoint(to_pixel_coordinate(point.x()), to_pixel_coordinate(point.y())); }

std::optional<QPointF> view_pixel_of(const Handle(V3d_View)& view, const Vec3& point) {
    if (view.IsNull() || view->Window().IsNull()) {
        return std::nullopt;
    }
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        return std::nullopt;
    }
    // The camera's own projection (Graphic3d_Camera::Project), kept homogeneous so that a point behind a
    // perspective eye, which the division would mirror onto the screen, is recognised.
    const Handle(Graphic3d_Camera)& camera = view->Camera();
    const Graphic3d_Vec4d clip =
        camera->ProjectionMatrix() * (camera->OrientationMatrix() * Graphic3d_Vec4d(point.x, point.y, point.z, 1.0));
    if (!(clip.w() > 0.0)) {
        return std::nullopt;
    }
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view->Window()->Size(width, height);
    // V3d_View::Convert's formula, without its conversion to int.
    const double x = (clip.x() / clip.w() + 1.0) * 0.5 * width;
    const double y = height - 1 - (clip.y() / clip.w() + 1.0) * 0.5 * height;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    return QPointF(x, y);
}

std::optional<QPointF> project_to_view(const Handle(V3d_View)& view, const Vec3& point) {
    const std::optional<QPointF> exact = view_pixel_of(view, point);
    if (!exact) {
        return std::nullopt;
    }
    // Truncated toward zero, as Convert's int conversion does.
    return QPointF(std::trunc(exact->x()), std::trunc(exact->y()));
}

double pixel_distance(const std::optional<QPointF>& a, const QPointF& b) {
    if (!a) {
        return std::numeric_limits<double>::infinity();
    }
    return std::hypot(a->x() - b.x(), a->y() - b.y());
}

void apply_device_pixel_ratio(const Handle(V3d_View)& view, double ratio) {
    if (view.IsNull()) return;
    const double usable = std::isfinite(ratio) && ratio > 0.0 && ratio <= MAX_DEVICE_PIXEL_RATIO ? ratio : 1.0;
    view->ChangeRenderingParams().Resolution =
        static_cast<unsigned int>(std::lround(Graphic3d_RenderingParams::THE_DEFAULT_RESOLUTION * usable));
}

double drawn_line_width(const Handle(V3d_View)& view, double width) {
    if (view.IsNull() || !std::isfinite(width) || width <= 0.0) return width;
    const double ratio = view->RenderingParams().ResolutionRatio();
    const double occ_scale = std::max(1.0, std::floor(ratio + 0.5));  // what OCC multiplies widths by
    if (std::abs(ratio - occ_scale) < 1e-6) return width;
    return std::max(1.0, std::round(width * ratio)) / occ_scale;
}

}  // namespace morvela
