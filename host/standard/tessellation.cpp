// Display tessellation: the model-wide deflection policy and the parallel mesher.
#include <host/standard/tessellation.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>

namespace morvela {
namespace {

// OCC's default display fineness (Prs3d_Drawer): the deviation coefficient times four of the largest extent,
// and 20 degrees between neighbouring normals.
constexpr double DEVIATION_OF_EXTENT = 0.001 * 4.0;
constexpr double DEVIATION_ANGLE = 20.0 * M_PI / 180.0;  // radians
constexpr double DEFAULT_DEFLECTION = 0.001;             // world units, OCC's default absolute chordal deviation

}  // namespace

// Without a bounded box the policy keeps the absolute default; otherwise the deflection is the
// largest extent times 0.004, so a model 250 units across meshes at 1.0, while the angle stays 20
// degrees either way.
MeshPolicy mesh_policy_for(const Bnd_Box& model_box) {
    MeshPolicy policy{DEFAULT_DEFLECTION, DEVIATION_ANGLE};
    if (model_box.IsVoid() || model_box.IsOpen()) {
        return policy;
    }
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
    model_box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // The floor keeps a flat or point-like box from yielding a zero deflection.
    const double extent = std::max({xmax - xmin, ymax - ymin, zmax - zmin, Precision::Confusion()});
    const double deflection = extent * DEVIATION_OF_EXTENT;
    // An extent that overflows to infinity leaves the default in place.
    if (std::isfinite(deflection) && deflection > 0.0) {
        policy.linear_deflection = deflection;
    }
    return policy;
}

MeshPolicy mesh_policy_for(const TopoDS_Shape& model) {
    Bnd_Box box;
    // A null shape adds nothing, so its void box falls back to the default policy.
    if (!model.IsNull()) {
        BRepBndLib::Add(model, box, false);
    }
    return mesh_policy_for(box);
}

bool mesh_for_display(const TopoDS_Shape& shape, const MeshPolicy& policy) {
    // Null shapes count as done, and a shape whose faces all carry triangulations is not meshed
    // again, whatever policy it was meshed with.
    if (shape.IsNull() || is_meshed(shape)) {
        return true;
    }
    IMeshTools_Parameters parameters;
    parameters.Deflection = policy.linear_deflection;
    parameters.Angle = policy.angular_deflection;
    // Relative is off because the policy's value is already in world units, scaled to the whole
    // model.
    parameters.Relative = false;
    parameters.InParallel = true;
    parameters.AllowQualityDecrease = true;
    try {
        BRepMesh_IncrementalMesh mesher(shape, parameters);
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
    // A shape without faces counts as meshed, since the loop finds no face lacking a
    // triangulation.
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        if (BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location).IsNull()) {
            return false;
        }
    }
    return true;
}

}  // namespace morvela
