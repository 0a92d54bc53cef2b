// Internals shared by the sketch widget's source files: its logging category and small plane arithmetic.
#pragma once

#include <host/guard.h>
#include <host/types.h>

#include <QLoggingCategory>
#include <QString>

#include <cmath>

namespace morvela {

Q_DECLARE_LOGGING_CATEGORY(plenart_log)

namespace plenart_detail {

//! Euclidean distance of two plane points.
inline double distance(const UV& a, const UV& b) { return std::hypot(b.u - a.u, b.v - a.v); }
inline double distance(double u1, double v1, double u2, double v2) { return std::hypot(u2 - u1, v2 - v1); }

//! A plane point shifted by (du, dv).
inline UV shifted(const UV& p, double du, double dv) { return UV{p.u + du, p.v + dv}; }

//! Fixed-point text with exactly two decimals (1.5 -> "1.50", -0.004 -> "-0.00").
inline QString two_decimals(double value) { return QString::number(value, 'f', 2); }

}  // namespace plenart_detail
}  // namespace morvela
