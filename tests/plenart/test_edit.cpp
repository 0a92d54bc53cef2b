// Moving shapes and dragging their control points on a real view, vertex markers of hovered polylines, and the
// property arithmetic of moves.
#include "plenart_fixture.h"

#include <AIS_Shape.hxx>
#include <TopExp_Explorer.hxx>

using namespace morvela;
using namespace morvela::testing;

namespace {

class EditTest : public StandardPlenartTest {
protected:
    // Snapping is on with a 5-unit grid, so every drag end lands on multiples of 5 plane units
    // unless a test turns snapping off, as the polyline-reach test and the click-threshold table
    // do.
    void SetUp() override {
        StandardPlenartTest::SetUp();
        widget_->set_snap_enabled(true);
        widget_->set_grid_spacing(5.0);
    }
    // Applies `->` to the lookup result without a check, so `id` must name a shape that still
    // exists; the properties are returned by value.
    ShapeProperties props(const QString& id) const { return manager_->get_shape(id)->properties; }
    //! Press at `from`, move there in small steps, release at `to`.
    void drag_between(QPoint from, QPoint to, int steps = 4) {
        std::vector<QPoint> path{from};
        for (int i = 1; i <= steps; ++i) path.push_back(from + (to - from) * i / steps);
        drag(widget_.get(), Qt::LeftButton, path);
    }
    // Markers are named by vertex index in polyline order, so marker 1 belongs to the second
    // vertex.
    QString marker_id(int i) const { return Plenart::VERTEX_MARKER_PREFIX + QString::number(i); }
};

}  // namespace

// Pressing within reach of an end grabs that control point alone. The middle of the line is far
// from both ends, so pressing there moves the whole line.
TEST_F(EditTest, DragOnALineEndMovesOnlyThatEndAndOnItsMiddleMovesBoth) {
    const QString id = *manager_->create_line(UV{-20, -20}, UV{20, -20});

    drag_between(px(20, -20), px(20, -5));
    EXPECT_EQ(props(id), ShapeProperties(LineProperties{{-20, -20}, {20, -5}})) << "only p2 follows the pointer";
    EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull()) << "the preview is erased after the commit";

    drag_between(px(-20, -20), px(-25, -30));
    EXPECT_EQ(props(id), ShapeProperties(LineProperties{{-25, -30}, {20, -5}})) << "only p1 follows the pointer";

    const QString other = *manager_->create_line(UV{-20, 20}, UV{20, 20});
    // The pointer moves by (10, 10). Both ends take that offset: (-20, 20) becomes (-10, 30) and
    // (20, 20) becomes (30, 30).
    drag_between(px(0, 20), px(10, 30));
    EXPECT_EQ(props(other), ShapeProperties(LineProperties{{-10, 30}, {30, 30}})) << "both ends move by one offset";
    // After the release, the move state is back to idle: no shape id, vertex index -1, and no drag
    // flag.
    EXPECT_EQ(widget_->_move_shape_id, std::nullopt);
    EXPECT_EQ(widget_->_vertex_drag_index, -1);
    EXPECT_FALSE(widget_->_move_dragged);
}

// Each of the arc's three defining points is its own control point, so each drag changes only the
// point under the press.
TEST_F(EditTest, ArcPointsAreDraggedOneByOne) {
    const QString id = *manager_->create_arc(UV{-20, 0}, UV{0, 20}, UV{20, 0});
    drag_between(px(0, 20), px(0, 30));
    EXPECT_EQ(props(id), ShapeProperties(ArcProperties{{-20, 0}, {0, 30}, {20, 0}}));
    drag_between(px(20, 0), px(25, -5));
    EXPECT_EQ(props(id), ShapeProperties(ArcProperties{{-20, 0}, {0, 30}, {25, -5}}));
}

