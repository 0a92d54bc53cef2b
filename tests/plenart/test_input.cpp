// Input routing on recording fakes: exact service calls of hover, click, pan, zoom and context menu, the drag
// threshold, and the error boundary around every event handler.
#include "plenart_fixture.h"

#include <AIS_Shape.hxx>

#include <QContextMenuEvent>

using namespace morvela;
using namespace morvela::testing;

namespace {

class InputTest : public FakePlenartTest {
protected:
    void SetUp() override {
        FakePlenartTest::SetUp();
        // One plane unit per ten pixels, v up.
        host.sketch()->screen_to_plane = [](int x, int y) { return UV{x / 10.0, -y / 10.0}; };
        // The view's log text is taken before the log is cleared, so the expected call lines can
        // name the view as the fakes print it.
        view_text = to_log_text(widget_->_view);
        log->clear();
    }
    // Builds a manager record with the given id, type and properties, carrying a small test shape.
    ManagedShape managed(const QString& id, ShapeType type, ShapeProperties props) const {
        ManagedShape ms;
        ms.shape_id = id;
        ms.shape_type = type;
        ms.properties = std::move(props);
        ms.shape = small_test_shape();
        return ms;
    }
    QString view_text;
};

}  // namespace

TEST_F(InputTest, ClickSelectsReplacingOrExtendingByModifier) {
    Handle(AIS_InteractiveObject) a = new AIS_Shape(small_test_shape());
    Handle(AIS_InteractiveObject) unregistered = new AIS_Shape(small_test_shape());
    Handle(AIS_InteractiveObject) c = new AIS_Shape(small_test_shape());
    // Only a and c are registered under ids, so the unregistered object has no id to report.
    host.view()->shape_infos.insert("s1", ShapeInfo{a});
    host.view()->shape_infos.insert("s3", ShapeInfo{c});
    host.selection()->selected_shapes = {a, unregistered, c};
    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);

    struct Case {
        Qt::KeyboardModifiers modifiers;
        const char* replace;
    };
    // Only a click without modifiers replaces the selection; Control, Shift or both extend it.
    for (const Case& m : {Case{Qt::NoModifier, "true"}, Case{Qt::ControlModifier, "false"},
                          Case{Qt::ShiftModifier, "false"}, Case{Qt::ControlModifier | Qt::ShiftModifier, "false"}}) {
        log->clear();
        QTest::mouseClick(widget_.get(), Qt::LeftButton, m.modifiers, QPoint(120, 80));
        // The press probes for a move candidate (move_to, then the hovered id); the click then
        // checks that selection is enabled, selects, and maps each selected object back to its id.
        EXPECT_EQ(log->lines(), (QStringList{
                                    "selection.move_to(120, 80, " + view_text + ", true)",
                                    "selection.get_hovered_shape_id(view-service)",
                                    "selection.is_enabled()",
                                    "selection.select(120, 80, " + view_text + ", " + m.replace + ")",
                                    "selection.get_selected_shapes()",
                                    "view.get_shape_id_for_ais_shape(" + to_log_text(a) + ")",
                                    "view.get_shape_id_for_ais_shape(" + to_log_text(unregistered) + ")",
                                    "view.get_shape_id_for_ais_shape(" + to_log_text(c) + ")",
                                }));
        ASSERT_FALSE(selection.isEmpty());
        EXPECT_EQ(selection.takeLast()[0].toStringList(), (QStringList{"s1", "s3"})) << "unregistered objects drop out";
    }
    host.selection()->selected_shapes.clear();
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    // An empty selection still emits the signal, with an empty list.
    EXPECT_EQ(selection.takeLast()[0].toStringList(), QStringList{});
}

TEST_F(InputTest, DisabledSelectionNeitherHighlightsNorSelects) {
    host.selection()->enabled = false;
    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);
    hover(widget_.get(), QPoint(50, 60));
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    EXPECT_EQ(log->count("selection.select"), 0);
    EXPECT_EQ(selection.count(), 0);
    // The press still probes for a move candidate; only the hover highlight and the click are off.
    EXPECT_EQ(log->count("selection.move_to"), 1);
}

