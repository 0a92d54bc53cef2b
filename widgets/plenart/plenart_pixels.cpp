// Conversions a host asks for between widget pixels and sketch plane points. Both answer none rather than fail
// when the view has no window or the sketch service is absent.
#include <plenart/plenart.h>

#include <host/pixels.h>

#include <cmath>
#include <limits>

namespace morvela {

namespace {

// A pixel this far out (device pixels) has no integer view pixel to convert.
constexpr double MAX_PIXEL = std::numeric_limits<int>::max() / 2.0;

}  // namespace

std::optional<UV> Plenart::widget_to_plane(double x, double y) const {
    const double ratio = devicePixelRatioF();
    if (!std::isfinite(x * ratio) || !std::isfinite(y * ratio) || std::abs(x * ratio) >= MAX_PIXEL ||
        std::abs(y * ratio) >= MAX_PIXEL)
        return std::nullopt;
    return _plane_point(QPointF(x, y));
}

std::optional<QPointF> Plenart::plane_to_widget(double u, double v) const {
    if (!_sketch_service) return std::nullopt;
    const auto [u_axis, v_axis] = _sketch_service->plane_local_axes(_plane_props);
    const Vec3 world{_plane_props.origin_x + u * u_axis.x + v * v_axis.x,
                     _plane_props.origin_y + u * u_axis.y + v * v_axis.y,
                     _plane_props.origin_z + u * u_axis.z + v * v_axis.z};
    const std::optional<QPointF> device = view_pixel_of(_view, world);
    if (!device) return std::nullopt;
    return *device / devicePixelRatioF();
}

}  // namespace morvela
