// Drawing tools on a real view: two-click tools, the arc, previews, tool changes, the polyline exchange with
// the host's dialog, and the return to SELECT.
#include "plenart_fixture.h"

#include <AIS_Shape.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <QKeyEvent>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Reads a spy argument as a list of plane points; a variant that holds no such list gives an empty
// list, so comparisons fail instead of crashing.
QList<UV> uv_list(const QVariant& value) { return value.value<QList<UV>>(); }

//! The curve types of the edges of a displayed shape, in exploration order.
QList<GeomAbs_CurveType> edge_types(const Handle(AIS_InteractiveObject)& object) {
    QList<GeomAbs_CurveType> types;
    const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(object);
    // A null object or one that is not an AIS_Shape gives an empty list, which fails any
    // comparison against a one-element list rather than dereferencing null.
    if (shape.IsNull()) return types;
    for (TopExp_Explorer it(shape->Shape(), TopAbs_EDGE); it.More(); it.Next())
        types << BRepAdaptor_Curve(TopoDS::Edge(it.Current())).GetType();
    return types;
}

//! A parent that records the keys its child passed on.
class KeyRecorder : public QWidget {
public:
    // Keys are appended in arrival order, and the key test reads them by position.
    QList<int> keys;

protected:
    // Qt hands a key event to the parent only when the child ignored it, so this list holds
    // exactly the keys the child widget did not use.
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

//! Snapping to a 5-unit grid makes every clicked point exact.
class DrawingTest : public StandardPlenartTest {
protected:
    // Every coordinate these tests click is a multiple of 5 and so lies on a grid node; snapping
    // maps the pixel back onto exactly that value, which lets the tests compare pill text and
    // properties exactly.
    void SetUp() override {
        StandardPlenartTest::SetUp();
        widget_->set_snap_enabled(true);
        widget_->set_grid_spacing(5.0);
    }
    // Clicks the pixel of the plane point (u, v) with no modifiers, so one call is a press and a
    // release at the same spot.
    void click(double u, double v) { QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(u, v)); }
    // The size check is non-fatal. With no shape, the method returns a default ManagedShape so the
    // caller's property comparison fails without a dereference. With several shapes, it returns
    // the first id's shape.
    const ManagedShape only_shape() const {
        const QStringList ids = manager_->shape_ids();
        EXPECT_EQ(ids.size(), 1);
        return ids.isEmpty() ? ManagedShape{} : *manager_->get_shape(ids[0]);
    }
};

}  // namespace

// The first click (40, 30) is the upper right and the second (10, 5) the lower left. The signal
// keeps the click order, while the stored rectangle is normalised to corner (10, 5), width 40 - 10
// = 30 and height 30 - 5 = 25.
TEST_F(DrawingTest, RectangleFromUpperRightToLowerLeftIsCreatedByItsLowerLeftCorner) {
    // Both spies are attached before the tool is set, so they count every emission of this
    // drawing.
    QSignalSpy placed(widget_.get(), &Plenart::sketch_placement_requested);
    QSignalSpy switched(widget_.get(), &Plenart::tool_auto_switched);
    widget_->set_drawing_tool(DrawingTool::RECTANGLE);

    click(40, 30);
    hover(widget_.get(), px(10, 5));
    EXPECT_FALSE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull()) << "a preview follows the cursor";
    // While the cursor hovers, the pill shows its position and the size the rectangle would have:
    // 30 by 25 from the anchor (40, 30).
    EXPECT_EQ(widget_->_overlay->lines(), (QStringList{"U: 10.00  V: 5.00", "W: 30.00  H: 25.00"}));
    click(10, 5);

    // This is an ASSERT because the lines below index placed[0].
    ASSERT_EQ(placed.count(), 1);
    EXPECT_EQ(placed[0][0].value<DrawingTool>(), DrawingTool::RECTANGLE);
    EXPECT_EQ((QList<double>{placed[0][1].toDouble(), placed[0][2].toDouble(), placed[0][3].toDouble(),
                             placed[0][4].toDouble()}),
              (QList<double>{40, 30, 10, 5}))
        << "the first click is (u1, v1)";
    EXPECT_EQ(only_shape().properties, ShapeProperties(RectangleProperties{10, 5, 30, 25, false}));
    EXPECT_EQ(widget_->active_tool(), DrawingTool::SELECT);
    ASSERT_EQ(switched.count(), 1);
    EXPECT_EQ(switched[0][0].value<DrawingTool>(), DrawingTool::SELECT);
    // After completion, the preview and the pill must both be cleared.
    EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull()) << "the preview is gone";
    EXPECT_FALSE(widget_->_overlay->isVisible()) << "the info pill is cleared on the switch";
}

