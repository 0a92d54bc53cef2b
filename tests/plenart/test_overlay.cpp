// The info pill: its text lines, its placement beside the cursor and clamping inside the parent, its painting,
// and how the sketch widget shows and hides it.
#include "plenart_fixture.h"

#include <QImage>

#include <climits>

using namespace morvela;
using namespace morvela::testing;

namespace {

//! A shown parent of a known size with a pill on it.
class PillTest : public ::testing::Test {
protected:
    // The parent is shown and exposed before the pill is made, so mapToGlobal already returns its
    // settled screen position. The pill is created as the parent's child, so the parent's
    // destructor deletes it.
    void SetUp() override {
        parent.resize(400, 300);
        parent.move(200, 150);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        pill = new SketchOverlayWidget(&parent);
    }
    // The pill is a top-level tool window, so its geometry is in screen coordinates; this maps a
    // parent-local point the same way for comparison.
    QPoint global(int x, int y) const { return parent.mapToGlobal(QPoint(x, y)); }
    // Height of the text block alone, found by taking the padding above and below off the pill's
    // height.
    int text_height() const { return pill->geometry().height() - 2 * SketchOverlayWidget::PADDING; }

    QWidget parent;
    SketchOverlayWidget* pill = nullptr;
};

}  // namespace

// A fresh pill must stay hidden. It is a frameless tool window that neither takes clicks nor takes
// activation, so the sketch view under it keeps the mouse and the focus.
TEST_F(PillTest, IsAHiddenToolWindowThatLetsTheMousePass) {
    EXPECT_FALSE(pill->isVisible());
    EXPECT_TRUE(pill->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(pill->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(pill->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(pill->testAttribute(Qt::WA_ShowWithoutActivating));
}

// Worked example at local cursor (100, 120): the left edge is the cursor's screen x plus 16, the
// top is the cursor row minus 6 minus the text height, and the bottom is 4 below the cursor row.
// Bottom = top + text_height + 2 * PADDING = cursor.y - 6 + 2 * PADDING, so these checks together
// hold only when PADDING is 5.
TEST_F(PillTest, SitsRightOfAndAboveTheCursor) {
    pill->update_info({"U: 1.00  V: 2.00"}, 100, 120);
    ASSERT_TRUE(pill->isVisible());
    const QRect g = pill->geometry();
    const QPoint cursor = global(100, 120);
    EXPECT_EQ(g.left(), cursor.x() + 16);
    EXPECT_EQ(g.top(), cursor.y() - 6 - text_height());
    EXPECT_EQ(g.top() + g.height(), cursor.y() + 4) << "the bottom edge lies 4 pixels below the cursor row";
}

// Each of the nine pairs mixes the most negative int, a small negative value and the largest int.
// Adding the 16-pixel offset to INT_MAX does not fit in an int, so passing here means placement
// still lands at least 2 pixels inside the parent for such inputs.
TEST_F(PillTest, ACursorAtAnyIntStaysInside) {
    const QPoint top_left = global(0, 0);
    const int extremes[] = {INT_MIN, -1, INT_MAX};
    for (int x : extremes) {
        for (int y : extremes) {
            pill->update_info({"U: 1.00  V: 2.00"}, x, y);
            const QRect g = pill->geometry();
            // The allowed area is the parent's 400x300 screen rectangle inset by 2 on every side.
            EXPECT_GE(g.left(), top_left.x() + 2) << x << ", " << y;
            EXPECT_GE(g.top(), top_left.y() + 2) << x << ", " << y;
            EXPECT_LE(g.left() + g.width(), top_left.x() + 400 - 2) << x << ", " << y;
            EXPECT_LE(g.top() + g.height(), top_left.y() + 300 - 2) << x << ", " << y;
        }
    }
}

// The one-line pill gives both the width of the longest string and the height of one line. Three
// lines must stack with no extra spacing, and the shorter lines "a" and "bb" must not change the
// width.
TEST_F(PillTest, SizeFollowsTheLongestLineAndTheLineCount) {
    pill->update_info({"W: 123.00  H: 456.00"}, 50, 200);
    const QSize single = pill->size();
    pill->update_info({"a", "W: 123.00  H: 456.00", "bb"}, 50, 200);
    EXPECT_EQ(pill->width(), single.width()) << "the widest line sets the width";
    const int line_h = single.height() - 2 * SketchOverlayWidget::PADDING;
    EXPECT_EQ(pill->height(), 3 * line_h + 2 * SketchOverlayWidget::PADDING);
    // lines() returns the strings as given, in the same order.
    EXPECT_EQ(pill->lines(), (QStringList{"a", "W: 123.00  H: 456.00", "bb"}));
}

TEST_F(PillTest, StaysTwoPixelsInsideTheParentsEdges) {
    const QPoint top_left = global(0, 0);
    struct Case {
        const char* edge;
        QPoint cursor;
    };
    // Each cursor would put the unclamped pill past an edge; the loop only checks that the result
    // stays inside.
    for (const Case& c : {Case{"right", {398, 150}}, Case{"top", {100, 3}}, Case{"bottom", {100, 299}},
                          Case{"top-right corner", {399, 0}}}) {
        pill->update_info({"U: -123.45  V: 678.90"}, c.cursor.x(), c.cursor.y());
        const QRect g = pill->geometry();
        EXPECT_GE(g.left(), top_left.x() + 2) << c.edge;
        EXPECT_GE(g.top(), top_left.y() + 2) << c.edge;
        EXPECT_LE(g.left() + g.width(), top_left.x() + 400 - 2) << c.edge;
        EXPECT_LE(g.top() + g.height(), top_left.y() + 300 - 2) << c.edge;
    }
    // At x = 398 the unclamped left would be 414. The pill is moved left until its right edge sits
    // at 398, which is 400 - 2.
    pill->update_info({"U: -123.45  V: 678.90"}, 398, 150);
    EXPECT_EQ(pill->geometry().left() + pill->width(), top_left.x() + 398) << "pushed back against the right edge";
    // At y = 3 the unclamped top, 3 - 6 - text height, would lie above the parent. It is held at 2
    // rather than moved below the cursor.
    pill->update_info({"U: -123.45  V: 678.90"}, 100, 3);
    EXPECT_EQ(pill->geometry().top(), top_left.y() + 2) << "held below the top edge, covering the cursor";
    // At y = 299 the unclamped bottom would be 299 + 4 = 303, so it is pulled up to 300 - 2.
    pill->update_info({"U: -123.45  V: 678.90"}, 100, 299);
    EXPECT_EQ(pill->geometry().top() + pill->height(), top_left.y() + 298);
}

// In a 30x20 parent the pill cannot satisfy both the near and the far limits. The expected
// top-left of (2, 2) shows the left and top limits take precedence. The wait covers a resize that
// the window system may apply late.
TEST_F(PillTest, LeftAndTopLimitsWinWhenTheParentIsTooSmall) {
    parent.resize(30, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parent.width() == 30; }));
    pill->update_info({"a line much wider than the parent", "second"}, 25, 15);
    const QPoint top_left = global(0, 0);
    EXPECT_EQ(pill->geometry().topLeft(), top_left + QPoint(2, 2));
}

// With no parent, the cursor coordinates are used as screen coordinates: (100, 200) gives left
// 116. Near x = 9990 the right edge stops at 9997, which is 2 inside a bound of 9999. At y = 5 the
// top clamps to 2, so the top bound is 0.
TEST(PillWithoutParent, UsesScreenCoordinatesAndALargeStandInParent) {
    SketchOverlayWidget pill(nullptr);
    pill.update_info({"U: 0.00  V: 0.00"}, 100, 200);
    const int text_h = pill.height() - 2 * SketchOverlayWidget::PADDING;
    EXPECT_EQ(pill.geometry().topLeft(), QPoint(116, 200 - 6 - text_h));
    pill.update_info({"U: 0.00  V: 0.00"}, 9990, 5);
    EXPECT_EQ(pill.geometry().left(), 9999 - pill.width() - 2);
    EXPECT_EQ(pill.geometry().top(), 2);
    pill.clear();
}

// An empty list hides the pill and empties lines(). Calling clear() on a pill shown again with
// "again" has the same effect.
TEST_F(PillTest, EmptyLinesHideThePillAndForgetTheText) {
    pill->update_info({"U: 1.00  V: 2.00"}, 100, 120);
    ASSERT_TRUE(pill->isVisible());
    pill->update_info({}, 100, 120);
    EXPECT_FALSE(pill->isVisible());
    EXPECT_TRUE(pill->lines().isEmpty());
    pill->update_info({"again"}, 10, 10);
    pill->clear();
    EXPECT_FALSE(pill->isVisible());
    EXPECT_TRUE(pill->lines().isEmpty());
}

// grab() renders the pill into an image. Row 2 lies inside the 5-pixel top padding, so it must
// show the background colour (20, 20, 20). The two lines of 8s give enough bright glyph pixels
// that counting grey values over 200 past 20 shows the text is white.
TEST_F(PillTest, PaintsADarkPillWithWhiteText) {
    pill->update_info({"U: 88.88  V: 88.88", "W: 88.88  H: 88.88"}, 100, 150);
    const QImage image = pill->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QColor padding = image.pixelColor(image.width() / 2, 2);
    EXPECT_EQ(padding, QColor(20, 20, 20)) << "the pill's background";
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 200) ++white;
    EXPECT_GT(white, 20) << "the text is drawn in white";
    // Nothing is drawn in the bottom padding row, below the last text line's descent.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 2), QColor(20, 20, 20));
}

