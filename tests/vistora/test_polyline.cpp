// Polyline drawing: the first vertex snapped to whole units on a surface or the work plane, later vertices by
// gizmo axis drags, the presentations, undo (and the wire a single vertex leaves), finish, cancel and keys.
#include "vistora_fixture.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <Graphic3d_Camera.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Prs3d_PointAspect.hxx>
#include <TopExp_Explorer.hxx>

#include <QKeyEvent>

using namespace morvela;
using namespace morvela::testing;

namespace {


// Counts the vertices TopExp_Explorer visits in the presentation's shape; for the marker
// presentation the tests expect one per placed point.
int vertex_count(const Handle(AIS_Shape)& ais) {
    int n = 0;
    for (TopExp_Explorer it(ais->Shape(), TopAbs_VERTEX); it.More(); it.Next()) ++n;
    return n;
}

// Every test starts in drawing mode on the top-down view, so the first click lands on the work
// plane z = 0 and later vertices come from gizmo drags.
class PolylineTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        look_down_z(widget_->_view, 40.0);  // 0.05 world units per pixel
        // scale_ is read back from the view, so expected drag distances follow the actual
        // projection rather than the nominal figure.
        scale_ = world_per_pixel(widget_->_view);
        widget_->set_polyline_drawing(true);
    }

    //! Drags the gizmo arm along dir by the given number of pixels along its screen direction.
    void drag_arm(const Vec3& dir, int pixels) {
        // Uses the gizmo's current origin, so after each committed vertex the next drag starts
        // from the new vertex.
        const Vec3 origin = widget_->_gizmo->origin();
        const QPoint tip = gizmo_tip(widget_->_view, origin, dir);
        const QPoint o = px(origin);
        // Turns the on-screen arm into a unit vector and scales it: with the tip 100 pixels right
        // of the origin and pixels = 40 the step is (40, 0); with an arm pointing up the screen it
        // is (0, −40).
        const double length = std::hypot(double(tip.x() - o.x()), double(tip.y() - o.y()));
        const QPoint step(qRound((tip.x() - o.x()) / length * pixels), qRound((tip.y() - o.y()) / length * pixels));
        // Pressing on the tip grabs the arm; the midpoint gives the gizmo an intermediate motion
        // before the final position, where the release commits the vertex.
        drag(widget_.get(), Qt::LeftButton, {tip, tip + step / 2, tip + step});
    }

    //! The transient objects the context shows (gizmo parts, wires, markers).
    int transient_count() const {
        // Counts only transient objects, so the shapes on display stay out of before-and-after
        // comparisons.
        AIS_ListOfInteractive shown;
        widget_->_context->DisplayedObjects(shown);
        int n = 0;
        for (const auto& object : shown) n += is_transient(object) ? 1 : 0;
        return n;
    }
    // A null handle counts as not shown, so callers can pass presentations that were never
    // created.
    bool shown(const Handle(AIS_Shape)& ais) const { return !ais.IsNull() && widget_->_context->IsDisplayed(ais); }

    double scale_ = 0.0;
};

}  // namespace

// The first vertex is rounded to whole units: a click at (2.4, −3.6) on the plane becomes (2, −4,
// 0), and the gizmo appears there with the world axes.
TEST_F(PolylineTest, FirstClickPlacesAWholeUnitVertexOnTheWorkPlane) {
    // Picking is off during drawing so clicks don't select shapes, and the widget must hold focus
    // for the keys the later tests send.
    EXPECT_FALSE(widget_->is_selection_enabled()) << "no picking while drawing";
    EXPECT_EQ(widget_->focusWidget(), widget_.get()) << "key presses must reach the widget";
    EXPECT_FALSE(widget_->_gizmo->is_visible());

    click(widget_.get(), Qt::LeftButton, px(Vec3{2.4, -3.6, 0}));
    ASSERT_EQ(widget_->_polyline_points, (QList<Vec3>{Vec3{2, -4, 0}}));
    EXPECT_TRUE(widget_->_gizmo->is_visible());
    EXPECT_EQ(widget_->_gizmo->origin(), (Vec3{2, -4, 0}));
    EXPECT_EQ(widget_->_gizmo->x_dir(), WX);
    EXPECT_EQ(widget_->_gizmo->z_dir(), WZ);
    ASSERT_TRUE(shown(widget_->_vertices_ais));
    EXPECT_EQ(vertex_count(widget_->_vertices_ais), 1);
    // Markers go to the topmost layer as plain points at scale 9.
    EXPECT_EQ(widget_->_vertices_ais->ZLayer(), Graphic3d_ZLayerId_Topmost);
    const Handle(Prs3d_PointAspect) marker = widget_->_vertices_ais->Attributes()->PointAspect();
    EXPECT_EQ(marker->Aspect()->Type(), Aspect_TOM_POINT);
    EXPECT_EQ(marker->Aspect()->Scale(), 9.0);
    // A wire needs two points, so after one vertex there is no committed presentation.
    EXPECT_TRUE(widget_->_committed_ais.IsNull()) << "one vertex draws no wire";

    // A plain click once a vertex exists adds nothing.
    click(widget_.get(), Qt::LeftButton, px(Vec3{-6, 5, 0}));
    EXPECT_EQ(widget_->_polyline_points.size(), 1);
}

