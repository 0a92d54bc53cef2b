// The floating readouts: their texts and number formats, where they are anchored, clamping inside the widget,
// the hint block of each polyline state, repositioning and the rotation visuals.
#include "vistora_fixture.h"

#include <host/standard/native_window.h>

#include <QImage>
#include <QScreen>
#include <QTest>

using namespace morvela;
using namespace morvela::testing;

namespace {

class OverlayTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        look_down_z(widget_->_view, 40.0);
    }
    //! A label's position in widget pixels.
    QPoint local(const QLabel* label) const { return widget_->mapFromGlobal(label->pos()); }
};

}  // namespace

// The readout prints each coordinate with two decimals and its sign, two spaces apart: 1.234 shows
// as 1.23, 5 as 5.00 and -0.005 as -0.01.
TEST_F(OverlayTest, CoordinateReadoutTextAndAnchor) {
    const Vec3 p{1.234, 5, -0.005};
    // Passing the same point as both ends gives a zero-length segment, which is why only the
    // coordinate label appears.
    widget_->_show_preview_info(p, p);
    const QLabel* label = widget_->_preview_info_label;
    EXPECT_EQ(label->text(), QStringLiteral("X 1.23  Y 5.00  Z -0.01"));
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(widget_->_segment_length_label->isVisible()) << "identical points show only the coordinates";
    // 16 pixels right of the projected point, the label's bottom 8 pixels above it.
    const QPoint anchor = px(p);
    // With the projected point at (a, b) and a label h pixels tall, the label's top-left is (a +
    // 16, b − h − 8), so its bottom edge sits 8 pixels above the point.
    EXPECT_EQ(local(label), QPoint(anchor.x() + 16, anchor.y() - label->height() - 8));

    // A given screen position anchors instead of the projection.
    widget_->_show_preview_info(p, p, QPoint(300, 200));
    // The explicit point (300, 200) replaces the projection but keeps the same offsets: x becomes
    // 316 and y is 200 minus the height minus 8.
    EXPECT_EQ(local(label), QPoint(316, 200 - label->height() - 8));
}

// The length label shows whole units rounded half to even, after a double-headed arrow and a
// space: 12.6 gives 13, 12.5 gives 12, 13.5 gives 14 and 0.4 gives 0.
TEST_F(OverlayTest, SegmentLengthHasNoDecimalsRoundsHalvesToEvenAndSitsOnTheMidpoint) {
    const struct {
        double length;
        const char* text;
    } cases[] = {{12.6, "13"}, {12.5, "12"}, {13.5, "14"}, {0.4, "0"}};
    for (const auto& c : cases) {
        // The two ends are (length − 6, 0, 0) and (−6, 0, 0), so their distance is exactly the
        // case's length; for 12.5 the ends are at x = 6.5 and x = −6.
        widget_->_show_preview_info(Vec3{c.length - 6, 0, 0}, Vec3{-6, 0, 0});
        EXPECT_EQ(widget_->_segment_length_label->text(), QStringLiteral(u"\u2194 ") + QLatin1String(c.text));
        EXPECT_TRUE(widget_->_segment_length_label->isVisible());
    }
    const QLabel* label = widget_->_segment_length_label;
    // Ends at x = 7 and x = −6 put the midpoint at (0.5, 0, 0); the label is centred on its
    // projection by subtracting half its width and half its height.
    widget_->_show_preview_info(Vec3{7, 0, 0}, Vec3{-6, 0, 0});
    const QPoint mid = px(Vec3{0.5, 0, 0});
    EXPECT_EQ(local(label), QPoint(mid.x() - label->width() / 2, mid.y() - label->height() / 2));

    // Ends 1e-11 apart count as the same point, so even a segment that is not exactly zero hides
    // the length label.
    widget_->_show_preview_info(Vec3{2, 2, 2}, Vec3{2, 2, 2 + 1e-11});
    EXPECT_FALSE(label->isVisible()) << "a segment below 1e-10 hides the length";
}

// Positions are clamped after the offsets are applied, so a label never leaves a 5-pixel margin
// inside the widget.
TEST_F(OverlayTest, LabelsStayFivePixelsInsideTheWidget) {
    const QLabel* label = widget_->_preview_info_label;
    const Vec3 p{0, 0, 0};
    const int w = widget_->width();
    const int h = widget_->height();
    // An anchor of (w − 3, h − 2) would put the label's left edge at w + 13, so x is pulled back
    // to w − width − 5, while y (h − 2 − height − 8) already lies inside and stays.
    widget_->_show_preview_info(p, p, QPoint(w - 3, h - 2));
    EXPECT_EQ(local(label), QPoint(w - label->width() - 5, h - 2 - label->height() - 8)) << "right edge";
    // Anchored at (−30, −30) the label would start at x = −14 and above the top, so both
    // coordinates are clamped to 5.
    widget_->_show_preview_info(p, p, QPoint(-30, -30));
    EXPECT_EQ(local(label), QPoint(5, 5)) << "top-left corner";

    // The segment label near the bottom right corner of the view.
    const Vec3 far{19.9, -14.9, 0};
    // The segment from (19.9, −14.9) to (19.95, −14.95) is short but longer than 1e-10, so its
    // label shows; its midpoint lies near the view's bottom-right corner, so the centred label
    // overflows and is clamped 5 pixels in from the right and bottom edges.
    widget_->_show_preview_info(far, Vec3{19.95, -14.95, 0});
    const QLabel* segment = widget_->_segment_length_label;
    ASSERT_TRUE(segment->isVisible());
    EXPECT_EQ(local(segment), QPoint(w - segment->width() - 5, h - segment->height() - 5));
}

