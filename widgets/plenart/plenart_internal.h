// Internals shared by the sketch widget's source files: its logging category and small plane arithmetic.
#pragma once

#include <host/guard.h>
#include <host/pixels.h>
#include <host/types.h>

#include <QLoggingCategory>
#include <QPoint>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace morvela {

Q_DECLARE_LOGGING_CATEGORY(plenart_log)

namespace plenart_detail {

//! Euclidean distance of two plane points.
inline double distance(const UV& a, const UV& b) { return std::hypot(b.u - a.u, b.v - a.v); }
inline double distance(double u1, double v1, double u2, double v2) { return std::hypot(u2 - u1, v2 - v1); }

//! Pointer motion: a press-move goes beyond a click once it is more than this many pixels away on an axis.
constexpr int DRAG_THRESHOLD_PX = 2;

//! Whether a motion of (dx, dy) pixels is beyond DRAG_THRESHOLD_PX on either axis.
inline bool beyond_drag_threshold(const QPoint& delta) {
    return std::abs(delta.x()) > DRAG_THRESHOLD_PX || std::abs(delta.y()) > DRAG_THRESHOLD_PX;
}

//! A plane point shifted by (du, dv).
inline UV shifted(const UV& p, double du, double dv) { return UV{p.u + du, p.v + dv}; }

//! Fixed-point text with exactly two decimals, correctly rounded from the binary value and independent of the
//! locale (1.5 -> "1.50", -0.004 -> "-0.00", 0.125 -> "0.12"). QString::number rounds exact ties away from zero.
inline QString two_decimals(double value) {
    char text[400];  // the largest double has 309 integer digits
    const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 2);
    return QString::fromLatin1(text, int(result.ptr - text));
}

}  // namespace plenart_detail
}  // namespace morvela