TEST_F(PolylineTest, ASmallJitterDuringTheFirstClickStillPlacesTheVertex) {
    // A one-pixel move between press and release still counts as a click, so (1.2, 1.2) is placed
    // as (1, 1, 0).
    const QPoint at = px(Vec3{1.2, 1.2, 0});
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, at);
    move_with(widget_.get(), at + QPoint(1, 0), Qt::LeftButton);
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, at + QPoint(1, 0));
    EXPECT_EQ(widget_->_polyline_points, (QList<Vec3>{Vec3{1, 1, 0}}));
}

TEST_F(PolylineTest, HoverBeforeTheFirstVertexShowsTheSnappedPointOnASurfaceOrThePlane) {
    // The box spans x and y from 5 to 11 and z from −3 to 2.6.
    manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(5, 5, -3), 6, 6, 5.6).Shape(), ShapeType::BOX, {}, "box");
    widget_->set_selection_enabled(false);  // the new shape re-activated picking, drawing keeps it off

    // Off the box the hover hits the plane: (2.4, −1.4) snaps to (2, −1, 0); the readout shows the
    // snapped point, with no length label since no segment exists yet.
    hover(widget_.get(), px(Vec3{2.4, -1.4, 0}));
    EXPECT_TRUE(widget_->_preview_info_label->isVisible());
    EXPECT_EQ(widget_->_preview_info_label->text(), QStringLiteral("X 2.00  Y -1.00  Z 0.00"));
    EXPECT_FALSE(widget_->_segment_length_label->isVisible());

    // Over the box its top face at z = 2.6 is hit, not the work plane.
    hover(widget_.get(), px(Vec3{7.4, 8.6, 2.6}));
    // The top-face point (7.4, 8.6, 2.6) is rounded per coordinate, so z = 2.6 becomes 3 and the
    // vertex sits above the face; the click then places exactly the hovered point.
    EXPECT_EQ(widget_->_preview_info_label->text(), QStringLiteral("X 7.00  Y 9.00  Z 3.00"));
    click(widget_.get(), Qt::LeftButton, px(Vec3{7.4, 8.6, 2.6}));
    EXPECT_EQ(widget_->_polyline_points, (QList<Vec3>{Vec3{7, 9, 3}}));
}

