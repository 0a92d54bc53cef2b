// Display meshing: one deflection for a model, parts meshed once, large free-form faces meshed in patches whose
// joined mesh covers the face and lies on it, drawn as OCC's own mesh is.
#include <host/standard/tessellation.h>
#include <host/standard/view_service.h>

#include <occ_view.h>

#include <AIS_Shape.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <BRepGProp.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Poly_Triangulation.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <host/standard/framed_view.h>

#include <Image_AlienPixMap.hxx>
#include <memory>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace morvela {
namespace {

using testing::OccView;

//! A wavy free-form face over 1000 x 1000 world units with 64 x 64 control points: large enough to be meshed in
//! patches.
TopoDS_Face wavy_face() {
    // The 64 x 64 grid is interpolated, so the B-spline gets at least that many poles; the patch
    // test asserts this before it relies on patching. Neighbouring points lie 1000 / 63, about
    // 15.9 units, apart.
    constexpr int n = 64;
    TColgp_Array2OfPnt points(1, n, 1, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            const double x = 1000.0 * (i - 1) / (n - 1);
            const double y = 1000.0 * (j - 1) / (n - 1);
            // Heights stay within ±40. With wavelengths of 2π·90 ≈ 565 and 2π·70 ≈ 440 units, the
            // face carries about two waves in each direction across its 1000 units.
            points(i, j) = gp_Pnt(x, y, 40.0 * std::sin(x / 90.0) * std::cos(y / 70.0));
        }
    }
    GeomAPI_PointsToBSplineSurface interpolation;
    interpolation.Interpolate(points);
    const Handle(Geom_BSplineSurface) surface = interpolation.Surface();
    // The face is bounded by the surface's whole parameter range, so its exact area is the full
    // surface area that the patch test compares against.
    return BRepBuilderAPI_MakeFace(surface, Precision::Confusion()).Face();
}

// Returns the face's stored triangulation, or a null handle when it has none. The location is
// dropped; none of the faces tested here is moved, so nodes are read in the face's own frame.
Handle(Poly_Triangulation) mesh_of(const TopoDS_Face& face) {
    TopLoc_Location location;
    return BRep_Tool::Triangulation(face, location);
}

// Adds half the cross-product length of each triangle, using Poly_Triangulation's 1-based indices.
// For example, the triangle (0,0,0), (1,0,0), (0,1,0) adds 0.5.
double mesh_area(const Handle(Poly_Triangulation)& mesh) {
    double area = 0.0;
    for (int t = 1; t <= mesh->NbTriangles(); ++t) {
        int a = 0, b = 0, c = 0;
        mesh->Triangle(t).Get(a, b, c);
        const gp_Vec ab(mesh->Node(a), mesh->Node(b));
        const gp_Vec ac(mesh->Node(a), mesh->Node(c));
        area += 0.5 * ab.Crossed(ac).Magnitude();
    }
    return area;
}

TEST(Tessellation, TheModelPolicyIsOccsDefaultFinenessOfTheWholeModel) {
    const MeshPolicy small = mesh_policy_for(BRepPrimAPI_MakeBox(10, 20, 5).Shape());
    // For a 10 x 20 x 5 box, the largest extent, 20, times 0.004 gives 0.08, and the angle is 20
    // degrees, about 0.349 rad.
    EXPECT_NEAR(small.linear_deflection, 20 * 0.004, 1e-6);
    EXPECT_DOUBLE_EQ(small.angular_deflection, 20.0 * M_PI / 180.0);
    // A small part of a large model is meshed as finely as the model shows it, not as finely as the part alone.
    Bnd_Box model;
    model.Update(0, 0, 0, 5000, 100, 100);
    // Only the model's box counts: a model 5000 long gives a deflection of 20, whatever part is
    // meshed with it.
    EXPECT_DOUBLE_EQ(mesh_policy_for(model).linear_deflection, 5000 * 0.004);
    EXPECT_GT(mesh_policy_for(Bnd_Box()).linear_deflection, 0.0) << "a void box gets no usable deflection";
    // OCC's mesher throws on a deflection below 1e-7: tiny parts get one it takes, and are meshed.
    for (const double size : {1e-4, 1e-6, 1e-9, 1e-300}) {
        SCOPED_TRACE(size);
        const TopoDS_Shape tiny = BRepPrimAPI_MakeSphere(size).Shape();
        // A deflection scaled from a radius as small as 1e-300 would fall far below what the
        // mesher takes, so at least 1e-6 is demanded for every radius.
        EXPECT_GE(mesh_policy_for(tiny).linear_deflection, 1e-6);
        EXPECT_TRUE(mesh_for_display(tiny, mesh_policy_for(tiny)));
    }
}

