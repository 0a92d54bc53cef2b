// Small arithmetic of precise gizmo drags: snapping a value to an increment, and reading a typed number.
#pragma once

#include <QString>

#include <cmath>
#include <optional>

namespace morvela {

//! Whether a snapping increment can be used: a positive, finite number.
inline bool is_valid_snap_increment(double increment) { return std::isfinite(increment) && increment > 0.0; }

//! The multiple of increment nearest to value (halves away from zero). A value or increment that cannot be
//! snapped (not finite, or an increment that is not positive) and a result that would overflow leave value as it is.
inline double snap_to_increment(double value, double increment) {
    if (!std::isfinite(value) || !is_valid_snap_increment(increment)) return value;
    const double snapped = std::round(value / increment) * increment;
    return std::isfinite(snapped) ? snapped : value;
}

//! The number a typed text reads as: digits with at most one '.' among them and at least one digit, after an
//! optional leading '-' ("12", "-0.5", ".5", "3."). None for anything else ("", "-", ".", "1.2.3", "1-2") and for
//! a number too large for a double.
inline std::optional<double> parse_typed_number(const QString& text) {
    int digits = 0;
    int points = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('-') && i == 0) continue;
        if (c == QLatin1Char('.')) {
            ++points;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);  // QString reads numbers in the C locale
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace morvela
