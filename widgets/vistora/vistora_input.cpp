// The viewer's Qt event routing: each mouse, wheel and key event goes, in a fixed order, to the polyline mode,
// the shape gizmo, camera navigation, hover highlighting or picking and the context-menu request. During a gizmo
// drag, Ctrl snaps the drag and digits, '.', '-' and Backspace type its value.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/input.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

namespace morvela {

using namespace vistora_detail;

namespace {

constexpr int TYPED_TEXT_MAX_CHARS = 24;  // characters a drag takes from the keyboard; later ones are dropped

bool is_axis_tag(const QString& tag) {
    return tag == QLatin1String("x") || tag == QLatin1String("y") || tag == QLatin1String("z");
}

//! The hover cursor rule: a move cursor over an arrow, an open hand over a ring, the default elsewhere.
void apply_hover_cursor(QWidget* widget, Gyrell* gizmo, const QPoint& view_pixel) {
    const std::optional<QString> tag = gizmo->handle_hover(view_pixel.x(), view_pixel.y());
    if (tag && is_axis_tag(*tag))
        widget->setCursor(Qt::SizeAllCursor);
    else if (tag)
        widget->setCursor(Qt::OpenHandCursor);
    else
        widget->unsetCursor();
}

//! The character a key types into a running drag's value: a digit, '.' or '-' (main keyboard or keypad).
std::optional<QChar> typed_character(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QChar(u'0' + (key - Qt::Key_0));
    if (key == Qt::Key_Period) return QLatin1Char('.');
    if (key == Qt::Key_Minus) return QLatin1Char('-');
    return std::nullopt;
}

bool snapping_held(const QInputEvent& event) { return event.modifiers().testFlag(Qt::ControlModifier); }

}  // namespace

void Vistora::mousePressEvent(QMouseEvent* event) {
    guarded(vistora_log(), "Vistora::mousePressEvent", [&] {
        const QPoint pixel = _view_pixel(event->position());
        _last_pos = to_pixel(event->position());
        _mouse_moved = false;
        _swallow_release = false;  // a double click without its release (synthetic input) swallows nothing

        const bool left = event->button() == Qt::LeftButton;
        bool gizmo_pressed = false;
        if ((_polyline_drawing || _polyline_edit_mode) && left) {
            gizmo_pressed = _polyline_gizmo_active();
        } else if (_shape_gizmo_id && _gizmo->is_visible() && left) {
            gizmo_pressed = true;
        }
        if (gizmo_pressed) {
            _gizmo->set_snapping(snapping_held(*event));
            // The keys of a drag (snapping, typed values) must reach this widget, whatever had the focus.
            if (_gizmo->handle_press(pixel.x(), pixel.y())) setFocus(Qt::MouseFocusReason);
        }

        if (_view_service && event->buttons().testFlag(Qt::RightButton)) _view_service->start_rotation(pixel.x(), pixel.y());
    });
}

void Vistora::mouseMoveEvent(QMouseEvent* event) {
    guarded(vistora_log(), "Vistora::mouseMoveEvent", [&] {
        const QPoint pos = to_pixel(event->position());
        const QPoint pixel = _view_pixel(event->position());
        const Qt::MouseButtons buttons = event->buttons();

        if (buttons == Qt::NoButton) {
            if (_polyline_edit_mode) {
                if (_edit_selected_idx)
                    apply_hover_cursor(this, _gizmo, pixel);
                else if (_pick_vertex_screen(pos.x(), pos.y()))
                    setCursor(Qt::PointingHandCursor);
                else
                    unsetCursor();
            } else if (_polyline_drawing && _polyline_points.isEmpty()) {
                if (const std::optional<Vec3> pt = _pick_3d_point(pos.x(), pos.y())) {
                    const Vec3 snapped = snap_to_whole_units(*pt);
                    _show_preview_info(snapped, snapped);
                } else {
                    _preview_info_label->hide();
                }
            } else if (_polyline_drawing) {
                apply_hover_cursor(this, _gizmo, pixel);
            } else if (_shape_gizmo_id && _gizmo->is_visible()) {
                apply_hover_cursor(this, _gizmo, pixel);
            } else if (!_view.IsNull() && _selection_service && _selection_service->is_enabled()) {
                _selection_service->move_to(pixel.x(), pixel.y(), _view, true);
            }
            _last_pos = pos;
            return;
        }

        const bool left = buttons.testFlag(Qt::LeftButton);
        if (left && (_polyline_drawing || _polyline_edit_mode || _shape_gizmo_id)) {
            // Only a running gizmo drag is measured from its start; a left drag next to the gizmo is measured
            // step by step below, like any other drag.
            if (_gizmo_dragging()) {
                _gizmo->set_snapping(snapping_held(*event));
                _gizmo->handle_drag(pixel.x(), pixel.y());
                // The gizmo works in view pixels; the drag radius is in logical ones.
                const double ratio = devicePixelRatioF();
                if (beyond_drag_radius((pixel.x() - _gizmo->drag_start_x()) / ratio,
                                       (pixel.y() - _gizmo->drag_start_y()) / ratio))
                    _mouse_moved = true;
            }
        }

        if (!_view_service || !_last_pos) {
            _last_pos = pos;
            return;
        }
        const int dx = pos.x() - _last_pos->x();
        const int dy = pos.y() - _last_pos->y();
        if (beyond_step_threshold(dx, dy)) _mouse_moved = true;

        if (buttons.testFlag(Qt::RightButton)) {
            _view_service->rotate(pixel.x(), pixel.y());
            _view_service->redraw();
            _camera_moved();
            if (_any_gizmo_shown()) _gizmo->refresh();
        } else if (buttons.testFlag(Qt::MiddleButton)) {
            const QPoint last_pixel = _view_pixel(QPointF(*_last_pos));
            _view_service->pan(pixel.x() - last_pixel.x(), pixel.y() - last_pixel.y());
            _view_service->redraw();
            _camera_moved();
        }
        _last_pos = pos;
    });
}

void Vistora::mouseReleaseEvent(QMouseEvent* event) {
    guarded(vistora_log(), "Vistora::mouseReleaseEvent", [&] {
        const bool was_dragging = _mouse_moved;
        const QPoint pos = to_pixel(event->position());
        const QPoint pixel = _view_pixel(event->position());
        const bool left = event->button() == Qt::LeftButton;
        // An orbit or a pan ends with its button: the next frame is full detail.
        if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) _camera_stopped();
        const auto end_press = [this] {
            _last_pos.reset();
            _mouse_moved = false;
        };
        // The release of a double click that ended a polyline mode is not a click of its own.
        if (_swallow_release && left) {
            _swallow_release = false;
            end_press();
            return;
        }

        if (_polyline_edit_mode && left) {
            const bool gizmo_was_dragging = _gizmo_dragging();
            _gizmo->handle_release();
            if (!gizmo_was_dragging && !was_dragging) {
                const std::optional<int> idx = _pick_vertex_screen(pos.x(), pos.y());
                if (idx && idx != _edit_selected_idx) {
                    if (_edit_selected_idx) _deselect_edit_vertex();
                    _select_edit_vertex(*idx);
                } else if (!idx && _edit_selected_idx) {
                    _deselect_edit_vertex();
                }
            }
            end_press();
            return;
        }

        if (_polyline_drawing && left) {
            const bool gizmo_was_dragging = _gizmo_dragging();
            _gizmo->handle_release();
            // Later vertices come from gizmo axis drags, never from clicks.
            if (!gizmo_was_dragging && !was_dragging && _polyline_points.isEmpty()) _place_first_vertex(pos.x(), pos.y());
            end_press();
            return;
        }

        if (_shape_gizmo_id && left) {
            const bool gizmo_was_dragging = _gizmo_dragging();
            _gizmo->handle_release();
            if (gizmo_was_dragging) {
                end_press();
                return;
            }
            // A click next to the gizmo picks normally.
        }

        if (left && !was_dragging && _selection_service && _selection_service->is_enabled()) {
            const bool add = event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::ShiftModifier);
            _selection_service->select(pixel.x(), pixel.y(), _view, !add);
            _emit_selection_changed();
        } else if (event->button() == Qt::RightButton && !was_dragging && _selection_service && _view_service) {
            // A right click on one member of a multi-selection keeps it; any other first picks what is under it.
            QStringList ids = _selected_shape_ids();
            _selection_service->move_to(pixel.x(), pixel.y(), _view, false);
            const std::optional<QString> hovered = _selection_service->get_hovered_shape_id(*_view_service);
            if (!(ids.size() > 1 && hovered && ids.contains(*hovered))) {
                _selection_service->select(pixel.x(), pixel.y(), _view, /*replace=*/true);
                _emit_selection_changed();
                ids = _selected_shape_ids();
            }
            emit context_menu_requested(ids, to_pixel(event->globalPosition()));
        }
        end_press();
    });
}