TEST_F(InputTest, HoverHighlightsConvertsSnapsAndShowsThePill) {
    widget_->set_snap_enabled(true);
    // The fake snap rounds to whole units, ignoring the spacing argument.
    host.grid()->snap = [](double u, double v, double) { return UV{std::round(u), std::round(v)}; };
    log->clear();
    hover(widget_.get(), QPoint(123, 47));
    // Pixel (123, 47) converts to (12.3, -4.7), which is snapped with spacing 10 to (12, -5)
    // before it is shown.
    EXPECT_EQ(log->lines(), (QStringList{
                                "selection.is_enabled()",
                                "selection.move_to(123, 47, " + view_text + ", true)",
                                "selection.get_hovered_shape_id(view-service)",
                                "sketch.screen_to_plane_coords(" + view_text + ", plane((0, 0, 0), (0, 0, 1)), 123, 47)",
                                "grid.snap_point(12.3, -4.7, 10)",
                                "selection.get_hovered_shape_id(view-service)",
                            }));
    EXPECT_EQ(widget_->_overlay->lines(), QStringList{"U: 12.00  V: -5.00"});
    EXPECT_TRUE(widget_->_overlay->isVisible());

    // A conversion that finds no plane point returns an empty optional.
    host.sketch()->screen_to_plane = [](int, int) { return std::optional<UV>(); };
    hover(widget_.get(), QPoint(130, 50));
    EXPECT_FALSE(widget_->_overlay->isVisible()) << "a pixel off the plane clears the pill";
    EXPECT_TRUE(widget_->_overlay->lines().isEmpty());
}

TEST_F(InputTest, HoveringAPolylineShowsItsMarkersInEveryTool) {
    manager_->shapes.insert("poly", managed("poly", ShapeType::SKETCH_POLYLINE,
                                            SketchPolylineProperties{{{0, 0}, {5, 0}, {5, 5}}, false, false}));
    manager_->shapes.insert("line", managed("line", ShapeType::LINE, LineProperties{{0, 0}, {5, 5}}));
    // The circle tool is active, yet the hovered polyline still gets its markers.
    widget_->set_drawing_tool(DrawingTool::CIRCLE);
    host.selection()->hovered_id = QStringLiteral("poly");
    log->clear();
    hover(widget_.get(), QPoint(200, 100));
    // One marker for each of the polyline's three vertices, numbered from 0.
    const QStringList markers = log->lines("view.display_shape");
    EXPECT_EQ(markers, (QStringList{"view.display_shape(shape, __vmarker_0, (1, 0.85, 0), false, 1)",
                                    "view.display_shape(shape, __vmarker_1, (1, 0.85, 0), false, 1)",
                                    "view.display_shape(shape, __vmarker_2, (1, 0.85, 0), false, 1)"}));
    // Marker radius: five pixels to the right, in plane units (0.5 here).
    EXPECT_EQ(log->lines("sketch.create_circle_on_plane").value(0),
              "sketch.create_circle_on_plane(plane((0, 0, 0), (0, 0, 1)), 0, 0, 0.5, true)");
    EXPECT_EQ(widget_->_hovered_polyline_id, QStringLiteral("poly"));

    log->clear();
    hover(widget_.get(), QPoint(201, 100));
    // A one-pixel move over the same polyline keeps its markers and displays none.
    EXPECT_EQ(log->count("view.display_shape"), 0) << "the same polyline keeps its markers";

    host.selection()->hovered_id = QStringLiteral("line");
    log->clear();
    // Hovering a line instead erases all three markers and resets their count.
    hover(widget_.get(), QPoint(150, 100));
    EXPECT_EQ(log->lines("view.erase_shape"), (QStringList{"view.erase_shape(__vmarker_0, true)",
                                                           "view.erase_shape(__vmarker_1, true)",
                                                           "view.erase_shape(__vmarker_2, true)"}));
    EXPECT_EQ(widget_->_vertex_marker_count, 0);
}

