// Display tessellation: one deflection policy for a whole model, meshed once per geometry with OCC's parallel
// mesher. The triangulation lives on the shared face geometry, so every instance of a part uses the same mesh.
#pragma once

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

namespace morvela {

//! How finely a model is meshed for display.
struct MeshPolicy {
    double linear_deflection = 0.0;   //!< world units: the largest distance between a triangle and its surface
    double angular_deflection = 0.0;  //!< radians: the largest angle between neighbouring triangles' normals
};

//! The policy for a model of this bounding box: OCC's default fineness (0.4 % of the model's largest extent, 20°),
//! applied to the model as a whole and absolute for each of its parts, so that a small part of a large product is
//! not meshed finer than the product can show. A void or unbounded box gets OCC's default absolute deflection; a
//! model smaller than about 2.5e-4 units gets 1e-6 (OCC's mesher refuses less than 1e-7).
MeshPolicy mesh_policy_for(const Bnd_Box& model_box);
//! The policy for a model made of this shape (its bounding box, triangulations ignored).
MeshPolicy mesh_policy_for(const TopoDS_Shape& model);

//! Meshes the faces of the shape that carry no triangulation yet, on all cores; faces meshed before keep their
//! triangulation. Returns false when the mesher failed (the shape is then drawn from what it has).
bool mesh_for_display(const TopoDS_Shape& shape, const MeshPolicy& policy);

//! Whether every face of the shape carries a triangulation.
bool is_meshed(const TopoDS_Shape& shape);

}  // namespace morvela
