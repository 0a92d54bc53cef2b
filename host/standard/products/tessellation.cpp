// Display tessellation: the model-wide deflection policy and the parallel mesher.
#include <host/standard/tessellation.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <IMeshTools_Parameters.hxx>
#include <OSD_Parallel.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvela {
namespace {

// OCC's default display fineness (Prs3d_Drawer): the deviation coefficient times four of the largest extent,
// and 20 degrees between neighbouring normals.
constexpr double DEVIATION_OF_EXTENT = 0.001 * 4.0;
constexpr double DEVIATION_ANGLE = 20.0 * M_PI / 180.0;  // radians
constexpr double DEFAULT_DEFLECTION = 0.001;             // world units, OCC's default absolute chordal deviation
// OCC's mesher refuses (throws on) a deflection below its confusion distance, 1e-7: a model smaller than about
// 2.5e-4 units is meshed at this one, half of it for patches still above the limit.
constexpr double MIN_DEFLECTION = 1e-6;  // world units
// OCC meshes one face on one thread, and the time it takes grows faster than the face's size: a free-form face with
// at least this many control points is meshed as a grid of patches, in parallel, and the patches' meshes joined.
constexpr int LARGE_FACE_POLES = 64 * 64;
// On one core terrain-like faces mesh fastest in patches of about this many poles a side (312 x 323 poles: a 2 x 2
// grid 22.8 s, 4 x 4 6.1 s, 5 x 5 2.8 s, 6 x 6 3.4 s, 8 x 8 6.3 s at one deflection, on two busy cores).
constexpr int PATCH_POLES = 72;
constexpr int MAX_PATCH_SIDE = 16;
constexpr double PATCH_DEFLECTION_SHARE = 0.5;

IMeshTools_Parameters mesher_parameters(const MeshPolicy& policy) {
    IMeshTools_Parameters parameters;
    parameters.Deflection = policy.linear_deflection;
    parameters.Angle = policy.angular_deflection;
    parameters.Relative = false;
    parameters.InParallel = true;
    parameters.AllowQualityDecrease = true;
    return parameters;
}

//! The control points along the longer parametric direction of a B-spline or Bezier surface, else 0.
int poles_along_longer_side(const Handle(Geom_Surface)& surface) {
    if (const auto bspline = Handle(Geom_BSplineSurface)::DownCast(surface); !bspline.IsNull()) {
        return std::max(bspline->NbUPoles(), bspline->NbVPoles());
    }
    if (const auto bezier = Handle(Geom_BezierSurface)::DownCast(surface); !bezier.IsNull()) {
        return std::max(bezier->NbUPoles(), bezier->NbVPoles());
    }
    return 0;
}

//! Whether the face is a large free-form surface used whole (no trimming): the faces worth meshing in patches.
bool is_large_untrimmed(const TopoDS_Face& face) {
    TopLoc_Location location;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
    int poles = 0;
    if (const auto bspline = Handle(Geom_BSplineSurface)::DownCast(surface); !bspline.IsNull()) {
        poles = bspline->NbUPoles() * bspline->NbVPoles();
    } else if (const auto bezier = Handle(Geom_BezierSurface)::DownCast(surface); !bezier.IsNull()) {
        poles = bezier->NbUPoles() * bezier->NbVPoles();
    }
    if (poles < LARGE_FACE_POLES) {
        return false;
    }
    TopTools_IndexedMapOfShape wires;
    TopExp::MapShapes(face, TopAbs_WIRE, wires);
    if (wires.Extent() != 1) {
        return false;
    }
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    double fu1 = 0, fu2 = 0, fv1 = 0, fv2 = 0;
    surface->Bounds(u1, u2, v1, v2);
    BRepTools::UVBounds(face, fu1, fu2, fv1, fv2);
    const double tolerance = Precision::PConfusion() * 10.0;
    return std::abs(u1 - fu1) < tolerance && std::abs(u2 - fu2) < tolerance && std::abs(v1 - fv1) < tolerance &&
           std::abs(v2 - fv2) < tolerance;
}

//! Meshes an untrimmed face as a grid of patches of its surface on all cores and gives the face their joined mesh.
bool mesh_in_patches(const TopoDS_Face& face, const MeshPolicy& policy) {
    TopLoc_Location location;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    BRepTools::UVBounds(face, u1, u2, v1, v2);
    // At least two patches for each thread, so that uneven patches still keep every core busy, and patches of at
    // most about PATCH_POLES control points a side: a patch costs more than its share of a bigger one.
    const int side = std::min(MAX_PATCH_SIDE,
                              std::max({2, int(std::ceil(std::sqrt(2.0 * OSD_Parallel::NbLogicalProcessors()))),
                                        int(std::ceil(poles_along_longer_side(surface) / double(PATCH_POLES)))}));
    BRep_Builder builder;
    TopoDS_Compound patches;
    builder.MakeCompound(patches);
    std::vector<TopoDS_Face> faces;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            BRepBuilderAPI_MakeFace patch(surface, u1 + (u2 - u1) * i / side, u1 + (u2 - u1) * (i + 1) / side,
                                          v1 + (v2 - v1) * j / side, v1 + (v2 - v1) * (j + 1) / side,
                                          Precision::Confusion());
            if (!patch.IsDone()) {
                return false;
            }
            faces.push_back(patch.Face());
            builder.Add(patches, faces.back());
        }
    }
    // Meshing the whole face, OCC refines well beyond the deflection asked (terrain.brep: 22 world units off its
    // surface for 40 asked); patches keep to it closely, so they are asked for half to look the same.
    MeshPolicy finer = policy;
    finer.linear_deflection *= PATCH_DEFLECTION_SHARE;
    BRepMesh_IncrementalMesh mesher(patches, mesher_parameters(finer));
    if (!mesher.IsDone()) {
        return false;
    }
    // One mesh of the face from the patches' meshes: they lie on the face's own surface, in its own frame.
    int nodes = 0;
    int triangles = 0;
    std::vector<Handle(Poly_Triangulation)> meshes;
    for (const TopoDS_Face& patch : faces) {
        TopLoc_Location patch_location;
        meshes.push_back(BRep_Tool::Triangulation(patch, patch_location));
        if (meshes.back().IsNull() || !meshes.back()->HasUVNodes()) {
            return false;
        }
        nodes += meshes.back()->NbNodes();
        triangles += meshes.back()->NbTriangles();
    }
    Handle(Poly_Triangulation) joined = new Poly_Triangulation(nodes, triangles, true);
    int node_offset = 0;
    int triangle_offset = 0;
    for (const Handle(Poly_Triangulation)& mesh : meshes) {
        for (int n = 1; n <= mesh->NbNodes(); ++n) {
            joined->SetNode(node_offset + n, mesh->Node(n));
            joined->SetUVNode(node_offset + n, mesh->UVNode(n));
        }
        for (int t = 1; t <= mesh->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            mesh->Triangle(t).Get(a, b, c);
            joined->SetTriangle(triangle_offset + t, Poly_Triangle(a + node_offset, b + node_offset, c + node_offset));
        }
        node_offset += mesh->NbNodes();
        triangle_offset += mesh->NbTriangles();
    }
    joined->Deflection(policy.linear_deflection);
    builder.UpdateFace(face, joined);
    return true;
}

}  // namespace

