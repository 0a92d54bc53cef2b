// Polyline editing: vertex picking within 18 pixels with ties to the lower index, selecting and switching
// vertices, moving one on the working copy, ring re-orientation carried between vertices, confirm and cancel.
#include "vistora_fixture.h"

#include <BRep_Tool.hxx>
#include <Prs3d_PointAspect.hxx>
#include <TopoDS.hxx>
#include <TopExp_Explorer.hxx>

#include <QKeyEvent>

using namespace morvela;
using namespace morvela::testing;

namespace {


class EditTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        // At this scale the 18-pixel pick radius is 0.9 world units, while neighbouring vertices
        // of points_ are 6 or 8 units apart (120 or 160 pixels), so only one vertex is ever in
        // reach of a click on another.
        look_down_z(widget_->_view, 40.0);  // 0.05 world units per pixel
        // The returned id is what set_polyline_edit is given and what both end signals must carry
        // back.
        id_ = *manager_->add_polyline(points_, std::nullopt, "poly");
        // The host applies a confirmed edit to its shape.
        QObject::connect(widget_.get(), &Vistora::polyline_edit_completed, manager_.get(),
                         [this](const QString& id, const QList<Vec3>& points) {
                             // Without this connection a confirmed edit would only be signalled:
                             // the manager would keep the points it was added with, and the tests
                             // that compare get_polyline_points with the signal's list would fail.
                             manager_->set_polyline_points(id, points);
                         });
        // The third argument enters the mode; passing false later leaves it, which the test at the
        // end shows emits a cancel.
        widget_->set_polyline_edit(id_, points_, true);
    }

    // Projects the widget's working copy rather than points_, so after a move it follows the moved
    // vertex.
    QPoint vertex_px(int i) const { return px(widget_->_polyline_points[i]); }
    // Looks up the arm tip from the gizmo's current origin each time, so successive calls still
    // hit the arm after earlier drags have moved the vertex; the drag is pressed at the tip, then
    // moved halfway and to the end.
    void drag_arm(const Vec3& dir, QPoint step) {
        const QPoint tip = gizmo_tip(widget_->_view, widget_->_gizmo->origin(), dir);
        drag(widget_.get(), Qt::LeftButton, {tip, tip + step / 2, tip + step});
    }

    // Two horizontal segments joined by a vertical one; this is both what the manager holds and
    // the starting working copy.
    QList<Vec3> points_{Vec3{-6, -4, 0}, Vec3{0, -4, 0}, Vec3{0, 4, 0}, Vec3{6, 4, 0}};
    QString id_;
};

}  // namespace

// Four vertices give three edges; selection is off and the gizmo stays hidden until a vertex is
// picked.
TEST_F(EditTest, EnteringShowsTheWireAndMarkersAndWaitsForAVertex) {
    EXPECT_TRUE(widget_->_polyline_edit_mode);
    EXPECT_EQ(widget_->_edit_shape_id, id_);
    EXPECT_FALSE(widget_->_edit_selected_idx.has_value());
    EXPECT_FALSE(widget_->is_selection_enabled());
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    ASSERT_FALSE(widget_->_committed_ais.IsNull());
    EXPECT_EQ(edge_count(widget_->_committed_ais), 3);
    ASSERT_FALSE(widget_->_vertices_ais.IsNull());
    EXPECT_TRUE(widget_->_context->IsDisplayed(widget_->_vertices_ais));
    EXPECT_EQ(widget_->_hints_label->text(), Vistora::HINTS_EDIT_SELECT);

    // An offset of (5, 5) is about 7.1 pixels, inside the 18-pixel radius, so the hand cursor
    // shows; 40 pixels away it is back to the arrow.
    hover(widget_.get(), vertex_px(2) + QPoint(5, 5));
    EXPECT_EQ(widget_->cursor().shape(), Qt::PointingHandCursor);
    hover(widget_.get(), vertex_px(2) + QPoint(40, 0));
    EXPECT_EQ(widget_->cursor().shape(), Qt::ArrowCursor);
}