TEST_F(PolylineTest, AxisDragsAddUnroundedVerticesWithARubberBand) {
    click(widget_.get(), Qt::LeftButton, px(Vec3{2.4, -3.6, 0}));
    // After rounding the first vertex is (2, −4, 0), so the X arm's tip is projected from there.
    const QPoint tip = gizmo_tip(widget_->_view, Vec3{2, -4, 0}, WX);

    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    ASSERT_TRUE(widget_->_gizmo->is_dragging_axis());
    // At 0.05 units per pixel, 25 pixels move 1.25 units: the readout shows x = 3.25 and the
    // length label 1, since it shows whole units.
    move_with(widget_.get(), tip + QPoint(25, 0), Qt::LeftButton);
    ASSERT_TRUE(shown(widget_->_preview_ais)) << "the rubber band follows the drag";
    EXPECT_EQ(widget_->_preview_ais->ZLayer(), Graphic3d_ZLayerId_Topmost);
    // While dragging, the rubber band is drawn topmost with width 5; after the commit the wire is
    // on the Top layer with width 3.
    EXPECT_EQ(widget_->_preview_ais->Attributes()->WireAspect()->Aspect()->Width(), 5.0);
    EXPECT_EQ(widget_->_preview_info_label->text(), QStringLiteral("X 3.25  Y -4.00  Z 0.00"));
    EXPECT_EQ(widget_->_segment_length_label->text(), QStringLiteral(u"\u2194 1"));
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(25, 0));

    ASSERT_EQ(widget_->_polyline_points.size(), 2);
    // Dragged vertices are not rounded: x is 2 + 25 × scale_, which on this view is 3.25.
    EXPECT_NEAR(widget_->_polyline_points[1].x, 2 + 25 * scale_, 1e-9);
    EXPECT_NEAR(widget_->_polyline_points[1].x, 3.25, 1e-9);
    EXPECT_EQ(widget_->_polyline_points[1].y, -4.0);
    // The gizmo moves to the new vertex so the next drag starts there.
    EXPECT_EQ(widget_->_gizmo->origin(), widget_->_polyline_points[1]);
    EXPECT_TRUE(widget_->_preview_ais.IsNull()) << "the rubber band goes with the commit";
    ASSERT_TRUE(shown(widget_->_committed_ais));
    EXPECT_EQ(edge_count(widget_->_committed_ais), 1);
    EXPECT_EQ(widget_->_committed_ais->ZLayer(), Graphic3d_ZLayerId_Top);
    EXPECT_EQ(widget_->_committed_ais->Attributes()->WireAspect()->Aspect()->Width(), 3.0);
    EXPECT_EQ(vertex_count(widget_->_vertices_ais), 2);
    EXPECT_FALSE(widget_->_preview_info_label->isVisible());

    // Committed origins are taken as they come, never rounded; a commit that does not move adds nothing.
    emit widget_->_gizmo->axis_drag_committed(Vec3{3.25, -4.0, 1.125});
    emit widget_->_gizmo->axis_drag_committed(Vec3{3.25, -4.0, 1.125});
    // The second, identical emission is a zero-length move, so three points remain: the first, the
    // dragged one and the emitted one.
    ASSERT_EQ(widget_->_polyline_points.size(), 3);
    EXPECT_EQ(widget_->_polyline_points[2], (Vec3{3.25, -4.0, 1.125}));
    EXPECT_EQ(edge_count(widget_->_committed_ais), 2);
}

TEST_F(PolylineTest, RingDragsReorientTheAxesForTheNextVertex) {
    // A first vertex at the origin lets the later check test the new vertex against a line through
    // the origin.
    click(widget_.get(), Qt::LeftButton, px(Vec3{0, 0, 0}));
    QSignalSpy committed(widget_->_gizmo, &Gyrell::ring_drag_committed);
    const QPoint ring = gizmo_ring_mid(widget_->_view, Vec3{0, 0, 0}, WX, WY);
    // Dragging the ring from its midpoint diagonally by up to 40 pixels turns the axes about Z and
    // commits once on release.
    drag(widget_.get(), Qt::LeftButton, {ring, ring + QPoint(-20, -20), ring + QPoint(-40, -40)});
    ASSERT_EQ(committed.count(), 1);
    EXPECT_FALSE(widget_->_rotation_label->isVisible());
    EXPECT_EQ(widget_->_hints_label->text(), Vistora::HINTS_NORMAL);
    const Vec3 x_dir = widget_->_gizmo->x_dir();
    // World X has y = 0, so a y component above 0.1 shows the axes were rotated.
    ASSERT_GT(std::abs(x_dir.y), 0.1) << "the X axis turned in the plane";
    EXPECT_EQ(widget_->_polyline_points.size(), 1) << "a ring drag adds no vertex";

    drag_arm(x_dir, 40);
    ASSERT_EQ(widget_->_polyline_points.size(), 2);
    const Vec3 p = widget_->_polyline_points[1];
    // With the first vertex at the origin, a point on the rotated X axis d satisfies p.x·d.y −
    // p.y·d.x = 0, the 2-D cross product.
    EXPECT_NEAR(p.x * x_dir.y - p.y * x_dir.x, 0.0, 1e-9) << "the vertex lies on the rotated X axis";

    // R resets to world axes; Shift+R does not.
    EXPECT_FALSE(send_key(widget_.get(), Qt::Key_R, Qt::ShiftModifier));
    // send_key reports whether the widget handled the key; the unhandled Shift+R leaves the
    // rotated axes in place.
    EXPECT_EQ(widget_->_gizmo->x_dir(), x_dir);
    // Plain R restores the world axes but leaves the gizmo on the last vertex p.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_R));
    EXPECT_EQ(widget_->_gizmo->x_dir(), WX);
    EXPECT_EQ(widget_->_gizmo->origin(), p);
}

