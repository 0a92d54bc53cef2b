// StandardSelectionService on a real OCC view: modes, picking, priorities, exclusions, hover and highlight colours.
#include <host/standard/selection_service.h>
#include <host/standard/view_service.h>
#include <host/transient.h>

#include <occ_view.h>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <TColStd_ListOfInteger.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS.hxx>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <climits>

#include <functional>

namespace morvela {
namespace {

using testing::OccView;

// A white background against blue shapes lets the highlight test tell the channels apart by pixel
// colour.
const Rgb WHITE{1.0, 1.0, 1.0};
const Rgb BLUE{0.0, 0.0, 1.0};
// A pixel near the top-left corner. With the framing below, no shape covers it, so clicks there
// land on empty space.
const QPoint EMPTY_PIXEL{4, 4};
constexpr double TOLERANCE = 0.5;  // bounding boxes carry the shapes' tolerance gap

// The box has a corner at (x, y, z) and extents dx, dy and dz along the three axes.
TopoDS_Shape make_box(double x, double y, double z, double dx, double dy, double dz) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape();
}

// Returns the box enclosing the shape, widened by the gap that TOLERANCE allows for. The cases
// below use it to tell which face or edge was picked.
Bnd_Box bounds(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    return box;
}

// The view service and the selection service are both built on the same OCC context. Shapes
// displayed through views are therefore the ones that selection picks.
class SelectionServiceTest : public ::testing::Test {
protected:
    //! A 40 x 30 x 20 box at the origin, seen isometrically (from +X, -Y, +Z) and framed with room around it.
    void SetUp() override {
        views.set_background_color(WHITE);
        // The box spans x 0..40, y 0..30 and z 0..20. Tests aim at (20, 15, 20), the centre of its
        // top face.
        ASSERT_TRUE(views.display_shape(make_box(0, 0, 0, 40, 30, 20), "box", BLUE));
        frame();
    }

    // This must be called again after more shapes are displayed, so that they also fall inside the
    // window before pixel positions are computed.
    void frame() {
        views.setup_initial_view();
        views.fit_all();
        views.zoom(0.6);
        views.redraw();
    }

    // Projects a model point to window pixels, so clicks aim at geometry whatever the view scale.
    QPoint at(double x, double y, double z) const { return occ.project(gp_Pnt(x, y, z)); }
    // replace=true makes the click replace the selection. replace=false adds to it, as the
    // replace-and-add steps show.
    void click(const QPoint& p, bool replace = true) { selection.select(p.x(), p.y(), occ.view(), replace); }
    // The final true asks move_to to redraw. The hover test also calls move_to with false.
    void hover(const QPoint& p) { selection.move_to(p.x(), p.y(), occ.view(), true); }

    // The result of get_shape_info is dereferenced without a check, so id must already be
    // displayed.
    Handle(AIS_InteractiveObject) object(const QString& id) const { return views.get_shape_info(id)->ais_shape; }

    QStringList selected_ids() const {
        QStringList ids;
        // Objects with no registered ID appear as "<unregistered>". A stray pick therefore shows
        // up in the list instead of being dropped.
        for (const Handle(AIS_InteractiveObject)& o : selection.get_selected_shapes()) {
            ids << views.get_shape_id_for_ais_shape(o).value_or("<unregistered>");
        }
        return ids;
    }

    // Uses a replacing click, so earlier selections do not leak into the result. Returns nullopt
    // when nothing was picked.
    std::optional<QString> picked_id_at(const QPoint& p) {
        click(p);
        const QStringList ids = selected_ids();
        return ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
    }