TEST_F(InputTest, MiddleDragPansByTheRawPixelDeltas) {
    QTest::mousePress(widget_.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(widget_.get(), QPoint(110, 95));
    QTest::mouseMove(widget_.get(), QPoint(111, 95));
    QTest::mouseRelease(widget_.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(111, 95));
    // The pans use the raw pixel steps: (100, 100) to (110, 95) pans by (10, -5), then (111, 95)
    // by (1, 0), each with its own redraw.
    EXPECT_EQ(log->lines(), (QStringList{"view.pan(10, -5)", "view.redraw()", "view.pan(1, 0)", "view.redraw()"}));
}

TEST_F(InputTest, RightClickRequestsAContextMenuUnlessTheButtonMoved) {
    Handle(AIS_InteractiveObject) a = new AIS_Shape(small_test_shape());
    host.view()->shape_infos.insert("s1", ShapeInfo{a});
    host.selection()->selected_shapes = {a};
    QSignalSpy menu(widget_.get(), &Plenart::context_menu_requested);

    QTest::mouseClick(widget_.get(), Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu[0][0].toStringList(), QStringList{"s1"});
    // The menu position is the click point mapped to global coordinates.
    EXPECT_EQ(menu[0][1].toPoint(), widget_->mapToGlobal(QPoint(300, 200)));
    EXPECT_EQ(log->count("selection.select"), 0) << "a right click does not change the selection";

    // A pan of more than 2 pixels with the middle button, the right button let go while it is held.
    QTest::mousePress(widget_.get(), Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mousePress(widget_.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(300, 200));
    // A 6 pixel move with the middle button held pans once and counts as motion, so releasing the
    // right button afterwards requests no menu.
    QTest::mouseMove(widget_.get(), QPoint(306, 200));
    EXPECT_EQ(log->count("view.pan"), 1);
    QTest::mouseRelease(widget_.get(), Qt::RightButton, Qt::NoModifier, QPoint(306, 200));
    QTest::mouseRelease(widget_.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(306, 200));
    EXPECT_EQ(menu.count(), 1);

    drag(widget_.get(), Qt::RightButton, {QPoint(300, 200), QPoint(300, 203)});
    EXPECT_EQ(menu.count(), 1) << "a right drag of 3 pixels is not a click";
}

TEST_F(InputTest, WheelZoomsByNotchesAndNeverSideways) {
    for (const WheelCase& c : wheel_cases()) {
        log->clear();
        for (const QPoint& delta : c.deltas) wheel(widget_.get(), delta);
        const QList<LoggedCall> zooms = log->entries("view.zoom");
        // The product of all zoom factors matches the case's overall factor.
        EXPECT_NEAR(product_of_factors(zooms), c.factor, 1e-4) << c.name;
        QStringList expected;
        for (const LoggedCall& zoom : zooms) expected << zoom.line() << "view.redraw()";
        // Each zoom is followed by its own redraw and nothing else is logged, so a wheel never
        // pans.
        EXPECT_EQ(log->lines(), expected) << c.name;
        // A case whose overall factor is 1.0 zooms not at all; any other case zooms once per wheel
        // delta.
        EXPECT_EQ(zooms.size(), c.factor == 1.0 ? 0 : static_cast<int>(c.deltas.size())) << c.name;
    }
}

TEST_F(InputTest, DoubleClickAndContextMenuEventsDoNothing) {
    QMouseEvent double_click(QEvent::MouseButtonDblClick, QPointF(100, 100), QPointF(widget_->mapToGlobal(QPoint(100, 100))),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget_.get(), &double_click);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(100, 100), widget_->mapToGlobal(QPoint(100, 100)));
    // The event starts ignored, so isAccepted afterwards shows the widget accepted it itself.
    menu.ignore();
    QApplication::sendEvent(widget_.get(), &menu);
    EXPECT_TRUE(menu.isAccepted()) << "the platform must not show a menu of its own";
    EXPECT_TRUE(log->empty()) << log->lines().join("\n").toStdString();
    EXPECT_FALSE(widget_->_last_pos);
}

TEST_F(InputTest, DragThresholdIsMoreThanTwoPixelsInOneStep) {
    widget_->set_drawing_tool(DrawingTool::LINE);
    struct Case {
        QPoint step;
        bool moved;
    };
    // A step counts as motion only when one axis moves more than two pixels: (2, 2) is about 2.83
    // pixels away yet stays a click, while (3, 0) and (0, -3) are drags.
    for (const Case& c : {Case{{2, 2}, false}, Case{{-2, 0}, false}, Case{{3, 0}, true}, Case{{0, -3}, true}}) {
        QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        QTest::mouseMove(widget_.get(), QPoint(200, 200) + c.step);
        EXPECT_EQ(widget_->_mouse_moved, c.moved) << c.step.x() << ", " << c.step.y();
        EXPECT_EQ(widget_->_last_pos, QPoint(200, 200) + c.step);
        QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200) + c.step);
        EXPECT_FALSE(widget_->_last_pos);
        EXPECT_FALSE(widget_->_mouse_moved);
        // With the line tool, a click sets the first point of the line, and a drag does not.
        EXPECT_EQ(widget_->_anchor_point.has_value(), !c.moved) << "a click sets the anchor, a drag does not";
        // The anchor is cleared so the next case starts without a line in progress.
        widget_->_anchor_point.reset();
    }
}

