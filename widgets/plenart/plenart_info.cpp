// The text of the info pill: cursor coordinates, the size of the shape being drawn and of the shape under
// the cursor, each number with two decimals.
#include <plenart/plenart.h>

#include "plenart_internal.h"

#include <cmath>

namespace morvela {

using plenart_detail::distance;
using plenart_detail::two_decimals;

// The first line always shows the cursor's plane coordinates. The next lines show the size of the
// shape being drawn, the progress of an arc or polyline, and then the size of the shape under the
// cursor. A rectangle anchored at (1,2) with the cursor at (4,0) reads "W: 3.00  H: 2.00".
QStringList Plenart::_build_overlay_lines(double u, double v) const {
    QStringList lines;
    lines << QStringLiteral("U: ") + two_decimals(u) + QStringLiteral("  V: ") + two_decimals(v);

    // The anchor exists only between the first and second click of the two-click tools, so these
    // lines appear only during that span.
    if (_anchor_point) {
        const UV anchor = *_anchor_point;
        if (_active_tool == DrawingTool::RECTANGLE)
            lines << QStringLiteral("W: ") + two_decimals(std::abs(u - anchor.u)) + QStringLiteral("  H: ") +
                         two_decimals(std::abs(v - anchor.v));
        else if (_active_tool == DrawingTool::CIRCLE)
            lines << QStringLiteral("R: ") + two_decimals(distance(anchor.u, anchor.v, u, v));
        else if (_active_tool == DrawingTool::LINE)
            lines << QStringLiteral("L: ") + two_decimals(distance(anchor.u, anchor.v, u, v));
    }

    // Shows 1 or 2 points, because the third click emits the arc and empties the list.
    if (_active_tool == DrawingTool::ARC && !_arc_points.isEmpty())
        lines << QStringLiteral("Arc pts: ") + QString::number(_arc_points.size()) + QStringLiteral("/2 set");

    // Shows the Enter and Backspace hints that keyPressEvent handles for a polyline in progress.
    if (_active_tool == DrawingTool::POLYLINE && !_poly_points.isEmpty())
        lines << QStringLiteral("Points: ") + QString::number(_poly_points.size()) +
                     QStringLiteral("  (Enter to confirm, Backspace to undo)");

    // Hover sizes come from the stored properties in the sketch manager, not from the drawn
    // geometry. For an arc the chord is the straight distance from start to end, not the arc's
    // length.
    const std::optional<QString> hovered = _get_hovered_shape_id();
    if (hovered && !hovered->isEmpty() && _sketch_manager) {
        if (const std::optional<ManagedShape> shape = _sketch_manager->get_shape(*hovered)) {
            const ShapeProperties& props = shape->properties;
            if (const auto* r = std::get_if<RectangleProperties>(&props))
                lines << QStringLiteral("W: ") + two_decimals(r->width) + QStringLiteral("  H: ") +
                             two_decimals(r->height);
            else if (const auto* c = std::get_if<CircleProperties>(&props))
                lines << QStringLiteral("R: ") + two_decimals(c->radius);
            else if (const auto* l = std::get_if<LineProperties>(&props))
                lines << QStringLiteral("L: ") + two_decimals(distance(l->p1, l->p2));
            else if (const auto* a = std::get_if<ArcProperties>(&props))
                lines << QStringLiteral("Chord: ") + two_decimals(distance(a->start, a->end));
            else if (const auto* p = std::get_if<SketchPolylineProperties>(&props))
                lines << QStringLiteral("Pts: ") + QString::number(p->points_uv.size());
        }
    }
    return lines;
}

}  // namespace morvela
