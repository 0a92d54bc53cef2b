// Small arithmetic shared by the viewer's concerns: the 2-pixel motion rules, label clamping, whole-unit
// snapping, vertex picking by screen distance, number formatting and the polyline wire builder.
#pragma once

#include <host/straight_edge.h>
#include <host/types.h>

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace morvela::vistora_detail {

constexpr int DRAG_THRESHOLD_PX = 2;          // a motion beyond this many pixels is a drag, not a click
constexpr int LABEL_MARGIN_PX = 5;            // floating labels keep this far inside the widget
constexpr double MIN_SEGMENT_LENGTH = 1e-10;  // world units; shorter segments are not drawn
constexpr double MIN_DISPLACEMENT = 1e-10;    // world units; a commit that moves less changes nothing

//! Gizmo drags: the pointer left a circle of DRAG_THRESHOLD_PX around the drag's start (logical pixels).
inline bool beyond_drag_radius(double dx, double dy) { return std::hypot(dx, dy) > DRAG_THRESHOLD_PX; }

//! Navigation: one motion step exceeded DRAG_THRESHOLD_PX on an axis.
inline bool beyond_step_threshold(int dx, int dy) {
    return std::abs(dx) > DRAG_THRESHOLD_PX || std::abs(dy) > DRAG_THRESHOLD_PX;
}

//! Where a label of the given size, wanted at `desired`, goes so that it keeps LABEL_MARGIN_PX inside an area of
//! the given size; when the area is too small the margin at the top left wins. The desired position may lie
//! anywhere (a point projected far off the view); it is compared in floating point and rounded once clamped.
inline QPoint clamp_label(const QPointF& desired, const QSize& label, const QSize& area) {
    const auto clamp = [](double wanted, int extent, int size) {
        const double upper = double(extent) - size - LABEL_MARGIN_PX;
        return std::max(double(LABEL_MARGIN_PX), std::isnan(wanted) ? upper : std::min(wanted, upper));
    };
    return QPoint(int(std::round(clamp(desired.x(), area.width(), label.width()))),
                  int(std::round(clamp(desired.y(), area.height(), label.height()))));
}

//! The nearest whole number, exact halves to the even neighbour (2.5 -> 2, -3.5 -> -4).
inline double round_half_even(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction < 0.5) return down;
    if (fraction > 0.5) return down + 1.0;
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

//! Each coordinate to the nearest whole number, halves to even.
inline Vec3 snap_to_whole_units(const Vec3& p) {
    return Vec3{round_half_even(p.x), round_half_even(p.y), round_half_even(p.z)};
}

inline bool is_finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

inline double distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

//! Fixed-point text with the given decimals, correctly rounded from the binary value (exact ties to even, as a
//! ".Nf" format does: 12.5 -> "12") and independent of the locale.
inline QString format_fixed(double value, int decimals) {
    char text[400];  // the largest double has 309 integer digits
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(text, int(result.ptr - text));
}

//! The index of the first point within `radius` of `click` among the nearest ones (ties go to the lower index).
inline std::optional<int> nearest_within(const QList<QPointF>& points, const QPointF& click, double radius) {
    std::optional<int> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < points.size(); ++i) {
        const double d = std::hypot(points[i].x() - click.x(), points[i].y() - click.y());
        if (d <= radius && d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

//! Adds to the shape (a wire or a compound being built) the segments from points[i] to points[i + 1] for i in
//! [first, last), with the same skipping rules; returns how many edges it added. Linear in the segments: a drawn
//! wire needs no vertex matching, which would make each added edge cost the whole wire.
inline int add_polyline_segments(const BRep_Builder& builder, TopoDS_Shape& shape, const QList<Vec3>& points,
                                 int first, int last) {
    int edges = 0;
    for (int i = std::max(first, 0); i < last && i + 1 < points.size(); ++i) {
        if (!is_finite(points[i]) || !is_finite(points[i + 1])) continue;
        if (distance(points[i], points[i + 1]) <= MIN_SEGMENT_LENGTH) continue;
        const std::optional<TopoDS_Edge> edge = straight_edge(gp_Pnt(points[i].x, points[i].y, points[i].z),
                                                              gp_Pnt(points[i + 1].x, points[i + 1].y, points[i + 1].z));
        if (!edge) continue;
        builder.Add(shape, *edge);
        ++edges;
    }
    return edges;
}

//! A wire through the points in order, skipping segments of MIN_SEGMENT_LENGTH or less, segments with an end that
//! is not finite; none when no edge was added.
inline std::optional<TopoDS_Wire> build_polyline_wire(const QList<Vec3>& points) {
    const BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    if (add_polyline_segments(builder, wire, points, 0, int(points.size()) - 1) == 0) return std::nullopt;
    return wire;
}

//! The segments from points[i] to points[i + 1] for i in [first, last) as a compound, and how many there are.
inline std::pair<TopoDS_Compound, int> polyline_segments(const QList<Vec3>& points, int first, int last) {
    const BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    const int edges = add_polyline_segments(builder, compound, points, first, last);
    return {compound, edges};
}

}  // namespace morvela::vistora_detail