TEST_F(InputTest, MoveDragPreviewsFromTheOriginalRecordAndCommitsOnRelease) {
    manager_->shapes.insert("ln", managed("ln", ShapeType::LINE, LineProperties{{0, -10}, {20, -10}}));
    host.selection()->hovered_id = QStringLiteral("ln");
    // Pixel (100, 100) converts to (10, -10), the middle of the line, so the press grabs the whole
    // line, not a vertex.
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));  // (10, -10): the middle
    EXPECT_EQ(widget_->_move_shape_id, QStringLiteral("ln"));
    EXPECT_EQ(widget_->_vertex_drag_index, -1);
    log->clear();
    QTest::mouseMove(widget_.get(), QPoint(102, 98));
    QTest::mouseMove(widget_.get(), QPoint(101, 100));
    EXPECT_FALSE(widget_->_move_dragged) << "motion within 2 pixels of the press is still a click";
    // Motion within two pixels of the press calls nothing, not even a conversion.
    EXPECT_TRUE(log->empty()) << log->lines().join("\n").toStdString();
    QTest::mouseMove(widget_.get(), QPoint(103, 100));
    EXPECT_TRUE(widget_->_move_dragged) << "3 pixels from the press start the drag";
    EXPECT_EQ(log->lines(), (QStringList{
                                "sketch.screen_to_plane_coords(" + view_text + ", plane((0, 0, 0), (0, 0, 1)), 103, 100)",
                                "sketch.create_line_on_plane(plane((0, 0, 0), (0, 0, 1)), (0.3, -10), (20.3, -10))",
                                "view.erase_shape(__sketch_preview__, true)",
                                "view.display_shape(shape, __sketch_preview__, (0.2, 0.6, 1), false, 1)",
                                // The preview is moved into the viewer's transient layer.
                                "view.get_shape_info(__sketch_preview__)",
                                "view.get_context()",
                                "view.redraw()",
                            }));
    QTest::mouseMove(widget_.get(), QPoint(130, 120));
    // (130, 120) converts to (13, -12), an offset of (3, -2) from the press point, applied to the
    // record's first point (0, -10) and not added to the previous preview.
    EXPECT_EQ(log->last("sketch.create_line_on_plane")->args[1], QStringLiteral("(3, -12)"))
        << "each step starts from the original record";
    log->clear();
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 120));
    // The release commits the moved line with the same offset and erases the preview.
    EXPECT_EQ(log->lines(), (QStringList{
                                "sketch.screen_to_plane_coords(" + view_text + ", plane((0, 0, 0), (0, 0, 1)), 130, 120)",
                                "manager.update_shape(ln, line((3, -12), (23, -12)))",
                                "view.erase_shape(__sketch_preview__, true)",
                                "view.redraw()",
                            }));
}

