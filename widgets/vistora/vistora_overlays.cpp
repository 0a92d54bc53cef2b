// The floating readouts over the view: cursor coordinates, segment length, ring angle (each with the value typed
// into a running drag) and the hint block, each a frameless tool window placed in global coordinates and kept
// inside the widget.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/standard/native_window.h>

#include <QLabel>
#include <QPalette>

namespace morvela {

using namespace vistora_detail;

namespace {

const QString OVERLAY_STYLE = QStringLiteral(
    "QLabel { background: rgb(255,255,255); color: black; border-radius: 6px; padding: 4px 8px; "
    "font-family: monospace; }");
// Where the window system cannot show translucent windows: the same readout in an opaque white box.
const QString OPAQUE_OVERLAY_STYLE = QStringLiteral(
    "QLabel { background: rgb(255,255,255); color: black; border: none; padding: 4px 8px; "
    "font-family: monospace; }");
const QPoint HINTS_POSITION(10, 10);       // widget pixels
const QPoint CURSOR_LABEL_OFFSET(16, 8);   // right of the anchor; the label's bottom this far above it
const QPoint ROTATION_LABEL_OFFSET(12, 12);  // right of and below the gizmo origin
const QPoint FALLBACK_POSITION(10, 10);    // widget pixels, when a projection fails
const QString TYPED_VALUE = QStringLiteral("Typed: %1");
const QString TYPED_NOT_A_NUMBER = QStringLiteral("Typed: %1 (not a number: release changes nothing)");

}  // namespace

QLabel* Vistora::_make_overlay(QWidget* parent) {
    auto* label = new QLabel(parent, Qt::Tool | Qt::FramelessWindowHint);
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    label->setAttribute(Qt::WA_ShowWithoutActivating, true);
    // The rounded pill needs a translucent window; without a compositing manager (a plain X server, many tiling
    // window managers) such a window shows black where nothing opaque is drawn, so the box is opaque there.
    if (windows_composite()) {
        label->setAttribute(Qt::WA_TranslucentBackground, true);
        label->setStyleSheet(OVERLAY_STYLE);
    } else {
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        label->setStyleSheet(OPAQUE_OVERLAY_STYLE);
    }
    label->hide();
    return label;
}

void Vistora::_show_preview_info(const Vec3& cursor_pt, const Vec3& last_pt, const std::optional<QPoint>& screen_xy) {
    const double length = distance(cursor_pt, last_pt);

    QString text = QStringLiteral("X ") + format_fixed(cursor_pt.x, 2) + QStringLiteral("  Y ") +
                   format_fixed(cursor_pt.y, 2) + QStringLiteral("  Z ") + format_fixed(cursor_pt.z, 2);
    if (const std::optional<QString> typed = _typed_readout()) text += QLatin1Char('\n') + *typed;
    _preview_info_label->setText(text);
    _preview_info_label->adjustSize();
    try {
        // In doubles: a point projected far off the view is still placed, at the edge.
        const QPointF anchor = screen_xy ? QPointF(*screen_xy) : _project_to_widget(cursor_pt);
        const QSize label = _preview_info_label->size();
        const QPointF desired(anchor.x() + CURSOR_LABEL_OFFSET.x(),
                              anchor.y() - label.height() - CURSOR_LABEL_OFFSET.y());
        _preview_info_label->move(mapToGlobal(clamp_label(desired, label, size())));
    } catch (...) {
        _preview_info_label->move(mapToGlobal(FALLBACK_POSITION));
    }
    _preview_info_label->show();
    _preview_info_label->raise();

    if (length < MIN_SEGMENT_LENGTH) {
        _segment_length_label->hide();
        return;
    }
    const Vec3 mid{(cursor_pt.x + last_pt.x) / 2.0, (cursor_pt.y + last_pt.y) / 2.0, (cursor_pt.z + last_pt.z) / 2.0};
    _segment_length_label->setText(QStringLiteral(u"\u2194 ") + format_fixed(length, 0));
    _segment_length_label->adjustSize();
    try {
        const QPointF m = _project_to_widget(mid);
        const QSize label = _segment_length_label->size();
        const QPointF desired(m.x() - label.width() / 2, m.y() - label.height() / 2);
        _segment_length_label->move(mapToGlobal(clamp_label(desired, label, size())));
    } catch (...) {
        _segment_length_label->move(mapToGlobal(QPoint(width() / 2, height() / 2)));
    }
    _segment_length_label->show();
    _segment_length_label->raise();
}

void Vistora::_show_rotation_label(const QString& axis_name, double angle_deg) {
    QString text = QStringLiteral(u"\u21bb ") + axis_name + QStringLiteral("  ") + format_fixed(angle_deg, 0) +
                   QStringLiteral(u"\u00b0");
    if (const std::optional<QString> typed = _typed_readout()) text += QLatin1Char('\n') + *typed;
    _rotation_label->setText(text);
    _rotation_label->adjustSize();
    QPoint position = FALLBACK_POSITION;
    try {
        const QPointF g = _project_to_widget(_gizmo->origin());
        position = clamp_label(g + QPointF(ROTATION_LABEL_OFFSET), _rotation_label->size(), size());
    } catch (...) {
    }
    _rotation_label->move(mapToGlobal(position));
    _rotation_label->show();
}

std::optional<QString> Vistora::_typed_readout() const {
    if (!_gizmo_dragging() || _gizmo->typed_text().isEmpty()) return std::nullopt;
    return (_gizmo->typed_value() ? TYPED_VALUE : TYPED_NOT_A_NUMBER).arg(_gizmo->typed_text());
}

void Vistora::_update_hints_label() {
    QString text;
    if (_polyline_edit_mode)
        text = _edit_selected_idx ? HINTS_EDIT_MOVE : HINTS_EDIT_SELECT;
    else
        text = _polyline_points.isEmpty() ? HINTS_FIRST : HINTS_NORMAL;
    _hints_label->setText(text);
    _hints_label->adjustSize();
    _hints_label->move(mapToGlobal(HINTS_POSITION));
    _hints_label->show();
    _hints_label->raise();
}

void Vistora::_reposition_overlays() {
    // The cursor, segment and rotation labels are placed again on their next update.
    if (_hints_label && _hints_label->isVisible()) _hints_label->move(mapToGlobal(HINTS_POSITION));
}

void Vistora::_clear_rotation_visuals() {
    _rotation_label->hide();
    _gizmo->clear_rotation_arc();
}

}  // namespace morvela
