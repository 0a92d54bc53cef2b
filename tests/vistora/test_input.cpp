// Input routing: orbit, pan and wheel zoom, the 2-pixel click rules, click picking with Ctrl and Shift, the
// context-menu request and its multi-selection rule, hover highlighting, the gizmo cursors and refreshes, and keys.
#include "vistora_fixture.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <QContextMenuEvent>

using namespace morvela;
using namespace morvela::testing;


// Each move after the press rotates and then redraws, and rotation starts at the press point
// before any move. The steps of 10 px and then 15 px are well past the 2-pixel click rule, so
// releasing opens no menu.
TEST_F(FakeVistoraTest, RightDragOrbitsAndOpensNoMenu) {
    QSignalSpy menu(widget_.get(), &Vistora::context_menu_requested);
    // The log is cleared so the exact list below holds only what the drag itself called, in order.
    log->clear();
    drag(widget_.get(), Qt::RightButton, {QPoint(100, 100), QPoint(110, 100), QPoint(125, 104)});
    EXPECT_EQ(log->lines(), (QStringList{"view.start_rotation(100, 100)", "view.rotate(110, 100)", "view.redraw()",
                                         "view.rotate(125, 104)", "view.redraw()"}));
    EXPECT_EQ(menu.count(), 0) << "an orbit must not open a context menu";
    // After release neither a last position nor the moved flag is kept, so the next press starts
    // from a clean state.
    EXPECT_FALSE(widget_->_last_pos.has_value());
    EXPECT_FALSE(widget_->_mouse_moved);
}

// A right press and release with no move in between emits the menu request at the click point.
TEST_F(FakeVistoraTest, RightClickAndSlowRightDragRequestTheMenu) {
    QSignalSpy menu(widget_.get(), &Vistora::context_menu_requested);
    click(widget_.get(), Qt::RightButton, QPoint(200, 150));
    ASSERT_EQ(menu.count(), 1);
    // The second signal argument is the click point mapped to global screen coordinates, not the
    // widget-local one.
    EXPECT_EQ(menu[0][1].toPoint(), widget_->mapToGlobal(QPoint(200, 150)));

    // Never more than 2 px between two move events: still a click, although it went 20 px in all.
    std::vector<QPoint> path;
    // Eleven points from (300, 200) to (320, 180), each (2, -2) from the one before it. The rule
    // looks at each step between move events and not at the distance covered in all, so this
    // release still counts as a click.
    for (int i = 0; i <= 10; ++i) path.push_back(QPoint(300 + 2 * i, 200 - 2 * i));
    drag(widget_.get(), Qt::RightButton, path);
    EXPECT_EQ(menu.count(), 2);
    // The first point is the press and starts the orbit. Each of the ten following points rotates
    // once, which gives 10.
    EXPECT_EQ(log->count("view.rotate"), 10) << "the slow drag still orbits";

    // A single step of 3 px is a drag.
    drag(widget_.get(), Qt::RightButton, {QPoint(300, 300), QPoint(303, 300)});
    // Still 2: the single (3, 0) step breaks the click rule, so this release requests no menu.
    EXPECT_EQ(menu.count(), 2);
}