TEST_F(InputTest, EscapePrefersTheDrawingOverTheMove) {
    manager_->shapes.insert("ln", managed("ln", ShapeType::LINE, LineProperties{{0, -10}, {20, -10}}));
    host.selection()->hovered_id = QStringLiteral("ln");
    QTest::mousePress(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    widget_->_anchor_point = UV{1, 1};
    // The first Escape clears the line in progress while the move remains.
    QTest::keyClick(widget_.get(), Qt::Key_Escape);
    EXPECT_FALSE(widget_->_anchor_point);
    EXPECT_EQ(widget_->_move_shape_id, QStringLiteral("ln")) << "the first Escape cancels the drawing only";
    QTest::keyClick(widget_.get(), Qt::Key_Escape);
    EXPECT_EQ(widget_->_move_shape_id, std::nullopt);
    // The button is released so the press does not carry past the test.
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
}

namespace {

//! A sketch service whose plane conversion fails, to drive the error boundary.
class FailingSketchService : public StandardSketchService {
public:
    // Each plane conversion throws, so every handler that converts a pixel fails.
    std::optional<UV> screen_to_plane_coords(const Handle(V3d_View)&, const PlaneProperties&, int, int) const override {
        throw std::runtime_error("conversion failed");
    }
};

class ThrowingManager : public FakeSketchManager {
public:
    using FakeSketchManager::FakeSketchManager;
    // create_line always throws, as a model refusing the shape.
    std::optional<QString> create_line(const UV&, const UV&) override { throw std::runtime_error("model refused"); }
};

}  // namespace

TEST(PlenartErrorBoundary, FailuresInsideHandlersAreLoggedAndTheWidgetStaysUsable) {
    HostServices services = HostServices::standard();
    // Only the sketch service is replaced; the other services are the standard ones.
    services.sketch_service = [] { return std::make_unique<FailingSketchService>(); };
    InMemorySketchManager manager(xy_plane());
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager, nullptr, services);
    widget.resize(500, 400);
    widget.show();
    ASSERT_TRUE(wait_for_setup(widget));

    // The capture starts after setup, so it collects only the handlers' warnings.
    PlenartLogCapture capture;
    hover(&widget, QPoint(100, 100));
    // The warning names the failing handler, followed by a colon and a space.
    EXPECT_TRUE(capture.has(QtWarningMsg, "Plenart::mouseMoveEvent: ")) << "the failure is logged as a warning";
    widget.set_drawing_tool(DrawingTool::RECTANGLE);
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(capture.has(QtWarningMsg, "Plenart::mouseReleaseEvent: "));
    wheel(&widget, QPoint(0, 120));
    // The widget still takes the wheel after the failures and keeps the rectangle tool.
    EXPECT_EQ(widget.active_tool(), DrawingTool::RECTANGLE);
}

TEST(PlenartErrorBoundary, FailingPlacementIsLoggedByItsSlot) {
    auto log = std::make_shared<CallLog>();
    RecordingHost host(log);
    ThrowingManager manager(log);
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), &manager, nullptr, host.services());
    PlenartLogCapture capture;
    QSignalSpy placed(&widget, &Plenart::sketch_placement_requested);
    // Emitting the signal directly runs the widget's own placement slot, where the manager's
    // create_line throws.
    emit widget.sketch_placement_requested(DrawingTool::LINE, 0, 0, 1, 1);
    // The spy still records the emission even though the slot's work failed.
    EXPECT_EQ(placed.count(), 1) << "the request still reaches the host";
    EXPECT_TRUE(capture.has(QtWarningMsg, "Plenart::_handle_placement: "));
}

TEST(PlenartErrorBoundary, ManagerDeletedBeforeTheWidgetIsNotUsedAnymore) {
    auto manager = std::make_unique<InMemorySketchManager>(xy_plane());
    PlenartProbe widget(QStringLiteral("p"), xy_plane(), manager.get());
    widget.resize(500, 400);
    widget.show();
    ASSERT_TRUE(wait_for_setup(widget));
    manager.reset();
    // Deleting the manager leaves the widget without one: sketch_manager() returns null.
    EXPECT_EQ(widget.sketch_manager(), nullptr);
    widget.set_drawing_tool(DrawingTool::LINE);
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Two clicks with the line tool and no manager end with the select tool active.
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_EQ(widget.active_tool(), DrawingTool::SELECT);
    drag(&widget, Qt::LeftButton, {QPoint(150, 150), QPoint(160, 160)});
    // A drag and a hover with no manager run without any further assertion.
    hover(&widget, QPoint(120, 120));
}
