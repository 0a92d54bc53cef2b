// Origin trihedron, grid display and its debounced rebuild, snapping of points and shape records.
#include "plenart_fixture.h"

#include <AIS_Shape.hxx>
#include <AIS_Trihedron.hxx>

using namespace morvela;
using namespace morvela::testing;

namespace {

int trihedron_count(const Handle(AIS_InteractiveContext)& context) {
    AIS_ListOfInteractive shown;
    context->DisplayedObjects(shown);
    int count = 0;
    for (AIS_ListOfInteractive::Iterator it(shown); it.More(); it.Next())
        if (!Handle(AIS_Trihedron)::DownCast(it.Value()).IsNull()) ++count;
    return count;
}

}  // namespace

TEST_F(StandardPlenartTest, GridAndTrihedronAreNeverPicked) {
    widget_->set_grid_visible(true);
    ASSERT_FALSE(displayed(Plenart::GRID_MINOR_ID).IsNull());
    ASSERT_FALSE(displayed(Plenart::GRID_MAJOR_ID).IsNull());
    // A shape created afterwards re-activates selection for every displayed object.
    const auto line_id = manager_->create_line(UV{-40, -40}, UV{-10, -40});
    ASSERT_TRUE(line_id);

    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);
    struct Spot {
        const char* what;
        QPoint pixel;
    };
    const QPoint origin = px(0, 0);
    for (const Spot& spot : {Spot{"a minor grid line", px(20, 7)}, Spot{"a major grid line", px(50, 13)},
                             Spot{"the trihedron's X axis", origin + QPoint(20, 0)},
                             Spot{"the trihedron's Y axis", origin + QPoint(0, -20)}}) {
        hover(widget_.get(), spot.pixel);
        EXPECT_FALSE(widget_->_view_service->get_context()->HasDetected()) << spot.what << " was detected";
        QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, spot.pixel);
        ASSERT_FALSE(selection.isEmpty());
        EXPECT_TRUE(selection.takeLast()[0].toStringList().isEmpty()) << spot.what << " was selected";
    }
    // The line itself is picked where it lies.
    hover(widget_.get(), px(-25, -40));
    EXPECT_EQ(widget_->_get_hovered_shape_id(), line_id);
    QTest::mouseClick(widget_.get(), Qt::LeftButton, Qt::NoModifier, px(-25, -40));
    EXPECT_EQ(selection.takeLast()[0].toStringList(), QStringList{*line_id});
}

TEST_F(StandardPlenartTest, AllClearedShowsOneTrihedronAgainAndTheGridOnlyIfVisible) {
    const Handle(AIS_InteractiveContext) context = widget_->_view_service->get_context();
    EXPECT_EQ(trihedron_count(context), 1);
    manager_->create_circle(10, 10, 5);
    widget_->set_grid_visible(true);

    manager_->clear();
    EXPECT_EQ(trihedron_count(context), 1) << "the old trihedron must be replaced, not stacked";
    EXPECT_EQ(widget_->_view_service->get_shape_count(), 2) << "only the two grid compounds remain";
    EXPECT_FALSE(displayed(Plenart::GRID_MINOR_ID).IsNull());
    hover(widget_.get(), px(20, 7));
    EXPECT_FALSE(context->HasDetected()) << "the grid must stay excluded from picking after a clear";
    hover(widget_.get(), px(0, 0) + QPoint(20, 0));
    EXPECT_FALSE(context->HasDetected()) << "the new trihedron must be excluded from picking";

    widget_->set_grid_visible(false);
    manager_->clear();
    EXPECT_EQ(trihedron_count(context), 1);
    EXPECT_EQ(widget_->_view_service->get_shape_count(), 0);
}