TEST_F(EditTest, RectanglesAndCirclesMoveWholeWithTheirAnchorOnTheGrid) {
    const QString rect = *manager_->create_rectangle(-30, -30, 20, 10);
    // `upp` is plane units per screen pixel. It turns the wanted plane offsets into pixel offsets.
    // Screen y grows downward, so a negative pixel y moves up in the plane.
    const double upp = plane_units_per_pixel(plane_, widget_->_view);
    // Press on the rectangle's corner: a rectangle has no control points, so it still moves whole.
    const QPoint corner = px(-30, -30);
    // The corner (-30, -30) plus (11, 6) is (-19, -24), which the grid snaps to (-20, -25). The
    // size and fill flag stay as they were.
    drag_between(corner, corner + QPoint(int(std::lround(11.0 / upp)), -int(std::lround(6.0 / upp))));
    EXPECT_EQ(props(rect), ShapeProperties(RectangleProperties{-20, -25, 20, 10, false}));

    const QString circle = *manager_->create_circle(20, 20, 10);
    // The press is on the circle's rim at (30, 20). The centre moves from 20 by 9 to 29, and the
    // grid snaps it to 30; the radius stays 10.
    drag_between(px(30, 20), px(30, 20) + QPoint(int(std::lround(9.0 / upp)), 0));
    EXPECT_EQ(props(circle), ShapeProperties(CircleProperties{30, 20, 10, false}));
}

TEST_F(EditTest, EarlierPolylineVertexWinsWhenTwoAreWithinReach) {
    // Snapping is off so the dragged vertex follows the raw pointer rather than a grid point.
    widget_->set_snap_enabled(false);
    const double upp = plane_units_per_pixel(plane_, widget_->_view);
    const UV a{0, -30};
    const UV b{3 * upp, -30};  // three pixels to the right of a
    const QString id = *manager_->create_sketch_polyline({a, b, {30, 30}});

    // The press lies on b, nearer to b than to a; both are within 8 pixels and the earlier one is dragged.
    const QPoint press = px(b.u, b.v);
    drag_between(press, press + QPoint(0, -40));
    const ShapeProperties moved_props = props(id);
    const auto* moved = std::get_if<SketchPolylineProperties>(&moved_props);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->points_uv.size(), 3);
    // Only v is checked, with a 2-pixel tolerance. That tolerance absorbs the rounding of `b`, and
    // of the pointer path, to whole pixels.
    EXPECT_NEAR(moved->points_uv[0].v, -30 + 40 * upp, 2 * upp) << "the earlier vertex follows the pointer";
    EXPECT_EQ(moved->points_uv[1], b) << "the nearer but later vertex stays";
    EXPECT_EQ(moved->points_uv[2], (UV{30, 30}));
}

// The press and two moves start a move with a visible preview. Escape must erase the preview and
// clear the move state, so the later release neither commits nor counts as a click.
TEST_F(EditTest, EscapeDuringADragRestoresTheShape) {
    const QString id = *manager_->create_line(UV{-20, 10}, UV{20, 10});
    const ShapeProperties before = props(id);
    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);

    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(0, 10));
    QTest::mouseMove(widget_.get(), px(5, 20));
    QTest::mouseMove(widget_.get(), px(10, 30));
    ASSERT_FALSE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull()) << "the move preview follows the pointer";
    QTest::keyClick(widget_.get(), Qt::Key_Escape);
    EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull());
    EXPECT_EQ(widget_->_move_shape_id, std::nullopt);
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(10, 30));

    EXPECT_EQ(props(id), before) << "the shape stays where it was";
    EXPECT_EQ(selection.count(), 0) << "a cancelled drag is not a click";
}

