// The shape bridge: mirroring the sketch manager's signals with the line-width rule, all_cleared, selection
// reporting and the small display API (on recording fakes), and what fitting shows (on the standard host).
#include "plenart_fixture.h"

#include <algorithm>
#include <functional>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Tests how the widget mirrors sketch manager signals into its services and forwards its display
// API. Most tests run on recording fakes and compare the ordered call log. Lines, arcs and sketch
// polylines are redisplayed with width 2, other types with width 1. Child shapes are skipped, and
// clearing rebuilds the origin and, only when visible, the grid. The rest run on the standard host
// and check the displayed widths, the margin fit_all leaves, and picking and hovering after a
// shape is hidden and shown again.
ManagedShape sketch_shape(const QString& id, ShapeType type, std::optional<QString> parent = std::nullopt,
                          std::optional<Rgb> color = std::nullopt) {
    ManagedShape ms;
    ms.shape_id = id;
    ms.shape_type = type;
    ms.shape = small_test_shape();
    ms.color = color;
    ms.parent_id = std::move(parent);
    return ms;
}

}  // namespace

TEST_F(FakePlenartTest, CreatedAndUpdatedShapesAreMirroredWithTheLineWidthRule) {
    struct Case {
        ShapeType type;
        const char* width;
    };
    // Three types draw with width 2 and three with width 1.
    const Case cases[] = {{ShapeType::LINE, "2"},      {ShapeType::ARC, "2"},    {ShapeType::SKETCH_POLYLINE, "2"},
                          {ShapeType::RECTANGLE, "1"}, {ShapeType::CIRCLE, "1"}, {ShapeType::PLANE, "1"}};
    // With EDGE preset, the log shows the widget reading the mode and reapplying it after each
    // display.
    host.selection()->mode = SelectionMode::EDGE;
    for (const Case& c : cases) {
        const QString type = to_log_text(c.type);
        // Clearing before each signal makes each expectation see only the calls of that signal.
        log->clear();
        // The colour is logged as (1, 0, 0); the updated shape below carries no colour and logs
        // none.
        manager_->emit_created(sketch_shape("s", c.type, std::nullopt, Rgb{1, 0, 0}));
        EXPECT_EQ(log->lines(), (QStringList{
                                    QStringLiteral("view.display_shape(shape, s, (1, 0, 0), true, %1)").arg(c.width),
                                    "selection.get_mode()",
                                    "selection.set_mode(SelectionMode::EDGE)",
                                    "view.redraw()",
                                }))
            << type.toStdString();
        log->clear();
        // An update erases the shape, then displays it again under the same ID.
        manager_->emit_updated(sketch_shape("s", c.type));
        EXPECT_EQ(log->lines(), (QStringList{
                                    "view.erase_shape(s, true)",
                                    QStringLiteral("view.display_shape(shape, s, none, true, %1)").arg(c.width),
                                    "selection.get_mode()",
                                    "selection.set_mode(SelectionMode::EDGE)",
                                    "view.redraw()",
                                }))
            << type.toStdString();
    }
}

TEST_F(FakePlenartTest, ChildShapesAreNotMirrored) {
    log->clear();
    // A parent ID marks these shapes as children, so neither signal reaches the view.
    manager_->emit_created(sketch_shape("child", ShapeType::LINE, QStringLiteral("owner")));
    manager_->emit_updated(sketch_shape("child", ShapeType::LINE, QStringLiteral("owner")));
    const QStringList view_calls = log->lines("view.");
    EXPECT_TRUE(view_calls.isEmpty()) << view_calls.join("\n").toStdString();
}

TEST_F(FakePlenartTest, RemovedShapeIsErasedAndTheViewRedrawn) {
    // The shape is created first, so the removal acts on a displayed shape.
    manager_->emit_created(sketch_shape("s", ShapeType::CIRCLE));
    log->clear();
    manager_->emit_removed("s");
    EXPECT_EQ(log->lines(), (QStringList{"view.erase_shape(s, true)", "view.redraw()"}));
}

TEST_F(FakePlenartTest, AllClearedRedrawsTheOriginAndTheGridOnlyIfVisible) {
    log->clear();
    manager_->emit_cleared();
    // names() drops the arguments. With the grid hidden, clearing drops the selection exclusions,
    // erases everything, redraws the origin on the plane axes, excludes it from selection, and
    // redraws.
    EXPECT_EQ(log->names(), (QStringList{
                                "selection.clear_excluded",
                                "view.erase_all",
                                "sketch.plane_local_axes",
                                "view.get_context",
                                "selection.exclude_from_selection",
                                "view.redraw",
                            }));
    widget_->set_grid_visible(true);
    log->clear();
    manager_->emit_cleared();
    // With the grid visible, the minor and major grids are built and displayed after the origin
    // and before the final redraw.
    EXPECT_EQ(log->names(), (QStringList{
                                "selection.clear_excluded",
                                "view.erase_all",
                                "sketch.plane_local_axes",
                                "view.get_context",
                                "selection.exclude_from_selection",
                                "grid.create_minor_grid",
                                "grid.create_major_grid",
                                "view.display_shape",
                                "view.get_shape_info",
                                "view.display_shape",
                                "view.get_shape_info",
                                "view.get_context",
                                "view.redraw",
                            }));
}