// With more than one shape selected, a right click over one of them keeps the whole selection and
// reports it to the menu. A click over any other shape picks that shape first.
TEST_F(FakeVistoraTest, RightClickOnAMemberOfAMultiSelectionKeepsIt) {
    const Handle(AIS_InteractiveObject) a = new AIS_Shape(small_test_shape());
    const Handle(AIS_InteractiveObject) b = new AIS_Shape(small_test_shape());
    const Handle(AIS_InteractiveObject) c = new AIS_Shape(small_test_shape());
    // The id map lets the widget turn each selected presentation back into an ID through
    // get_shape_id_for_ais_shape.
    host.view()->shape_infos = {{"a", ShapeInfo{a}}, {"b", ShapeInfo{b}}, {"c", ShapeInfo{c}}};
    host.selection()->selected_shapes = {a, b, c};
    // The fake reports "b" as the shape under the pointer once move_to has run.
    host.selection()->hovered_id = QStringLiteral("b");
    QSignalSpy menu(widget_.get(), &Vistora::context_menu_requested);
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    // The log text of the view handle, used to match calls that take the view as an argument.
    const QString view = to_log_text(widget_->_view);

    log->clear();
    click(widget_.get(), Qt::RightButton, QPoint(220, 180));
    // The right press always starts an orbit. On release the widget reads the selection, maps each
    // of a, b and c to its ID, runs detection at the click point and asks which shape is hovered.
    // Because "b" is one of the three, no select call follows.
    EXPECT_EQ(log->lines(), (QStringList{"view.start_rotation(220, 180)", "selection.get_selected_shapes()",
                                         "view.get_shape_id_for_ais_shape(" + to_log_text(a) + ")",
                                         "view.get_shape_id_for_ais_shape(" + to_log_text(b) + ")",
                                         "view.get_shape_id_for_ais_shape(" + to_log_text(c) + ")",
                                         "selection.move_to(220, 180, " + view + ", false)",
                                         "selection.get_hovered_shape_id(view-service)"}));
    EXPECT_EQ(log->count("selection.select"), 0) << "the multi-selection is kept";
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu[0][0].toStringList(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(changed.count(), 0);

    // The pointer over a shape outside the selection: it is picked first and reported.
    host.selection()->hovered_id = QStringLiteral("d");
    log->clear();
    click(widget_.get(), Qt::RightButton, QPoint(240, 190));
    // The last argument is true, the same flag a plain left click passes when it replaces the
    // selection.
    EXPECT_EQ(log->lines("selection.select"), QStringList{"selection.select(240, 190, " + view + ", true)"});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(menu.count(), 2);

    // With a single selected shape the hovered one is picked even when it is that shape.
    host.selection()->selected_shapes = {b};
    host.selection()->hovered_id = QStringLiteral("b");
    log->clear();
    click(widget_.get(), Qt::RightButton, QPoint(240, 190));
    EXPECT_EQ(log->count("selection.select"), 1);
}

// The right-click pick does not depend on the selection switch. It selects and requests the menu
// without asking is_enabled.
TEST_F(FakeVistoraTest, RightClickRunsEvenWithSelectionDisabledAndInPolylineModes) {
    QSignalSpy menu(widget_.get(), &Vistora::context_menu_requested);
    widget_->set_selection_enabled(false);
    log->clear();
    click(widget_.get(), Qt::RightButton, QPoint(120, 130));
    EXPECT_EQ(log->count("selection.select"), 1);
    EXPECT_EQ(log->count("selection.is_enabled"), 0) << "the right-click path does not ask";
    EXPECT_EQ(menu.count(), 1);

    // Polyline drawing takes over only the left button, so the right click still reaches the menu
    // path.
    widget_->set_polyline_drawing(true);
    click(widget_.get(), Qt::RightButton, QPoint(120, 130));
    EXPECT_EQ(menu.count(), 2) << "polyline modes only take the left button";
    widget_->set_polyline_drawing(false);
}

TEST_F(FakeVistoraTest, LeftClickReplacesAndCtrlOrShiftAdds) {
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    const QString view = to_log_text(widget_->_view);
    // Each modifier set with the replace flag that select is expected to get. Ctrl, Shift or both
    // add to the selection ("false"). No modifier or Alt alone replaces it ("true").
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* replace;
    } cases[] = {{Qt::NoModifier, "true"},
                 {Qt::ControlModifier, "false"},
                 {Qt::ShiftModifier, "false"},
                 {Qt::ControlModifier | Qt::ShiftModifier, "false"},
                 {Qt::AltModifier, "true"}};
    for (const auto& c : cases) {
        log->clear();
        click(widget_.get(), Qt::LeftButton, QPoint(150, 160), c.modifiers);
        // Only the selection calls are compared. is_enabled is checked first, then select runs
        // with the flag, then the selection is read back to report it.
        EXPECT_EQ(log->lines("selection."),
                  (QStringList{"selection.is_enabled()", "selection.select(150, 160, " + view + ", " + c.replace + ")",
                               "selection.get_selected_shapes()"}))
            << "modifiers " << int(c.modifiers);
    }
    // One change signal for each of the five table clicks.
    EXPECT_EQ(changed.count(), 5);

    // A left drag beyond 2 px picks nothing; with selection disabled a click picks nothing either.
    log->clear();
    // A single (4, 0) step breaks the 2-pixel rule, so the release is a drag and selects nothing.
    drag(widget_.get(), Qt::LeftButton, {QPoint(100, 100), QPoint(104, 100)});
    EXPECT_EQ(log->count("selection.select"), 0);
    widget_->set_selection_enabled(false);
    click(widget_.get(), Qt::LeftButton, QPoint(100, 100));
    EXPECT_EQ(log->count("selection.select"), 0);
    // Still five: neither the drag nor the click with selection disabled emitted a change.
    EXPECT_EQ(changed.count(), 5);
}