// Each case's pill value follows from its clicks. The circle radius is the distance from (5, -5)
// to (20, 15), √(15² + 20²) = 25. The line length is √(45² + 15²) ≈ 47.43. The rectangle is 25 by
// 30.
TEST_F(DrawingTest, TwoClickToolsCreateTheirShape) {
    struct Case {
        DrawingTool tool;
        UV first;
        UV second;
        ShapeProperties expected;
        QString pill_line;
    };
    const Case cases[] = {
        {DrawingTool::CIRCLE, {5, -5}, {20, 15}, CircleProperties{5, -5, 25, false}, "R: 25.00"},
        {DrawingTool::LINE, {-20, 10}, {25, -5}, LineProperties{{-20, 10}, {25, -5}}, "L: 47.43"},
        {DrawingTool::RECTANGLE, {-30, -10}, {-5, 20}, RectangleProperties{-30, -10, 25, 30, false},
         "W: 25.00  H: 30.00"},
    };
    for (const Case& c : cases) {
        // Clearing the manager lets only_shape see just this case's shape. The tool already
        // returned to SELECT in the previous case, so setting it again starts afresh.
        manager_->clear();
        widget_->set_drawing_tool(c.tool);
        click(c.first.u, c.first.v);
        hover(widget_.get(), px(c.second.u, c.second.v));
        // value(1) is the pill's second line; it is empty when the pill has fewer lines, so a
        // missing line fails instead of crashing.
        EXPECT_EQ(widget_->_overlay->lines().value(1), c.pill_line) << to_log_text(c.tool).toStdString();
        click(c.second.u, c.second.v);
        EXPECT_EQ(only_shape().properties, c.expected) << to_log_text(c.tool).toStdString();
        EXPECT_EQ(widget_->active_tool(), DrawingTool::SELECT);
    }
}

// Two equal clicks, or a rectangle whose u or v values match, give no area or length. No preview
// and no shape may appear, but the tool must still return to SELECT.
TEST_F(DrawingTest, DegenerateShapesAreNotCreatedButTheToolStillReturnsToSelect) {
    struct Case {
        const char* what;
        DrawingTool tool;
        UV first;
        UV second;
    };
    const Case cases[] = {
        {"circle clicked twice at one point", DrawingTool::CIRCLE, {10, 10}, {10, 10}},
        {"line clicked twice at one point", DrawingTool::LINE, {-5, 15}, {-5, 15}},
        {"rectangle of zero width", DrawingTool::RECTANGLE, {10, 0}, {10, 25}},
        {"rectangle of zero height", DrawingTool::RECTANGLE, {0, 10}, {25, 10}},
    };
    for (const Case& c : cases) {
        // The spy is created inside the loop, so each case counts only its own switch.
        QSignalSpy switched(widget_.get(), &Plenart::tool_auto_switched);
        widget_->set_drawing_tool(c.tool);
        click(c.first.u, c.first.v);
        hover(widget_.get(), px(c.second.u, c.second.v));
        EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull()) << c.what << ": a degenerate preview shows nothing";
        click(c.second.u, c.second.v);
        EXPECT_TRUE(manager_->shape_ids().isEmpty()) << c.what;
        EXPECT_EQ(widget_->active_tool(), DrawingTool::SELECT) << c.what;
        ASSERT_EQ(switched.count(), 1) << c.what;
        EXPECT_EQ(switched[0][0].value<DrawingTool>(), DrawingTool::SELECT);
    }
}

