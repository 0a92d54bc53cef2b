// How far a wheel event zooms, by notches.
#include <host/input.h>

#include <cmath>
#include <cstdlib>

namespace morvela {

std::optional<double> wheel_zoom_factor(const QPoint& angle_delta) {
    const int dy = angle_delta.y();
    if (dy == 0) {
        if (angle_delta.x() != 0) return std::nullopt;
        return WHEEL_NOTCH_ZOOM_OUT;
    }
    const double notches = std::abs(static_cast<double>(dy)) / WHEEL_NOTCH_UNITS;
    return std::pow(dy > 0 ? WHEEL_NOTCH_ZOOM_IN : WHEEL_NOTCH_ZOOM_OUT, notches);
}

}  // namespace morvela
