// Products of many parts: shapes that share their geometry share one presentation and one mesh, each instance
// picks, hovers, selects, shows, hides and moves on its own, a placement change moves an instance without building
// anything again, selection data is built when a pick first needs it, and the shared mesh looks as OCC's own.
#include "vistora_fixture.h"

#include "occ_view.h"

#include <AIS_Shape.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Poly_Triangulation.hxx>
#include <Prs3d_Drawer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <QImage>

#include <cmath>

namespace morvela::testing {
namespace {

// Side of the cube part in world units. The box runs from the origin to (20, 20, 20), and every
// pick target is derived from it.
constexpr double kSide = 20.0;  // world units, the shared box part

class InstancesTest : public StandardVistoraTest {
protected:
    void SetUp() override {
        StandardVistoraTest::SetUp();
        look_down_z(widget_->_view, 200.0);
    }

    //! Adds the part under the ID and places it, as a host places an instance of a product.
    QString add_instance(const TopoDS_Shape& part, const QString& id, const Vec3& at,
                         std::optional<Rgb> color = std::nullopt) {
        // The manager returns the ID when it accepts the shape. The placement then sets a
        // translation with zero rotation angles.
        const std::optional<QString> added = manager_->add_shape(part, ShapeType::OTHER, color, id);
        EXPECT_TRUE(added.has_value()) << "the manager refused " << id.toStdString();
        manager_->set_placement(id, at, Vec3{0, 0, 0});
        return id;
    }

    Handle(ShapeInstance) instance_of(const QString& id) const {
        // Null when the displayed object is not a ShapeInstance, which the tests check before use.
        return Handle(ShapeInstance)::DownCast(displayed(id));
    }

    StandardViewService& view_service() const {
        // The reference cast throws std::bad_cast if the widget holds another kind of view
        // service.
        return dynamic_cast<StandardViewService&>(*widget_->_view_service);
    }

    // Hovering runs detection. The selection service then reports the ID under the pointer, or
    // nullopt when nothing is there.
    std::optional<QString> hovered_at(QPoint pixel) {
        hover(widget_.get(), pixel);
        return widget_->_selection_service->get_hovered_shape_id(*widget_->_view_service);
    }

    //! The colour the user sees at the widget pixel, as linear RGB.
    Quantity_Color seen_at(QPoint pixel) {
        // Pending events are processed so a queued redraw finishes before the screen is grabbed.
        QCoreApplication::processEvents();
        const QColor c = grab_screen(widget_.get(), widget_->_view).pixelColor(pixel);
        // The grabbed pixel is read as sRGB and converted, so Red(), Green() and Blue() give
        // linear values.
        return Quantity_Color(c.redF(), c.greenF(), c.blueF(), Quantity_TOC_sRGB);
    }