// The radius is inclusive: (18, 0) and (0, -18) are picked, while (18, 1) is sqrt(325), about
// 18.03 pixels, and is refused.
TEST_F(EditTest, PicksWithinEighteenPixelsAndTiesGoToTheLowerIndex) {
    const QPoint v1 = vertex_px(1);
    EXPECT_EQ(widget_->_pick_vertex_screen(v1.x() + 18, v1.y()), 1) << "exactly 18 pixels away is picked";
    EXPECT_EQ(widget_->_pick_vertex_screen(v1.x(), v1.y() - 18), 1);
    EXPECT_FALSE(widget_->_pick_vertex_screen(v1.x() + 18, v1.y() + 1).has_value()) << "18.03 pixels is too far";
    EXPECT_FALSE(widget_->_pick_vertex_screen(v1.x() + 19, v1.y()).has_value());

    // Two vertices 20 pixels apart, clicked halfway: both 10 pixels away.
    widget_->set_polyline_edit(id_, {Vec3{5, 5, 0}, Vec3{0, 0, 0}, Vec3{1, 0, 0}}, true);
    // One world unit at 0.05 units per pixel is 20 pixels; vertex 0 at (5, 5) is about 141 pixels
    // off and never competes.
    const QPoint a = vertex_px(1);
    const QPoint b = vertex_px(2);
    ASSERT_EQ(b - a, QPoint(20, 0));
    // At +10 both vertices are 10 pixels away and the lower index wins; at +11 vertex 2 is 9
    // pixels away against 11, so it wins.
    EXPECT_EQ(widget_->_pick_vertex_screen(a.x() + 10, a.y()), 1);
    EXPECT_EQ(widget_->_pick_vertex_screen(a.x() + 11, a.y()), 2) << "the nearer one otherwise";
}

TEST_F(EditTest, ClickingSelectsSwitchesAndDeselects) {
    // The offset (3, -4) is 5 pixels from vertex 1, well inside the radius.
    click(widget_.get(), Qt::LeftButton, vertex_px(1) + QPoint(3, -4));
    ASSERT_EQ(widget_->_edit_selected_idx, 1);
    EXPECT_TRUE(widget_->_gizmo->is_visible());
    EXPECT_EQ(widget_->_gizmo->origin(), points_[1]);
    ASSERT_FALSE(widget_->_selected_vertex_ais.IsNull());
    EXPECT_EQ(widget_->_selected_vertex_ais->ZLayer(), Graphic3d_ZLayerId_Topmost);
    const Handle(Prs3d_PointAspect) marker = widget_->_selected_vertex_ais->Attributes()->PointAspect();
    EXPECT_EQ(marker->Aspect()->Scale(), 12.0);
    Quantity_Color cyan = marker->Aspect()->ColorRGBA().GetRGB();
    EXPECT_NEAR(cyan.Red(), 0.0, 1e-6);
    EXPECT_NEAR(cyan.Green(), 1.0, 1e-6);
    EXPECT_NEAR(cyan.Blue(), 1.0, 1e-6);
    EXPECT_EQ(widget_->_hints_label->text(), Vistora::HINTS_EDIT_MOVE);

    // Kept to check that a repeated click reuses the same marker and that switching to another
    // vertex takes it off the display.
    const Handle(AIS_Shape) first_marker = widget_->_selected_vertex_ais;
    click(widget_.get(), Qt::LeftButton, vertex_px(1));
    EXPECT_EQ(widget_->_edit_selected_idx, 1) << "clicking the selected vertex again changes nothing";
    EXPECT_EQ(widget_->_selected_vertex_ais, first_marker);

    click(widget_.get(), Qt::LeftButton, vertex_px(3));
    EXPECT_EQ(widget_->_edit_selected_idx, 3);
    EXPECT_EQ(widget_->_gizmo->origin(), points_[3]);
    EXPECT_FALSE(widget_->_context->IsDisplayed(first_marker)) << "the old marker went with the switch";

    // The point (-12, 10) is about 15.2 units (over 300 pixels) from the nearest vertex, so the
    // click lands on nothing and clears the selection.
    click(widget_.get(), Qt::LeftButton, px(Vec3{-12, 10, 0}));
    EXPECT_FALSE(widget_->_edit_selected_idx.has_value());
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    EXPECT_TRUE(widget_->_selected_vertex_ais.IsNull());
    EXPECT_EQ(widget_->_hints_label->text(), Vistora::HINTS_EDIT_SELECT);
}