// Each case presses on a polyline, follows the listed offsets, and releases at the last one. The
// table sets the boundary: a (2, 2) offset is still a click, while 3 pixels on one axis is a move.
// Once the pointer has crossed the threshold, the drag stays a move even if it comes back to the
// press point.
TEST_F(EditTest, MotionWithinTheClickThresholdSelectsAndBeyondItMoves) {
    // An off-grid polyline, pressed on the middle of its first edge (far from every vertex).
    const QList<UV> points{{1.3, 2.7}, {41.3, 2.7}, {41.3, 37.7}};
    const double upp = plane_units_per_pixel(plane_, widget_->_view);
    const struct {
        const char* name;
        bool snap;
        std::vector<QPoint> motion;  // offsets from the press, in order; the release is at the last
        bool moves;
    } cases[] = {
        {"1-pixel jitter, snapping on", true, {{1, 0}}, false},
        {"jitter around the press", true, {{1, 0}, {2, -1}, {0, 2}, {-2, -2}, {1, 1}}, false},
        {"2 pixels on both axes, snapping off", false, {{2, 2}}, false},
        {"no motion at all", true, {}, false},
        {"3 pixels, snapping off", false, {{3, 0}}, true},
        {"3 pixels up, snapping off", false, {{0, -3}}, true},
        {"1-pixel steps out to 3 pixels", false, {{1, 0}, {2, 0}, {3, 0}}, true},
        {"3 pixels, snapping on", true, {{3, 0}}, true},
        {"out past the threshold and back, snapping off", false, {{4, 0}, {0, 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh polyline and removes it at the end, so no case sees another's
        // shape or selection.
        const QString id = *manager_->create_sketch_polyline(points);
        widget_->set_snap_enabled(c.snap);
        // Selection is cleared first so that a click changes the selection and emits exactly one
        // signal.
        widget_->_selection_service->clear();
        QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);
        // (21.3, 2.7) is the middle of the first edge, 20 units from each of its two vertices, so
        // no vertex is in reach.
        const QPoint press = px(21.3, 2.7);
        std::vector<QPoint> path{press};
        for (const QPoint& offset : c.motion) path.push_back(press + offset);
        drag(widget_.get(), Qt::LeftButton, path);

        const ShapeProperties after = props(id);
        const auto* polyline = std::get_if<SketchPolylineProperties>(&after);
        ASSERT_NE(polyline, nullptr);
        ASSERT_EQ(polyline->points_uv.size(), points.size());
        EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull()) << "no preview is left behind";
        if (!c.moves) {
            EXPECT_EQ(polyline->points_uv, points) << "a click changes nothing in the model";
            ASSERT_EQ(selection.count(), 1) << "a click selects";
            EXPECT_EQ(selection[0][0].toStringList(), QStringList{id});
        } else {
            EXPECT_EQ(selection.count(), 0) << "a move is not a click";
            // For a case with no motion, this is never reached, since all such cases expect a
            // click and take the other branch.
            const QPoint offset = c.motion.back();
            for (int i = 0; i < points.size(); ++i) {
                const UV& p = polyline->points_uv[i];
                // The points are 1.3 and 41.3 across and 2.7 and 37.7 up, so they differ by
                // multiples of 5. Snapping one anchor of a whole-shape translation therefore puts
                // every point on the grid.
                if (c.snap) {
                    EXPECT_EQ(std::fmod(p.u, 5.0), 0.0) << "snapped as a whole, point " << i;
                    EXPECT_EQ(std::fmod(p.v, 5.0), 0.0) << "snapped as a whole, point " << i;
                } else {
                    // v subtracts the pixel y offset because screen y points down. In the "out and
                    // back" case the final offset is (0, 0), so the points must end where they
                    // started.
                    EXPECT_NEAR(p.u, points[i].u + offset.x() * upp, 0.5 * upp) << "point " << i;
                    EXPECT_NEAR(p.v, points[i].v - offset.y() * upp, 0.5 * upp) << "point " << i;
                }
            }
        }
        manager_->remove_shape(id);
    }
}

TEST_F(EditTest, PressAndReleaseWithoutMotionSelectsAndLeavesTheShape) {
    const QString id = *manager_->create_circle(0, 0, 20);
    const ShapeProperties before = props(id);
    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);
    // (20, 0) lies on the rim of the radius-20 circle, so the click hits the shape.
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(20, 0));
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection[0][0].toStringList(), QStringList{id});
    EXPECT_EQ(props(id), before);

    // (-40, 35) is away from the circle, so the selection is cleared. That still emits a second
    // signal, with an empty list.
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(-40, 35));
    ASSERT_EQ(selection.count(), 2);
    EXPECT_TRUE(selection[1][0].toStringList().isEmpty()) << "a click on empty space clears the selection";
}

