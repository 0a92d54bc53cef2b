// Origin trihedron, grid display and its debounced rebuild, snapping of points and shape records.
#include "plenart_fixture.h"

#include <AIS_Shape.hxx>
#include <AIS_Trihedron.hxx>
#include <Image_AlienPixMap.hxx>

#include <host/standard/framed_view.h>

#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <vector>

using namespace morvela;
using namespace morvela::testing;

namespace {

// Counts displayed objects that downcast to AIS_Trihedron, so a clear that stacks a new trihedron
// on the old one shows as 2, not 1.
int trihedron_count(const Handle(AIS_InteractiveContext)& context) {
    AIS_ListOfInteractive shown;
    context->DisplayedObjects(shown);
    int count = 0;
    for (AIS_ListOfInteractive::Iterator it(shown); it.More(); it.Next())
        if (!Handle(AIS_Trihedron)::DownCast(it.Value()).IsNull()) ++count;
    return count;
}

//! The view's pixels as they are drawn now.
QImage view_image(const Handle(V3d_View)& view) {
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view->Window()->Size(width, height);
    // The pixmap is sized to the view's window so the capture covers the whole frame; a failed
    // capture returns a null QImage, which grid_on_edges then rejects by its size check.
    Image_AlienPixMap pixmap;
    pixmap.InitZero(Image_Format_RGB, width, height);
    if (!view_to_pixmap(view, pixmap, width, height)) return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // GetRGB drops alpha, and Format_RGB32 stores every pixel opaque, so pieces_changed
            // compares colours only.
            const Quantity_Color c = pixmap.PixelColor(x, y).GetRGB();
            image.setPixelColor(x, y, QColor::fromRgbF(float(c.Red()), float(c.Green()), float(c.Blue())));
        }
    return image;
}

//! Of the line from a to b (one row or column) cut into `pieces` equal pieces, how many hold a pixel that differs
//! between the two pictures.
int pieces_changed(const QImage& with, const QImage& without, QPoint a, QPoint b, int pieces) {
    // Steps is the longer axis extent, so a row from x 0 to w-1 visits each pixel once: for w 800,
    // steps is 799 and i runs over 800 samples. Callers pass ends at least seven pixels apart, so
    // steps is never zero here.
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    std::vector<bool> changed(pieces, false);
    for (int i = 0; i <= steps; ++i) {
        // QPoint division by a number rounds, and for a row (b - a) is (steps, 0), so p.x() is
        // exactly i.
        const QPoint p = a + (b - a) * i / steps;
        // The piece index spreads the steps + 1 samples evenly: with 800 samples and 8 pieces,
        // samples 0 to 99 fall in piece 0 and 700 to 799 in piece 7; std::min keeps the last
        // sample inside the range.
        if (with.pixel(p) != without.pixel(p)) changed[std::min(pieces - 1, i * pieces / (steps + 1))] = true;
    }
    return int(std::count(changed.begin(), changed.end(), true));
}

// An edge passes only if every one of these eighths holds a grid pixel, which also catches a grid
// that stops short of a corner.
constexpr int EDGE_PIECES = 8;

//! For each edge row and column of the view (one pixel in), how many of its EDGE_PIECES pieces the grid draws on:
//! the grid's pixels are those that differ from the same view without it. Top, bottom, left, right.
std::array<int, 4> grid_on_edges(PlenartProbe& widget) {
    // The grid is hidden for the first capture and shown for the second, so the grid stays visible
    // afterwards and later checks in the same test start from a shown grid.
    widget.set_grid_visible(false);
    const QImage without = view_image(widget._view);
    widget.set_grid_visible(true);
    const QImage with = view_image(widget._view);
    const int w = with.width();
    const int h = with.height();
    // A failed or mismatched capture reports no grid on any edge, so the caller's check fails
    // instead of comparing the wrong pixels.
    if (w < 8 || h < 8 || without.size() != with.size()) return {0, 0, 0, 0};
    const auto row = [&](int y) { return pieces_changed(with, without, QPoint(0, y), QPoint(w - 1, y), EDGE_PIECES); };
    const auto column = [&](int x) {
        return pieces_changed(with, without, QPoint(x, 0), QPoint(x, h - 1), EDGE_PIECES);
    };
    // Rows 1 and h-2 and columns 1 and w-2 sit one pixel in from each border.
    return {row(1), row(h - 2), column(1), column(w - 2)};
}