TEST_F(StandardPlenartTest, TrihedronKeepsItsScreenSizeWhenZooming) {
    const QRect before = drawn_box(widget_->_view);
    ASSERT_GT(before.width(), 20) << "the trihedron is drawn";
    for (int i = 0; i < 3; ++i) wheel(widget_.get(), QPoint(0, 120));
    const QRect zoomed_in = drawn_box(widget_->_view);
    for (int i = 0; i < 6; ++i) wheel(widget_.get(), QPoint(0, -120));
    const QRect zoomed_out = drawn_box(widget_->_view);
    EXPECT_NEAR(zoomed_in.width(), before.width(), 4);
    EXPECT_NEAR(zoomed_in.height(), before.height(), 4);
    EXPECT_NEAR(zoomed_out.width(), before.width(), 4);
    EXPECT_NEAR(zoomed_out.height(), before.height(), 4);
}

TEST_F(FakePlenartTest, GridIsBuiltDisplayedAndExcludedInOrder) {
    FakeViewService& view = *host.view();
    view.shape_infos.insert(Plenart::GRID_MINOR_ID, ShapeInfo{new AIS_Shape(small_test_shape())});
    view.shape_infos.insert(Plenart::GRID_MAJOR_ID, ShapeInfo{new AIS_Shape(small_test_shape())});
    const QString minor = to_log_text(view.shape_infos[Plenart::GRID_MINOR_ID].ais_shape);
    const QString major = to_log_text(view.shape_infos[Plenart::GRID_MAJOR_ID].ais_shape);
    log->clear();

    widget_->set_grid_visible(true);
    widget_->set_grid_visible(true);
    EXPECT_EQ(log->lines(), (QStringList{
                                "grid.create_minor_grid(plane((0, 0, 0), (0, 0, 1)), 10, 500)",
                                "grid.create_major_grid(plane((0, 0, 0), (0, 0, 1)), 10, 5, 500)",
                                "view.display_shape(shape, __sketch_grid_minor__, (0.78, 0.78, 0.78), false, none)",
                                "view.get_shape_info(__sketch_grid_minor__)",
                                "selection.exclude_from_selection(" + minor + ")",
                                "view.display_shape(shape, __sketch_grid_major__, (0.55, 0.55, 0.55), false, none)",
                                "view.get_shape_info(__sketch_grid_major__)",
                                "selection.exclude_from_selection(" + major + ")",
                                "view.get_context()",
                                "view.redraw()",
                            }));

    log->clear();
    widget_->set_grid_visible(false);
    widget_->set_grid_visible(false);
    EXPECT_EQ(log->lines(), (QStringList{
                                "view.get_shape_info(__sketch_grid_minor__)",
                                "selection.remove_excluded(" + minor + ")",
                                "view.get_shape_info(__sketch_grid_major__)",
                                "selection.remove_excluded(" + major + ")",
                                "view.erase_shape(__sketch_grid_minor__, true)",
                                "view.erase_shape(__sketch_grid_major__, true)",
                                "view.redraw()",
                            }));
}

TEST_F(FakePlenartTest, MissingGridRecordSkipsOnlyItsExclusion) {
    log->clear();
    widget_->set_grid_visible(true);
    EXPECT_EQ(log->count("selection.exclude_from_selection"), 0);
    EXPECT_EQ(log->count("view.display_shape"), 2);
    widget_->set_grid_visible(false);
    EXPECT_EQ(log->count("selection.remove_excluded"), 0);
    EXPECT_EQ(log->count("view.erase_shape"), 2);
}

TEST_F(FakePlenartTest, SpacingBurstRebuildsTheGridOnceWithTheLastSpacing) {
    widget_->set_grid_visible(true);
    log->clear();
    widget_->set_grid_spacing(12.0);
    widget_->set_grid_spacing(15.0);
    widget_->set_grid_spacing(20.0);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 0) << "a spacing change only starts the timer";
    EXPECT_TRUE(widget_->_grid_refresh_timer->isActive());
    EXPECT_EQ(widget_->_grid_refresh_timer->interval(), 150);
    EXPECT_TRUE(widget_->_grid_refresh_timer->isSingleShot());

    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count("grid.create_minor_grid") > 0; }, 3000));
    QTest::qWait(400);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 1);
    EXPECT_EQ(log->count("grid.create_major_grid"), 1);
    EXPECT_EQ(log->last("grid.create_minor_grid")->args[1], QStringLiteral("20"));
    EXPECT_EQ(log->last("grid.create_major_grid")->args[1], QStringLiteral("20"));
    // Rebuild: erase both, display both, then one redraw at the end.
    const QStringList names = log->names();
    EXPECT_EQ(names.indexOf("view.erase_shape"), names.indexOf("grid.create_minor_grid") - 2);
    EXPECT_EQ(names.last(), QStringLiteral("view.redraw"));
}