    // One shape object is reused for every instance, which is what lets instances share geometry.
    const TopoDS_Shape box_part_ = BRepPrimAPI_MakeBox(kSide, kSide, kSide).Shape();
    //! The top centre of the box instance placed at the point.
    static Vec3 top_of(const Vec3& at) { return Vec3{at.x + kSide / 2, at.y + kSide / 2, at.z + kSide}; }
};

// "a" and "b" share one part and no colour, so they share one presentation. The coloured "red"
// gets a second one, for two in all, and the shared one is built only once.
TEST_F(InstancesTest, ShapesOfOneGeometryShareOnePresentationAndOneMeshPerColour) {
    add_instance(box_part_, "a", Vec3{-60, 0, 0});
    add_instance(box_part_, "b", Vec3{0, 0, 0});
    add_instance(box_part_, "red", Vec3{60, 0, 0}, Rgb{0.9, 0.1, 0.1});
    QCoreApplication::processEvents();

    const Handle(ShapeInstance) a = instance_of("a");
    const Handle(ShapeInstance) b = instance_of("b");
    const Handle(ShapeInstance) red = instance_of("red");
    ASSERT_FALSE(a.IsNull() || b.IsNull() || red.IsNull()) << "model shapes are not shown as instances";
    EXPECT_EQ(a->shared_presentation(), b->shared_presentation()) << "two instances of one part built two presentations";
    EXPECT_NE(a->shared_presentation(), red->shared_presentation()) << "another colour must not recolour the part";
    EXPECT_EQ(view_service().shared_presentation_count(), 2);
    EXPECT_EQ(a->shared_presentation()->compute_count(), 1) << "the shared presentation was built more than once";

    // The mesh lives on the shared faces: every presentation of the part draws the same triangulation.
    TopLoc_Location location;
    // Every face of the part must carry a triangulation on the shape itself. That mesh is what all
    // presentations of the part draw.
    for (TopExp_Explorer it(box_part_, TopAbs_FACE); it.More(); it.Next()) {
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
        ASSERT_FALSE(mesh.IsNull()) << "a face of the shown part has no mesh";
    }

    // Removing every instance of a presentation releases it at the end of the turn.
    manager_->remove_shape("red");
    QCoreApplication::processEvents();
    EXPECT_EQ(view_service().shared_presentation_count(), 1);
}

TEST_F(InstancesTest, EachInstancePicksHoversAndSelectsOnItsOwnInEveryMode) {
    // Three instances of one part at different places. Each must answer hover and click on its own
    // in each selection mode.
    const Vec3 places[] = {{-60, -30, 0}, {0, -30, 0}, {40, 20, 0}};
    const QString ids[] = {"left", "middle", "right"};
    for (int i = 0; i < 3; ++i) add_instance(box_part_, ids[i], places[i]);
    QCoreApplication::processEvents();

    struct ModeCase {
        SelectionMode mode;
        const char* name;
        std::function<Vec3(const Vec3&)> target;  // the world point to pick for an instance placed at the point
        TopAbs_ShapeEnum picked;
    };
    // Volume and surface pick the middle of the top face. Edge picks the middle of the top front
    // edge: for (-60, -30, 0) that is (-50, -30, 20). Vertex picks the top corner above the
    // placement point, (-60, -30, 20).
    const ModeCase cases[] = {
        {SelectionMode::VOLUME, "volume", &top_of, TopAbs_SOLID},
        {SelectionMode::SURFACE, "surface", &top_of, TopAbs_FACE},
        {SelectionMode::EDGE, "edge", [](const Vec3& at) { return Vec3{at.x + kSide / 2, at.y, at.z + kSide}; },
         TopAbs_EDGE},
        {SelectionMode::VERTEX, "vertex", [](const Vec3& at) { return Vec3{at.x, at.y, at.z + kSide}; },
         TopAbs_VERTEX},
    };
    QSignalSpy selections(widget_.get(), &Vistora::shape_selection_changed);
    for (const ModeCase& c : cases) {
        // The mode changes before the picks. The spy is cleared before each click, so each click
        // must report exactly its own ID.
        widget_->set_selection_mode(c.mode);
        for (int i = 0; i < 3; ++i) {
            const QPoint pixel = px(c.target(places[i]));
            EXPECT_EQ(hovered_at(pixel), ids[i]) << c.name << ": hovering " << ids[i].toStdString();
            selections.clear();
            click(widget_.get(), Qt::LeftButton, pixel);
            ASSERT_EQ(selections.size(), 1) << c.name;
            EXPECT_EQ(selections.at(0).at(0).toStringList(), QStringList{ids[i]}) << c.name;
            // A volume pick selects the whole solid, so the sub-shape check below is skipped.
            if (c.mode == SelectionMode::VOLUME) continue;
            // The picked sub-shape is the instance's own, where the instance stands.
            const QList<TopoDS_Shape> picked = widget_->_selection_service->get_selected_subshapes();
            ASSERT_EQ(picked.size(), 1) << c.name;
            EXPECT_EQ(picked.at(0).ShapeType(), c.picked) << c.name;
            Bnd_Box box;
            BRepBndLib::Add(picked.at(0), box);
            const Vec3 target = c.target(places[i]);
            // The picked edge, face or vertex must enclose the target point. That proves it
            // carries the instance's placement and not the part's own origin.
            EXPECT_FALSE(box.IsOut(gp_Pnt(target.x, target.y, target.z)))
                << c.name << ": the picked " << ids[i].toStdString() << " sub-shape is not where the instance is";
        }
    }
}

TEST_F(InstancesTest, SelectionDataIsBuiltWhenAPickFirstComesNear) {
    add_instance(box_part_, "near", Vec3{-60, 0, 0});
    add_instance(box_part_, "far", Vec3{60, 0, 0});
    QCoreApplication::processEvents();
    // The AIS_Shape selection mode number for picking whole shapes.
    const int mode = AIS_Shape::SelectionMode(TopAbs_SHAPE);
    // Neither instance has selection data right after loading.
    EXPECT_FALSE(instance_of("near")->HasSelection(mode)) << "selection data was built at load";
    EXPECT_FALSE(instance_of("far")->HasSelection(mode)) << "selection data was built at load";

    EXPECT_EQ(hovered_at(px(top_of(Vec3{-60, 0, 0}))), QStringLiteral("near"));
    EXPECT_TRUE(instance_of("near")->HasSelection(mode));
    // Hovering over "near" builds selection data for it alone.
    EXPECT_FALSE(instance_of("far")->HasSelection(mode)) << "a hover far from an instance built its selection data";

    // Selecting by ID needs no pick near the instance.
    widget_->select_shapes({"far"});
    const QList<Handle(AIS_InteractiveObject)> selected = widget_->get_selected_shapes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0), displayed("far"));
}

