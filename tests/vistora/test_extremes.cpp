// Extreme and non-finite input on a real view: gizmos far away or not finite, polyline vertices at 1e12 and NaN
// seen after an orbit, labels anchored off the view, and events at positions beyond any screen. Nothing picks
// what is not under the cursor, and nothing is undefined (this program also runs under UBSan).
#include "vistora_fixture.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <climits>
#include <cmath>
#include <limits>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Fed in as coordinates, translations and rotations to check that non-finite input is handled.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

//! A grid of widget pixels over the whole widget, its corners included.
std::vector<QPoint> pixel_grid(const QWidget& widget, int step) {
    std::vector<QPoint> grid;
    for (int y = 0; y < widget.height(); y += step) {
        for (int x = 0; x < widget.width(); x += step) grid.emplace_back(x, y);
    }
    // Stepping from 0 can stop short of the far corner, for example a width of 810 with step 25
    // ends at x 800, so the last pixel is added on its own.
    grid.emplace_back(widget.width() - 1, widget.height() - 1);
    return grid;
}

//! Whether the label lies entirely inside the widget (both in global coordinates).
bool inside(const QLabel& label, const QWidget& widget) {
    // The widget's area is mapped to global coordinates to be compared with label.pos(); a
    // rectangle is contained only if the whole label lies within it.
    const QRect area(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    return area.contains(QRect(label.pos(), label.size()));
}

// Each test starts with a 10-unit box centred on the origin and framed by fit_all, so a gizmo or
// vertex near the origin is in view.
class ExtremesTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        box_ = *manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, -5), 10, 10, 10).Shape(), ShapeType::BOX, {},
                                    "box");
        widget_->fit_all();
    }
    //! Right-button drag across the view: an orbit.
    void orbit() { drag(widget_.get(), Qt::RightButton, {{300, 300}, {340, 320}, {420, 260}}); }

    QString box_;
};

}  // namespace

TEST_F(ExtremesTest, AShapeGizmoFarAwayOrNotFiniteIsNeverPicked) {
    const struct {
        const char* what;
        double tx, ty, tz, rx, ry, rz;
    } placements[] = {
        {"translation y = 1e12", 0, 1e12, 0, 0, 0, 0},
        {"translation 1e12 on every axis", 1e12, 1e12, 1e12, 0, 0, 0},
        {"translation -1e300", -1e300, 0, 0, 0, 0, 0},
        {"NaN in the translation", NaN, 0, 0, 0, 0, 0},
        {"infinite translation", 0, 0, INF, 0, 0, 0},
        {"NaN rotation", 0, 0, 0, NaN, 0, 0},
    };
    // The spies span all placements, so the final count of 1 also proves that no placement emitted
    // anything.
    QSignalSpy translated(widget_.get(), &Vistora::shape_gizmo_translated);
    QSignalSpy rotated(widget_.get(), &Vistora::shape_gizmo_rotated);
    const std::vector<QPoint> grid = pixel_grid(*widget_, 25);
    for (const auto& p : placements) {
        SCOPED_TRACE(p.what);
        widget_->show_shape_gizmo(box_, p.tx, p.ty, p.tz, p.rx, p.ry, p.rz);
        for (const QPoint& at : grid) {
            hover(widget_.get(), at);
            // A size-all cursor would mean an arrow is under the pointer, and an open hand would
            // mean a ring is.
            ASSERT_NE(widget_->cursor().shape(), Qt::SizeAllCursor) << "no arrow under " << at.x() << ", " << at.y();
            ASSERT_NE(widget_->cursor().shape(), Qt::OpenHandCursor) << "no ring under " << at.x() << ", " << at.y();
        }
        for (const QPoint& at : {QPoint(400, 300), QPoint(0, 0), QPoint(799, 599)}) {
            // These drags start at the centre and at two opposite corners; none of them may start
            // an axis or ring drag.
            drag(widget_.get(), Qt::LeftButton, {at, at + QPoint(30, 0), at + QPoint(60, 20)});
            EXPECT_FALSE(widget_->_gizmo->is_dragging_axis() || widget_->_gizmo->is_dragging_ring());
        }
        // Orbiting projects the gizmo again through a new camera before the last hover.
        orbit();
        hover(widget_.get(), QPoint(400, 300));
        EXPECT_EQ(translated.count(), 0);
        EXPECT_EQ(rotated.count(), 0);
        widget_->hide_shape_gizmo();
    }

    // The viewer is still whole: a gizmo in view is picked and dragged as ever.
    widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0);
    // With the gizmo back at the origin, dragging the Z arm's tip 40 pixels upward must emit
    // exactly one translation.
    const QPoint tip = gizmo_tip(widget_->_view, Vec3{0, 0, 0}, Vec3{0, 0, 1});
    drag(widget_.get(), Qt::LeftButton, {tip, tip + QPoint(0, -20), tip + QPoint(0, -40)});
    EXPECT_EQ(translated.count(), 1);
}