// The rotation label is anchored at the projected gizmo origin, so the gizmo must be shown first;
// the label's top-left is that point plus 12 pixels in x and in y.
TEST_F(OverlayTest, RotationReadoutSitsRightOfAndBelowTheGizmoOrigin) {
    widget_->_gizmo->show(Vec3{-2, 3, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1});
    // The angle is shown in whole degrees: −45.4 prints as −45, and 89.5 below prints as 90.
    widget_->_show_rotation_label("X", -45.4);
    const QLabel* label = widget_->_rotation_label;
    EXPECT_EQ(label->text(), QStringLiteral(u"\u21bb X  -45\u00b0"));
    EXPECT_TRUE(label->isVisible());
    const QPoint origin = px(Vec3{-2, 3, 0});
    EXPECT_EQ(local(label), origin + QPoint(12, 12));

    widget_->_show_rotation_label("Z", 89.5);
    EXPECT_EQ(label->text(), QStringLiteral(u"\u21bb Z  90\u00b0"));
}

// The hint constants are checked for layout first; then the label is driven through both polyline
// modes to see which constant each state shows.
TEST_F(OverlayTest, HintBlockFollowsTheModesState) {
    const auto check_layout = [](const QString& text) {
        // Each line: the key column padded with spaces to 24 characters, then the description.
        for (const QString& line : text.split('\n')) {
            // ASSERT leaves only the lambda, so a line of 24 characters or fewer stops the check
            // of that text before line[24] would be read out of range.
            ASSERT_GT(line.size(), 24) << line.toStdString();
            // Column 23 must be a space and column 24 not, so every key column is padded to
            // exactly 24 characters; "Left-click" is 10 characters followed by 14 spaces.
            EXPECT_NE(line[24], QLatin1Char(' ')) << line.toStdString();
            EXPECT_EQ(line[23], QLatin1Char(' ')) << line.toStdString();
        }
        // A trailing newline would leave an empty last line under the label.
        EXPECT_FALSE(text.endsWith('\n'));
    };
    for (const QString& text :
         {Vistora::HINTS_FIRST, Vistora::HINTS_NORMAL, Vistora::HINTS_EDIT_SELECT, Vistora::HINTS_EDIT_MOVE})
        check_layout(text);
    EXPECT_EQ(Vistora::HINTS_FIRST,
              QStringLiteral("Left-click              Place first point\nDouble-click            Finish polyline\n"
                             "Esc                     Cancel"));

    const QLabel* hints = widget_->_hints_label;
    // Entering drawing mode with no vertex shows the first-point hints at widget pixel (10, 10).
    widget_->set_polyline_drawing(true);
    EXPECT_EQ(hints->text(), Vistora::HINTS_FIRST);
    EXPECT_TRUE(hints->isVisible());
    EXPECT_EQ(local(hints), QPoint(10, 10));
    // Placing the first vertex switches to the normal hints, and Backspace removing it switches
    // back.
    click(widget_.get(), Qt::LeftButton, px(Vec3{1, 1, 0}));
    EXPECT_EQ(hints->text(), Vistora::HINTS_NORMAL);
    QTest::keyClick(widget_.get(), Qt::Key_Backspace);
    EXPECT_EQ(hints->text(), Vistora::HINTS_FIRST);
    widget_->set_polyline_drawing(false);
    EXPECT_FALSE(hints->isVisible());

    // In edit mode the hints follow vertex selection: select hints while none is chosen, move
    // hints once vertex 1 is selected, select hints again after deselecting; leaving the mode
    // hides the block.
    widget_->set_polyline_edit("p", {Vec3{0, 0, 0}, Vec3{5, 0, 0}}, true);
    EXPECT_EQ(hints->text(), Vistora::HINTS_EDIT_SELECT);
    widget_->_select_edit_vertex(1);
    EXPECT_EQ(hints->text(), Vistora::HINTS_EDIT_MOVE);
    widget_->_deselect_edit_vertex();
    EXPECT_EQ(hints->text(), Vistora::HINTS_EDIT_SELECT);
    widget_->set_polyline_edit("p", {}, false);
    EXPECT_FALSE(hints->isVisible());
}