TEST_F(InstancesTest, APlacementUpdateMovesTheInstanceWithoutRebuildingIt) {
    // A black background lets the light grey parts be found by their red channel, above 0.3 where
    // drawn and below 0.1 where not.
    widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
    add_instance(box_part_, "moved", Vec3{-60, 0, 0}, Rgb{0.9, 0.9, 0.9});
    add_instance(box_part_, "still", Vec3{60, 0, 0}, Rgb{0.9, 0.9, 0.9});
    QCoreApplication::processEvents();
    const Handle(ShapeInstance) before = instance_of("moved");
    const Handle(ShapeInstance) still = instance_of("still");
    ASSERT_FALSE(before.IsNull());
    // The build count before the move, to show that the move adds none.
    const int builds = before->shared_presentation()->compute_count();
    // Hovering first gives "moved" selection data, so the later hovers test that this data
    // followed the move.
    EXPECT_EQ(hovered_at(px(top_of(Vec3{-60, 0, 0}))), QStringLiteral("moved"));  // builds its selection data
    const gp_Trsf still_trsf = still->Transformation();

    // Moves the instance 50 units along y with no rotation.
    manager_->set_placement("moved", Vec3{-60, 50, 0}, Vec3{0, 0, 0});
    QCoreApplication::processEvents();

    // The same handle and the same build count: the move only changed the location.
    EXPECT_EQ(instance_of("moved"), before) << "a placement change replaced the instance";
    EXPECT_EQ(before->shared_presentation()->compute_count(), builds) << "a placement change rebuilt the presentation";
    EXPECT_TRUE(still->Transformation().TranslationPart().IsEqual(still_trsf.TranslationPart(), 1e-12))
        << "moving one instance moved another";
    // Drawn and picked at the new place, gone from the old one.
    EXPECT_GT(seen_at(px(top_of(Vec3{-60, 50, 0}))).Red(), 0.3) << "the moved part is not drawn at its new place";
    EXPECT_LT(seen_at(px(top_of(Vec3{-60, 0, 0}))).Red(), 0.1) << "the moved part is still drawn at its old place";
    EXPECT_EQ(hovered_at(px(top_of(Vec3{-60, 50, 0}))), QStringLiteral("moved"));
    // Nothing picks at the old place, and "still" still picks where it was.
    EXPECT_EQ(hovered_at(px(top_of(Vec3{-60, 0, 0}))), std::nullopt) << "the old place still picks the moved part";
    EXPECT_EQ(hovered_at(px(top_of(Vec3{60, 0, 0}))), QStringLiteral("still"));
}