TEST_F(ExtremesTest, PolylineVerticesAt1e12OrNaNAreNeverPickedAfterAnOrbit) {
    // Only vertices 0 and 4 are finite and near the box; two orbits make the others project
    // through a rotated camera.
    const QList<Vec3> points{{0, 0, 0}, {1e12, 0, 0}, {NaN, 0, 0}, {0, 1e12, 0}, {4, 4, 0}};
    widget_->set_polyline_edit(box_, points, true);
    orbit();
    orbit();

    // Hovering the whole view finds only the two vertices that are in it.
    for (const QPoint& at : pixel_grid(*widget_, 20)) hover(widget_.get(), at);
    const std::vector<QPoint> probes = pixel_grid(*widget_, 50);
    for (const QPoint& at : probes) {
        const std::optional<int> idx = widget_->_pick_vertex_screen(at.x(), at.y());
        EXPECT_TRUE(!idx || *idx == 0 || *idx == 4) << "vertex " << *idx << " picked at " << at.x() << ", " << at.y();
    }
    // Screen positions at the limits of int must not produce a pick either.
    const QPoint extremes[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {-1, INT_MAX}};
    for (const QPoint& at : extremes) EXPECT_FALSE(widget_->_pick_vertex_screen(at.x(), at.y()).has_value());

    // The reachable ones are picked by a click, and their gizmo works.
    click(widget_.get(), Qt::LeftButton, px(points[4]));
    EXPECT_EQ(widget_->_edit_selected_idx, 4);
    click(widget_.get(), Qt::LeftButton, px(points[0]));
    ASSERT_EQ(widget_->_edit_selected_idx, 0);
    const QPoint tip = gizmo_tip(widget_->_view, points[0], Vec3{1, 0, 0});
    const QPoint far_tip = tip + QPoint(60, 0);
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    move_with(widget_.get(), far_tip, Qt::LeftButton);
    EXPECT_TRUE(widget_->_preview_info_label->isVisible());
    // After a 60-pixel drag of vertex 0, the info label that follows the cursor must still sit
    // wholly inside the view.
    EXPECT_TRUE(inside(*widget_->_preview_info_label, *widget_));
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, far_tip);
    EXPECT_NE(widget_->_polyline_points[0], points[0]) << "the drag moved vertex 0";
}

TEST_F(ExtremesTest, LabelsAnchoredOffTheViewStayInside) {
    // Drawing mode is on so that the preview and segment-length labels can be shown; the segment
    // label is only checked when it is visible.
    widget_->set_polyline_drawing(true);
    const struct {
        const char* what;
        Vec3 cursor;
        Vec3 last;
    } anchors[] = {
        {"far to the right", {1e12, 0, 0}, {0, 0, 0}},
        {"far to the left and below", {-1e12, -1e12, 0}, {0, 0, 0}},
        {"segment reaching far away", {0, 0, 0}, {0, 1e300, 0}},
        {"NaN cursor", {NaN, 0, 0}, {0, 0, 0}},
        {"infinite cursor", {INF, -INF, 0}, {1, 1, 1}},
    };
    for (const auto& a : anchors) {
        SCOPED_TRACE(a.what);
        widget_->_show_preview_info(a.cursor, a.last);
        EXPECT_TRUE(widget_->_preview_info_label->isVisible());
        EXPECT_TRUE(inside(*widget_->_preview_info_label, *widget_));
        if (widget_->_segment_length_label->isVisible()) {
            EXPECT_TRUE(inside(*widget_->_segment_length_label, *widget_));
        }
    }
    for (const Vec3& origin : {Vec3{0, 1e12, 0}, Vec3{NaN, 0, 0}, Vec3{-INF, 0, 0}}) {
        // The rotation label is anchored on the gizmo origin; the 1e300 call first makes it wider
        // than the view, and the 45-degree call must then bring it back inside.
        widget_->_gizmo->show(origin, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        widget_->_show_rotation_label(QStringLiteral("Z"), 1e300);  // a label wider than the view: no check
        widget_->_show_rotation_label(QStringLiteral("Z"), 45.0);
        EXPECT_TRUE(inside(*widget_->_rotation_label, *widget_)) << origin.x << ", " << origin.y;
    }
    widget_->set_polyline_drawing(false);
}

TEST_F(ExtremesTest, EventsAtPositionsBeyondAnyScreenAreHarmless) {
    const QPointF positions[] = {{1e12, -1e12}, {NaN, NaN}, {INF, -INF}, {double(INT_MAX), double(INT_MIN)}};
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    // Each event's window and screen positions are set to the same value.
    const auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, at, button, held, Qt::NoModifier);
        QApplication::sendEvent(widget_.get(), &event);
    };
    // Each pass runs in one mode: none, a shape gizmo, polyline drawing, then polyline editing;
    // the mode is left again after each pass.
    const std::function<void()> modes[] = {
        [] {},
        [&] { widget_->show_shape_gizmo(box_, 0, 0, 0, 0, 0, 0); },
        [&] { widget_->set_polyline_drawing(true); },
        [&] { widget_->set_polyline_edit(box_, {{0, 0, 0}, {4, 4, 0}}, true); },
    };
    VistoraLogCapture log;
    for (const auto& enter : modes) {
        enter();
        for (const QPointF& at : positions) {
            for (Qt::MouseButton button : buttons) {
                // Pressing at the centre and then moving to the extreme point pans, orbits or
                // drags with every button before the release and the press-release pair far away.
                send(QEvent::MouseButtonPress, QPointF(400, 300), button, button);
                send(QEvent::MouseMove, at, Qt::NoButton, button);
                send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
                send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
                send(QEvent::MouseButtonPress, at, button, button);
                send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
            }
        }
        widget_->hide_shape_gizmo();
        widget_->set_polyline_drawing(false);
        widget_->set_polyline_edit(box_, {}, false);
    }
    for (const auto& m : log.messages()) EXPECT_LT(m.type, QtWarningMsg) << m.text.toStdString();

    // Still usable once framed again (the pans above went 2^24 pixels away): a click selects the box.
    widget_->set_projection(ViewDirection::ISOMETRIC);
    widget_->fit_all();
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    // Clearing the selection first makes sure the click itself causes the change that is checked.
    widget_->clear_selection();
    ASSERT_TRUE(widget_->rect().contains(px(Vec3{0, 0, 5})));
    click(widget_.get(), Qt::LeftButton, px(Vec3{0, 0, 5}));
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last()[0].toStringList(), QStringList{box_});
}