TEST_F(EditTest, MoveToolBehavesAsSelect) {
    const QString id = *manager_->create_line(UV{-20, -20}, UV{20, -20});
    widget_->set_drawing_tool(DrawingTool::MOVE);
    // With the MOVE tool, pressing the line's middle moves the whole line by (0, 10), just as in
    // SELECT.
    drag_between(px(0, -20), px(0, -10));
    EXPECT_EQ(props(id), ShapeProperties(LineProperties{{-20, -10}, {20, -10}}));
}

TEST_F(EditTest, HoveredPolylineShowsOneMarkerPerVertex) {
    const QString id = *manager_->create_sketch_polyline({{-30, -30}, {0, -30}, {0, 0}, {30, 0}});
    // Hovering the middle of the first edge, away from any vertex, is enough to show all four
    // markers.
    hover(widget_.get(), px(-15, -30));
    EXPECT_EQ(widget_->_vertex_marker_count, 4);
    EXPECT_EQ(widget_->_hovered_polyline_id, id);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(displayed(marker_id(i)).IsNull()) << "marker " << i;

    // Hovering the vertex itself, where a marker lies, keeps the markers.
    for (const QPoint offset : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 2), QPoint(-2, -1), QPoint(3, 3)}) {
        hover(widget_.get(), px(0, -30) + offset);
        EXPECT_EQ(widget_->_vertex_marker_count, 4) << "at offset " << offset.x() << ", " << offset.y();
        EXPECT_FALSE(displayed(marker_id(1)).IsNull());
    }

    // Hovering empty space clears the hovered polyline and erases every marker.
    hover(widget_.get(), px(-40, 35));
    EXPECT_EQ(widget_->_vertex_marker_count, 0);
    EXPECT_EQ(widget_->_hovered_polyline_id, std::nullopt);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(displayed(marker_id(i)).IsNull()) << "marker " << i;
}

TEST_F(EditTest, VertexOfAPolylineIsDraggedThroughItsMarker) {
    const QString id = *manager_->create_sketch_polyline({{-30, -30}, {0, -30}, {0, 0}});
    // The hover comes first, so the markers exist when the press lands on vertex 1.
    hover(widget_.get(), px(-15, -30));
    ASSERT_EQ(widget_->_vertex_marker_count, 3);
    drag_between(px(0, -30), px(10, -20));
    EXPECT_EQ(props(id), ShapeProperties(SketchPolylineProperties{{{-30, -30}, {10, -20}, {0, 0}}, false, false}));
}