// ---- The lines -------------------------------------------------------------------------------------------------

TEST_F(FakePlenartTest, LinesDescribeTheCursorTheDrawingAndTheHoveredShape) {
    // Each case writes the widget's tool, anchor, arc and polyline state directly, then reads the
    // lines for one plane point.
    struct Case {
        const char* what;
        DrawingTool tool;
        std::optional<UV> anchor;
        QList<UV> arc;
        QList<UV> poly;
        UV cursor;
        QStringList lines;
    };
    // Worked values: a circle anchored at (1, 1) with cursor (4, 5) has radius sqrt(9 + 16) = 5. A
    // rectangle from (5, 5) to (2, 1) is 3 by 4, as absolute sizes. A line from (0, 0) to (-3, 4)
    // is 5 long. -0.004 keeps its sign as "-0.00", and the exact tie 0.125 prints as 0.12.
    const Case cases[] = {
        {"coordinates only", DrawingTool::SELECT, {}, {}, {}, {1.5, -0.004}, {"U: 1.50  V: -0.00"}},
        {"ties round to even like .2f", DrawingTool::SELECT, {}, {}, {}, {0.125, -2.675}, {"U: 0.12  V: -2.67"}},
        {"circle radius", DrawingTool::CIRCLE, UV{1, 1}, {}, {}, {4, 5}, {"U: 4.00  V: 5.00", "R: 5.00"}},
        {"rectangle size is positive", DrawingTool::RECTANGLE, UV{5, 5}, {}, {}, {2, 1},
         {"U: 2.00  V: 1.00", "W: 3.00  H: 4.00"}},
        {"line length", DrawingTool::LINE, UV{0, 0}, {}, {}, {-3, 4}, {"U: -3.00  V: 4.00", "L: 5.00"}},
        {"anchor in another tool says nothing", DrawingTool::ARC, UV{0, 0}, {}, {}, {1, 1}, {"U: 1.00  V: 1.00"}},
        {"arc points", DrawingTool::ARC, {}, {{0, 0}}, {}, {1, 1}, {"U: 1.00  V: 1.00", "Arc pts: 1/2 set"}},
        {"polyline points", DrawingTool::POLYLINE, {}, {}, {{0, 0}, {1, 0}, {1, 1}}, {2, 2},
         {"U: 2.00  V: 2.00", "Points: 3  (Enter to confirm, Backspace to undo)"}},
        {"polyline points in another tool", DrawingTool::LINE, {}, {}, {{0, 0}}, {2, 2}, {"U: 2.00  V: 2.00"}},
    };
    // Every field is overwritten on each pass, so no case inherits state from the one before it.
    for (const Case& c : cases) {
        widget_->_active_tool = c.tool;
        widget_->_anchor_point = c.anchor;
        widget_->_arc_points = c.arc;
        widget_->_poly_points = c.poly;
        EXPECT_EQ(widget_->_build_overlay_lines(c.cursor.u, c.cursor.v), c.lines) << c.what;
    }
}

