// CAD files the tests write themselves with OCC's writers: a STEP assembly of two named, coloured products (one
// instanced twice), a BREP part and an IGES part, with the facts a reader must give back.
#pragma once

#include <host/types.h>

#include <QString>

#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include <vector>

namespace morvela::testing::cad_samples {

// The bracket: a box of these sides (world units) at its own origin.
constexpr double BRACKET_DX = 40.0;
constexpr double BRACKET_DY = 20.0;
constexpr double BRACKET_DZ = 10.0;
// The pin: a cylinder along z from its own origin.
constexpr double PIN_RADIUS = 5.0;
constexpr double PIN_HEIGHT = 30.0;
constexpr Rgb BRACKET_COLOR{0.80, 0.25, 0.10};
constexpr Rgb PIN_COLOR{0.10, 0.35, 0.85};
// The BREP and IGES parts: the bracket moved here.
constexpr Vec3 PART_OFFSET{5.0, 6.0, 7.0};

TopoDS_Shape bracket();
TopoDS_Shape pin();

//! One component of the written assembly: its product's name and its placement.
struct SampleInstance {
    QString product;
    Vec3 translation;
    Vec3 angles_deg;  // XYZ Euler angles
};
//! The assembly's components in the order they are written: two brackets, then the pin.
std::vector<SampleInstance> assembly_instances();

//! Writes the assembly "Product" (its components as assembly_instances says) as AP214 STEP; throws on failure.
void write_assembly_step(const QString& path);
//! Writes the bracket at PART_OFFSET as BREP; throws on failure.
void write_part_brep(const QString& path);
//! Writes the bracket at PART_OFFSET, named "Bracket" and coloured, as IGES (B-rep mode); throws on failure.
void write_part_iges(const QString& path);

}  // namespace morvela::testing::cad_samples
