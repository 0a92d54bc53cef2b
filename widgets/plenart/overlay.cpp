// SketchOverlayWidget: the info pill's placement beside the cursor, clamped inside the parent, and its painting.
#include <plenart/sketch_overlay_widget.h>

#include "plenart_internal.h"

#include <QPainter>

#include <algorithm>

namespace morvela {

namespace {

constexpr int EDGE_MARGIN = 2;          // pixels the pill keeps inside the parent's rectangle
constexpr int NO_PARENT_EXTENT = 9999;  // pixels: the stand-in parent size without a parent
constexpr qreal CORNER_RADIUS = 4.0;    // pixels

QFont pill_font() {
    QFont font(QStringLiteral("Monospace"), 9);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

}  // namespace

SketchOverlayWidget::SketchOverlayWidget(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), _font(pill_font()), _fm(_font) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    hide();
}

void SketchOverlayWidget::update_info(const QStringList& lines, int cx, int cy) {
    if (lines.isEmpty()) {
        clear();
        return;
    }
    _lines = lines;
    const int line_h = _fm.height();
    int text_w = 0;
    for (const QString& line : _lines) text_w = std::max(text_w, _fm.horizontalAdvance(line));
    const int text_h = line_h * int(_lines.size());
    const int w = text_w + 2 * PADDING;
    const int h = text_h + 2 * PADDING;

    // Any int may come in; clamped, the sums below cannot overflow.
    cx = std::clamp(cx, -MAX_PIXEL_COORDINATE, MAX_PIXEL_COORDINATE);
    cy = std::clamp(cy, -MAX_PIXEL_COORDINATE, MAX_PIXEL_COORDINATE);
    QPoint cursor(cx, cy);
    QPoint top_left(0, 0);
    int pw = NO_PARENT_EXTENT;
    int ph = NO_PARENT_EXTENT;
    if (QWidget* parent = parentWidget()) {
        cursor = parent->mapToGlobal(QPoint(cx, cy));
        top_left = parent->mapToGlobal(QPoint(0, 0));
        pw = parent->width();
        ph = parent->height();
    }
    // Right or bottom overflow is pushed back inside; the left and top limits win when the parent is too small.
    const int x = std::max(top_left.x() + EDGE_MARGIN,
                           std::min(top_left.x() + pw - w - EDGE_MARGIN, cursor.x() + OFFSET_X));
    const int y = std::max(top_left.y() + EDGE_MARGIN,
                           std::min(top_left.y() + ph - h - EDGE_MARGIN, cursor.y() + OFFSET_Y - text_h));
    setGeometry(x, y, w, h);
    show();
    update();
}

void SketchOverlayWidget::clear() {
    _lines = QStringList();
    hide();
}

void SketchOverlayWidget::paintEvent(QPaintEvent*) {
    guarded(plenart_log(), "SketchOverlayWidget::paintEvent", [&] {
        if (_lines.isEmpty()) return;
        const int line_h = _fm.height();
        QPainter painter(this);
        if (!painter.isActive()) return;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setFont(_font);
        painter.setBrush(_bg_color);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), CORNER_RADIUS, CORNER_RADIUS);
        painter.setPen(_text_color);
        for (int i = 0; i < _lines.size(); ++i)
            painter.drawText(PADDING, PADDING + i * line_h + _fm.ascent(), _lines[i]);
    });
}

}  // namespace morvela
