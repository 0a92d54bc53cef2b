// The viewer at any device pixel ratio: the gizmo's size on screen, clicks on its parts, shapes and polyline
// vertices, its drag mappings and the readouts, all in the logical pixels the user sees. CTest runs these tests
// again with QT_SCALE_FACTOR 2 and 1.5; at ratio 1 they hold as well.
#include "vistora_fixture.h"
#include "occ_view.h"

#include <host/standard/framed_view.h>

#include <QKeyEvent>
#include <QScreen>

#include <cmath>
#include <optional>

using namespace morvela;
using namespace morvela::testing;

namespace {

const Vec3 ORIGIN{0, 0, 0};

class HiDpiViewerTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        ratio = widget_->devicePixelRatioF();
        // A scaled run that silently ran at ratio 1 would prove nothing.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            ASSERT_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        }
        look_down_z(widget_->_view, 60.0);
    }
    QPoint at(const Vec3& point) const { return widget_pixel_of(*widget_, point); }
    //! World units per logical pixel.
    double world_per_logical_px() const { return world_per_pixel(widget_->_view) * ratio; }
    void escape() {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(widget_.get(), &event);
    }

    double ratio = 1.0;
};

// Quantity_TOC_RGB orange (1, 0.55, 0) shows as about (1, 0.77, 0).
bool orange_ish(const QColor& c) { return c.redF() > 0.9 && c.greenF() > 0.6 && c.greenF() < 0.9 && c.blueF() < 0.25; }

TEST_F(HiDpiViewerTest, TheGizmosArmsAreTheirLengthInLogicalPixelsOnScreen) {
    widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
    widget_->show_shape_gizmo("nothing", 0, 0, 0, 0, 0, 0);
    flush_frame(widget_->_view);  // the frame is on screen before it is read back

    const QImage screen = grab_screen(widget_.get(), widget_->_view);
    const double image_per_logical = double(screen.width()) / widget_->width();
    ASSERT_NEAR(image_per_logical, ratio, 0.01) << "the screen is read back in device pixels";
    const QPoint o = at(ORIGIN);
    const auto seen = [&](double logical_dx) {
        return screen.pixelColor(int(std::lround((o.x() + logical_dx) * image_per_logical)),
                                 int(std::lround(o.y() * image_per_logical)));
    };
    // The X arm runs right from the origin: lit beyond the rings (which lie over its inner 60%) up to its tip
    // 110 logical pixels out, dark well beyond.
    for (const double fraction : {0.7, 0.8, 0.9, 0.95})
        EXPECT_TRUE(orange_ish(seen(fraction * Gyrell::TRIHEDRON_SCREEN_PX)))
            << "no X arm at " << fraction << " of its length";
    for (const double fraction : {1.3, 1.6, 2.0})
        EXPECT_FALSE(orange_ish(seen(fraction * Gyrell::TRIHEDRON_SCREEN_PX))) << "X arm still lit at " << fraction;
}

TEST_F(HiDpiViewerTest, ClicksHitTheGizmosPartsWhereTheUserSeesThem) {
    widget_->show_shape_gizmo("nothing", 0, 0, 0, 0, 0, 0);
    const QPoint x_tip = gizmo_tip(*widget_, ORIGIN, WX);
    struct Case {
        const char* what;
        QPoint press;
        const char* drag;  // "axis", a ring name, or nullptr for no drag
    };
    const Case cases[] = {
        {"on the X tip", x_tip, "axis"},
        {"16 px beyond the X tip", x_tip + QPoint(16, 0), "axis"},
        {"16 px beside the X tip", x_tip + QPoint(0, 16), "axis"},
        {"22 px beyond the X tip", x_tip + QPoint(22, 0), nullptr},
        {"on the Y tip", gizmo_tip(*widget_, ORIGIN, WY), "axis"},
        {"on the XY ring", gizmo_ring_mid(*widget_, ORIGIN, WX, WY), "Z"},
        {"on the YZ ring, seen edge-on", gizmo_ring_mid(*widget_, ORIGIN, WY, WZ), "X"},
        {"inside the rings", at(Vec3{0.25 * gizmo_arm_length(*widget_), 0.25 * gizmo_arm_length(*widget_), 0}),
         nullptr},
    };
    QSignalSpy rings(widget_->_gizmo, &Gyrell::ring_drag_started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rings.clear();
        QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, c.press);
        if (!c.drag) {
            EXPECT_FALSE(widget_->_gizmo->is_dragging_axis() || widget_->_gizmo->is_dragging_ring());
        } else if (QString::fromLatin1(c.drag) == QLatin1String("axis")) {
            EXPECT_TRUE(widget_->_gizmo->is_dragging_axis());
        } else {
            EXPECT_TRUE(widget_->_gizmo->is_dragging_ring());
            ASSERT_EQ(rings.count(), 1);
            EXPECT_EQ(rings[0][0].toString(), QString::fromLatin1(c.drag));
        }
        escape();
        QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, c.press);
    }
}