void Vistora::mouseDoubleClickEvent(QMouseEvent* event) {
    guarded(vistora_log(), "Vistora::mouseDoubleClickEvent", [&] {
        if (event->button() == Qt::LeftButton) {
            if (_polyline_edit_mode) {
                _finish_edit();
                _swallow_release = true;
                event->accept();
                return;
            }
            if (_polyline_drawing) {
                _finish_polyline();
                _swallow_release = true;
                event->accept();
                return;
            }
        }
        QWidget::mouseDoubleClickEvent(event);
    });
}

void Vistora::contextMenuEvent(QContextMenuEvent* event) {
    // The menu request comes from the right-button release; no platform menu is shown.
    guarded(vistora_log(), "Vistora::contextMenuEvent", [&] { event->accept(); });
}

void Vistora::wheelEvent(QWheelEvent* event) {
    guarded(vistora_log(), "Vistora::wheelEvent", [&] {
        if (!_view_service) return;
        const std::optional<double> factor = wheel_zoom_factor(event->angleDelta());
        if (!factor) return;
        _view_service->zoom(*factor);
        _view_service->update_plane_display_sizes();
        _view_service->redraw();
        _camera_moved();
        if (_any_gizmo_shown()) _gizmo->refresh();
    });
}

bool Vistora::_gesture_event(QNativeGestureEvent& event) {
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        return true;
    case Qt::EndNativeGesture:
        _camera_stopped();
        return true;
    case Qt::ZoomNativeGesture: {
        if (!_view_service) return true;
        const double factor = 1.0 + event.value();
        if (!std::isfinite(factor) || factor <= 0.0) return true;
        const QPoint pixel = _view_pixel(event.position());
        _view_service->zoom_at(factor, pixel.x(), pixel.y());
        _view_service->update_plane_display_sizes();
        _view_service->redraw();
        _camera_moved();
        if (_any_gizmo_shown()) _gizmo->refresh();
        return true;
    }
    case Qt::PanNativeGesture: {
        if (!_view_service) return true;
        // The scene follows the fingers, as it follows the pointer in a middle-button drag.
        const QPoint from = _view_pixel(event.position());
        const QPoint to = _view_pixel(event.position() + event.delta());
        _view_service->pan(to.x() - from.x(), to.y() - from.y());
        _view_service->redraw();
        _camera_moved();
        return true;
    }
    case Qt::RotateNativeGesture: {
        if (!_view_service) return true;
        // Qt's rotation is in degrees, clockwise on screen; the view service turns counter-clockwise.
        const double angle = -event.value() * M_PI / 180.0;
        if (!std::isfinite(angle)) return true;
        _view_service->turn(angle);
        _view_service->redraw();
        _camera_moved();
        if (_any_gizmo_shown()) _gizmo->refresh();
        return true;
    }
    default:
        return false;
    }
}

