// Moving sketch shapes and dragging their control points: arming a move under the cursor, the pure
// property arithmetic of moves and vertex drags, the move preview, and the vertex markers of polylines.
#include <plenart/plenart.h>

#include "plenart_internal.h"

#include <host/standard/framed_view.h>

#include <cmath>

namespace morvela {

using plenart_detail::distance;
using plenart_detail::shifted;

namespace {

// Radius in screen pixels within which a press on a line, arc or polyline grabs a control point
// instead of the whole shape. It is turned into plane units at the press point, so the grab area
// stays the same size on screen at any zoom.
constexpr int CONTROL_POINT_PICK_PX = 8;     // pixels
// Radius of the polyline vertex markers, turned into plane units at the cursor when the markers
// are built. Markers built at one zoom are not resized by a later zoom.
constexpr int VERTEX_MARKER_RADIUS_PX = 5;   // pixels
// Used whenever pixels cannot be turned into plane units: no view, a cursor with no plane point, a
// non-finite distance, or an exception during the conversion.
constexpr double FALLBACK_PLANE_DISTANCE = 10.0;  // plane units, when pixels cannot be converted

// Marker IDs depend only on the index, so clearing can rebuild every ID from the count alone,
// without keeping the IDs themselves.
QString vertex_marker_id(int index) { return Plenart::VERTEX_MARKER_PREFIX + QString::number(index); }

}  // namespace

// Arms a move but does not move anything. Every early return leaves _move_shape_id unset, so the
// later release is treated as a plain click. Markers are cleared first so a drag never starts with
// stale markers on screen.
void Plenart::_start_move(int x, int y) {
    _clear_polyline_vertex_markers();
    if (_view.IsNull() || !_selection_service || !_view_service) return;

    const QPoint pixel = _view_pixel(QPointF(x, y));
    // Refreshes picking at the press point, so the hovered ID read next is the shape under the
    // press and not the one under the last hover position.
    _selection_service->move_to(pixel.x(), pixel.y(), _view, true);
    const std::optional<QString> hovered = _selection_service->get_hovered_shape_id(*_view_service);
    if (!hovered || hovered->isEmpty() || !_sketch_manager) return;
    const std::optional<ManagedShape> ms = _sketch_manager->get_shape(*hovered);
    if (!ms) return;
    const std::optional<UV> uv = _plane_point(QPointF(x, y));
    if (!uv) return;

    // Minus one means a whole-shape move. It is reset before the search so an earlier vertex drag
    // does not carry over.
    _vertex_drag_index = -1;
    // Rectangles and circles give no control points, so pressing on them always starts a
    // whole-shape move.
    const QList<UV> points = _get_control_points_uv(*ms);
    if (!points.isEmpty()) {
        // The reach is measured along the screen's horizontal axis at the press point. If 8 pixels
        // span 0.4 plane units there, a control point closer than 0.4 is grabbed.
        const double reach = _screen_pixel_to_uv_threshold(x, y, CONTROL_POINT_PICK_PX);
        // The first point within reach wins, not the nearest.
        for (int i = 0; i < points.size(); ++i) {
            if (distance(points[i], *uv) < reach) {
                _vertex_drag_index = i;
                break;
            }
        }
    }
    _move_shape_id = *hovered;
    _move_press_pos = QPoint(x, y);
    _move_drag_start = *uv;
    // Snapshot of the properties at the press. Every drag step computes from this snapshot and not
    // from the last preview, so offsets never pile up.
    _move_original_props = ms->properties;
    _move_shape_type = ms->shape_type;
}

// The order of the points is the vertex index that _apply_vertex_move expects: line p1=0 and p2=1;
// arc start=0, mid=1 and end=2; a polyline's own point order.
QList<UV> Plenart::_get_control_points_uv(const ManagedShape& ms) const {
    if (const auto* line = std::get_if<LineProperties>(&ms.properties)) return {line->p1, line->p2};
    if (const auto* arc = std::get_if<ArcProperties>(&ms.properties)) return {arc->start, arc->mid, arc->end};
    if (const auto* polyline = std::get_if<SketchPolylineProperties>(&ms.properties))
        return QList<UV>(polyline->points_uv);
    return {};
}

// Projects the pixel and a point px_threshold pixels to its right onto the plane and returns the
// distance between the two plane points. This is the plane length that px_threshold pixels cover
// at that spot.
double Plenart::_screen_pixel_to_uv_threshold(int x, int y, int px_threshold) const {
    if (_view.IsNull()) return FALLBACK_PLANE_DISTANCE;
    try {
        const std::optional<UV> a = _plane_point(QPointF(x, y));
        const std::optional<UV> b = _plane_point(QPointF(double(x) + px_threshold, y));
        if (!a || !b) return FALLBACK_PLANE_DISTANCE;
        const double d = distance(*a, *b);
        return std::isfinite(d) ? d : FALLBACK_PLANE_DISTANCE;
    } catch (...) {
        return FALLBACK_PLANE_DISTANCE;
    }
}

// Translates the shape by (du, dv). Rectangles and circles shift their local anchor, and lines,
// arcs and polylines shift every point. A line (0,0)-(3,4) moved by (2,-1) becomes (2,-1)-(5,3).
// Any other type is returned unchanged.
ShapeProperties Plenart::_apply_move_offset(const ShapeProperties& props, double du, double dv) const {
    if (const auto* rectangle = std::get_if<RectangleProperties>(&props)) {
        RectangleProperties copy = *rectangle;
        copy.local_u += du;
        copy.local_v += dv;
        return copy;
    }
    if (const auto* circle = std::get_if<CircleProperties>(&props)) {
        CircleProperties copy = *circle;
        copy.local_u += du;
        copy.local_v += dv;
        return copy;
    }
    if (const auto* line = std::get_if<LineProperties>(&props)) {
        LineProperties copy = *line;
        copy.p1 = shifted(copy.p1, du, dv);
        copy.p2 = shifted(copy.p2, du, dv);
        return copy;
    }
    if (const auto* arc = std::get_if<ArcProperties>(&props)) {
        ArcProperties copy = *arc;
        copy.start = shifted(copy.start, du, dv);
        copy.mid = shifted(copy.mid, du, dv);
        copy.end = shifted(copy.end, du, dv);
        return copy;
    }
    if (const auto* polyline = std::get_if<SketchPolylineProperties>(&props)) {
        SketchPolylineProperties copy = *polyline;
        QList<UV> points;
        points.reserve(polyline->points_uv.size());
        for (const UV& p : polyline->points_uv) points.append(shifted(p, du, dv));
        copy.points_uv = points;
        return copy;
    }
    return props;
}

// Replaces the single control point at vertex_index with (u, v). On a line or an arc, an index out
// of range returns the input unchanged. On a polyline, an out-of-range index leaves the points as
// they were.
ShapeProperties Plenart::_apply_vertex_move(const ShapeProperties& props, int vertex_index, double u,
                                            double v) const {
    const UV point{u, v};
    if (const auto* line = std::get_if<LineProperties>(&props)) {
        LineProperties copy = *line;
        if (vertex_index == 0) copy.p1 = point;
        else if (vertex_index == 1) copy.p2 = point;
        else return props;
        return copy;
    }
    if (const auto* arc = std::get_if<ArcProperties>(&props)) {
        ArcProperties copy = *arc;
        if (vertex_index == 0) copy.start = point;
        else if (vertex_index == 1) copy.mid = point;
        else if (vertex_index == 2) copy.end = point;
        else return props;
        return copy;
    }
    if (const auto* polyline = std::get_if<SketchPolylineProperties>(&props)) {
        SketchPolylineProperties copy = *polyline;
        QList<UV> points = polyline->points_uv;
        if (vertex_index >= 0 && vertex_index < points.size()) points[vertex_index] = point;
        copy.points_uv = points;
        return copy;
    }
    return props;
}

// Builds preview geometry on the current plane from the properties. It returns a null shape when
// the sketch service is missing, when the type and the record do not match, or for any other type,
// and callers skip null previews.
TopoDS_Shape Plenart::_preview_move_shape(ShapeType shape_type, const ShapeProperties& props) const {
    if (!_sketch_service) return {};
    // The record must match the type: a mismatched pair has nothing sound to preview.
    if (shape_type == ShapeType::RECTANGLE) {
        if (const auto* r = std::get_if<RectangleProperties>(&props))
            return _sketch_service->create_rectangle_on_plane(_plane_props, r->local_u, r->local_v, r->width,
                                                              r->height, r->filled);
        return {};
    }
    if (shape_type == ShapeType::CIRCLE) {
        if (const auto* c = std::get_if<CircleProperties>(&props))
            return _sketch_service->create_circle_on_plane(_plane_props, c->local_u, c->local_v, c->radius, c->filled);
        return {};
    }
    if (shape_type == ShapeType::LINE) {
        if (const auto* l = std::get_if<LineProperties>(&props))
            return _sketch_service->create_line_on_plane(_plane_props, l->p1, l->p2);
    }
    if (shape_type == ShapeType::ARC) {
        if (const auto* a = std::get_if<ArcProperties>(&props))
            return _sketch_service->create_arc_on_plane(_plane_props, a->start, a->mid, a->end);
    }
    if (shape_type == ShapeType::SKETCH_POLYLINE) {
        if (const auto* p = std::get_if<SketchPolylineProperties>(&props))
            return _sketch_service->create_polyline_on_plane(_plane_props, p->points_uv, p->closed, p->filled);
    }
    return {};
}

// A vertex drag puts the snapped cursor point straight into the grabbed vertex. A whole-shape move
// takes the offset from the drag start and then snaps the moved shape. With drag start (1,1) and
// cursor (3.3,1.2), the original is shifted by (2.3,0.2) before snapping. Without a snapshot, a
// default-constructed value is returned.
ShapeProperties Plenart::_moved_props(double u, double v) const {
    if (!_move_original_props) return {};
    if (_vertex_drag_index >= 0) {
        const UV snapped = _apply_snap(u, v);
        return _apply_vertex_move(*_move_original_props, _vertex_drag_index, snapped.u, snapped.v);
    }
    // The offset comes from unsnapped coordinates; the moved result is snapped as a whole.
    const UV start = _move_drag_start.value_or(UV{u, v});
    return _snap_props(_apply_move_offset(*_move_original_props, u - start.u, v - start.v));
}

// Returns every move field to its unarmed state. A vertex index of minus one means the next arm
// starts as a whole-shape move.
void Plenart::_reset_move_state() {
    _move_shape_id.reset();
    _move_drag_start.reset();
    _move_original_props.reset();
    _move_shape_type.reset();
    _move_dragged = false;
    _move_press_pos.reset();
    _vertex_drag_index = -1;
}

// Does nothing unless a move is armed. The sketch manager is never touched, so the shape keeps the
// properties it had before the press. Only the preview and the info pill are removed.
void Plenart::_cancel_move() {
    if (!_move_shape_id) return;
    const ImmediateOnlyScope transients_only;
    _reset_move_state();
    erase_shape(PREVIEW_SHAPE_ID);
    _overlay->clear();
    update_display();
}

// Puts a filled circle on each point, with a radius taken from 5 pixels at the cursor.
void Plenart::_show_polyline_vertex_markers(const QList<UV>& pts, int x, int y) {
    _clear_polyline_vertex_markers();
    const double r = _screen_pixel_to_uv_threshold(x, y, VERTEX_MARKER_RADIUS_PX);
    for (int i = 0; i < pts.size(); ++i) {
        // Without a sketch service no markers are built, but the count below is still set.
        if (!_sketch_service) break;
        const TopoDS_Shape marker = _sketch_service->create_circle_on_plane(_plane_props, pts[i].u, pts[i].v, r, true);
        if (marker.IsNull()) continue;
        _show_transient(marker, vertex_marker_id(i), VERTEX_MARKER_COLOR);
    }
    // The count is the number of points, even when some markers were skipped, so clearing erases
    // every ID that could have been used.
    _vertex_marker_count = int(pts.size());
}

// Clearing also forgets the hovered polyline, so the next hover over the same polyline builds its
// markers again.
void Plenart::_clear_polyline_vertex_markers() {
    const ImmediateOnlyScope transients_only;
    for (int i = 0; i < _vertex_marker_count; ++i) erase_shape(vertex_marker_id(i));
    _vertex_marker_count = 0;
    _hovered_polyline_id.reset();
}

}  // namespace morvela