TEST_F(PolylineTest, FinishingEmitsTheVerticesInOrderAndLeavesNothingOnScreen) {
    // The baseline is taken before drawing, so every presentation the mode creates must be gone
    // afterwards.
    const int before = transient_count();
    QSignalSpy completed(widget_.get(), &Vistora::polyline_drawing_completed);
    QSignalSpy cancelled(widget_.get(), &Vistora::polyline_drawing_cancelled);
    click(widget_.get(), Qt::LeftButton, px(Vec3{-3, 2, 0}));
    // Two arm drags from (−3, 2, 0) add two vertices, giving three points.
    drag_arm(WX, 40);
    drag_arm(WY, 60);
    ASSERT_EQ(widget_->_polyline_points.size(), 3);
    // The list is copied because finishing clears the widget's own list.
    const QList<Vec3> points = widget_->_polyline_points;

    // The double-click position plays no role: a double click finishes once at least two points
    // exist.
    double_click(widget_.get(), px(Vec3{-8, -8, 0}));
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][0].value<QList<Vec3>>(), points);
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_FALSE(widget_->_polyline_drawing);
    EXPECT_TRUE(widget_->_polyline_points.isEmpty());
    // Finishing restores picking, hides the gizmo and releases every presentation and readout
    // label.
    EXPECT_TRUE(widget_->is_selection_enabled());
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    EXPECT_EQ(transient_count(), before) << "no wire, marker, rubber band or gizmo part is left";
    EXPECT_TRUE(widget_->_committed_ais.IsNull() && widget_->_vertices_ais.IsNull() && widget_->_preview_ais.IsNull());
    for (const QLabel* label : {widget_->_hints_label, widget_->_preview_info_label, widget_->_segment_length_label,
                                widget_->_rotation_label})
        EXPECT_FALSE(label->isVisible());
}

TEST_F(PolylineTest, TheDoubleClickThatFinishesSelectsNothingAndLeavesNoHover) {
    manager_->add_box(6, 6, 2, std::nullopt, "box");
    widget_->set_polyline_drawing(true);  // the box arrived after the mode began: start it afresh
    QSignalSpy selection(widget_.get(), &Vistora::shape_selection_changed);
    // The first click hits the box's top face at z = 2.
    click(widget_.get(), Qt::LeftButton, px(Vec3{3, 3, 2}));
    ASSERT_EQ(widget_->_polyline_points.size(), 1);
    // Picking the surface for the vertex must not leave the box detected, or it would stay
    // highlighted under the cursor.
    EXPECT_FALSE(widget_->_context->HasDetected()) << "the surface pick left the box hover-highlighted";
    drag_arm(WX, 40);
    // The finishing double click lands on the box itself, so any pick it triggered would change
    // the selection.
    double_click(widget_.get(), px(Vec3{3, 3, 2}));
    EXPECT_FALSE(widget_->_polyline_drawing);
    EXPECT_EQ(selection.count(), 0) << "the finishing double click also picked the shape under it";
    EXPECT_TRUE(widget_->get_selected_shapes().isEmpty());
}