TEST_F(FakePlenartTest, SelectShapesHighlightsWithoutReporting) {
    // A zero spy count shows that highlighting from code emits no selection signal.
    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);
    log->clear();
    widget_->select_shapes({"a", "b"});
    EXPECT_EQ(log->lines(), (QStringList{"view.select_shapes([a, b])", "view.redraw()"}));
    EXPECT_EQ(selection.count(), 0);
}

TEST_F(FakePlenartTest, DisplayApiForwardsToTheServices) {
    log->clear();
    // The defaults are logged as no colour, update true and width 1, and the given ID is returned.
    EXPECT_EQ(widget_->display_shape(small_test_shape(), "x"), QStringLiteral("x"));
    widget_->display_shape(small_test_shape(), "y", Rgb{0, 1, 0}, false, 3.5);
    widget_->erase_shape("x");
    widget_->erase_all();
    widget_->fit_all();
    widget_->update_display();
    widget_->set_shape_visibility("y", false);
    widget_->set_selection_mode(SelectionMode::VERTEX);
    widget_->set_shape_visibility("y", true);
    // Only showing a shape again logs get_mode and set_mode, so showing reapplies the current mode
    // while hiding does not.
    EXPECT_EQ(log->lines(), (QStringList{
                                "view.display_shape(shape, x, none, true, 1)",
                                "view.display_shape(shape, y, (0, 1, 0), false, 3.5)",
                                "view.erase_shape(x, true)",
                                "view.erase_all()",
                                "view.fit_all()",
                                "view.redraw()",
                                "view.set_shape_visibility(y, false, true)",
                                "selection.set_mode(SelectionMode::VERTEX)",
                                "view.set_shape_visibility(y, true, true)",
                                "selection.get_mode()",
                                "selection.set_mode(SelectionMode::VERTEX)",
                            }));
    // The fake is told to refuse, so the widget must pass the refusal on rather than echo the ID.
    host.view()->display_shape_result = [](const TopoDS_Shape&, const QString&) { return std::nullopt; };
    EXPECT_EQ(widget_->display_shape(small_test_shape(), "z"), std::nullopt) << "the service's answer is returned";
}

TEST_F(FakePlenartTest, ShapesArriveWithoutViewOrSelectionServices) {
    // Rebuilds over the SetUp widget, with both services removed before construction.
    build([](HostServices& services) {
        services.view_service = nullptr;
        services.selection_service = nullptr;
    });
    log->clear();
    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);
    manager_->emit_created(sketch_shape("s", ShapeType::LINE));
    manager_->emit_updated(sketch_shape("s", ShapeType::LINE));
    manager_->emit_removed("s");
    manager_->emit_cleared();
    // Called directly, since no selection can happen without the services.
    widget_->_emit_selection_changed();
    EXPECT_EQ(selection.count(), 0);
    EXPECT_TRUE(log->lines("view.").isEmpty());
    EXPECT_TRUE(log->lines("selection.").isEmpty());
}

TEST_F(StandardPlenartTest, SketchShapesAppearWithTheirWidthsAndFollowUpdates) {
    // Creating through the manager displays the shape through the mirrored signals, with no call
    // on the widget.
    const QString line = *manager_->create_line(UV{0, 0}, UV{30, 0});
    const QString circle = *manager_->create_circle(0, 0, 10);
    const Handle(AIS_InteractiveObject) line_ais = displayed(line);
    ASSERT_FALSE(line_ais.IsNull());
    // The line draws at width 2 and the circle at width 1.
    EXPECT_EQ(line_ais->Width(), 2.0);
    ASSERT_FALSE(displayed(circle).IsNull());
    EXPECT_EQ(displayed(circle)->Width(), 1.0);

    ASSERT_TRUE(manager_->update_shape(line, LineProperties{{0, 0}, {0, 30}}));
    const Handle(AIS_InteractiveObject) updated = displayed(line);
    ASSERT_FALSE(updated.IsNull());
    // The redisplay puts a new object under the same ID, which keeps the line's width.
    EXPECT_NE(updated, line_ais) << "the update redisplays under the same ID";
    EXPECT_EQ(updated->Width(), 2.0);
    // The updated line is pickable where it now lies.
    hover(widget_.get(), px(0, 20));
    EXPECT_EQ(widget_->_get_hovered_shape_id(), line);

    ASSERT_TRUE(manager_->remove_shape(circle));
    EXPECT_TRUE(displayed(circle).IsNull());
}