// Each step pans by its widget-pixel delta from the previous point, with Qt's downward y left as
// it is. (100,100) to (107,95) gives pan(7, -5), and (107,95) to (108,98) gives pan(1, 3). Pan has
// no start call, and a middle drag never requests a menu.
TEST_F(FakeVistoraTest, MiddleDragPansByEachStepsDelta) {
    QSignalSpy menu(widget_.get(), &Vistora::context_menu_requested);
    log->clear();
    drag(widget_.get(), Qt::MiddleButton, {QPoint(100, 100), QPoint(107, 95), QPoint(108, 98)});
    EXPECT_EQ(log->lines(), (QStringList{"view.pan(7, -5)", "view.redraw()", "view.pan(1, 3)", "view.redraw()"}));
    EXPECT_EQ(menu.count(), 0);
}

TEST_F(FakeVistoraTest, WheelZoomsByNotchesAndNeverSideways) {
    // Each wheel case from the fixture gives a list of wheel deltas and the overall zoom factor
    // they must produce.
    for (const WheelCase& c : wheel_cases()) {
        log->clear();
        for (const QPoint& delta : c.deltas) wheel(widget_.get(), delta);
        const QList<LoggedCall> zooms = log->entries("view.zoom");
        // The zoom factors of all events multiply to the case's factor, within 1e-4.
        EXPECT_NEAR(product_of_factors(zooms), c.factor, 1e-4) << c.name;
        // Each zooming event zooms once, then resizes the planes and redraws; a sideways one calls nothing.
        QStringList expected;
        // The expected list is built from the zoom lines actually logged. That checks the order:
        // each zoom is followed by the plane-size update and a redraw, and nothing else is called.
        for (const LoggedCall& zoom : zooms)
            expected << zoom.line() << "view.update_plane_display_sizes()" << "view.redraw()";
        EXPECT_EQ(log->lines(), expected) << c.name;
        // In a zooming case every event zooms exactly once. A case whose factor is 1 must make no
        // zoom call at all, so all its deltas are sideways.
        EXPECT_EQ(zooms.size(), c.factor == 1.0 ? 0 : static_cast<int>(c.deltas.size())) << c.name;
    }
}

// The same cases on a real view. The camera scale before divided by the scale after must equal the
// case factor within 1e-9, with the pointer at (400, 300).
TEST_F(StandardVistoraTest, WheelNotchesScaleTheCameraByTheirFactor) {
    for (const WheelCase& c : wheel_cases()) {
        const double before = widget_->_view->Camera()->Scale();
        for (const QPoint& delta : c.deltas) wheel(widget_.get(), delta, QPoint(400, 300));
        EXPECT_NEAR(before / widget_->_view->Camera()->Scale(), c.factor, 1e-9) << c.name;
    }
}

TEST_F(FakeVistoraTest, HoverHighlightsOnlyOutsideTheModesAndWithSelectionOn) {
    const QString view = to_log_text(widget_->_view);
    log->clear();
    hover(widget_.get(), QPoint(50, 60));
    // Hover checks the selection switch, then runs detection at the pointer with a true flag, and
    // stores the pointer as the last position.
    EXPECT_EQ(log->lines(), (QStringList{"selection.is_enabled()", "selection.move_to(50, 60, " + view + ", true)"}));
    EXPECT_EQ(widget_->_last_pos, QPoint(50, 60));

    widget_->set_selection_enabled(false);
    log->clear();
    hover(widget_.get(), QPoint(55, 60));
    // With selection disabled, hover runs no detection at all.
    EXPECT_EQ(log->count("selection.move_to"), 0);
    widget_->set_selection_enabled(true);

    widget_->show_shape_gizmo("s", 0, 0, 0, 0, 0, 0);
    log->clear();
    hover(widget_.get(), QPoint(60, 60));
    EXPECT_EQ(log->count("selection.move_to"), 0) << "with the shape gizmo the pointer only changes the cursor";
    widget_->hide_shape_gizmo();

    // The polyline editing mode, here with two points, also stops hover detection.
    widget_->set_polyline_edit("p", {Vec3{0, 0, 0}, Vec3{1, 0, 0}}, true);
    log->clear();
    hover(widget_.get(), QPoint(70, 60));
    EXPECT_EQ(log->count("selection.move_to"), 0);
}