    // occ is declared first, so it is constructed before views and selection, which take its view
    // and context.
    OccView occ;
    StandardViewService views{occ.view(), occ.viewer(), occ.context()};
    StandardSelectionService selection{occ.context()};
};

// ---------------------------------------------------------------------------------------------------------------
// Modes

TEST_F(SelectionServiceTest, EachModePicksItsKindOfSubShape) {
    // Each case gives a mode, a model point to click, the expected sub-shape type, and a check
    // that the picked sub-shape lies under that point.
    const struct {
        SelectionMode mode;
        gp_Pnt point;
        TopAbs_ShapeEnum type;
        //! Checks that the picked sub-shape is the one under the pointer.
        std::function<void(const TopoDS_Shape&)> check;
    } cases[] = {
        {SelectionMode::VOLUME, gp_Pnt(20, 15, 20), TopAbs_SOLID, [](const TopoDS_Shape&) {}},
        {SelectionMode::SURFACE, gp_Pnt(20, 15, 20), TopAbs_FACE,
         [](const TopoDS_Shape& face) {
             // The top face is the z = 20 plane, so its bounding box is flat at z = 20 in both min
             // and max.
             const Bnd_Box b = bounds(face);
             EXPECT_NEAR(b.CornerMin().Z(), 20.0, TOLERANCE) << "not the top face";
             EXPECT_NEAR(b.CornerMax().Z(), 20.0, TOLERANCE) << "not the top face";
         }},
        {SelectionMode::SURFACE, gp_Pnt(20, 0, 10), TopAbs_FACE,
         [](const TopoDS_Shape& face) {
             const Bnd_Box b = bounds(face);
             // The front face is the y = 0 plane, so nothing in it extends past y = 0.
             EXPECT_NEAR(b.CornerMax().Y(), 0.0, TOLERANCE) << "not the front face";
         }},
        {SelectionMode::EDGE, gp_Pnt(20, 0, 20), TopAbs_EDGE,
         [](const TopoDS_Shape& edge) {
             // (20, 0, 20) is the midpoint of the edge where the top and front faces meet. An X
             // extent over 39 confirms the full 40-unit edge along X.
             const Bnd_Box b = bounds(edge);
             EXPECT_NEAR(b.CornerMax().Y(), 0.0, TOLERANCE) << "not the top front edge";
             EXPECT_NEAR(b.CornerMin().Z(), 20.0, TOLERANCE) << "not the top front edge";
             EXPECT_GT(b.CornerMax().X() - b.CornerMin().X(), 39.0) << "not the top front edge";
         }},
        {SelectionMode::VERTEX, gp_Pnt(40, 0, 20), TopAbs_VERTEX,
         [](const TopoDS_Shape& vertex) {
             // (40, 0, 20) is the box's top front right corner. The picked vertex must sit on it
             // within 1e-6.
             EXPECT_LT(BRep_Tool::Pnt(TopoDS::Vertex(vertex)).Distance(gp_Pnt(40, 0, 20)), 1e-6);
         }},
    };
    // The cases share one fixture. Each click replaces the previous selection, so picks from
    // earlier cases do not accumulate.
    for (const auto& c : cases) {
        // Labels failures with the mode's enum value.
        SCOPED_TRACE(static_cast<int>(c.mode));
        selection.set_mode(c.mode);
        EXPECT_EQ(selection.get_mode(), c.mode);
        click(occ.project(c.point));

        // The owning object is "box" in every mode; only the type of the picked sub-shape changes.
        EXPECT_EQ(selected_ids(), QStringList{"box"});
        const QList<TopoDS_Shape> picked = selection.get_selected_subshapes();
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(picked.first().ShapeType(), c.type);
        c.check(picked.first());
    }
}

TEST_F(SelectionServiceTest, NothingOutsideTheWindowIsPickedOrHovered) {
    const QPoint inside = at(20, 15, 20);
    // Confirms the reference point picks the box before the outside points are tried.
    ASSERT_EQ(picked_id_at(inside), QString("box"));
    // Far outside, OCC cannot even build its picking frustum; just outside, nothing is under the pointer either.
    const QPoint outside[] = {{-1, inside.y()}, {inside.x(), 480}, {640, 0}, {INT_MIN, INT_MAX}, {-(1 << 24), 0}};
    // The window is 640 x 480. (-1, y) lies just left of it, (x, 480) just below it and (640, 0)
    // just right of it, while the last two points are far outside.
    for (const QPoint& p : outside) {
        // Hovering inside first makes sure there is a detection for the outside hover to clear.
        hover(inside);
        ASSERT_TRUE(occ.context()->HasDetected());
        EXPECT_NO_THROW(hover(p)) << p.x() << ", " << p.y();
        EXPECT_FALSE(occ.context()->HasDetected()) << "hovering outside clears the detection";
        click(inside);
        // The box is selected before this adding click, so an unchanged selection shows the click
        // outside added nothing.
        EXPECT_NO_THROW(click(p, /*replace=*/false));
        EXPECT_EQ(selected_ids(), QStringList{"box"}) << "an adding click outside adds nothing";
        EXPECT_NO_THROW(click(p));
        EXPECT_TRUE(selected_ids().isEmpty()) << "a replacing click outside clears the selection, as on empty space";
    }
}

// Re-displaying under the same ID creates a new AIS object. The second set_mode, with the mode
// already in use, must give that object face selection too.
TEST_F(SelectionServiceTest, SettingTheCurrentModeAgainActivatesNewlyDisplayedShapes) {
    selection.set_mode(SelectionMode::SURFACE);
    views.display_shape(make_box(0, 0, 0, 40, 30, 20), "box", BLUE);  // a fresh object under the same ID

    selection.set_mode(SelectionMode::SURFACE);
    click(at(20, 15, 20));
    const QList<TopoDS_Shape> picked = selection.get_selected_subshapes();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().ShapeType(), TopAbs_FACE) << "the new shape was not switched to faces";
}

