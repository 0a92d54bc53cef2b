// CAD files the tests write themselves with OCC's writers: a STEP assembly of two named, coloured products (one
// instanced twice), a BREP part and an IGES part, a nested product of many shared parts and a product whose colours
// sit on parts, on instances of a part and of a sub-assembly and on a face, with the facts a reader must give back.
#pragma once

#include <host/types.h>

#include <QString>

#include <optional>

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

// ---- A nested product of many shared parts ----------------------------------------------------------------------
//
// The root assembly "Product" holds sub_assemblies components, each the instance of its own sub-assembly product
// "Sub_1", "Sub_2", ...; each sub-assembly holds instances_per_sub components of the parts. Leaf j (depth-first:
// every leaf of Sub_1, then of Sub_2, ...) lies in sub-assembly j / instances_per_sub and is an instance of part
// j % parts.size(). Each part is one product (one label, referenced by all its components), named and coloured on
// the product (a surface colour). Instances stand on a square grid in their sub-assembly, each turned about z; the
// sub-assemblies stand on a coarser grid, each turned about its block's middle. The pitches come from the parts'
// extents, so no two instances overlap whatever their turns. A part made of several solids (a compound) comes back
// from OCC's reader with its colour on each solid (sub-shape labels of the part) rather than on its product.

//! Where the nested product puts its sub-assemblies and leaves, for the parts and counts it was written with.
class NestedLayout {
public:
    //! parts: what write_nested_product_step is given (their bounding boxes set the pitches); counts >= 1.
    NestedLayout(const std::vector<TopoDS_Shape>& parts, int sub_assemblies, int instances_per_sub);

    int sub_assemblies() const { return sub_assemblies_; }
    int instances_per_sub() const { return instances_per_sub_; }
    int leaf_count() const { return sub_assemblies_ * instances_per_sub_; }
    //! The part (index into parts) leaf j is an instance of.
    int part_of_leaf(int leaf) const { return leaf % part_count_; }
    //! The location of sub-assembly k (0-based; product "Sub_<k+1>") in the root.
    gp_Trsf sub_placement(int sub) const;
    //! The location of leaf j's component in its sub-assembly.
    gp_Trsf instance_placement(int leaf) const;
    //! Leaf j's world placement: its sub-assembly's location times its own.
    gp_Trsf leaf_placement(int leaf) const;
    //! Distance between neighbouring instances in a sub-assembly, world units.
    double instance_pitch() const { return instance_pitch_; }

private:
    int part_count_;
    int sub_assemblies_;
    int instances_per_sub_;
    int instance_side_;  // instances per grid row in a sub-assembly
    int sub_side_;       // sub-assemblies per grid row in the root
    double instance_pitch_;
    double sub_pitch_;
};

//! Writes the nested product as AP214 STEP (see above); part_names and part_colors go with parts, index by index.
//! Throws std::invalid_argument for empty parts, mismatched lists or counts below 1, std::runtime_error when the
//! file cannot be written.
void write_nested_product_step(const QString& path, const std::vector<TopoDS_Shape>& parts,
                               const std::vector<QString>& part_names, const std::vector<Rgb>& part_colors,
                               int sub_assemblies, int instances_per_sub);

