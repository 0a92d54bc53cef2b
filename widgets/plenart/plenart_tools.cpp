// The drawing tools: tool selection, the live preview under the cursor, creating placed shapes through the
// sketch manager, the polyline exchange with the host's dialog, and the return to SELECT afterwards.
#include <plenart/plenart.h>

#include "plenart_internal.h"

#include <host/standard/framed_view.h>

#include <algorithm>
#include <cmath>

namespace morvela {

using plenart_detail::distance;

// Cancels the drawing and any move only when the tool actually changes, so choosing the current
// tool again keeps its points. Choosing POLYLINE again emits polyline_picking_started only once,
// because _begin_polyline_picking returns early while picking.
void Plenart::set_drawing_tool(DrawingTool tool) {
    if (tool != _active_tool) {
        _cancel_drawing();
        _cancel_move();
    }
    _active_tool = tool;
    if (tool == DrawingTool::POLYLINE) _begin_polyline_picking();
}

void Plenart::_auto_switch_to_select() {
    // When the tool is already SELECT, nothing is cancelled, but the signal is still emitted.
    set_drawing_tool(DrawingTool::SELECT);
    emit tool_auto_switched(DrawingTool::SELECT);
}

void Plenart::_cancel_drawing() {
    const ImmediateOnlyScope transients_only;
    // Clears exactly the three things _drawing_in_progress checks, so it reports false afterwards.
    _anchor_point.reset();
    _arc_points = QList<UV>();
    _poly_points = QList<UV>();
    if (_polyline_picking) {
        _polyline_picking = false;
        emit polyline_picking_cancelled();
    }
    _clear_polyline_vertex_markers();
    erase_shape(PREVIEW_SHAPE_ID);
    _overlay->clear();
    update_display();
}

void Plenart::_update_preview(double u, double v) {
    const ImmediateOnlyScope transients_only;
    // Erasing first means each call replaces the last preview. When no shape is built, nothing
    // stays on screen.
    erase_shape(PREVIEW_SHAPE_ID);
    TopoDS_Shape shape;
    const UV cursor{u, v};
    if (_sketch_service) {
        switch (_active_tool) {
        case DrawingTool::LINE:
            if (_anchor_point) shape = _sketch_service->create_line_on_plane(_plane_props, *_anchor_point, cursor);
            break;
        case DrawingTool::RECTANGLE:
            // Corner is the smaller u and v. Example: anchor (3,5) and cursor (1,8) give corner
            // (1,5), w 2, h 3. A zero width or height shows no preview.
            if (_anchor_point) {
                const double w = std::abs(u - _anchor_point->u);
                const double h = std::abs(v - _anchor_point->v);
                if (w > 0 && h > 0)
                    shape = _sketch_service->create_rectangle_on_plane(_plane_props, std::min(_anchor_point->u, u),
                                                                       std::min(_anchor_point->v, v), w, h);
            }
            break;
        case DrawingTool::CIRCLE:
            if (_anchor_point) {
                const double r = distance(*_anchor_point, cursor);
                if (r > 0)
                    shape = _sketch_service->create_circle_on_plane(_plane_props, _anchor_point->u, _anchor_point->v,
                                                                    r);
            }
            break;
        case DrawingTool::ARC:
            // With one arc point the preview is a line to the cursor. With two, the cursor is the
            // arc's third point.
            if (_arc_points.size() == 1)
                shape = _sketch_service->create_line_on_plane(_plane_props, _arc_points[0], cursor);
            else if (_arc_points.size() == 2)
                shape = _sketch_service->create_arc_on_plane(_plane_props, _arc_points[0], _arc_points[1], cursor);
            break;
        case DrawingTool::POLYLINE:
            if (!_poly_points.isEmpty()) {
                // Works on a copy, so the cursor becomes a provisional last vertex without being
                // added to _poly_points.
                QList<UV> points = _poly_points;
                points.append(cursor);
                shape = _sketch_service->create_polyline_on_plane(_plane_props, points);
            }
            break;
        case DrawingTool::SELECT:
        case DrawingTool::MOVE:
            break;
        }
    }
    if (!shape.IsNull()) _show_transient(shape, PREVIEW_SHAPE_ID, PREVIEW_COLOR);
    update_display();
}

void Plenart::_show_transient(const TopoDS_Shape& shape, const QString& shape_id, const Rgb& color) {
    // The layer change is skipped when display fails or there is no view service. Then the preview
    // keeps the default layer.
    if (!display_shape(shape, shape_id, color, false) || !_view_service) return;
    const std::optional<ShapeInfo> info = _view_service->get_shape_info(shape_id);
    const Handle(AIS_InteractiveContext) context = _view_service->get_context();
    if (info && !info->ais_shape.IsNull() && !context.IsNull())
        context->SetZLayer(info->ais_shape, transient_layer(_viewer));
}

// Every call ends in SELECT, even when nothing is created (no manager or degenerate input).
void Plenart::_handle_placement(DrawingTool tool, double u1, double v1, double u2, double v2) {
    if (_sketch_manager) {
        if (tool == DrawingTool::RECTANGLE) {
            const double w = std::abs(u2 - u1);
            const double h = std::abs(v2 - v1);
            if (w > 0 && h > 0) _sketch_manager->create_rectangle(std::min(u1, u2), std::min(v1, v2), w, h);
        } else if (tool == DrawingTool::CIRCLE) {
            // The first point is the centre, so (0,0) to (3,4) gives radius 5.
            const double r = distance(u1, v1, u2, v2);
            if (r > 0) _sketch_manager->create_circle(u1, v1, r);
        } else if (tool == DrawingTool::LINE) {
            // A line whose two endpoints are equal is not created.
            if (u1 != u2 || v1 != v2) _sketch_manager->create_line(UV{u1, v1}, UV{u2, v2});
        }
    }
    _auto_switch_to_select();
}

void Plenart::_handle_arc_placement(double su, double sv, double mu, double mv, double eu, double ev) {
    if (_sketch_manager) _sketch_manager->create_arc(UV{su, sv}, UV{mu, mv}, UV{eu, ev});
    _auto_switch_to_select();
}

void Plenart::_begin_polyline_picking() {
    if (_polyline_picking) return;
    _polyline_picking = true;
    emit polyline_picking_started(QList<UV>(_poly_points));
}

void Plenart::confirm_polyline(bool closed, bool filled) {
    if (!_polyline_picking) return;
    // Copies the points and clears them before emitting, so handlers see no drawing in progress.
    const QList<UV> points = _poly_points;
    _poly_points = QList<UV>();
    // Clearing the flag first keeps the later switch to SELECT from emitting
    // polyline_picking_cancelled.
    _polyline_picking = false;
    erase_shape(PREVIEW_SHAPE_ID);
    // With fewer than two points nothing is requested, but the tool still returns to SELECT.
    if (points.size() >= 2) emit sketch_polyline_placement_requested(points, closed, filled);
    _auto_switch_to_select();
}

void Plenart::_handle_polyline_placement(const QList<UV>& pts, bool closed, bool filled) {
    if (pts.size() >= 2 && _sketch_manager) _sketch_manager->create_sketch_polyline(pts, closed, filled);
    _auto_switch_to_select();
}

void Plenart::cancel_polyline() {
    // This first call emits polyline_picking_cancelled when picking. The switch to SELECT may run
    // _cancel_drawing a second time, which finds nothing left to clear.
    _cancel_drawing();
    _auto_switch_to_select();
}

bool Plenart::_drawing_in_progress() const {
    return _anchor_point.has_value() || !_arc_points.isEmpty() || !_poly_points.isEmpty();
}

}  // namespace morvela