// Dragging the X arm 40 pixels at 0.05 units per pixel moves vertex 2 by 2 units, from (0, 4) to
// (2, 4), which the info label reads back.
TEST_F(EditTest, AnAxisDragMovesTheSelectedVertexOnTheWorkingCopyOnly) {
    click(widget_.get(), Qt::LeftButton, vertex_px(2));
    ASSERT_EQ(widget_->_edit_selected_idx, 2);
    const QPoint tip = gizmo_tip(widget_->_view, points_[2], WX);

    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    move_with(widget_.get(), tip + QPoint(40, 0), Qt::LeftButton);
    ASSERT_FALSE(widget_->_preview_ais.IsNull()) << "the orange edit preview";
    ASSERT_FALSE(widget_->_preview_rest_ais.IsNull());
    // Vertex 2 touches segments 1-2 and 2-3; segment 0-1 is the only one left untouched.
    EXPECT_EQ(edge_count(widget_->_preview_ais), 2) << "the two segments at the moved vertex";
    EXPECT_EQ(edge_count(widget_->_preview_rest_ais), 1) << "the segment away from it";
    // Further steps rebuild only the segments at the moved vertex.
    const TopoDS_Shape rest = widget_->_preview_rest_ais->Shape();
    // Moving back to 30 and then to 40 pixels must leave the rest shape as the very same TopoDS
    // shape, not an equal rebuilt one.
    move_with(widget_.get(), tip + QPoint(30, 0), Qt::LeftButton);
    move_with(widget_.get(), tip + QPoint(40, 0), Qt::LeftButton);
    EXPECT_TRUE(widget_->_preview_rest_ais->Shape().IsSame(rest)) << "the unmoved segments were built again";
    EXPECT_EQ(widget_->_preview_rest_ais->ZLayer(), Graphic3d_ZLayerId_Topmost);
    // While the button is held, only the preview changes; the working copy is written on release.
    EXPECT_EQ(widget_->_polyline_points[2], points_[2]) << "the working copy waits for the commit";
    EXPECT_EQ(widget_->_preview_info_label->text(), QStringLiteral("X 2.00  Y 4.00  Z 0.00"));
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(40, 0));

    EXPECT_NEAR(widget_->_polyline_points[2].x, 2.0, 1e-9);
    EXPECT_EQ(widget_->_polyline_points[2].y, 4.0);
    EXPECT_EQ(widget_->_gizmo->origin(), widget_->_polyline_points[2]);
    EXPECT_TRUE(widget_->_preview_ais.IsNull());
    EXPECT_TRUE(widget_->_preview_rest_ais.IsNull());
    EXPECT_EQ(widget_->_edit_selected_idx, 2) << "the vertex stays selected";
    // Releasing commits to the working copy only; the manager still has the original list until
    // the edit is confirmed.
    EXPECT_EQ(*manager_->get_polyline_points(id_), points_) << "the host's shape is untouched until confirmation";

    // The cyan marker followed the vertex.
    TopExp_Explorer vertex(widget_->_selected_vertex_ais->Shape(), TopAbs_VERTEX);
    // The marker's shape is a single vertex, rebuilt at the moved point.
    ASSERT_TRUE(vertex.More());
    EXPECT_NEAR(BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).X(), widget_->_polyline_points[2].x, 1e-9);

    QSignalSpy completed(widget_.get(), &Vistora::polyline_edit_completed);
    // A double click on an empty spot confirms the edit; through the SetUp connection the manager
    // then stores exactly the emitted list.
    double_click(widget_.get(), px(Vec3{-15, 12, 0}));
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][0].toString(), id_);
    const QList<Vec3> edited = completed[0][1].value<QList<Vec3>>();
    EXPECT_EQ(edited.size(), 4);
    EXPECT_EQ(*manager_->get_polyline_points(id_), edited);
    EXPECT_FALSE(widget_->_polyline_edit_mode);
    EXPECT_TRUE(widget_->is_selection_enabled());
}