// Shapes go straight into the manager's map, and hovering is simulated by setting the selection's
// hovered id. Worked values: the line from (1, 1) to (4, 5) has length 5. The arc's chord is taken
// from its first to its last point, (0, 0) to (6, 8), which is 10. The four-point polyline reports
// "Pts: 4".
TEST_F(FakePlenartTest, HoveredShapeAddsItsSize) {
    // Builds one ManagedShape from an id, a type and its properties.
    const auto shape = [](const QString& id, ShapeType type, ShapeProperties props) {
        ManagedShape ms;
        ms.shape_id = id;
        ms.shape_type = type;
        ms.properties = std::move(props);
        return ms;
    };
    manager_->shapes.insert("r", shape("r", ShapeType::RECTANGLE, RectangleProperties{0, 0, 3, 4.5, false}));
    manager_->shapes.insert("c", shape("c", ShapeType::CIRCLE, CircleProperties{0, 0, 2.5, false}));
    manager_->shapes.insert("l", shape("l", ShapeType::LINE, LineProperties{{1, 1}, {4, 5}}));
    manager_->shapes.insert("a", shape("a", ShapeType::ARC, ArcProperties{{0, 0}, {3, 9}, {6, 8}}));
    manager_->shapes.insert("p", shape("p", ShapeType::SKETCH_POLYLINE,
                                       SketchPolylineProperties{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false, false}));
    manager_->shapes.insert("x", shape("x", ShapeType::PLANE, PlaneProperties{}));
    const QMap<QString, QString> expected{{"r", "W: 3.00  H: 4.50"}, {"c", "R: 2.50"},      {"l", "L: 5.00"},
                                          {"a", "Chord: 10.00"},     {"p", "Pts: 4"}};
    for (const char* id : {"r", "c", "l", "a", "p"}) {
        host.selection()->hovered_id = id;
        EXPECT_EQ(widget_->_build_overlay_lines(0, 0), (QStringList{"U: 0.00  V: 0.00", expected[id]})) << id;
    }
    // A plane shape, an id that is not in the map and an empty id all leave only the coordinate
    // line.
    for (const char* id : {"x", "unknown", ""}) {
        host.selection()->hovered_id = id;
        EXPECT_EQ(widget_->_build_overlay_lines(0, 0).size(), 1) << id;
    }

    // Drawing a rectangle over a hovered circle shows both sizes.
    host.selection()->hovered_id = QStringLiteral("c");
    // Order is coordinates, then the size of the shape being drawn, then the hovered shape's size.
    // The rectangle from (0, 0) to (-2, 3) is 2 by 3.
    widget_->_active_tool = DrawingTool::RECTANGLE;
    widget_->_anchor_point = UV{0, 0};
    EXPECT_EQ(widget_->_build_overlay_lines(-2, 3), (QStringList{"U: -2.00  V: 3.00", "W: 2.00  H: 3.00", "R: 2.50"}));
}