void Vistora::keyPressEvent(QKeyEvent* event) {
    guarded(vistora_log(), "Vistora::keyPressEvent", [&] {
        const int key = event->key();
        const bool dragging = _gizmo_dragging();

        if (dragging && _handle_drag_key(*event)) {
            event->accept();
            return;
        }
        if (_polyline_drawing && !dragging && key == Qt::Key_Backspace) {
            _undo_last_vertex();
            event->accept();
            return;
        }
        if (_polyline_gizmo_active() && !dragging && key == Qt::Key_R && event->modifiers() == Qt::NoModifier) {
            _gizmo->reset_orientation();
            event->accept();
            return;
        }
        if ((_polyline_drawing || _polyline_edit_mode) && key == Qt::Key_Escape) {
            if (dragging)
                _gizmo->cancel_drag();
            else if (_polyline_edit_mode)
                _cancel_edit();
            else
                _cancel_polyline();
            event->accept();
            return;
        }
        if (_shape_gizmo_id && key == Qt::Key_Escape && dragging) {
            _gizmo->cancel_drag();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    });
}

void Vistora::keyReleaseEvent(QKeyEvent* event) {
    guarded(vistora_log(), "Vistora::keyReleaseEvent", [&] {
        if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) {
            const bool dragging = _gizmo_dragging();
            _gizmo->set_snapping(false);
            if (dragging) {
                event->accept();
                return;
            }
        }
        QWidget::keyReleaseEvent(event);
    });
}

bool Vistora::_handle_drag_key(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Control) {
        _gizmo->set_snapping(true);
        return true;
    }
    const QString& typed = _gizmo->typed_text();
    if (const std::optional<QChar> c = typed_character(event)) {
        if (typed.size() < TYPED_TEXT_MAX_CHARS) _gizmo->set_typed_text(typed + *c);
        return true;
    }
    // Backspace edits a typed value; with nothing typed it keeps its meaning (none during a drag).
    if (event.key() == Qt::Key_Backspace && !typed.isEmpty()) {
        _gizmo->set_typed_text(typed.left(typed.size() - 1));
        return true;
    }
    return false;
}

}  // namespace morvela