TEST_F(EditTest, AVertexMovedOntoItsNeighbourDropsTheSegmentButKeepsBothVertices) {
    // The commit signal is emitted directly, with no mouse input, to put vertex 2 exactly onto
    // vertex 1 at (0, -4).
    widget_->_select_edit_vertex(2);
    emit widget_->_gizmo->axis_drag_committed(points_[1]);
    EXPECT_EQ(widget_->_polyline_points[2], points_[1]);
    // The segment from vertex 1 to vertex 2 has zero length, so the wire has two edges while the
    // list still holds four points.
    EXPECT_EQ(edge_count(widget_->_committed_ais), 2) << "no zero-length edge is drawn";

    QSignalSpy completed(widget_.get(), &Vistora::polyline_edit_completed);
    widget_->_finish_edit();
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][1].value<QList<Vec3>>(), (QList<Vec3>{points_[0], points_[1], points_[1], points_[3]}));
}

TEST_F(EditTest, ARotatedFrameCarriesOverToTheNextVertexAndRResetsIt) {
    click(widget_.get(), Qt::LeftButton, vertex_px(0));
    // This grabs the middle of the ring between the X and Y arms; dragging it turns the frame, so
    // the X axis gains a Y component.
    const QPoint ring = gizmo_ring_mid(widget_->_view, points_[0], WX, WY);
    drag(widget_.get(), Qt::LeftButton, {ring, ring + QPoint(-20, -20), ring + QPoint(-40, -40)});
    const Vec3 rotated_x = widget_->_gizmo->x_dir();
    ASSERT_GT(std::abs(rotated_x.y), 0.1);
    EXPECT_EQ(widget_->_polyline_points, points_) << "a ring drag moves no vertex";
    EXPECT_EQ(widget_->_hints_label->text(), Vistora::HINTS_EDIT_MOVE);

    click(widget_.get(), Qt::LeftButton, vertex_px(2));
    ASSERT_EQ(widget_->_edit_selected_idx, 2);
    EXPECT_EQ(widget_->_gizmo->origin(), points_[2]);
    // The frame is moved to the new vertex without being reset.
    EXPECT_EQ(widget_->_gizmo->x_dir(), rotated_x) << "the gizmo keeps its rotated axes";

    // send_key reports whether the view took the key: Shift+R is not taken, while a plain R is and
    // puts the axes back to world X.
    EXPECT_FALSE(send_key(widget_.get(), Qt::Key_R, Qt::ShiftModifier));
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_R));
    EXPECT_EQ(widget_->_gizmo->x_dir(), WX);
    EXPECT_FALSE(send_key(widget_.get(), Qt::Key_Backspace)) << "Backspace means nothing here";
}