// The first line splits on spaces into "U:", u, "V:" and v. Hovering lands on the nearest pixel,
// so each value may be off by up to one plane unit per pixel. The pill uses the same 16-pixel
// offset as in PillTest.
TEST_F(StandardPlenartTest, PillFollowsTheCursorAndHidesOnPressAndLeave) {
    const QPoint cursor = px(12, 7);
    hover(widget_.get(), cursor);
    SketchOverlayWidget* pill = widget_->_overlay;
    ASSERT_TRUE(pill->isVisible());
    ASSERT_EQ(pill->lines().size(), 1);
    const QStringList parts = pill->lines()[0].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 4) << pill->lines()[0].toStdString();
    const double per_pixel = plane_units_per_pixel(plane_, widget_->_view);
    EXPECT_NEAR(parts[1].toDouble(), 12.0, per_pixel) << "U of the point under the cursor";
    EXPECT_NEAR(parts[3].toDouble(), 7.0, per_pixel) << "V of the point under the cursor";
    EXPECT_EQ(pill->geometry().left(), widget_->mapToGlobal(cursor).x() + 16);

    // A press hides the pill. The release and a fresh hover make it show again for the leave
    // check.
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, cursor);
    EXPECT_FALSE(pill->isVisible()) << "a press hides the pill";
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, cursor);

    hover(widget_.get(), cursor);
    ASSERT_TRUE(pill->isVisible());
    // A synthetic Leave event is sent straight to the widget, with no real pointer movement.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget_.get(), &leave);
    EXPECT_FALSE(pill->isVisible()) << "leaving the view hides the pill";

    // With snapping on, the same pixel reports the snapped point (10, 10) instead of roughly (12,
    // 7).
    widget_->set_snap_enabled(true);
    hover(widget_.get(), cursor);
    EXPECT_EQ(pill->lines(), QStringList{"U: 10.00  V: 10.00"}) << "the pill shows the snapped point";
}