void expect_grid_to_the_edges(PlenartProbe& widget, const char* when) {
    const std::array<int, 4> pieces = grid_on_edges(widget);
    const char* edges[] = {"top", "bottom", "left", "right"};
    // The grid's lines cross each edge all along it, corners included.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pieces[i], EDGE_PIECES) << when << ": the grid stops short along the " << edges[i] << " edge";
}

}  // namespace

TEST_F(StandardPlenartTest, GridReachesEveryEdgeOfAnEmptySketchAtAnyAspect) {
    // A portrait view, a landscape one and a square one, each framed on an empty sketch as a host leaves it.
    for (const QSize size : {QSize(400, 720), QSize(900, 320), QSize(500, 500)}) {
        // Each size builds a fresh widget on the XY plane, so the zoom and pan of one size do not
        // carry into the next.
        build(xy_plane(), size);
        widget_->fit_all();
        expect_grid_to_the_edges(*widget_, "framed");

        // Zoomed out, and panned off the origin, the grid still fills the view.
        for (int i = 0; i < 4; ++i) wheel(widget_.get(), QPoint(0, -120));
        expect_grid_to_the_edges(*widget_, "zoomed out");
        // Dragging with the middle button from the centre to (20, 20) moves the origin toward the
        // top-left corner, so the grid has to reach the far edges from off-centre.
        drag(widget_.get(), Qt::MiddleButton, {QPoint(size.width() / 2, size.height() / 2), QPoint(20, 20)});
        expect_grid_to_the_edges(*widget_, "panned");
    }
    // The widget turned from landscape to portrait.
    build(xy_plane(), QSize(900, 320));
    // The grid is shown before the resize, so the resize alone must make it cover the new shape.
    widget_->set_grid_visible(true);
    widget_->resize(320, 900);
    // The capture waits until the view's window reports a portrait size; capturing earlier would
    // check the old landscape frame.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Standard_Integer w = 0, h = 0;
        widget_->_view->Window()->Size(w, h);
        return w < h;
    }));
    expect_grid_to_the_edges(*widget_, "resized");
}

TEST_F(StandardPlenartTest, FittingFramesTheSketchNotTheGrid) {
    // A 120 x 80 rectangle centred on the origin.
    ASSERT_TRUE(manager_->create_rectangle(-60.0, -40.0, 120.0, 80.0));
    widget_->set_grid_visible(true);
    widget_->fit_all();
    const double framed = plane_units_per_pixel(plane_, widget_->_view);
    // 120 plane units across 800 pixels with a margin: the rectangle, not a grid 1000 units wide.
    EXPECT_LT(framed, 0.5);
    expect_grid_to_the_edges(*widget_, "framed on the sketch");
    // Fitting again frames the same: a grid built to reach the edges is not framed in turn.
    widget_->fit_all();
    // The tolerance is relative, a millionth of the first framing's scale, so a second fit must
    // give the same scale up to rounding.
    EXPECT_NEAR(plane_units_per_pixel(plane_, widget_->_view), framed, framed * 1e-6);
}

