// The sketch widget's Qt event layer: pan, zoom, hover feedback, selection clicks, move and vertex drags,
// drawing-tool clicks and polyline keys, each event routed in a fixed order of tests.
#include <plenart/plenart.h>

#include "plenart_internal.h"

#include <host/input.h>
#include <host/standard/framed_view.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace morvela {

namespace {

using plenart_detail::beyond_drag_threshold;

// A polyline click that snaps to the same place as the last point, within this tolerance, is
// dropped, so no zero-length segment is added.
constexpr double REPEATED_POINT_TOLERANCE = 1e-9;  // plane units
// The fewest points a polyline needs before Enter can confirm it.
constexpr int MIN_POLYLINE_POINTS = 2;

// MOVE and SELECT are handled alike: a click selects and a drag moves a shape.
bool is_select_tool(DrawingTool tool) { return tool == DrawingTool::SELECT || tool == DrawingTool::MOVE; }

}  // namespace

std::optional<QString> Plenart::_get_hovered_shape_id() const {
    if (!_selection_service || !_view_service) return std::nullopt;
    return _selection_service->get_hovered_shape_id(*_view_service);
}

// Drawing tools place points on release, not on press. The press only records where it happened,
// resets the drag flag, hides the pill and, for the select tools, arms a move.
void Plenart::mousePressEvent(QMouseEvent* event) {
    guarded(plenart_log(), "Plenart::mousePressEvent", [&] {
        _last_pos = to_pixel(event->position());
        _mouse_moved = false;
        _overlay->hide();
        if (is_select_tool(_active_tool) && event->button() == Qt::LeftButton)
            _start_move(_last_pos->x(), _last_pos->y());
    });
}

void Plenart::mouseMoveEvent(QMouseEvent* event) {
    guarded(plenart_log(), "Plenart::mouseMoveEvent", [&] {
        const QPoint pos = to_pixel(event->position());
        const int x = pos.x();
        const int y = pos.y();

        // Hover runs only when no button at all is held. Any held button takes the drag branch
        // below.
        if (event->buttons() == Qt::NoButton) {
            // Hover: highlight, polyline vertex markers, info pill and drawing preview, all transient.
            const ImmediateOnlyScope transients_only;
            std::optional<QString> hovered;
            // When selection is off, hovered stays empty, which clears any polyline markers shown.
            if (!_view.IsNull() && _selection_service && _selection_service->is_enabled()) {
                const QPoint pixel = _view_pixel(QPointF(x, y));
                _selection_service->move_to(pixel.x(), pixel.y(), _view, true);
                if (_view_service) hovered = _selection_service->get_hovered_shape_id(*_view_service);
            }
            // Markers are rebuilt only when the hovered ID changes. Moving within the same
            // polyline keeps the markers sized as they were when the pointer entered it.
            if (hovered != _hovered_polyline_id) {
                const SketchPolylineProperties* polyline = nullptr;
                std::optional<ManagedShape> shape;
                if (hovered && !hovered->isEmpty() && _sketch_manager) shape = _sketch_manager->get_shape(*hovered);
                if (shape && shape->shape_type == ShapeType::SKETCH_POLYLINE)
                    polyline = std::get_if<SketchPolylineProperties>(&shape->properties);
                if (polyline) {
                    _show_polyline_vertex_markers(polyline->points_uv, x, y);
                    _hovered_polyline_id = hovered;
                    update_display();
                } else if (_vertex_marker_count != 0) {
                    _clear_polyline_vertex_markers();
                    _hovered_polyline_id.reset();
                    update_display();
                }
            }
            if (_view.IsNull()) return;
            const std::optional<UV> plane = _plane_point(QPointF(x, y));
            // A cursor with no plane point empties the pill and skips the drawing preview.
            if (!plane) {
                _overlay->clear();
                return;
            }
            // The pill and the preview use snapped coordinates, so they show exactly where a click
            // would put the point.
            const UV uv = _apply_snap(plane->u, plane->v);
            _overlay->update_info(_build_overlay_lines(uv.u, uv.v), x, y);
            if (_drawing_in_progress() && !is_select_tool(_active_tool)) _update_preview(uv.u, uv.v);
            return;
        }

        // Drag: move or vertex drag, middle-button pan.
        if (!_view_service || !_last_pos) return;
        // The step is measured from the previous event, not from the press, because _last_pos is
        // updated at the end of each drag event.
        const int dx = x - _last_pos->x();
        const int dy = y - _last_pos->y();
        // Once set, the flag stays set until release, where it tells a drag apart from a click for
        // the drawing tools and for right clicks.
        if (beyond_drag_threshold(QPoint(dx, dy))) _mouse_moved = true;

        if ((event->buttons() & Qt::LeftButton) && is_select_tool(_active_tool) && _move_shape_id &&
            !_view.IsNull()) {
            // Hand jitter within the click threshold of the press keeps the press a click: the move starts
            // only once the pointer has left it, and then follows every motion.
            if (!_move_dragged && _move_press_pos && beyond_drag_threshold(pos - *_move_press_pos))
                _move_dragged = true;
            // Before the pointer leaves the click threshold there is no plane point, so no preview
            // is drawn.
            const std::optional<UV> plane = _move_dragged ? _plane_point(QPointF(x, y)) : std::nullopt;
            if (plane) {
                const ShapeProperties moved = _moved_props(plane->u, plane->v);
                // A missing type falls back to OTHER, for which _preview_move_shape returns a null
                // shape, so no preview is shown.
                const TopoDS_Shape preview = _preview_move_shape(_move_shape_type.value_or(ShapeType::OTHER), moved);
                if (!preview.IsNull()) {
                    const ImmediateOnlyScope transients_only;
                    erase_shape(PREVIEW_SHAPE_ID);
                    _show_transient(preview, PREVIEW_SHAPE_ID, PREVIEW_COLOR);
                    update_display();
                }
            }
        } else if (event->buttons() & Qt::MiddleButton) {
            // Pans by this step's delta turned into view pixels. The grid then grows if the view
            // now reaches past it.
            const QPoint delta = _view_pixel(QPointF(dx, dy));
            _view_service->pan(delta.x(), delta.y());
            _grow_grid_to_view();
            _view_service->redraw();
        }
        _last_pos = pos;
    });
}