TEST_F(SelectionServiceTest, ModesApplyOnlyToShapesPlanesStayWhole) {
    views.display_plane("ground", {0, 0, -5}, {0, 0, 1});
    views.zoom(0.5);
    views.update_plane_display_sizes();
    views.redraw();
    double size = 0.0;
    double unused = 0.0;
    // Size reads the plane's displayed extent after update_plane_display_sizes. The second output
    // is ignored.
    Handle(AIS_Plane)::DownCast(views.get_plane_ais("ground"))->Size(size, unused);
    // The box spans y 0..30, so y = -0.3 * size lies in front of it. z = -5 is the plane's height,
    // below the box's bottom at z = 0.
    const QPoint plane_only = at(0, -0.3 * size, -5);  // in front of the box, where only the plane is
    // Guards against a plane size that would put the aim point outside the 640 x 480 window.
    ASSERT_TRUE(QRect(0, 0, 640, 480).contains(plane_only));

    for (const SelectionMode mode : {SelectionMode::SURFACE, SelectionMode::EDGE, SelectionMode::VERTEX}) {
        SCOPED_TRACE(static_cast<int>(mode));
        selection.set_mode(mode);
        // The plane is picked as a whole object under its own ID, whichever sub-shape mode is set.
        EXPECT_EQ(picked_id_at(plane_only), QString("ground"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Replace and add

TEST_F(SelectionServiceTest, ReplaceAndAddFollowTheClickSequence) {
    // The second box spans x 60..100. frame() is called again so both boxes are in view.
    views.display_shape(make_box(60, 0, 0, 40, 30, 20), "other", BLUE);
    selection.set_mode(SelectionMode::VOLUME);
    frame();
    const QPoint box = at(20, 15, 20);
    const QPoint other = at(80, 15, 20);

    const struct {
        const char* step;
        QPoint where;
        bool replace;
        QStringList expected;
    } steps[] = {
        {"click box", box, true, {"box"}},
        {"add other", other, false, {"box", "other"}},
        {"add box again keeps it", box, false, {"box", "other"}},
        {"add on empty space changes nothing", EMPTY_PIXEL, false, {"box", "other"}},
        {"click other replaces", other, true, {"other"}},
        {"click empty space clears", EMPTY_PIXEL, true, {}},
        {"add to nothing", box, false, {"box"}},
    };
    // The steps run in order on shared selection state, so each expected list depends on the steps
    // before it.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        click(s.where, s.replace);
        EXPECT_EQ(selected_ids(), s.expected);
    }

    // clear empties both the list of selected objects and the list of selected sub-shapes.
    selection.clear();
    EXPECT_TRUE(selection.get_selected_shapes().isEmpty());
    EXPECT_TRUE(selection.get_selected_subshapes().isEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Priorities

class CoplanarPriorityTest : public SelectionServiceTest {
protected:
    //! A reference plane through the box's top face, much larger than the box.
    void SetUp() override {
        SelectionServiceTest::SetUp();
        // The plane passes through (20, 15, 20) with normal +Z, so it contains the box's top face.
        views.display_plane("top", {20, 15, 20}, {0, 0, 1});
        views.zoom(0.5);
        views.update_plane_display_sizes();
        views.redraw();
        face = at(20, 15, 20);
        // y = -30 is outside the box's Y span of 0..30, so only the plane lies under this pixel.
        bare_plane = at(20, -30, 20);  // in front of the box, on the plane
    }

    QPoint face;
    QPoint bare_plane;
};

TEST_F(CoplanarPriorityTest, TheShapeWinsOverACoplanarPlane) {
    selection.set_mode(SelectionMode::VOLUME);
    // This is the precondition. Without priorities the plane wins on the shared face; if the box
    // already won, the test would not exercise a coplanar case.
    ASSERT_EQ(picked_id_at(face), QString("top")) << "without priorities OCC already prefers the box: no coplanar case";

    // The expectations below show that the higher number wins: the box at 5 beats the plane at 0
    // on the face.
    selection.set_shape_selection_priority(object("box"), 5);
    selection.set_shape_selection_priority(views.get_plane_ais("top"), 0);

    EXPECT_EQ(picked_id_at(face), QString("box"));
    EXPECT_EQ(picked_id_at(bare_plane), QString("top"));
    hover(face);
    // Hover detection follows the same priorities as clicks.
    EXPECT_EQ(selection.get_hovered_shape_id(views), QString("box"));
    hover(bare_plane);
    EXPECT_EQ(selection.get_hovered_shape_id(views), QString("top"));
}

TEST_F(CoplanarPriorityTest, PrioritiesSurviveModeChangesAndPlaneResizing) {
    // Priorities above OCC's own defaults, so that only re-applied ones decide.
    selection.set_shape_selection_priority(object("box"), 12);
    selection.set_shape_selection_priority(views.get_plane_ais("top"), 11);

    const struct {
        const char* step;
        std::function<void()> action;
    } steps[] = {
        {"surface mode", [&] { selection.set_mode(SelectionMode::SURFACE); }},
        {"plane resized", [&] {
             views.zoom(0.9);
             views.update_plane_display_sizes();
             views.redraw();
             face = at(20, 15, 20);
             bare_plane = at(20, -30, 20);
         }},
        {"back to volume", [&] { selection.set_mode(SelectionMode::VOLUME); }},
        {"surface again", [&] { selection.set_mode(SelectionMode::SURFACE); }},
    };
    // The steps accumulate. Each one runs after the previous one, and both priorities must still
    // decide the picks afterwards.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.action();
        EXPECT_EQ(picked_id_at(face), QString("box"));
        EXPECT_EQ(picked_id_at(bare_plane), QString("top"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Exclusion, enabling, hover

TEST_F(SelectionServiceTest, ExcludedObjectsNeverPick) {
    const QPoint box = at(20, 15, 20);
    selection.set_mode(SelectionMode::VOLUME);
    // The exclusion is set once, before the loop, and must hold across every later mode change.
    selection.exclude_from_selection(object("box"));

    for (const SelectionMode mode : {SelectionMode::VOLUME, SelectionMode::SURFACE, SelectionMode::EDGE}) {
        SCOPED_TRACE(static_cast<int>(mode));
        selection.set_mode(mode);
        EXPECT_EQ(picked_id_at(box), std::nullopt);
        hover(box);
        EXPECT_EQ(selection.get_hovered_shape_id(views), std::nullopt);
    }

    // set_mode is called again after the exclusion is removed, before picking.
    selection.remove_excluded(object("box"));
    selection.set_mode(SelectionMode::VOLUME);
    EXPECT_EQ(picked_id_at(box), QString("box")) << "a dropped exclusion still blocks picking";

    selection.exclude_from_selection(object("box"));
    // clear_excluded drops every exclusion, followed by set_mode as in the case above.
    selection.clear_excluded();
    selection.set_mode(SelectionMode::VOLUME);
    EXPECT_EQ(picked_id_at(box), QString("box")) << "clear_excluded kept the exclusion";
}

TEST_F(SelectionServiceTest, TransientPresentationsAreNeverActivated) {
    // A transient object drawn over the box (a gizmo part or a preview) must not steal the pick.
    const QPoint box = at(20, 15, 20);
    // The overlay spans x 10..30, y 5..25 and z 20..25. It sits directly above (20, 15, 20), so it
    // would be hit first if it were active.
    Handle(AIS_Shape) overlay = new AIS_Shape(make_box(10, 5, 20, 20, 20, 5));
    mark_transient(overlay);
    occ.context()->Display(overlay, false);
    ASSERT_TRUE(is_transient(overlay));

    for (const SelectionMode mode : {SelectionMode::VOLUME, SelectionMode::SURFACE, SelectionMode::VERTEX}) {
        SCOPED_TRACE(static_cast<int>(mode));
        selection.set_mode(mode);
        QCoreApplication::processEvents();  // the turn ends: a repeated mode's pass has run
        TColStd_ListOfInteger active;
        // ActivatedModes lists the overlay's active selection modes. An empty list means no mode
        // was ever activated for it.
        occ.context()->ActivatedModes(overlay, active);
        EXPECT_TRUE(active.IsEmpty()) << "the sweep activated a transient object";
    }
    selection.set_mode(SelectionMode::VOLUME);
    hover(box);
    EXPECT_EQ(selection.get_hovered_shape_id(views), QString("box"));
    EXPECT_EQ(picked_id_at(box), QString("box")) << "the transient object took the pick";
    // Marking the overlay must not have marked the model shape.
    EXPECT_FALSE(is_transient(object("box")));
}

TEST_F(SelectionServiceTest, RepeatingTheModeActivatesNewShapesAtTheFirstPickNearThem) {
    selection.set_mode(SelectionMode::SURFACE);
    // Returns true only when exactly one mode is active for the object and that mode is the face
    // mode.
    const auto face_mode = [](const Handle(AIS_InteractiveObject)& object, const Handle(AIS_InteractiveContext)& c) {
        TColStd_ListOfInteger active;
        c->ActivatedModes(object, active);
        return active.Size() == 1 && active.First() == AIS_Shape::SelectionMode(TopAbs_FACE);
    };
    // New shapes come in without selection data; re-asserting the mode in use for each of them leaves one pass
    // for the end of the turn, and a shape gets its data when a pick first comes near it, in the same turn or later.
    for (const bool pick_first : {true, false}) {
        SCOPED_TRACE(pick_first ? "a pick in the same turn" : "a pick after the turn");
        // Each iteration uses a fresh ID, and the shape from the previous iteration is erased at
        // the end of it.
        const QString id = pick_first ? QStringLiteral("late-1") : QStringLiteral("late-2");
        // A 10-unit box at x 60..70 with no colour. Its top face is at z = 10.
        views.display_shape(make_box(60, 0, 0, 10, 10, 10), id, std::nullopt, false);
        // The mode is already SURFACE, so this re-asserts the mode in use.
        selection.set_mode(SelectionMode::SURFACE);
        EXPECT_FALSE(face_mode(object(id), occ.context())) << "the pass ran at once: a burst would pay it per shape";
        if (!pick_first) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(face_mode(object(id), occ.context())) << "no pick came near, yet the data was built";
        }
        // (15, -30, 10) lies in front of the fixture box, well away from the new box.
        hover(at(15, -30, 10));  // far from the new box
        EXPECT_FALSE(face_mode(object(id), occ.context())) << "a pick far away built the new shape's data";
        // (65, 5, 10) lies on the new box's top face. Hovering there must both detect the new
        // shape and leave its face mode active.
        hover(at(65, 5, 10));  // the top face of the new box
        EXPECT_EQ(selection.get_hovered_shape_id(views), id) << "a pick must see the new shape active";
        EXPECT_TRUE(face_mode(object(id), occ.context()));
        // Erasing the shape keeps it from affecting the next iteration, which displays its own new
        // shape.
        views.erase_shape(id);
    }
}

TEST_F(SelectionServiceTest, DisabledSelectionNeitherHoversNorPicks) {
    const QPoint box = at(20, 15, 20);
    hover(box);
    // Establishes a detection for set_enabled(false) to clear.
    ASSERT_EQ(selection.get_hovered_shape_id(views), QString("box"));

    selection.set_enabled(false);
    EXPECT_FALSE(selection.is_enabled());
    // Disabling clears the current detection immediately, not only at the next move.
    EXPECT_EQ(selection.get_hovered_shape_id(views), std::nullopt) << "disabling left the hover detection";
    hover(box);
    EXPECT_EQ(selection.get_hovered_shape_id(views), std::nullopt);
    click(box);
    EXPECT_TRUE(selection.get_selected_shapes().isEmpty());

    selection.set_enabled(true);
    // Re-enabling restores picking without a further set_mode call.
    EXPECT_EQ(picked_id_at(box), QString("box"));
}

TEST_F(SelectionServiceTest, HoverReportsTheShapeUnderThePointer) {
    hover(at(20, 15, 20));
    EXPECT_EQ(selection.get_hovered_shape_id(views), QString("box"));
    hover(EMPTY_PIXEL);
    EXPECT_EQ(selection.get_hovered_shape_id(views), std::nullopt);

    // Without redraw, as before a right click.
    selection.move_to(at(20, 15, 20).x(), at(20, 15, 20).y(), occ.view(), false);
    EXPECT_EQ(selection.get_hovered_shape_id(views), QString("box"));
}

TEST_F(SelectionServiceTest, HighlightColoursShowOnSelectedAndHoveredShapes) {
    views.display_shape(make_box(60, 0, 0, 40, 30, 20), "other", BLUE);
    frame();
    // Judging by the assertions below, the first colour is for selection (red) and the second for
    // hover (green).
    selection.set_highlight_colors({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
    const QPoint box = at(20, 15, 20);
    const QPoint other = at(80, 15, 20);
    const QColor plain = occ.pixel(box.x(), box.y());
    // Before any highlight, the box pixel is mostly blue, its display colour.
    ASSERT_GT(plain.blue(), 150);

    click(box);
    hover(other);
    // box is selected and other is hovered at the same time, and each must show its own style.
    const QColor selected = occ.pixel(box.x(), box.y());
    const QColor hovered = occ.pixel(other.x(), other.y());
    // Channel thresholds on a 0 to 255 scale: the highlight channel must exceed 150 while blue
    // drops below 80.
    EXPECT_GT(selected.red(), 150) << "selected shape shows " << selected.name().toStdString();
    EXPECT_LT(selected.blue(), 80) << "selected shape shows " << selected.name().toStdString();
    EXPECT_GT(hovered.green(), 150) << "hovered shape shows " << hovered.name().toStdString();
    EXPECT_LT(hovered.blue(), 80) << "hovered shape shows " << hovered.name().toStdString();

    // configure_selection_colors re-applies the stored colours over whatever the context has now.
    occ.context()->HighlightStyle(Prs3d_TypeOfHighlight_Selected)->SetColor(Quantity_NOC_BLACK);
    occ.context()->HighlightStyle(Prs3d_TypeOfHighlight_LocalDynamic)->SetColor(Quantity_NOC_BLACK);
    // configure_selection_colors must restore the stored red and green on the context.
    selection.configure_selection_colors();
    EXPECT_EQ(occ.context()->HighlightStyle(Prs3d_TypeOfHighlight_Selected)->Color(),
              Quantity_Color(1.0, 0.0, 0.0, Quantity_TOC_RGB));
    EXPECT_EQ(occ.context()->HighlightStyle(Prs3d_TypeOfHighlight_LocalDynamic)->Color(),
              Quantity_Color(0.0, 1.0, 0.0, Quantity_TOC_RGB));
}

// ---------------------------------------------------------------------------------------------------------------
// Bad input

TEST_F(SelectionServiceTest, BadInputIsIgnored) {
    // A null handle is passed to every method that takes an object or a view.
    const Handle(AIS_InteractiveObject) none;
    EXPECT_NO_THROW({
        selection.set_shape_selection_priority(none, 3);
        selection.exclude_from_selection(none);
        selection.remove_excluded(none);
        selection.move_to(10, 10, Handle(V3d_View)(), true);
        selection.select(10, 10, Handle(V3d_View)(), true);
        selection.move_to(-100000, 100000, occ.view(), true);
        selection.select(-100000, 100000, occ.view(), false);
    });
    // After the bad calls, a normal pick must still work.
    selection.set_mode(SelectionMode::VOLUME);
    EXPECT_EQ(picked_id_at(at(20, 15, 20)), QString("box")) << "bad input broke picking";

    // A view that has no window: nothing to pick in, nothing changes.
    Handle(V3d_Viewer) viewer = new V3d_Viewer(new OpenGl_GraphicDriver(new Aspect_DisplayConnection()));
    Handle(V3d_View) bare = viewer->CreateView();
    EXPECT_NO_THROW(selection.move_to(10, 10, bare, true));
    EXPECT_NO_THROW(selection.select(10, 10, bare, true));
    // The selection made at the pick above must be unchanged by calls against the windowless view.
    EXPECT_EQ(selected_ids(), QStringList{"box"});
}

TEST_F(SelectionServiceTest, AServiceWithoutContextAnswersNeutrally) {
    // A service built on a null context.
    StandardSelectionService empty{Handle(AIS_InteractiveContext)()};
    EXPECT_NO_THROW({
        empty.configure_selection_colors();
        empty.set_highlight_colors(WHITE, BLUE);
        empty.set_mode(SelectionMode::EDGE);
        empty.set_enabled(false);
        empty.set_enabled(true);
        empty.clear();
        empty.move_to(1, 1, occ.view(), true);
        empty.select(1, 1, occ.view(), true);
        empty.set_shape_selection_priority(object("box"), 2);
        empty.exclude_from_selection(object("box"));
        empty.remove_excluded(object("box"));
        empty.clear_excluded();
    });
    // The mode is stored even without a context, so get_mode reports the last value set.
    EXPECT_EQ(empty.get_mode(), SelectionMode::EDGE);
    EXPECT_EQ(empty.get_hovered_shape_id(views), std::nullopt);
    EXPECT_TRUE(empty.get_selected_shapes().isEmpty());
    EXPECT_TRUE(empty.get_selected_subshapes().isEmpty());
}

}  // namespace
}  // namespace morvela

namespace morvela {
namespace {

TEST_F(SelectionServiceTest, WidgetInternalDisplaysNeverTakeThePick) {
    // A widget's preview drawn over the box under a "__" ID: hover and clicks still find the box.
    const QPoint box = at(20, 15, 20);
    // The ID starts with "__". The check below expects display_shape to mark such a display as
    // transient.
    ASSERT_TRUE(views.display_shape(make_box(10, 5, 20, 20, 20, 5), "__sketch_preview__", BLUE));
    const Handle(AIS_InteractiveObject) preview = views.get_shape_info("__sketch_preview__")->ais_shape;
    EXPECT_TRUE(is_transient(preview));
    for (const SelectionMode mode : {SelectionMode::VOLUME, SelectionMode::SURFACE}) {
        selection.set_mode(mode);
        hover(box);
        EXPECT_EQ(selection.get_hovered_shape_id(views), QString("box"));
    }
    selection.set_mode(SelectionMode::VOLUME);
    EXPECT_EQ(picked_id_at(box), QString("box"));
    // Only the "__" display is marked; a normal ID must stay unmarked.
    EXPECT_FALSE(is_transient(object("box"))) << "a model shape was taken for a widget's own display";
}

}  // namespace
}  // namespace morvela