TEST_F(EditTest, EscapeAbandonsADragFirstThenCancelsTheEdit) {
    QSignalSpy cancelled(widget_.get(), &Vistora::polyline_edit_cancelled);
    QSignalSpy completed(widget_.get(), &Vistora::polyline_edit_completed);
    // Counted before any vertex is selected, when the host's shape, the edit wire and the vertex
    // markers are shown but the gizmo is not.
    const int before = [&] {
        AIS_ListOfInteractive shown;
        widget_->_context->DisplayedObjects(shown);
        return shown.Size();
    }();
    click(widget_.get(), Qt::LeftButton, vertex_px(1));
    // The Y drag and then the X drag leave vertex 1 moved in the working copy, which the cancel
    // must discard without touching the manager.
    drag_arm(WY, QPoint(0, -30));
    drag_arm(WX, QPoint(20, 0));
    ASSERT_NE(widget_->_polyline_points, points_);

    const QPoint tip = gizmo_tip(widget_->_view, widget_->_gizmo->origin(), WX);
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip);
    move_with(widget_.get(), tip + QPoint(30, 0), Qt::LeftButton);
    // This Escape arrives while the X arm is still held, so it ends only the drag and its preview;
    // the release that follows must not commit anything.
    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Escape));
    EXPECT_TRUE(widget_->_polyline_edit_mode) << "the first Escape only abandons the drag";
    EXPECT_TRUE(widget_->_preview_ais.IsNull());
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, tip + QPoint(30, 0));

    EXPECT_TRUE(send_key(widget_.get(), Qt::Key_Escape));
    ASSERT_EQ(cancelled.count(), 1);
    EXPECT_EQ(cancelled[0][0].toString(), id_);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_FALSE(widget_->_polyline_edit_mode);
    EXPECT_TRUE(widget_->_polyline_points.isEmpty());
    EXPECT_TRUE(widget_->is_selection_enabled());
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    EXPECT_FALSE(widget_->_hints_label->isVisible());
    EXPECT_TRUE(widget_->_committed_ais.IsNull() && widget_->_vertices_ais.IsNull() &&
                widget_->_selected_vertex_ais.IsNull());
    AIS_ListOfInteractive shown;
    widget_->_context->DisplayedObjects(shown);
    // Two fewer than before: the edit wire and the vertex markers have gone, and the gizmo is
    // hidden again.
    EXPECT_EQ(shown.Size(), before - 2) << "only the host's shape is left (no wire, markers or gizmo)";
    EXPECT_EQ(*manager_->get_polyline_points(id_), points_);
}

TEST_F(EditTest, ConfirmingWithoutChangesEmitsTheUnchangedList) {
    QSignalSpy completed(widget_.get(), &Vistora::polyline_edit_completed);
    // Built by hand rather than through the double_click helper, at a point far from every vertex,
    // so the edit is confirmed with no vertex ever moved.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(widget_->mapToGlobal(QPoint(10, 10))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget_.get(), &event);
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][1].value<QList<Vec3>>(), points_);
}

TEST_F(EditTest, EndSignalsNeedAShapeIdAndConfirmationTwoVertices) {
    QSignalSpy cancelled(widget_.get(), &Vistora::polyline_edit_cancelled);
    QSignalSpy completed(widget_.get(), &Vistora::polyline_edit_completed);
    // Leaving edit mode while it is active counts as a cancel and emits it once.
    widget_->set_polyline_edit(id_, points_, false);
    EXPECT_EQ(cancelled.count(), 1) << "leaving the mode cancels";

    // With an empty id neither finishing nor cancelling emits anything, and confirming a single
    // vertex is refused as well, so the counts stay at 0 and 1.
    widget_->set_polyline_edit(QString(), points_, true);
    widget_->_finish_edit();
    widget_->set_polyline_edit(QString(), points_, true);
    widget_->_cancel_edit();
    widget_->set_polyline_edit(id_, {Vec3{1, 1, 1}}, true);
    widget_->_finish_edit();
    EXPECT_EQ(completed.count(), 0);
    EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(EditTest, ShowShapeGizmoIsRefusedWhileEditing) {
    // While editing, the request is ignored, leaving no shape gizmo id and the gizmo hidden.
    widget_->show_shape_gizmo("box", 1, 1, 1, 0, 0, 0);
    EXPECT_FALSE(widget_->_shape_gizmo_id.has_value());
    EXPECT_FALSE(widget_->_gizmo->is_visible());
    click(widget_.get(), Qt::LeftButton, vertex_px(0));
    // With no shape gizmo shown, hiding it must leave alone the gizmo that the edit's vertex
    // selection has shown.
    widget_->hide_shape_gizmo();
    EXPECT_TRUE(widget_->_gizmo->is_visible()) << "the edit keeps its gizmo";
}