void Plenart::mouseReleaseEvent(QMouseEvent* event) {
    guarded(plenart_log(), "Plenart::mouseReleaseEvent", [&] {
        // The flag is read before being reset, because every release ends the gesture.
        const bool moved = _mouse_moved;
        _last_pos.reset();
        _mouse_moved = false;
        const QPointF position = event->position();

        if (event->button() == Qt::LeftButton) {
            if (is_select_tool(_active_tool)) {
                // A real drag commits the final properties at the release point to the sketch
                // manager. If the release has no plane point, nothing is committed, but the
                // preview is still removed.
                if (_move_shape_id && !_view.IsNull() && _move_dragged) {
                    if (const std::optional<UV> plane = _plane_point(position)) {
                        const ShapeProperties moved_props = _moved_props(plane->u, plane->v);
                        if (_sketch_manager) _sketch_manager->update_shape(*_move_shape_id, moved_props);
                    }
                    erase_shape(PREVIEW_SHAPE_ID);
                    update_display();
                } else if (!moved || _move_shape_id) {
                    // A press on a shape that never left the click threshold is a click as well.
                    if (_selection_service && _selection_service->is_enabled() && !_view.IsNull()) {
                        const QPoint p = _view_pixel(QPointF(to_pixel(position)));
                        // Ctrl or Shift adds to the current selection; a click without them
                        // replaces it.
                        const bool extend = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
                        _selection_service->select(p.x(), p.y(), _view, !extend);
                        _emit_selection_changed();
                    }
                }
                // Every left release with a select tool disarms the move, whether it committed,
                // clicked or did nothing.
                _reset_move_state();
                return;
            }
            if (moved) return;  // a drag never places a point

            // An arc takes three snapped clicks: start, mid and end. The third click emits them
            // and empties the list.
            if (_active_tool == DrawingTool::ARC) {
                const std::optional<UV> plane = _plane_point(position);
                if (!plane) return;
                _arc_points.append(_apply_snap(plane->u, plane->v));
                if (_arc_points.size() == 3) {
                    const UV s = _arc_points[0];
                    const UV m = _arc_points[1];
                    const UV e = _arc_points[2];
                    _arc_points = QList<UV>();
                    erase_shape(PREVIEW_SHAPE_ID);
                    emit sketch_arc_placement_requested(s.u, s.v, m.u, m.v, e.u, e.v);
                }
                return;
            }
            // Each accepted point is announced with a copy of the whole list. Confirming is left
            // to Enter in keyPressEvent.
            if (_active_tool == DrawingTool::POLYLINE) {
                const std::optional<UV> plane = _plane_point(position);
                if (!plane) return;
                const UV uv = _apply_snap(plane->u, plane->v);
                if (!_poly_points.isEmpty()) {
                    const UV& last = _poly_points.last();
                    if (std::abs(uv.u - last.u) <= REPEATED_POINT_TOLERANCE &&
                        std::abs(uv.v - last.v) <= REPEATED_POINT_TOLERANCE)
                        return;
                }
                _poly_points.append(uv);
                emit polyline_points_changed(QList<UV>(_poly_points));
                return;
            }
            // LINE, RECTANGLE, CIRCLE: two clicks.
            const std::optional<UV> plane = _plane_point(position);
            if (!plane) return;
            const UV uv = _apply_snap(plane->u, plane->v);
            if (!_anchor_point) {
                _anchor_point = uv;
                return;
            }
            const UV first = *_anchor_point;
            _anchor_point.reset();
            erase_shape(PREVIEW_SHAPE_ID);
            emit sketch_placement_requested(_active_tool, first.u, first.v, uv.u, uv.v);
            return;
        }

        // A right release that was not a drag asks for a context menu with the IDs of the selected
        // shapes, collected the same way as in _emit_selection_changed.
        if (event->button() == Qt::RightButton) {
            if (moved || !_selection_service || !_view_service) return;
            QStringList ids;
            for (const Handle(AIS_InteractiveObject)& object : _selection_service->get_selected_shapes()) {
                const std::optional<QString> id = _view_service->get_shape_id_for_ais_shape(object);
                if (id && !id->isEmpty()) ids.append(*id);
            }
            emit context_menu_requested(ids, to_pixel(event->globalPosition()));
        }
    });
}