TEST_F(StandardPlenartTest, GridAndTrihedronAreNeverPicked) {
    widget_->set_grid_visible(true);
    ASSERT_FALSE(displayed(Plenart::GRID_MINOR_ID).IsNull());
    ASSERT_FALSE(displayed(Plenart::GRID_MAJOR_ID).IsNull());
    // A shape created afterwards re-activates selection for every displayed object.
    const auto line_id = manager_->create_line(UV{-40, -40}, UV{-10, -40});
    ASSERT_TRUE(line_id);

    // Every left click emits shape_selection_changed, an empty list when nothing is picked, which
    // is why each spot asserts a signal before reading it.
    QSignalSpy selection(widget_.get(), &Plenart::shape_selection_changed);
    struct Spot {
        const char* what;
        QPoint pixel;
    };
    const QPoint origin = px(0, 0);
    // px(20, 7) lies on the minor line u = 20 (spacing 10) and off any major line; px(50, 13) lies
    // on the major line u = 50, which is every fifth minor line as in create_major_grid(…, 10, 5,
    // …).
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
    // The widget shows one trihedron from setup on, before any shape exists.
    EXPECT_EQ(trihedron_count(context), 1);
    manager_->create_circle(10, 10, 5);
    widget_->set_grid_visible(true);

    manager_->clear();
    EXPECT_EQ(trihedron_count(context), 1) << "the old trihedron must be replaced, not stacked";
    // A trihedron is displayed at the end, yet the count is 0, so get_shape_count does not count
    // the trihedron; with the grid shown, only the grid's two compounds are counted.
    EXPECT_EQ(widget_->_view_service->get_shape_count(), 2) << "only the two grid compounds remain";
    EXPECT_FALSE(displayed(Plenart::GRID_MINOR_ID).IsNull());
    hover(widget_.get(), px(20, 7));
    // px(20, 7) is the minor-grid spot used in GridAndTrihedronAreNeverPicked.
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
    // Three notches in, then six out, end three notches beyond the start; the trihedron's box must
    // stay within 4 pixels in both cases.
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
    // The grid records exist before the grid is shown, so get_shape_info finds them and the
    // exclusions are logged with the objects' text.
    view.shape_infos.insert(Plenart::GRID_MINOR_ID, ShapeInfo{new AIS_Shape(small_test_shape())});
    view.shape_infos.insert(Plenart::GRID_MAJOR_ID, ShapeInfo{new AIS_Shape(small_test_shape())});
    const QString minor = to_log_text(view.shape_infos[Plenart::GRID_MINOR_ID].ais_shape);
    const QString major = to_log_text(view.shape_infos[Plenart::GRID_MAJOR_ID].ais_shape);
    // A view within GRID_EXTENT of the origin: 700 x 525 plane units about it.
    widget_->_view->SetSize(700.0);
    log->clear();

    widget_->set_grid_visible(true);
    // The second call with the same value adds nothing to the log.
    widget_->set_grid_visible(true);
    // Each compound is displayed, looked up and excluded before the next one; then the context is
    // fetched and one redraw ends the change.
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
    // Hiding removes both exclusions before erasing either compound, and one redraw ends it; the
    // repeated hide adds nothing.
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

TEST_F(FakePlenartTest, GridGrowsInDoublingsToCoverAWiderView) {
    // 3000 x 2250 plane units about the origin: half the diagonal is 1875, so the grid doubles twice from 500.
    widget_->_view->SetSize(3000.0);
    log->clear();
    widget_->set_grid_visible(true);
    // The reach doubles from 500 to 1000 to 2000, the first value that covers 1875, and the grid
    // is built once at that value.
    EXPECT_EQ(log->count("grid.create_minor_grid"), 1);
    EXPECT_EQ(log->last("grid.create_minor_grid")->args[2], QStringLiteral("2000"));
    EXPECT_EQ(log->last("grid.create_major_grid")->args[3], QStringLiteral("2000"));

    // A zoom that stays within the grid builds nothing; a zoom out beyond it builds the grid again, once.
    log->clear();
    // 3100 x 2325 has a half diagonal of 1937.5, still under 2000, so no rebuild; 6000 x 4500 has
    // 3750, which doubles the reach to 4000.
    widget_->_view->SetSize(3100.0);
    widget_->fit_all();
    EXPECT_EQ(log->count("grid.create_minor_grid"), 0);
    widget_->_view->SetSize(6000.0);
    widget_->fit_all();
    ASSERT_EQ(log->count("grid.create_minor_grid"), 1);
    EXPECT_EQ(log->last("grid.create_minor_grid")->args[2], QStringLiteral("4000"));
    // Both old compounds are erased before the new ones are built.
    EXPECT_EQ(log->count("view.erase_shape"), 2) << "the old grid went first";

    // However far the view reaches, the grid has at most a thousand lines on either side of the origin.
    log->clear();
    widget_->_view->SetSize(1e7);
    widget_->fit_all();
    ASSERT_EQ(log->count("grid.create_minor_grid"), 1);
    // The reach is capped at 10000, a thousand lines of spacing 10 on each side of the origin.
    EXPECT_EQ(log->last("grid.create_minor_grid")->args[2], QStringLiteral("10000"));
}

// No grid records are inserted here, so get_shape_info finds nothing and only the exclusion and
// its removal are skipped; display and erase still happen for both compounds.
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
    // Each call restarts the single-shot 150 ms timer, so the burst leads to one rebuild with the
    // last value, 20.
    widget_->set_grid_spacing(20.0);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 0) << "a spacing change only starts the timer";
    EXPECT_TRUE(widget_->_grid_refresh_timer->isActive());
    EXPECT_EQ(widget_->_grid_refresh_timer->interval(), 150);
    EXPECT_TRUE(widget_->_grid_refresh_timer->isSingleShot());

    // Waits up to three seconds for the rebuild, then 400 ms more to show that no second rebuild
    // follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count("grid.create_minor_grid") > 0; }, 3000));
    QTest::qWait(400);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 1);
    EXPECT_EQ(log->count("grid.create_major_grid"), 1);
    EXPECT_EQ(log->last("grid.create_minor_grid")->args[1], QStringLiteral("20"));
    EXPECT_EQ(log->last("grid.create_major_grid")->args[1], QStringLiteral("20"));
    // Rebuild: erase both, display both, then one redraw at the end.
    const QStringList names = log->names();
    // The first erase comes two calls before create_minor_grid: both compounds are erased, then
    // the grid is built again.
    EXPECT_EQ(names.indexOf("view.erase_shape"), names.indexOf("grid.create_minor_grid") - 2);
    EXPECT_EQ(names.last(), QStringLiteral("view.redraw"));
}