// The three clicks (-20, 0), (0, 20) and (20, 0) lie on the circle of radius 20 about the origin,
// so the second preview is a true circular edge.
TEST_F(DrawingTest, ArcPreviewIsAChordAfterOneClickAndAnArcAfterTwo) {
    QSignalSpy arc_placed(widget_.get(), &Plenart::sketch_arc_placement_requested);
    widget_->set_drawing_tool(DrawingTool::ARC);

    click(-20, 0);
    hover(widget_.get(), px(0, 20));
    EXPECT_EQ(edge_types(displayed(Plenart::PREVIEW_SHAPE_ID)), QList<GeomAbs_CurveType>{GeomAbs_Line})
        << "after one click the preview is the chord from the start to the cursor";
    EXPECT_EQ(widget_->_overlay->lines().value(1), QStringLiteral("Arc pts: 1/2 set"));

    click(0, 20);
    hover(widget_.get(), px(20, 0));
    EXPECT_EQ(edge_types(displayed(Plenart::PREVIEW_SHAPE_ID)), QList<GeomAbs_CurveType>{GeomAbs_Circle})
        << "after two clicks the preview is the arc ending at the cursor";
    EXPECT_EQ(widget_->_overlay->lines().value(1), QStringLiteral("Arc pts: 2/2 set"));
    // Nothing is placed until the third click.
    EXPECT_EQ(arc_placed.count(), 0);

    click(20, 0);
    // Only two of the signal's numbers are checked here; all three points are checked through the
    // stored ArcProperties below.
    ASSERT_EQ(arc_placed.count(), 1);
    EXPECT_EQ(arc_placed[0][0].toDouble(), -20.0);
    EXPECT_EQ(arc_placed[0][3].toDouble(), 20.0);
    // The collected arc points must be emptied on completion, so the next arc starts with one
    // click again.
    EXPECT_TRUE(widget_->_arc_points.isEmpty());
    EXPECT_EQ(only_shape().properties, ShapeProperties(ArcProperties{{-20, 0}, {0, 20}, {20, 0}}));
    EXPECT_EQ(widget_->active_tool(), DrawingTool::SELECT);
    EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull());
}

// The preview is redrawn on every motion. Six moves must still leave exactly one preview shape in
// the view service.
TEST_F(DrawingTest, PreviewIsReplacedOnEveryMotionNeverStacked) {
    widget_->set_drawing_tool(DrawingTool::LINE);
    click(0, 0);
    for (int i = 1; i <= 6; ++i) {
        hover(widget_.get(), px(5.0 * i, 3.0 * i));
        EXPECT_EQ(widget_->_view_service->get_shape_count(), 1) << "exactly one preview shape";
    }
    // DisplayedObjects counts everything in the interactive context, the trihedron included, so a
    // stacked preview would make this count exceed 2.
    AIS_ListOfInteractive shown;
    widget_->_view_service->get_context()->DisplayedObjects(shown);
    EXPECT_EQ(shown.Size(), 2) << "the trihedron and one preview";
}