TEST_F(PolylineTest, DoubleClickAfterOnlyTheFirstVertexEndsWithoutAnySignal) {
    QSignalSpy completed(widget_.get(), &Vistora::polyline_drawing_completed);
    QSignalSpy cancelled(widget_.get(), &Vistora::polyline_drawing_cancelled);
    const QPoint at = px(Vec3{1, 1, 0});
    click(widget_.get(), Qt::LeftButton, at);
    // The event is sent directly so its acceptance can be read afterwards; ignoring it first means
    // isAccepted() is true only if the widget accepted it.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), QPointF(widget_->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QApplication::sendEvent(widget_.get(), &event);
    EXPECT_TRUE(event.isAccepted());
    // With one vertex the mode ends but neither signal fires: a single point is no polyline, and
    // the user did not cancel.
    EXPECT_FALSE(widget_->_polyline_drawing);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_EQ(cancelled.count(), 0);
}

TEST_F(PolylineTest, CancelPathsEmitCancelled) {
    QSignalSpy cancelled(widget_.get(), &Vistora::polyline_drawing_cancelled);
    click(widget_.get(), Qt::LeftButton, px(Vec3{1, 1, 0}));
    // Escape after a vertex cancels the whole drawing, restores picking and removes the markers.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Escape));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(widget_->_polyline_drawing);
    EXPECT_TRUE(widget_->is_selection_enabled());
    EXPECT_TRUE(widget_->_vertices_ais.IsNull());

    // The mode is already off after Escape, yet this call emits cancelled a second time.
    widget_->set_polyline_drawing(false);
    EXPECT_EQ(cancelled.count(), 2) << "leaving the mode cancels even when nothing was drawn";
}

TEST_F(PolylineTest, KeysDuringAnAxisDragOnlyTouchTheDrag) {
    click(widget_.get(), Qt::LeftButton, px(Vec3{0, 0, 0}));
    drag_arm(WX, 40);
    ASSERT_EQ(widget_->_polyline_points.size(), 2);
    QSignalSpy cancelled(widget_.get(), &Vistora::polyline_drawing_cancelled);

    // The Y arm's tip is taken at the second vertex, where the gizmo now stands.
    const QPoint tip = gizmo_tip(widget_->_view, widget_->_gizmo->origin(), WY);
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    // Moving 30 pixels up the screen along the Y arm starts a drag with its rubber band.
    move_with(widget_.get(), tip + QPoint(0, -30), Qt::LeftButton);
    ASSERT_TRUE(shown(widget_->_preview_ais));
    // During a drag Backspace must not undo a vertex and R must not reset the axes; both report
    // unhandled.
    EXPECT_FALSE(send_key(widget_.get(), Qt::Key_Backspace)) << "Backspace is ignored during a drag";
    EXPECT_EQ(widget_->_polyline_points.size(), 2);
    EXPECT_FALSE(send_key(widget_.get(), Qt::Key_R)) << "R is ignored during a drag";

    // Escape aborts only the running drag: the rubber band goes, drawing mode stays and no cancel
    // signal fires.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Escape));
    EXPECT_FALSE(widget_->_gizmo->is_dragging_axis());
    EXPECT_TRUE(widget_->_preview_ais.IsNull());
    EXPECT_TRUE(widget_->_polyline_drawing) << "the mode continues";
    EXPECT_EQ(cancelled.count(), 0);
    // The release after the aborted drag commits nothing.
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(0, -30));
    EXPECT_EQ(widget_->_polyline_points.size(), 2) << "the abandoned drag adds nothing";
}

