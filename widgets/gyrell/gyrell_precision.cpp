// Precise drags and screen scale: the device pixel ratio that turns the gizmo's logical pixel sizes into view
// pixels, snapping a drag to increments, and typed values that replace the pointer's.
#include <gyrell/gyrell.h>

#include <host/guard.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cmath>

namespace morvela {

double Gyrell::device_pixel_ratio() const {
    if (_device_pixel_ratio) return *_device_pixel_ratio;
    for (const QWidget* widget : {static_cast<const QWidget*>(_view_widget()), qobject_cast<const QWidget*>(parent())}) {
        if (!widget) continue;
        const double ratio = widget->devicePixelRatioF();
        if (std::isfinite(ratio) && ratio > 0.0) return ratio;
    }
    return 1.0;
}

QWidget* Gyrell::_view_widget() const {
    // Widgets exist only in a widget application; a view may also be bound to a window Qt does not know.
    if (_view.IsNull() || _view->Window().IsNull() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QWidget::find(static_cast<WId>(_view->Window()->NativeHandle()));
}

void Gyrell::_watch_view_widget() {
    QWidget* widget = _view_widget();
    if (widget == _watched_view_widget) return;
    if (_watched_view_widget) _watched_view_widget->removeEventFilter(this);
    _watched_view_widget = widget;
    if (widget) widget->installEventFilter(this);
}

bool Gyrell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watched_view_widget && event->type() == QEvent::ScreenChangeInternal)
        guarded(lcGyrell(), "Gyrell::eventFilter", [&] { refresh(); });
    return QObject::eventFilter(watched, event);
}

void Gyrell::set_device_pixel_ratio(double ratio) {
    if (std::isfinite(ratio) && ratio > 0.0)
        _device_pixel_ratio = ratio;
    else
        _device_pixel_ratio.reset();
}

bool Gyrell::set_snap_increments(double translation, double rotation_deg) {
    if (!is_valid_snap_increment(translation) || !is_valid_snap_increment(rotation_deg)) {
        qCWarning(lcGyrell, "set_snap_increments: %g and %g degrees refused (increments must be positive finite "
                            "numbers); keeping %g and %g degrees",
                  translation, rotation_deg, _snap_translation, _snap_rotation_deg);
        return false;
    }
    _snap_translation = translation;
    _snap_rotation_deg = rotation_deg;
    if (_snapping && _typed_text.isEmpty()) _update_drag();
    return true;
}

void Gyrell::set_snapping(bool enabled) {
    if (enabled == _snapping) return;
    _snapping = enabled;
    // The drag's value is always derived from the pointer's total displacement, so switching shows no jump in
    // the unsnapped value: it is snapped, or not, from the same pointer position.
    if (_typed_text.isEmpty()) _update_drag();
}

void Gyrell::set_typed_text(const QString& text) {
    if (!is_dragging_axis() && !is_dragging_ring()) return;
    if (text == _typed_text) return;
    _typed_text = text;
    _update_drag();
}

std::optional<double> Gyrell::typed_value() const {
    if (_typed_text.isEmpty()) return std::nullopt;
    return parse_typed_number(_typed_text);
}

double Gyrell::_drag_value(double pointer_value, double increment) const {
    if (!_typed_text.isEmpty()) return typed_value().value_or(0.0);  // a text that is not a number moves nothing
    return _snapping ? snap_to_increment(pointer_value, increment) : pointer_value;
}

void Gyrell::_end_precise_input() { _typed_text.clear(); }

}  // namespace morvela