TEST_F(DrawingTest, ChangingTheToolDiscardsAHalfDrawnShapeAndTheSameToolKeepsIt) {
    widget_->set_drawing_tool(DrawingTool::LINE);
    click(10, 10);
    hover(widget_.get(), px(30, 10));
    // ASSERT guards the later reads of the anchor.
    ASSERT_TRUE(widget_->_anchor_point);
    ASSERT_FALSE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull());

    widget_->set_drawing_tool(DrawingTool::LINE);
    EXPECT_EQ(widget_->_anchor_point, (UV{10, 10})) << "selecting the same tool keeps the drawing";
    EXPECT_FALSE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull());

    widget_->set_drawing_tool(DrawingTool::RECTANGLE);
    EXPECT_FALSE(widget_->_anchor_point) << "another tool discards the anchor";
    EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull()) << "and the preview";
    // The rectangle then starts afresh; a third click after a completed shape starts a new one.
    click(-10, -10);
    click(10, 5);
    widget_->set_drawing_tool(DrawingTool::RECTANGLE);
    click(20, 20);
    EXPECT_EQ(widget_->_anchor_point, (UV{20, 20}));
    EXPECT_EQ(manager_->shape_ids().size(), 1);
}

// A press and release that moves further than a click tolerance counts as a drag. It must neither
// place the line nor disturb the anchor set by the earlier click.
TEST_F(DrawingTest, DragWithADrawingToolPlacesNothingAndKeepsTheClicksMade) {
    QSignalSpy placed(widget_.get(), &Plenart::sketch_placement_requested);
    widget_->set_drawing_tool(DrawingTool::LINE);
    click(0, 0);
    const QPoint start = px(20, 20);
    // The drag moves 3 then 8 pixels from its start.
    drag(widget_.get(), Qt::LeftButton, {start, start + QPoint(3, 0), start + QPoint(8, 0)});
    EXPECT_EQ(placed.count(), 0);
    EXPECT_EQ(widget_->_anchor_point, (UV{0, 0}));

    // Two pixels of motion in one step is still a click.
    drag(widget_.get(), Qt::LeftButton, {start, start + QPoint(2, -2)});
    // This press-release pair counts as a click, so it completes the line anchored at (0, 0).
    EXPECT_EQ(placed.count(), 1);
}

// The two booleans given to confirm_polyline reappear as the placement signal's second and third
// arguments and in the stored properties, so the test can follow them end to end.
TEST_F(DrawingTest, PolylineExchangeWithTheHostDialog) {
    QSignalSpy started(widget_.get(), &Plenart::polyline_picking_started);
    QSignalSpy changed(widget_.get(), &Plenart::polyline_points_changed);
    QSignalSpy confirm(widget_.get(), &Plenart::polyline_confirm_requested);
    QSignalSpy placed(widget_.get(), &Plenart::sketch_polyline_placement_requested);
    QSignalSpy switched(widget_.get(), &Plenart::tool_auto_switched);
    // The host answers the confirmation request like its dialog's OK button.
    QObject::connect(widget_.get(), &Plenart::polyline_confirm_requested, widget_.get(),
                     [this] { widget_->confirm_polyline(true, false); });

    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    // Starting to pick sends the host the points collected so far, none at first.
    ASSERT_EQ(started.count(), 1);
    EXPECT_TRUE(uv_list(started[0][0]).isEmpty());
    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    EXPECT_EQ(started.count(), 1) << "selecting POLYLINE again while picking changes nothing";

    click(0, 0);
    click(20, 0);
    // Three distinct points give three change signals, not four.
    click(20, 0);  // a repeated click is recorded once
    click(20, 15);
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(uv_list(changed.last()[0]), (QList<UV>{{0, 0}, {20, 0}, {20, 15}}));

    hover(widget_.get(), px(0, 15));
    // Two segments join the three points, and a third runs to the cursor.
    EXPECT_EQ(edge_types(displayed(Plenart::PREVIEW_SHAPE_ID)).size(), 3) << "the preview runs on to the cursor";
    EXPECT_EQ(widget_->_overlay->lines().value(1), QStringLiteral("Points: 3  (Enter to confirm, Backspace to undo)"));

    // Backspace drops the last point, reports the shorter list and removes the preview until the
    // next motion.
    QTest::keyClick(widget_.get(), Qt::Key_Backspace);
    EXPECT_EQ(uv_list(changed.last()[0]), (QList<UV>{{0, 0}, {20, 0}}));
    EXPECT_TRUE(displayed(Plenart::PREVIEW_SHAPE_ID).IsNull());
    click(0, 15);

    // Return emits the confirm request, and the lambda above answers it within the same call, so
    // the placement is counted by the time keyClick returns.
    QTest::keyClick(widget_.get(), Qt::Key_Return);
    EXPECT_EQ(confirm.count(), 1);
    ASSERT_EQ(placed.count(), 1);
    EXPECT_EQ(uv_list(placed[0][0]), (QList<UV>{{0, 0}, {20, 0}, {0, 15}}));
    EXPECT_TRUE(placed[0][1].toBool());
    EXPECT_FALSE(placed[0][2].toBool());
    const ManagedShape shape = only_shape();
    EXPECT_EQ(shape.properties, ShapeProperties(SketchPolylineProperties{{{0, 0}, {20, 0}, {0, 15}}, true, false}));
    EXPECT_EQ(switched.count(), 2) << "the widget's own placement handler switches a second time";
    EXPECT_FALSE(widget_->_polyline_picking);
    EXPECT_TRUE(widget_->_poly_points.isEmpty());
    EXPECT_EQ(widget_->active_tool(), DrawingTool::SELECT);

    // Picking has ended, so this call must not place a second polyline or switch again.
    widget_->confirm_polyline(false, false);
    EXPECT_EQ(placed.count(), 1) << "confirm outside picking is ignored";
    EXPECT_EQ(switched.count(), 2);
}