TEST_F(PolylineTest, BackspaceStepsBackAndASingleVertexKeepsNoWire) {
    click(widget_.get(), Qt::LeftButton, px(Vec3{0, 0, 0}));
    drag_arm(WX, 40);
    drag_arm(WY, 40);
    ASSERT_EQ(widget_->_polyline_points.size(), 3);
    const Vec3 second = widget_->_polyline_points[1];
    ASSERT_EQ(edge_count(widget_->_committed_ais), 2);

    // Backspace removes the last vertex and moves the gizmo back to the new last one, leaving one
    // edge and two markers.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Backspace));
    EXPECT_EQ(widget_->_polyline_points.size(), 2);
    EXPECT_EQ(widget_->_gizmo->origin(), second);
    EXPECT_EQ(edge_count(widget_->_committed_ais), 1);
    EXPECT_EQ(vertex_count(widget_->_vertices_ais), 2);

    // One vertex left: the segment no longer exists, so its wire must not stay on screen.
    const Handle(AIS_Shape) old_wire = widget_->_committed_ais;
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Backspace));
    EXPECT_EQ(widget_->_polyline_points, (QList<Vec3>{Vec3{0, 0, 0}}));
    EXPECT_TRUE(widget_->_committed_ais.IsNull());
    EXPECT_FALSE(widget_->_context->IsDisplayed(old_wire)) << "the removed segment is still drawn";
    EXPECT_EQ(vertex_count(widget_->_vertices_ais), 1);
    EXPECT_EQ(widget_->_gizmo->origin(), (Vec3{0, 0, 0}));
    // With one vertex left the normal hints stay, since the gizmo remains for the next drag.
    EXPECT_EQ(widget_->_hints_label->text(), Vistora::HINTS_NORMAL);

    // A new segment from there draws a fresh wire.
    drag_arm(WY, 20);
    ASSERT_TRUE(shown(widget_->_committed_ais));
    EXPECT_EQ(edge_count(widget_->_committed_ais), 1);
    // Removing the fresh segment returns to the single vertex at the origin.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Backspace));

    // Removing the last vertex returns to the first-point state: gizmo hidden, markers gone,
    // first-point hints shown.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Backspace));
    EXPECT_TRUE(widget_->_polyline_points.isEmpty());
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    EXPECT_TRUE(widget_->_vertices_ais.IsNull());
    EXPECT_EQ(widget_->_hints_label->text(), Vistora::HINTS_FIRST);
    // Backspace with no vertex is still consumed, while R with no vertex is not, and drawing mode
    // continues either way.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Backspace)) << "nothing to undo, still handled";
    EXPECT_FALSE(send_key(widget_.get(), Qt::Key_R)) << "R with no vertex does nothing";
    EXPECT_TRUE(widget_->_polyline_drawing);
}

TEST_F(PolylineTest, NoPointWhenLookingAlongTheWorkPlane) {
    // The eye sits on the plane z = 0 looking along +Y, so rays through the view run parallel to
    // the work plane and never meet it.
    const Handle(Graphic3d_Camera)& camera = widget_->_view->Camera();
    camera->SetEye(gp_Pnt(0, -500, 0));
    camera->SetCenter(gp_Pnt(0, 0, 0));
    camera->SetUp(gp_Dir(0, 0, 1));
    widget_->_view->Redraw();
    // With no plane intersection picking yields nothing, so the readout stays hidden and a click
    // places no vertex.
    EXPECT_FALSE(widget_->_pick_3d_point(400, 300).has_value());
    hover(widget_.get(), QPoint(400, 300));
    EXPECT_FALSE(widget_->_preview_info_label->isVisible());
    click(widget_.get(), Qt::LeftButton, QPoint(400, 300));
    EXPECT_TRUE(widget_->_polyline_points.isEmpty());
}

TEST_F(PolylineTest, StartingToDrawDetachesTheShapeGizmo) {
    widget_->set_polyline_drawing(false);
    // The shape gizmo is placed at (5, 5, 5) and turned 45 degrees, so any leftover of its frame
    // would show in the checks below.
    widget_->show_shape_gizmo("s", 5, 5, 5, 0, 0, 45);
    widget_->set_polyline_drawing(true);
    // Starting to draw detaches the gizmo from the shape, resets its frame to the origin and world
    // axes and hides it until the first vertex.
    EXPECT_FALSE(widget_->_shape_gizmo_id.has_value());
    EXPECT_FALSE(widget_->_gizmo->is_visible()) << "no gizmo while the first vertex is placed";
    EXPECT_EQ(widget_->_gizmo->origin(), (Vec3{0, 0, 0}));
    EXPECT_EQ(widget_->_gizmo->x_dir(), WX) << "the frame is reset: the work plane is z = 0";
    // The first vertex snaps on z = 0: (3.2, 1.1) becomes (3, 1, 0).
    click(widget_.get(), Qt::LeftButton, px(Vec3{3.2, 1.1, 0}));
    EXPECT_EQ(widget_->_polyline_points, (QList<Vec3>{Vec3{3, 1, 0}}));
}