TEST(Tessellation, APartIsMeshedOnceAndAMeshedPartKeepsItsMesh) {
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(50).Shape();
    EXPECT_FALSE(is_meshed(sphere));
    ASSERT_TRUE(mesh_for_display(sphere, mesh_policy_for(sphere)));
    EXPECT_TRUE(is_meshed(sphere));
    const TopoDS_Face face = TopoDS::Face(TopExp_Explorer(sphere, TopAbs_FACE).Current());
    const Handle(Poly_Triangulation) first = mesh_of(face);
    // A finer policy later (another model) leaves the mesh alone: one mesh per geometry.
    ASSERT_TRUE(mesh_for_display(sphere, MeshPolicy{0.001, 0.1}));
    EXPECT_EQ(mesh_of(face), first);
    // Instances share their faces, and so the mesh.
    gp_Trsf moved;
    moved.SetTranslation(gp_Vec(300, 0, 0));
    // Moved changes only the location, so the instance shares the sphere's faces and counts as
    // meshed without a meshing call of its own.
    const TopoDS_Shape instance = sphere.Moved(TopLoc_Location(moved));
    EXPECT_TRUE(is_meshed(instance));
}

TEST(Tessellation, ALargeFreeFormFaceIsMeshedInPatchesThatCoverItAndLieOnIt) {
    const TopoDS_Face face = wavy_face();
    TopLoc_Location at;
    const auto bspline = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face, at));
    // Guards the premise: on a smaller surface the test would pass without the patching being
    // exercised.
    ASSERT_GE(bspline->NbUPoles() * bspline->NbVPoles(), 64 * 64) << "too small a face to be meshed in patches";
    const MeshPolicy policy = mesh_policy_for(face);
    ASSERT_TRUE(mesh_for_display(face, policy));
    const Handle(Poly_Triangulation) mesh = mesh_of(face);
    ASSERT_FALSE(mesh.IsNull());
    ASSERT_TRUE(mesh->HasUVNodes()) << "shading needs the nodes' surface parameters";

    TopLoc_Location location;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
    double worst = 0.0;
    for (int n = 1; n <= mesh->NbNodes(); ++n) {
        // Evaluates the surface at each node's UV pair and measures how far the stored 3D node
        // lies from that point; the largest gap must stay below 1e-6.
        worst = std::max(worst, surface->Value(mesh->UVNode(n).X(), mesh->UVNode(n).Y()).Distance(mesh->Node(n)));
    }
    EXPECT_LT(worst, 1e-6) << "a node of the joined mesh is off the surface";

    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    // Holes push the mesh area below the exact face area and overlaps push it above; 1% is allowed
    // either way.
    EXPECT_NEAR(mesh_area(mesh) / properties.Mass(), 1.0, 0.01) << "the joined mesh leaves holes or overlaps";
}

TEST(Tessellation, ALargeFaceMeshedInPatchesLooksAsOccsOwnMesh) {
    OccView occ;
    occ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&occ));
    occ.view()->SetBackgroundColor(Quantity_NOC_BLACK);
    occ.view()->SetProj(V3d_XposYnegZpos);
    const auto draw = [&](const TopoDS_Face& face) {
        Handle(AIS_Shape) shape = new AIS_Shape(face);
        shape->SetMaterial(Graphic3d_MaterialAspect(Graphic3d_NameOfMaterial_DEFAULT));
        shape->SetColor(Quantity_Color(0.62, 0.70, 0.80, Quantity_TOC_RGB));
        // With automatic triangulation off, the presentation draws the face's existing mesh
        // instead of meshing it again, so each picture shows the mesh under test.
        shape->Attributes()->SetAutoTriangulation(false);
        occ.context()->Display(shape, AIS_Shaded, -1, false);
        occ.view()->FitAll(0.05, false);
        occ.view()->ZFitAll();
        Standard_Integer width = 0;
        Standard_Integer height = 0;
        occ.view()->Window()->Size(width, height);
        auto image = std::make_shared<Image_AlienPixMap>();
        image->InitZero(Image_Format_RGB, width, height);
        EXPECT_TRUE(view_to_pixmap(occ.view(), *image, width, height));
        // Removing the shape leaves the black view empty for the next draw.
        occ.context()->Remove(shape, false);
        return image;
    };
    // OCC's own mesh of the face at the same fineness, then the viewer's.
    const TopoDS_Face reference = wavy_face();
    const MeshPolicy policy = mesh_policy_for(reference);
    // A separate face from a second wavy_face call, meshed directly by OCC with the same
    // deflections in absolute terms; the patched face does not share this mesh.
    BRepMesh_IncrementalMesh(reference, policy.linear_deflection, false, policy.angular_deflection);
    const auto occs = draw(reference);
    const TopoDS_Face patched = wavy_face();
    ASSERT_TRUE(mesh_for_display(patched, policy));
    const auto ours = draw(patched);

    int covered = 0;
    int differing = 0;
    for (size_t y = 0; y < occs->Height(); ++y) {
        for (size_t x = 0; x < occs->Width(); ++x) {
            const Quantity_Color a = occs->PixelColor(int(x), int(y)).GetRGB();
            const Quantity_Color b = ours->PixelColor(int(x), int(y)).GetRGB();
            // Against the black background, a channel sum above 0.05 marks a pixel as covered in
            // OCC's picture.
            covered += a.Red() + a.Green() + a.Blue() > 0.05;
            differing += std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()),
                                   std::abs(a.Blue() - b.Blue())}) > 0.1;
        }
    }
    ASSERT_GT(covered, 1000) << "the face is not on screen";
    // Fewer than 1% of covered pixels may differ by more than 0.1 in any channel: with 50000
    // covered, at most 499 may differ.
    EXPECT_LT(differing, covered / 100) << differing << " of " << covered << " pixels look different";
}

}  // namespace
}  // namespace morvela