TEST_F(FakeVistoraTest, ContextMenuEventsAreSwallowed) {
    // The event arrives ignored and leaves accepted, so the widget consumes Qt's own context-menu
    // event. The menu is only requested through the widget's signal from a mouse release.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), widget_->mapToGlobal(QPoint(10, 10)));
    event.ignore();
    QApplication::sendEvent(widget_.get(), &event);
    EXPECT_TRUE(event.isAccepted());
}

TEST_F(FakeVistoraTest, EscapeWithTheShapeGizmoOnlyCancelsARunningDrag) {
    widget_->show_shape_gizmo("s", 0, 0, 0, 0, 0, 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget_.get(), &escape);
    // Without a running drag the widget leaves Escape unaccepted for the base class. The gizmo
    // stays shown and attached to "s".
    EXPECT_FALSE(escape.isAccepted()) << "without a drag Escape goes to the base widget";
    EXPECT_TRUE(widget_->_gizmo->is_visible()) << "and does not hide the gizmo";
    EXPECT_EQ(widget_->_shape_gizmo_id, QStringLiteral("s"));
}

// ---- On the standard host ----------------------------------------------------------------------------------------

class StandardInputTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        // Four 10-unit cubes, box0 to box3, with x ranges of -35..-25, -15..-5, 5..15 and 25..35.
        // Each spans -5..5 in y and z.
        for (int i = 0; i < 4; ++i) {
            const QString id = QStringLiteral("box%1").arg(i);
            manager_->add_shape(BRepPrimAPI_MakeBox(gp_Pnt(-35 + 20 * i, -5, -5), 10, 10, 10).Shape(), ShapeType::BOX,
                                {}, id);
        }
        // The camera looks straight down z, so world x and y map directly onto the screen.
        look_down_z(widget_->_view, 120.0);
    }
    // The screen point of the middle of box i's top face: x = -30 + 20i, y = 0, z = 5. For box2
    // that is (10, 0, 5).
    QPoint centre(int i) const { return px(Vec3{-30.0 + 20 * i, 0, 5}); }
    QStringList selected_ids() const {
        QStringList ids;
        for (const auto& object : widget_->get_selected_shapes())
            ids << widget_->_view_service->get_shape_id_for_ais_shape(object).value_or(QString());
        return ids;
    }
};

TEST_F(StandardInputTest, RightClickKeepsAThreeShapeSelectionAndOtherwisePicksFirst) {
    QSignalSpy menu(widget_.get(), &Vistora::context_menu_requested);
    // A plain click, a Ctrl click and a Shift click build a three-shape selection on the real
    // host.
    click(widget_.get(), Qt::LeftButton, centre(0));
    click(widget_.get(), Qt::LeftButton, centre(1), Qt::ControlModifier);
    click(widget_.get(), Qt::LeftButton, centre(2), Qt::ShiftModifier);
    ASSERT_EQ(selected_ids(), (QStringList{"box0", "box1", "box2"}));

    // box1 is in the selection, so the selection is kept and the menu gets all three IDs.
    click(widget_.get(), Qt::RightButton, centre(1));
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu[0][0].toStringList(), (QStringList{"box0", "box1", "box2"}));
    EXPECT_EQ(selected_ids(), (QStringList{"box0", "box1", "box2"}));

    // box3 is outside the selection, so it replaces the selection before the menu is requested.
    click(widget_.get(), Qt::RightButton, centre(3));
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu[1][0].toStringList(), QStringList{"box3"});
    EXPECT_EQ(selected_ids(), QStringList{"box3"});

    // (0, 40, 0) lies beyond every box, since they all span y -5..5, so the pick there clears the
    // selection.
    click(widget_.get(), Qt::RightButton, px(Vec3{0, 40, 0}));
    ASSERT_EQ(menu.count(), 3);
    EXPECT_TRUE(menu[2][0].toStringList().isEmpty()) << "empty space clears the selection";
    EXPECT_TRUE(selected_ids().isEmpty());

    // A plain click replaces; a click on empty space reports an empty list.
    QSignalSpy changed(widget_.get(), &Vistora::shape_selection_changed);
    click(widget_.get(), Qt::LeftButton, centre(2));
    click(widget_.get(), Qt::LeftButton, centre(0));
    EXPECT_EQ(selected_ids(), QStringList{"box0"});
    click(widget_.get(), Qt::LeftButton, px(Vec3{0, 40, 0}));
    // One signal per click. The last one, over empty space, carries an empty list.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_TRUE(changed[2][0].toStringList().isEmpty());
}