// These call the edit arithmetic directly, without any pointer events.
TEST_F(EditTest, PropertyArithmeticOfMovesAndVertexDrags) {
    const PlenartProbe& w = *widget_;
    const LineProperties line{{1, 2}, {3, 4}};
    const ArcProperties arc{{0, 0}, {1, 1}, {2, 0}};
    const SketchPolylineProperties poly{{{0, 0}, {1, 0}, {1, 1}}, true, true};
    const RectangleProperties rect{1, 1, 4, 2, true};
    const CircleProperties circle{5, 5, 3, false};

    // A move offset shifts only the anchor of a rectangle or circle; size, radius and flag are
    // kept. Lines, arcs and polylines shift every point. A plane record comes back unchanged.
    EXPECT_EQ(w._apply_move_offset(rect, 2, -1), ShapeProperties(RectangleProperties{3, 0, 4, 2, true}));
    EXPECT_EQ(w._apply_move_offset(circle, -5, 1), ShapeProperties(CircleProperties{0, 6, 3, false}));
    EXPECT_EQ(w._apply_move_offset(line, 1, 1), ShapeProperties(LineProperties{{2, 3}, {4, 5}}));
    EXPECT_EQ(w._apply_move_offset(arc, 0, 2), ShapeProperties(ArcProperties{{0, 2}, {1, 3}, {2, 2}}));
    EXPECT_EQ(w._apply_move_offset(poly, 1, 0),
              ShapeProperties(SketchPolylineProperties{{{1, 0}, {2, 0}, {2, 1}}, true, true}));
    EXPECT_EQ(w._apply_move_offset(PlaneProperties{}, 1, 1), ShapeProperties(PlaneProperties{}));

    struct VertexCase {
        const char* what;
        ShapeProperties props;
        int index;
        ShapeProperties expected;
    };
    // Each case moves one vertex to (9, 9). An index outside the shape's points, such as 2 for a
    // line, -1 for an arc or 3 for a three-point polyline, returns the record unchanged.
    // Rectangles and circles have no vertices, so any index leaves them as they are.
    const VertexCase vertex_cases[] = {
        {"line p1", line, 0, LineProperties{{9, 9}, {3, 4}}},
        {"line p2", line, 1, LineProperties{{1, 2}, {9, 9}}},
        {"line out of range", line, 2, line},
        {"arc start", arc, 0, ArcProperties{{9, 9}, {1, 1}, {2, 0}}},
        {"arc mid", arc, 1, ArcProperties{{0, 0}, {9, 9}, {2, 0}}},
        {"arc end", arc, 2, ArcProperties{{0, 0}, {1, 1}, {9, 9}}},
        {"arc out of range", arc, -1, arc},
        {"polyline middle", poly, 1, SketchPolylineProperties{{{0, 0}, {9, 9}, {1, 1}}, true, true}},
        {"polyline out of range", poly, 3, poly},
        {"rectangle", rect, 0, rect},
        {"circle", circle, 0, circle},
    };
    for (const VertexCase& c : vertex_cases)
        EXPECT_EQ(w._apply_vertex_move(c.props, c.index, 9, 9), c.expected) << c.what;

    // The control-point query takes a managed record, so the lambda wraps bare properties in a
    // default `ManagedShape`.
    const auto control_points = [&](const ShapeProperties& p) {
        ManagedShape ms;
        ms.properties = p;
        return w._get_control_points_uv(ms);
    };
    EXPECT_EQ(control_points(line), (QList<UV>{{1, 2}, {3, 4}}));
    EXPECT_EQ(control_points(arc), (QList<UV>{{0, 0}, {1, 1}, {2, 0}}));
    EXPECT_EQ(control_points(poly), poly.points_uv);
    // Rectangles and circles have no control points. That is why pressing a rectangle's corner
    // still moves the whole rectangle.
    EXPECT_TRUE(control_points(rect).isEmpty());
    EXPECT_TRUE(control_points(circle).isEmpty());
}

TEST_F(EditTest, MovePreviewMatchesTypeAndKeepsTheFill) {
    const PlenartProbe& w = *widget_;
    // Counts the faces in a preview shape; a filled preview has one face and an outline has none.
    const auto faces = [](const TopoDS_Shape& shape) {
        int count = 0;
        for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) ++count;
        return count;
    };
    EXPECT_EQ(faces(w._preview_move_shape(ShapeType::RECTANGLE, RectangleProperties{0, 0, 5, 5, true})), 1);
    EXPECT_EQ(faces(w._preview_move_shape(ShapeType::RECTANGLE, RectangleProperties{0, 0, 5, 5, false})), 0);
    EXPECT_EQ(faces(w._preview_move_shape(ShapeType::CIRCLE, CircleProperties{0, 0, 5, true})), 1);
    // A polyline with both flags set previews with one face.
    EXPECT_EQ(faces(w._preview_move_shape(ShapeType::SKETCH_POLYLINE,
                                          SketchPolylineProperties{{{0, 0}, {5, 0}, {5, 5}}, true, true})),
              1);
    EXPECT_FALSE(w._preview_move_shape(ShapeType::LINE, LineProperties{{0, 0}, {5, 5}}).IsNull());
    EXPECT_FALSE(w._preview_move_shape(ShapeType::ARC, ArcProperties{{0, 0}, {5, 5}, {10, 0}}).IsNull());
    // When the properties variant does not match the given type, the preview is null; a plane also
    // gets a null preview.
    EXPECT_TRUE(w._preview_move_shape(ShapeType::LINE, ArcProperties{{0, 0}, {5, 5}, {10, 0}}).IsNull())
        << "a record of another kind previews nothing";
    EXPECT_TRUE(w._preview_move_shape(ShapeType::RECTANGLE, CircleProperties{0, 0, 5, false}).IsNull());
    EXPECT_TRUE(w._preview_move_shape(ShapeType::PLANE, PlaneProperties{}).IsNull());
}