// The labels are placed in global coordinates, so moving the widget changes where they belong; the
// test waits until the window system reports the move, which arrives asynchronously.
TEST_F(OverlayTest, RepositioningMovesOnlyAVisibleHintBlock) {
    widget_->_show_preview_info(Vec3{0, 0, 0}, Vec3{0, 0, 0});
    const QPoint cursor_label = widget_->_preview_info_label->pos();
    const QPoint corner = widget_->mapToGlobal(QPoint(0, 0));
    widget_->move(widget_->pos() + QPoint(30, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget_->mapToGlobal(QPoint(0, 0)) != corner; }));
    // Only the hint block is repositioned; the coordinate label keeps its global position until
    // the next readout update places it anew.
    widget_->_reposition_overlays();
    EXPECT_FALSE(widget_->_hints_label->isVisible()) << "a hidden hint block stays hidden";
    EXPECT_EQ(widget_->_preview_info_label->pos(), cursor_label) << "the cursor label waits for its next update";

    // With drawing mode on the hint block is visible, and this time only the widget's own move
    // handling must bring it back to (10, 10) in widget pixels, with no explicit reposition call.
    widget_->set_polyline_drawing(true);
    widget_->move(widget_->pos() + QPoint(-15, 25));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return widget_->_hints_label->pos() == widget_->mapToGlobal(QPoint(10, 10)); }))
        << "the move event put the hint block back at the top-left corner";
    widget_->set_polyline_drawing(false);
}

// The shape gizmo's transient parts form the baseline count, so the arc drawn during the ring drag
// is the single extra transient object.
TEST_F(OverlayTest, ClearingRotationVisualsHidesTheLabelAndTheArc) {
    widget_->show_shape_gizmo("s", 0, 0, 0, 0, 0, 0);
    const auto transient_count = [&] {
        AIS_ListOfInteractive shown;
        widget_->_context->DisplayedObjects(shown);
        int n = 0;
        for (const auto& object : shown) n += is_transient(object) ? 1 : 0;
        return n;
    };
    const int parts = transient_count();
    const QPoint ring = gizmo_ring_mid(widget_->_view, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring);
    // Moving with the button held turns the press on the ring into a drag, which shows the
    // rotation label and draws the arc.
    move_with(widget_.get(), ring + QPoint(-20, -20), Qt::LeftButton);
    ASSERT_EQ(transient_count(), parts + 1) << "the ring drag draws its arc";
    ASSERT_TRUE(widget_->_rotation_label->isVisible());
    // Clearing mid-drag must hide the label and remove the arc while the drag still runs; the
    // release afterwards only ends the drag.
    widget_->_clear_rotation_visuals();
    EXPECT_FALSE(widget_->_rotation_label->isVisible());
    EXPECT_EQ(transient_count(), parts);
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, ring + QPoint(-20, -20));
}

// Under Xvfb no compositing manager runs: a translucent readout window would show as a black box there.
TEST_F(OverlayTest, TheReadoutShowsDarkTextOnWhiteWhereTheWindowSystemDoesNotComposite) {
    // The check is only meaningful where no compositor runs, so it fails outright elsewhere
    // instead of passing.
    ASSERT_FALSE(windows_composite()) << "this test runs on a plain X server";
    widget_->_show_preview_info(Vec3{7.11, 5, 5}, Vec3{7.11, 5, 5});
    const QLabel* label = widget_->_preview_info_label;
    ASSERT_TRUE(label->isVisible());
    // Without translucency the label paints an opaque background, which the plain X server can
    // show.
    EXPECT_FALSE(label->testAttribute(Qt::WA_TranslucentBackground));
    // The wait and the event processing give the label time to be mapped and painted before its
    // screen area is grabbed.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    // What the X server shows where the label is: the root window's pixels, not the widget's own painting.
    const QRect area(label->mapToGlobal(QPoint(0, 0)), label->size());
    // Grabbing window id 0 reads the root window, that is what the X server actually displays, not
    // the label's own rendering.
    const QImage seen = label->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    ASSERT_FALSE(seen.isNull());
    int white = 0;
    int dark = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            // qGray folds the RGB channels into one brightness from 0 to 255; above 240 counts as
            // white background, below 100 as dark text.
            const int gray = qGray(seen.pixel(x, y));
            white += gray > 240 ? 1 : 0;
            dark += gray < 100 ? 1 : 0;
        }
    }
    // The thresholds demand a mostly white box (over half the pixels) with some text (over 2%)
    // that is not a dark box (under half); a 100 × 20 label needs over 1000 white and between 40
    // and 1000 dark pixels.
    const int total = seen.width() * seen.height();
    EXPECT_GT(white, total / 2) << "not a white box: " << white << " white of " << total;
    EXPECT_GT(dark, total / 50) << "no text: " << dark << " dark pixels of " << total;
    EXPECT_LT(dark, total / 2) << "a black box: " << dark << " dark pixels of " << total;
}