// Empty, so QWidget's default handler, which forwards to mousePressEvent, does not run for the
// second press of a double click. The release that follows is still handled.
void Plenart::mouseDoubleClickEvent(QMouseEvent*) {}

// Accepted and nothing else: the menu is asked for by the right-button release instead.
void Plenart::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void Plenart::keyPressEvent(QKeyEvent* event) {
    guarded(plenart_log(), "Plenart::keyPressEvent", [&] {
        const int key = event->key();
        // Escape cancels a drawing first, then an armed move. Only when neither applies does it go
        // to the parent widget.
        if (key == Qt::Key_Escape) {
            if (_drawing_in_progress())
                _cancel_drawing();
            else if (_move_shape_id)
                _cancel_move();
            else
                QWidget::keyPressEvent(event);
            return;
        }
        // Only Qt::Key_Return confirms; the keypad's Qt::Key_Enter falls through to the parent.
        // The points stay in place until whoever handles the signal acts on them.
        if (key == Qt::Key_Return && _active_tool == DrawingTool::POLYLINE &&
            _poly_points.size() >= MIN_POLYLINE_POINTS && _polyline_picking) {
            emit polyline_confirm_requested();
            return;
        }
        // Removes the last point and erases the preview. The preview is drawn again on the next
        // hover motion from the remaining points.
        if (key == Qt::Key_Backspace && _active_tool == DrawingTool::POLYLINE && !_poly_points.isEmpty()) {
            _poly_points.removeLast();
            emit polyline_points_changed(QList<UV>(_poly_points));
            erase_shape(PREVIEW_SHAPE_ID);
            update_display();
            return;
        }
        QWidget::keyPressEvent(event);
    });
}

// Angle deltas that give no factor are ignored. After a zoom the grid grows if the view now
// reaches past it.
void Plenart::wheelEvent(QWheelEvent* event) {
    guarded(plenart_log(), "Plenart::wheelEvent", [&] {
        if (!_view_service) return;
        const std::optional<double> factor = wheel_zoom_factor(event->angleDelta());
        if (!factor) return;
        _view_service->zoom(*factor);
        _grow_grid_to_view();
        _view_service->redraw();
    });
}

// Returns true when the gesture was consumed here. Begin, end and rotate gestures are swallowed
// with no effect.
bool Plenart::_gesture_event(QNativeGestureEvent& event) {
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
    case Qt::EndNativeGesture:
    case Qt::RotateNativeGesture:  // the sketch plane never turns
        return true;
    case Qt::ZoomNativeGesture: {
        if (!_view_service) return true;
        // The gesture value is a relative change, so 0.1 zooms by 1.1. A value of -1 or less would
        // give a factor of zero or below, and it is refused.
        const double factor = 1.0 + event.value();
        if (!std::isfinite(factor) || factor <= 0.0) return true;
        const QPoint pixel = _view_pixel(event.position());
        _view_service->zoom_at(factor, pixel.x(), pixel.y());
        _grow_grid_to_view();
        _view_service->redraw();
        return true;
    }
    case Qt::PanNativeGesture: {
        if (!_view_service) return true;
        // The plane follows the fingers, as it follows the pointer in a middle-button drag.
        const QPoint from = _view_pixel(event.position());
        // The pan is the difference between the gesture's position and that position plus its
        // delta, both in view pixels.
        const QPoint to = _view_pixel(event.position() + event.delta());
        _view_service->pan(to.x() - from.x(), to.y() - from.y());
        _grow_grid_to_view();
        _view_service->redraw();
        return true;
    }
    default:
        // Other gesture types are left to the caller.
        return false;
    }
}

// Leaving the widget hides the info pill. Markers and hover state stay until the next motion.
void Plenart::leaveEvent(QEvent* event) {
    guarded(plenart_log(), "Plenart::leaveEvent", [&] {
        _overlay->hide();
        QWidget::leaveEvent(event);
    });
}

}  // namespace morvela