// A polyline needs at least two points: confirming with one places nothing, but the tool still
// returns to SELECT.
TEST_F(DrawingTest, ConfirmedPolylineWithOnePointIsDropped) {
    QSignalSpy placed(widget_.get(), &Plenart::sketch_polyline_placement_requested);
    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    click(5, 5);
    widget_->confirm_polyline(false, false);
    EXPECT_EQ(placed.count(), 0);
    EXPECT_TRUE(manager_->shape_ids().isEmpty());
    EXPECT_EQ(widget_->active_tool(), DrawingTool::SELECT);
}

// The first cancel ends picking, so it emits the cancel and then the switch, in that order. A
// second cancel has no picking to end and only switches.
TEST_F(DrawingTest, CancelPolylineEmitsCancelledOnceThenOnlySwitches) {
    QStringList order;
    QObject::connect(widget_.get(), &Plenart::polyline_picking_cancelled, [&] { order << "cancelled"; });
    QObject::connect(widget_.get(), &Plenart::tool_auto_switched, [&](DrawingTool tool) {
        order << QStringLiteral("switched ") + to_log_text(tool);
    });
    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    click(0, 0);
    click(10, 0);

    widget_->cancel_polyline();
    EXPECT_EQ(order, (QStringList{"cancelled", "switched DrawingTool::SELECT"}));
    EXPECT_TRUE(widget_->_poly_points.isEmpty());
    EXPECT_TRUE(manager_->shape_ids().isEmpty());
    order.clear();
    widget_->cancel_polyline();
    EXPECT_EQ(order, (QStringList{"switched DrawingTool::SELECT"}));
}

// The handler calls back into cancel_polyline while the cancel signal is still being emitted. The
// cancel must be sent once, and the tool the user chose, LINE, must survive.
TEST_F(DrawingTest, DialogRejectionAnsweringTheCancelDoesNotLoop) {
    int cancelled = 0;
    // The host's dialog closes on the cancel and reports its rejection back with cancel_polyline.
    QObject::connect(widget_.get(), &Plenart::polyline_picking_cancelled, widget_.get(), [&] {
        ++cancelled;
        widget_->cancel_polyline();
    });
    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    click(0, 0);
    widget_->set_drawing_tool(DrawingTool::LINE);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(widget_->_polyline_picking);
    EXPECT_EQ(widget_->active_tool(), DrawingTool::LINE);
}