TEST_F(InstancesTest, AGizmoCommitOnAnInstanceMovesOnlyThatInstance) {
    add_instance(box_part_, "a", Vec3{-60, 0, 0});
    add_instance(box_part_, "b", Vec3{40, 0, 0});
    // The connection commits each gizmo move as a placement with zero rotation, as a host would.
    QObject::connect(widget_.get(), &Vistora::shape_gizmo_translated, manager_.get(),
                     [this](const QString& id, double x, double y, double z) {
                         manager_->set_placement(id, Vec3{x, y, z}, Vec3{0, 0, 0});
                     });
    widget_->show_shape_gizmo("a", -60, 0, 0, 0, 0, 0);
    QCoreApplication::processEvents();
    const Handle(ShapeInstance) a = instance_of("a");
    const int builds = a->shared_presentation()->compute_count();

    // Drag the X arrow by 60 pixels: the preview moves the instance on top of its placement.
    const QPoint tip = gizmo_tip(*widget_, Vec3{-60, 0, 0}, WX);
    // A drag of 30 and then 60 pixels right from the X arm tip. It is past the click rule, so it
    // is an axis drag.
    drag(widget_.get(), Qt::LeftButton, {tip, tip + QPoint(30, 0), tip + QPoint(60, 0)});
    QCoreApplication::processEvents();

    const std::optional<std::pair<Vec3, Vec3>> placed = manager_->get_placement("a");
    ASSERT_TRUE(placed.has_value());
    // The commit must move "a" more than 10 units along x from -60.
    EXPECT_GT(placed->first.x, -60.0 + 10.0) << "the drag did not move the instance";
    EXPECT_EQ(instance_of("a"), a) << "the commit replaced the instance";
    EXPECT_EQ(a->shared_presentation()->compute_count(), builds) << "the commit rebuilt the shared presentation";
    // The instance's own translation equals the stored placement, while "b" stays at x = 40.
    EXPECT_NEAR(a->Transformation().TranslationPart().X(), placed->first.x, 1e-9)
        << "the instance is not drawn at its new placement";
    EXPECT_NEAR(instance_of("b")->Transformation().TranslationPart().X(), 40.0, 1e-9) << "the other instance moved";
}

TEST_F(InstancesTest, ColoursAndVisibilityArePerInstance) {
    widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
    add_instance(box_part_, "red", Vec3{-60, 0, 0}, Rgb{0.9, 0.05, 0.05});
    add_instance(box_part_, "blue", Vec3{40, 0, 0}, Rgb{0.05, 0.05, 0.9});
    QCoreApplication::processEvents();
    const Quantity_Color red = seen_at(px(top_of(Vec3{-60, 0, 0})));
    const Quantity_Color blue = seen_at(px(top_of(Vec3{40, 0, 0})));
    // Each instance is drawn in its own colour: red above twice its blue, blue above twice its
    // red.
    EXPECT_GT(red.Red(), 2 * red.Blue()) << "the red instance is not red";
    EXPECT_GT(blue.Blue(), 2 * blue.Red()) << "the blue instance is not blue";

    // Hiding "red" removes it from both drawing and picking. Showing it again lets it pick again.
    widget_->set_shape_visibility("red", false);
    EXPECT_FALSE(widget_->is_shape_visible("red"));
    EXPECT_TRUE(widget_->is_shape_visible("blue"));
    EXPECT_LT(seen_at(px(top_of(Vec3{-60, 0, 0}))).Red(), 0.1) << "the hidden instance is still drawn";
    EXPECT_EQ(hovered_at(px(top_of(Vec3{-60, 0, 0}))), std::nullopt) << "the hidden instance still picks";
    EXPECT_EQ(hovered_at(px(top_of(Vec3{40, 0, 0}))), QStringLiteral("blue"));
    widget_->set_shape_visibility("red", true);
    EXPECT_EQ(hovered_at(px(top_of(Vec3{-60, 0, 0}))), QStringLiteral("red"));
}