TEST_F(HiDpiViewerTest, DragsMapLogicalPixels) {
    widget_->show_shape_gizmo("nothing", 0, 0, 0, 0, 0, 0);
    QSignalSpy axis(widget_->_gizmo, &Gyrell::axis_drag_updated);
    QSignalSpy ring(widget_->_gizmo, &Gyrell::ring_drag_updated);

    // An arrow follows the pointer: 40 logical pixels are 40 pixels' worth of world units.
    const QPoint tip = gizmo_tip(*widget_, ORIGIN, WX);
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    move_with(widget_.get(), tip + QPoint(2, 0), Qt::LeftButton);
    EXPECT_FALSE(widget_->_mouse_moved) << "2 logical pixels from the press are still a click";
    move_with(widget_.get(), tip + QPoint(3, 0), Qt::LeftButton);
    EXPECT_TRUE(widget_->_mouse_moved) << "3 logical pixels from the press are a drag";
    move_with(widget_.get(), tip + QPoint(40, 0), Qt::LeftButton);
    ASSERT_FALSE(axis.isEmpty());
    EXPECT_NEAR(axis.last()[0].toDouble(), 40 * world_per_logical_px(), world_per_pixel(widget_->_view));
    escape();
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(40, 0));

    // The ring about X seen edge-on has no usable tangent on screen: 0.5 degrees per logical pixel of
    // horizontal motion.
    const QPoint edge_on = gizmo_ring_mid(*widget_, ORIGIN, WY, WZ);
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, edge_on);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_ring());
    move_with(widget_.get(), edge_on + QPoint(20, 0), Qt::LeftButton);
    ASSERT_FALSE(ring.isEmpty());
    EXPECT_NEAR(ring.last()[1].toDouble(), 20 * Gyrell::ROTATION_DEG_PER_PX, 1e-9);
    escape();
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, edge_on + QPoint(20, 0));
}

TEST_F(HiDpiViewerTest, ClicksPickShapesAndPolylineVerticesWhereTheyAreSeen) {
    const QString box = *manager_->add_box(8, 8, 8, std::nullopt, "box");
    manager_->set_placement(box, Vec3{10, 10, 0}, Vec3{0, 0, 0});
    QSignalSpy selected(widget_.get(), &Vistora::shape_selection_changed);
    click(widget_.get(), Qt::LeftButton, at(Vec3{14, 14, 8}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toStringList(), QStringList{box});
    click(widget_.get(), Qt::LeftButton, at(Vec3{-14, -14, 0}));
    EXPECT_EQ(selected.last()[0].toStringList(), QStringList{}) << "a click on empty space clears the selection";
    manager_->clear();

    const QList<Vec3> points{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}};
    widget_->set_polyline_edit("pl", points, true);
    struct Case {
        QPoint offset;  // logical pixels from vertex 1
        std::optional<int> picked;
    };
    for (const Case& c : {Case{{0, 0}, 1}, Case{{16, 0}, 1}, Case{{0, -16}, 1}, Case{{12, 12}, 1},
                          Case{{21, 0}, std::nullopt}, Case{{0, 24}, std::nullopt}}) {
        SCOPED_TRACE(QStringLiteral("%1, %2 px from the vertex").arg(c.offset.x()).arg(c.offset.y()).toStdString());
        click(widget_.get(), Qt::LeftButton, at(points[1]) + c.offset);
        EXPECT_EQ(widget_->_edit_selected_idx, c.picked);
        if (widget_->_edit_selected_idx) click(widget_.get(), Qt::LeftButton, QPoint(5, widget_->height() - 5));
    }
    widget_->set_polyline_edit("pl", {}, false);
}

TEST_F(HiDpiViewerTest, TheCoordinateReadoutSitsBesideThePointer) {
    widget_->show_shape_gizmo("nothing", 0, 0, 0, 0, 0, 0);
    const QPoint tip = gizmo_tip(*widget_, ORIGIN, WX);
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    const QPoint pointer = tip + QPoint(30, 0);
    // The readout is anchored where the viewer last saw the pointer before the step.
    move_with(widget_.get(), pointer, Qt::LeftButton);
    move_with(widget_.get(), pointer, Qt::LeftButton);
    const QLabel* label = widget_->_preview_info_label;
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->pos(), widget_->mapToGlobal(pointer + QPoint(16, -label->height() - 8)))
        << "16 logical pixels right of the pointer, its bottom 8 above it";
    escape();
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, pointer);
}

}  // namespace