// Escape ends picking and clears the points, but the tool stays POLYLINE. Clicks still collect
// points, yet Return is ignored until picking restarts.
TEST_F(DrawingTest, EscapeInThePolylineToolStopsPickingButKeepsTheTool) {
    QSignalSpy started(widget_.get(), &Plenart::polyline_picking_started);
    QSignalSpy cancelled(widget_.get(), &Plenart::polyline_picking_cancelled);
    QSignalSpy confirm(widget_.get(), &Plenart::polyline_confirm_requested);
    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    click(0, 0);
    click(10, 0);
    QTest::keyClick(widget_.get(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(widget_->_polyline_picking);
    EXPECT_TRUE(widget_->_poly_points.isEmpty());
    EXPECT_EQ(widget_->active_tool(), DrawingTool::POLYLINE);

    click(5, 5);
    click(15, 5);
    EXPECT_EQ(widget_->_poly_points.size(), 2) << "later clicks still collect points";
    QTest::keyClick(widget_.get(), Qt::Key_Return);
    EXPECT_EQ(confirm.count(), 0) << "Return does nothing while picking is off";

    // Selecting POLYLINE again restarts picking and hands the host the two points collected while
    // picking was off.
    widget_->set_drawing_tool(DrawingTool::POLYLINE);
    ASSERT_EQ(started.count(), 2);
    EXPECT_EQ(uv_list(started.last()[0]), (QList<UV>{{5, 5}, {15, 5}})) << "picking restarts with the points so far";
    QTest::keyClick(widget_.get(), Qt::Key_Return);
    EXPECT_EQ(confirm.count(), 1);
}

// This test uses no fixture, so snapping is off. The clicked values need no grid here because only
// key routing is checked.
TEST(PlenartKeys, KeysTheWidgetDoesNotUseArePassedOn) {
    const PlaneProperties plane = xy_plane();
    InMemorySketchManager manager(plane);
    // The parent is declared after the manager and is destroyed first, and it deletes its child
    // widget, so the widget never outlives the manager it uses.
    KeyRecorder parent;
    parent.resize(820, 620);
    auto* widget = new PlenartProbe(QStringLiteral("p"), plane, &manager, &parent);
    // The 800 by 600 widget at (10, 10) fits inside the 820 by 620 parent.
    widget->setGeometry(10, 10, 800, 600);
    parent.show();
    ASSERT_TRUE(wait_for_setup(*widget));
    // Without the fixture's px helper, pixels come straight from pixel_of on the widget's view.
    const auto click = [&](double u, double v) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pixel_of(plane, widget->_view, UV{u, v}));
    };

    QTest::keyClick(widget, Qt::Key_Escape);
    EXPECT_EQ(parent.keys, QList<int>{Qt::Key_Escape}) << "Escape with nothing to cancel";
    widget->set_drawing_tool(DrawingTool::POLYLINE);
    QTest::keyClick(widget, Qt::Key_Backspace);
    EXPECT_EQ(parent.keys.value(1), int(Qt::Key_Backspace)) << "Backspace with no points";
    click(0, 0);
    QTest::keyClick(widget, Qt::Key_Return);
    EXPECT_EQ(parent.keys.value(2), int(Qt::Key_Return)) << "Return with one point";
    click(30, 0);
    // Key_Enter is the keypad key. With two points it is still passed on, unlike Return in the
    // polyline test.
    QTest::keyClick(widget, Qt::Key_Enter);
    EXPECT_EQ(parent.keys.value(3), int(Qt::Key_Enter)) << "the keypad Enter key";
    QTest::keyClick(widget, Qt::Key_A);
    EXPECT_EQ(parent.keys.value(4), int(Qt::Key_A));
    QTest::keyClick(widget, Qt::Key_Backspace);
    // The size staying at 5 shows Backspace was consumed.
    EXPECT_EQ(parent.keys.size(), 5) << "Backspace with points is used";
    QTest::keyClick(widget, Qt::Key_Escape);
    EXPECT_EQ(parent.keys.size(), 5) << "Escape with a drawing in progress is used";
}
