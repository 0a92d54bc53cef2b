// The info pill of the sketch widget: a small dark frameless tool window next to the cursor.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

namespace morvela {

//! Shows a few lines of text beside the cursor, above the sketch view, and lets every mouse event
//! pass through to the widget underneath. Hidden until update_info is given at least one line.
class SketchOverlayWidget : public QWidget {
    Q_OBJECT
public:
    //!@{
    //! Layout of the pill, logical pixels: inner margin, and offset from the cursor.
    static constexpr int PADDING = 5;    // pixels of inner margin on every side of the text
    static constexpr int OFFSET_X = 16;  // pixels from the cursor to the pill's left edge
    static constexpr int OFFSET_Y = -6;  // pixels from the cursor row, before the text height is subtracted

    //! A hidden pill, child of parent (the sketch view).
    explicit SketchOverlayWidget(QWidget* parent = nullptr);
    //!@}

    //! Reposition the pill near (cx, cy) and repaint with new lines; (cx, cy) are parent pixels.
    //! An empty list clears and hides the pill.
    void update_info(const QStringList& lines, int cx, int cy);
    //! Remove all text and hide the overlay.
    void clear();

    //! The lines shown, empty while cleared.
    const QStringList& lines() const { return _lines; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList _lines;
    QFont _font;
    QFontMetrics _fm;
    QColor _bg_color{20, 20, 20};
    QColor _text_color{255, 255, 255};
};

}  // namespace morvela