TEST_F(StandardInputTest, HoverHighlightsTheShapeUnderThePointer) {
    hover(widget_.get(), centre(2));
    // Real hovering sets the context's detected object to the presentation under the pointer.
    ASSERT_TRUE(widget_->_context->HasDetected());
    EXPECT_EQ(widget_->_context->DetectedInteractive(), displayed("box2"));
    widget_->set_selection_enabled(false);
    hover(widget_.get(), centre(1));
    // With selection disabled, moving over box1 detects nothing.
    EXPECT_FALSE(widget_->_context->HasDetected()) << "disabled selection stops hover highlighting";
}

TEST_F(StandardInputTest, GizmoCursorsAndRefreshesAfterZoomAndOrbitButNotAfterPan) {
    const Vec3 origin{0, 0, 0};
    const Vec3 x{1, 0, 0}, y{0, 1, 0};
    // The gizmo is attached to box1 at the world origin with no rotation.
    widget_->show_shape_gizmo("box1", 0, 0, 0, 0, 0, 0);

    hover(widget_.get(), gizmo_tip(widget_->_view, origin, x));
    // Over an arm tip the cursor offers a move, and over the middle of a ring it offers a grab.
    EXPECT_EQ(widget_->cursor().shape(), Qt::SizeAllCursor);
    hover(widget_.get(), gizmo_ring_mid(widget_->_view, origin, x, y));
    EXPECT_EQ(widget_->cursor().shape(), Qt::OpenHandCursor);
    hover(widget_.get(), px(Vec3{-40, 40, 0}));
    EXPECT_EQ(widget_->cursor().shape(), Qt::ArrowCursor) << "the cursor is unset away from the gizmo";

    // Hovering the arm tip hits only where the gizmo was last drawn; a refresh redraws it at its screen size.
    const auto x_hit_at = [&](const QPoint& p) { return widget_->_gizmo->handle_hover(p.x(), p.y()) == QString("x"); };
    // The view is resized directly, without any widget handler running. The returned pixel is
    // where the tip of the old arm length now falls: a stale hit would be found there if nothing
    // redrew the gizmo.
    const auto rescale_without_refresh = [&](double world_width) {
        const double old_length = gizmo_arm_length(widget_->_view);
        widget_->_view->SetSize(world_width);
        return pixel_of(widget_->_view, Vec3{old_length, 0, 0});
    };

    // One wheel notch at the origin's pixel. Afterwards the tip computed for the new view hits, so
    // the zoom redrew the gizmo.
    wheel(widget_.get(), QPoint(0, 120), px(origin));
    EXPECT_TRUE(x_hit_at(gizmo_tip(widget_->_view, origin, x))) << "the wheel zoom refreshes the gizmo";

    QPoint stale = rescale_without_refresh(200.0);
    // The (3, 0) step is past the click rule, so it is a real orbit step. That step redraws the
    // gizmo, so the fresh tip hits and the stale pixel does not.
    drag(widget_.get(), Qt::RightButton, {px(origin), px(origin) + QPoint(3, 0)});
    EXPECT_TRUE(x_hit_at(gizmo_tip(widget_->_view, origin, x))) << "an orbit step refreshes the gizmo";
    EXPECT_FALSE(x_hit_at(stale));

    stale = rescale_without_refresh(100.0);
    // A 1 px pan step leaves the gizmo at its stale size, so the tip computed for the current view
    // misses.
    drag(widget_.get(), Qt::MiddleButton, {px(origin), px(origin) + QPoint(1, 0)});
    EXPECT_FALSE(x_hit_at(gizmo_tip(widget_->_view, origin, x))) << "a pan does not refresh the gizmo";
}