MeshPolicy mesh_policy_for(const Bnd_Box& model_box) {
    MeshPolicy policy{DEFAULT_DEFLECTION, DEVIATION_ANGLE};
    if (model_box.IsVoid() || model_box.IsOpen()) {
        return policy;
    }
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
    model_box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    const double extent = std::max({xmax - xmin, ymax - ymin, zmax - zmin, Precision::Confusion()});
    const double deflection = extent * DEVIATION_OF_EXTENT;
    if (std::isfinite(deflection) && deflection > 0.0) {
        policy.linear_deflection = std::max(deflection, MIN_DEFLECTION);
    }
    return policy;
}

MeshPolicy mesh_policy_for(const TopoDS_Shape& model) {
    Bnd_Box box;
    if (!model.IsNull()) {
        BRepBndLib::Add(model, box, false);
    }
    return mesh_policy_for(box);
}

bool mesh_for_display(const TopoDS_Shape& shape, const MeshPolicy& policy) {
    if (shape.IsNull() || is_meshed(shape)) {
        return true;
    }
    try {
        // Large free-form faces first, in patches; then every other face, each on its own thread.
        BRep_Builder builder;
        TopoDS_Compound rest;
        builder.MakeCompound(rest);
        bool patched = false;
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        for (int i = 1; i <= faces.Extent(); ++i) {
            const TopoDS_Face& face = TopoDS::Face(faces(i));
            TopLoc_Location location;
            if (!BRep_Tool::Triangulation(face, location).IsNull()) {
                continue;
            }
            if (is_large_untrimmed(face) && mesh_in_patches(face, policy)) {
                patched = true;
                continue;
            }
            builder.Add(rest, face);
        }
        if (patched && TopoDS_Iterator(rest).More() == Standard_False) {
            return true;
        }
        BRepMesh_IncrementalMesh mesher(patched ? TopoDS_Shape(rest) : shape, mesher_parameters(policy));
        return mesher.IsDone();
    } catch (const Standard_Failure&) {
        return false;
    }
}

bool is_meshed(const TopoDS_Shape& shape) {
    if (shape.IsNull()) {
        return false;
    }
    TopLoc_Location location;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        if (BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location).IsNull()) {
            return false;
        }
    }
    return true;
}

}  // namespace morvela