// ---- A product whose colours sit at every level -----------------------------------------------------------------
//
// Root "Product"
//   [0] component of "Frame" at FRAME_1_*                       (no colour)
//   [1] component of "Frame" at FRAME_2_*, coloured FRAME_2_INSTANCE_COLOR
//   [2] component of "Knob" at KNOB_*, coloured KNOB_INSTANCE_COLOR
// "Frame" (a sub-assembly product, no colour: OCC's STEP writer writes no colour set on an assembly product, only
//          those on its instances)
//   [0] component of "Plate" at the identity
//   [1] component of "Peg" at PEG_IN_FRAME
// "Plate": a box PLATE_DX x PLATE_DY x PLATE_DZ from its origin, product colour PLATE_COLOR; its top face
//          (z = PLATE_DZ, normal +z) has its own colour PLATE_TOP_FACE_COLOR (a face sub-shape label)
// "Peg":   a cylinder of PEG_RADIUS and PEG_HEIGHT along +z from its origin, no colour
// "Knob":  a sphere of KNOB_RADIUS about its origin, product colour KNOB_COLOR
//
// A leaf's colour resolves as: its instance's colour, else its product's colour, else the nearest coloured
// ancestor (going up: the ancestor's instance colour, then its product's colour), else none. The leaves show:
//   - an instance colour over its product's: the Knob is KNOB_INSTANCE_COLOR, not KNOB_COLOR;
//   - a sub-assembly instance's colour passed down to a part without its own: the Peg in the second Frame is
//     FRAME_2_INSTANCE_COLOR;
//   - a part's own colour kept under a coloured sub-assembly instance: both Plates are PLATE_COLOR;
//   - no colour anywhere on the path: the Peg in the first Frame has none;
//   - a face's colour over its part's: the Plates' top faces are PLATE_TOP_FACE_COLOR.
// The colours are all different. OCC keeps colours in single precision (and the file holds them as sRGB), so a
// reader gets these values back to about 1e-7, not to the last bit.

constexpr double PLATE_DX = 60.0;
constexpr double PLATE_DY = 40.0;
constexpr double PLATE_DZ = 10.0;
constexpr double PEG_RADIUS = 5.0;
constexpr double PEG_HEIGHT = 20.0;
constexpr double KNOB_RADIUS = 8.0;
//! The Peg stands on the middle of the Plate's top face.
constexpr Vec3 PEG_IN_FRAME{PLATE_DX / 2, PLATE_DY / 2, PLATE_DZ};
//! The Frames' and the Knob's locations in the root: translation, then XYZ Euler angles in degrees (placement.h).
constexpr Vec3 FRAME_1_TRANSLATION{-100.0, 0.0, 0.0};
constexpr Vec3 FRAME_1_ANGLES_DEG{0.0, 0.0, 0.0};
constexpr Vec3 FRAME_2_TRANSLATION{100.0, 50.0, 20.0};
constexpr Vec3 FRAME_2_ANGLES_DEG{90.0, 0.0, 0.0};
constexpr Vec3 KNOB_TRANSLATION{0.0, -80.0, 0.0};
constexpr Vec3 KNOB_ANGLES_DEG{0.0, 0.0, 0.0};

constexpr Rgb PLATE_COLOR{0.8, 0.2, 0.1};
constexpr Rgb PLATE_TOP_FACE_COLOR{0.1, 0.2, 0.9};
constexpr Rgb FRAME_2_INSTANCE_COLOR{0.2, 0.8, 0.2};
constexpr Rgb KNOB_COLOR{0.9, 0.7, 0.0};
constexpr Rgb KNOB_INSTANCE_COLOR{0.5, 0.1, 0.6};

TopoDS_Shape plate();
TopoDS_Shape peg();
TopoDS_Shape knob();

//! One leaf of the colour product, as a reader must give it back.
struct ColourLeaf {
    QString product;              //!< the leaf's product name
    std::optional<Rgb> color;     //!< its resolved colour (the rules above); none where nothing colours it
    gp_Trsf placement;            //!< its world placement: the product of the locations down its path
    Vec3 bbox_center;             //!< the middle of its world bounding box
    std::optional<Vec3> top_face_normal;  //!< for a Plate: the world normal of its PLATE_TOP_FACE_COLOR face
};
//! The leaves in depth-first order: Plate and Peg of the first Frame, Plate and Peg of the second, the Knob.
std::vector<ColourLeaf> colour_test_leaves();

//! Writes the colour product as AP214 STEP (see above); throws on failure.
void write_colour_test_product_step(const QString& path);

}  // namespace morvela::testing::cad_samples