TEST_F(FakePlenartTest, UnusableSpacingIsIgnored) {
    widget_->set_grid_visible(true);
    log->clear();
    // Zero, negative, NaN and infinite spacings each leave the spacing at its starting 10.0 and do
    // not start the timer.
    for (double spacing : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        widget_->set_grid_spacing(spacing);
        EXPECT_EQ(widget_->_grid_spacing, 10.0) << "spacing " << spacing;
        EXPECT_FALSE(widget_->_grid_refresh_timer->isActive()) << "spacing " << spacing;
    }
    // 250 ms is past the timer's 150 ms interval, so any rebuild would have run by now.
    QTest::qWait(250);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 0);
}

TEST_F(FakePlenartTest, HiddenGridOnlyStoresTheSpacingForTheNextShow) {
    log->clear();
    widget_->set_grid_spacing(25.0);
    // With the grid hidden, the timer interval passes without a build; the stored 25 is used when
    // the grid is shown.
    QTest::qWait(250);
    EXPECT_EQ(log->count("grid.create_minor_grid"), 0);
    widget_->set_grid_visible(true);
    ASSERT_EQ(log->count("grid.create_minor_grid"), 1);
    EXPECT_EQ(log->last("grid.create_minor_grid")->args[1], QStringLiteral("25"));
}

TEST_F(StandardPlenartTest, SnappingFollowsTheFlagAndTheSpacing) {
    // With snapping off, the point comes back unchanged.
    EXPECT_EQ(widget_->_apply_snap(12.3, -7.6), (UV{12.3, -7.6}));
    widget_->set_snap_enabled(true);
    // Each coordinate goes to the nearest multiple of the spacing: at 10, 12.3 goes to 10 and -7.6
    // to -10.
    EXPECT_EQ(widget_->_apply_snap(12.3, -7.6), (UV{10.0, -10.0}));
    widget_->set_grid_spacing(5.0);
    EXPECT_EQ(widget_->_apply_snap(12.3, -7.6), (UV{10.0, -10.0}));
    // At spacing 5, 12.3/5 = 2.46 rounds to 2 (10) and -7.4/5 = -1.48 rounds to -1 (-5); 13/5 =
    // 2.6 rounds to 3 (15).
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
    // Only plane positions are snapped: the rectangle's corner, the circle's centre and every
    // line, arc and polyline point. Sizes, radius, flags, a plane record and an empty record come
    // through unchanged.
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
        // With snapping off, every record comes back equal to its input.
        EXPECT_EQ(widget_->_snap_props(c.input), c.input) << c.name << ": snapping is off";
    }
    widget_->set_snap_enabled(true);
    for (const Case& c : cases) {
        EXPECT_EQ(widget_->_snap_props(c.input), c.snapped) << c.name;
    }
}