TEST_F(FakePlenartTest, UnusableSpacingIsIgnored) {
    widget_->set_grid_visible(true);
    log->clear();
    for (double spacing : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        widget_->set_grid_spacing(spacing);
        EXPECT_EQ(widget_->_grid_spacing, 10.0) << "spacing " << spacing;
        EXPECT_FALSE(widget_->_grid_refresh_timer->isActive()) << "spacing " << spacing;
    }
    QTest::qWait(250);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 0);
}

TEST_F(FakePlenartTest, HiddenGridOnlyStoresTheSpacingForTheNextShow) {
    log->clear();
    widget_->set_grid_spacing(25.0);
    QTest::qWait(250);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 0);
    widget_->set_grid_visible(true);
    ASSERT_EQ(log->count("grid.create_minor_grid"), 1);
    EXPECT_EQ(log->last("grid.create_minor_grid")->args[1], QStringLiteral("25"));
}

TEST_F(StandardPlenartTest, SnappingFollowsTheFlagAndTheSpacing) {
    EXPECT_EQ(widget_->_apply_snap(12.3, -7.6), (UV{12.3, -7.6}));
    widget_->set_snap_enabled(true);
    EXPECT_EQ(widget_->_apply_snap(12.3, -7.6), (UV{10.0, -10.0}));
    widget_->set_grid_spacing(5.0);
    EXPECT_EQ(widget_->_apply_snap(12.3, -7.6), (UV{10.0, -10.0}));
    EXPECT_EQ(widget_->_apply_snap(13.0, -7.4), (UV{15.0, -5.0}));
    widget_->set_snap_enabled(false);
    EXPECT_EQ(widget_->_apply_snap(13.0, -7.4), (UV{13.0, -7.4}));
}

TEST_F(StandardPlenartTest, SnapPropsSnapsEveryPlaneCoordinateAndKeepsTheRest) {
    struct Case {
        const char* name;
        ShapeProperties input;
        ShapeProperties snapped;
    };
    const Case cases[] = {
        {"rectangle", RectangleProperties{12.3, 17.8, 3.3, 4.4, true}, RectangleProperties{10, 20, 3.3, 4.4, true}},
        {"circle", CircleProperties{-4.4, 26, 7.7, false}, CircleProperties{0, 30, 7.7, false}},
        {"line", LineProperties{{1, 1}, {14, -16}}, LineProperties{{0, 0}, {10, -20}}},
        {"arc", ArcProperties{{4, 6}, {11, 19}, {26, 2}}, ArcProperties{{0, 10}, {10, 20}, {30, 0}}},
        {"polyline", SketchPolylineProperties{{{1, 2}, {9, 9}, {15.1, -4.9}, {31, 31}}, true, true},
         SketchPolylineProperties{{{0, 0}, {10, 10}, {20, 0}, {30, 30}}, true, true}},
        {"plane", PlaneProperties{1.5, 2.5, 3.5, 0, 0, 1}, PlaneProperties{1.5, 2.5, 3.5, 0, 0, 1}},
        {"none", std::monostate{}, std::monostate{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(widget_->_snap_props(c.input), c.input) << c.name << ": snapping is off";
    }
    widget_->set_snap_enabled(true);
    for (const Case& c : cases) {
        EXPECT_EQ(widget_->_snap_props(c.input), c.snapped) << c.name;
    }
}