TEST_F(StandardPlenartTest, FitAllLeavesAMarginAroundTheShapes) {
    constexpr double MIN_MARGIN = 0.03;  // of the view's width or height, on each side
    constexpr double MIN_SPAN = 0.8;     // of the view's width or height
    struct Case {
        const char* what;
        std::function<void(InMemorySketchManager&)> create;
    };
    const Case cases[] = {
        {"a wide rectangle", [](InMemorySketchManager& m) { m.create_rectangle(-150, -20, 300, 40); }},
        {"a tall rectangle", [](InMemorySketchManager& m) { m.create_rectangle(-20, -150, 40, 300); }},
        {"a circle", [](InMemorySketchManager& m) { m.create_circle(0, 0, 80); }},
        {"a diagonal line", [](InMemorySketchManager& m) { m.create_line(UV{-120, -90}, UV{120, 90}); }},
        {"shapes apart", [](InMemorySketchManager& m) {
             m.create_line(UV{-200, 0}, UV{-100, 60});
             m.create_rectangle(50, -80, 150, 60);
         }},
    };
    // The window size is read once and used for every case.
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    widget_->_view->Window()->Size(width, height);
    for (const Case& c : cases) {
        // Clearing between cases leaves only the current case's shapes to fit.
        manager_->clear();
        c.create(*manager_);
        widget_->fit_all();
        // Lets the redraw land before the view is read back.
        QCoreApplication::processEvents();
        const QRect box = drawn_box(widget_->_view);
        ASSERT_FALSE(box.isEmpty()) << c.what << " is not drawn";
        // Clear of every edge by at least 3% of the view, and still framed: the drawing spans most of the view in
        // the direction that limits the fit.
        EXPECT_GE(box.left(), MIN_MARGIN * width) << c.what << " touches the left edge";
        EXPECT_GE(box.top(), MIN_MARGIN * height) << c.what << " touches the top edge";
        // right() is the last drawn column, so width - 1 - right() counts free columns. For
        // example, at width 800 a right of 770 leaves 29 columns, above the 24 required.
        EXPECT_GE(width - 1 - box.right(), MIN_MARGIN * width) << c.what << " touches the right edge";
        EXPECT_GE(height - 1 - box.bottom(), MIN_MARGIN * height) << c.what << " touches the bottom edge";
        // Only the limiting direction must span 80%. For example, the 300 by 40 rectangle fills
        // the width and leaves the height mostly empty.
        EXPECT_GE(std::max(double(box.width()) / width, double(box.height()) / height), MIN_SPAN)
            << c.what << " is not framed, only shown";
    }
}

TEST_F(StandardPlenartTest, AShapeShownAgainPicksAndHoversInTheCurrentMode) {
    // A filled square: it has a face, edges and corners to pick.
    const QString id = *manager_->create_sketch_polyline({{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, true, true);
    const struct {
        SelectionMode mode;
        UV target;
        TopAbs_ShapeEnum picked;
    } cases[] = {
        {SelectionMode::VOLUME, {0, 0}, TopAbs_FACE},  // the whole shape, here a single face
        {SelectionMode::SURFACE, {5, 5}, TopAbs_FACE},
        {SelectionMode::EDGE, {0, -20}, TopAbs_EDGE},
        {SelectionMode::VERTEX, {20, 20}, TopAbs_VERTEX},
    };
    QSignalSpy changed(widget_.get(), &Plenart::shape_selection_changed);
    // True only if the click gives exactly one new selection signal naming only this shape, with
    // one selected subshape of the expected type.
    const auto click_selects = [&](const UV& target, TopAbs_ShapeEnum picked) {
        const int before = changed.count();
        QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(target.u, target.v));
        if (changed.count() != before + 1 || changed.last()[0].toStringList() != QStringList{id}) return false;
        const QList<TopoDS_Shape> shapes = widget_->_selection_service->get_selected_subshapes();
        return shapes.size() == 1 && shapes[0].ShapeType() == picked;
    };
    const auto hover_detects = [&](const UV& target) {
        // Moves the pointer to the corner first, so the hover at the target is a fresh detection
        // rather than a left-over one.
        hover(widget_.get(), QPoint(3, 3));
        hover(widget_.get(), px(target.u, target.v));
        return widget_->_get_hovered_shape_id() == id;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        widget_->set_selection_mode(c.mode);
        ASSERT_TRUE(click_selects(c.target, c.picked)) << "picked before hiding";

        widget_->set_shape_visibility(id, false);
        // The same click must now select nothing of this shape.
        EXPECT_FALSE(click_selects(c.target, c.picked)) << "a hidden shape is not picked";
        widget_->set_shape_visibility(id, true);
        // Showing the shape again must make it detectable under the pointer and pickable in the
        // current mode.
        EXPECT_TRUE(hover_detects(c.target)) << "hovered again once shown";
        EXPECT_TRUE(click_selects(c.target, c.picked)) << "picked again once shown";
    }

    // The mode chosen while the shape was hidden is the one it picks in once shown.
    widget_->set_selection_mode(SelectionMode::VOLUME);
    widget_->set_shape_visibility(id, false);
    widget_->set_selection_mode(SelectionMode::EDGE);
    widget_->set_shape_visibility(id, true);
    EXPECT_TRUE(click_selects(UV{0, -20}, TopAbs_EDGE)) << "the mode set while hidden";
    // A click inside the square no longer picks the face, because the shape now picks edges.
    EXPECT_FALSE(click_selects(UV{0, 0}, TopAbs_FACE)) << "not the one it had before";
}