TEST_F(InstancesTest, AShapeThatComesBackWithOtherGeometryIsRebuiltAndNothingIsLeftBehind) {
    add_instance(box_part_, "a", Vec3{0, 0, 0});
    QCoreApplication::processEvents();
    const Handle(ShapeInstance) box = instance_of("a");
    // Another geometry under the same ID in one turn: a new presentation, and the old instance leaves the context.
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(10, 20).Shape();
    // The same ID comes back as a cylinder within one turn, and the widget is told of the update
    // directly.
    widget_->on_shape_updated("a", ManagedShape{"a", ShapeType::OTHER, cylinder, std::nullopt, {}, std::nullopt});
    QCoreApplication::processEvents();
    EXPECT_NE(instance_of("a"), box);
    AIS_ListOfInteractive all;
    // Gathers every object the context holds, not only the displayed ones, so an erased but still
    // held instance would be counted.
    widget_->_context->ObjectsInside(all, AIS_KindOfInteractive_None, -1);
    int instances = 0;
    for (const Handle(AIS_InteractiveObject)& object : all) instances += !Handle(ShapeInstance)::DownCast(object).IsNull();
    EXPECT_EQ(instances, 1) << "an erased instance stayed in the context";
    // The box presentation has no instance left and is released, so only the cylinder's remains.
    EXPECT_EQ(view_service().shared_presentation_count(), 1);
}

TEST_F(InstancesTest, TheSharedMeshLooksAsOccsOwnOnACurvedPart) {
    // Today's look is an AIS_Shape with OCC's default meshing, shaded in the service's colour and material; the
    // viewer's instance of the same part must cover the same pixels with the same colours.
    widget_->_view->SetBackgroundColor(Quantity_NOC_BLACK);
    // A sphere of radius 60, seen from the isometric corner and fitted to the view with a 0.3
    // margin.
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 60).Shape();
    widget_->set_projection(ViewDirection::ISOMETRIC);
    widget_->_view->SetProj(V3d_XposYnegZpos);
    widget_->_view->FitAll(0.3, false);

    Handle(AIS_Shape) reference = new AIS_Shape(sphere);
    reference->SetMaterial(Graphic3d_MaterialAspect(Graphic3d_NameOfMaterial_DEFAULT));
    reference->SetColor(Quantity_Color(0.62, 0.70, 0.80, Quantity_TOC_RGB));
    // The reference is shaded with the default material and the service's colour, then grabbed and
    // removed.
    widget_->_context->Display(reference, AIS_Shaded, -1, true);
    QCoreApplication::processEvents();
    const QImage before = grab_screen(widget_.get(), widget_->_view);
    widget_->_context->Remove(reference, true);

    // BRepTools::Clean drops the triangulation the reference display left on the sphere. The
    // instance then meshes the part itself instead of reusing that mesh.
    BRepTools::Clean(sphere);
    widget_->display_shape(sphere, "sphere", std::nullopt, true);
    QCoreApplication::processEvents();
    const QImage after = grab_screen(widget_.get(), widget_->_view);

    ASSERT_EQ(before.size(), after.size());
    int covered = 0;
    int differing = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            // A pixel counts as covered when the reference drew something there.
            covered += a != QColor(Qt::black);
            const int diff = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                       std::abs(a.blue() - b.blue())});
            // A pixel differs when some channel differs by more than 24 out of 255.
            differing += diff > 24;
        }
    }
    ASSERT_GT(covered, 1000) << "the sphere is not on screen";
    // At least 1000 covered pixels, and fewer than one in 200 of them may differ.
    EXPECT_LT(differing, covered / 200) << differing << " of " << covered << " pixels look different";
}

}  // namespace
}  // namespace morvela::testing
