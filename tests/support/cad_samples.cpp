// Writes the sample CAD files through OCC's XCAF writers, so names, instances and colours are in the files.
#include "cad_samples.h"

#include <host/standard/placement.h>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Bnd_Box.hxx>
#include <BRepTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <IGESControl_Controller.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_StepModelType.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvela::testing::cad_samples {
namespace {

// The Rgb components pass straight through as Quantity_TOC_RGB values.
Quantity_Color to_quantity(const Rgb& c) { return Quantity_Color(c.r, c.g, c.b, Quantity_TOC_RGB); }

// The BREP and IGES single-part files both move the bracket by this same translation, so both
// place it alike.
gp_Trsf part_offset() {
    gp_Trsf trsf;
    trsf.SetTranslation(gp_Vec(PART_OFFSET.x, PART_OFFSET.y, PART_OFFSET.z));
    return trsf;
}

//! A fresh XCAF document, closed when the writer is done with it.
class Document {
public:
    // Each instance owns one new XCAF document from the global application and closes it in the
    // destructor. Copying is deleted so the document is closed exactly once.
    Document() { XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc_); }
    ~Document() { XCAFApp_Application::GetApplication()->Close(doc_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    const Handle(TDocStd_Document)& get() const { return doc_; }
    // The shape and colour tools are looked up on the main label on every call, so they always
    // refer to this document.
    Handle(XCAFDoc_ShapeTool) shapes() const { return XCAFDoc_DocumentTool::ShapeTool(doc_->Main()); }
    Handle(XCAFDoc_ColorTool) colors() const { return XCAFDoc_DocumentTool::ColorTool(doc_->Main()); }

private:
    Handle(TDocStd_Document) doc_;
};

TDF_Label add_part(const Document& doc, const TopoDS_Shape& shape, const TCollection_ExtendedString& name,
                   const std::optional<Rgb>& color) {
    // With makeAssembly false, the shape is stored as one simple part, even if it is a compound.
    const TDF_Label label = doc.shapes()->AddShape(shape, false);
    TDataStd_Name::Set(label, name);
    // Without a colour the part stays uncoloured; the Peg relies on this so only instance colours
    // apply to it.
    if (color) doc.colors()->SetColor(label, to_quantity(*color), XCAFDoc_ColorSurf);
    return label;
}

TCollection_ExtendedString to_extended(const QString& text) {
    // The true flag makes the constructor read the bytes as UTF-8, which matches toUtf8.
    return TCollection_ExtendedString(text.toUtf8().constData(), true);
}

//! A new, empty assembly product of the name.
TDF_Label add_assembly(const Document& doc, const TCollection_ExtendedString& name) {
    // The label starts empty and becomes an assembly once AddComponent puts instances under it.
    const TDF_Label label = doc.shapes()->NewShape();
    TDataStd_Name::Set(label, name);
    return label;
}

//! Writes the document as AP214 STEP with names and colours; throws on failure.
void write_step(const Document& doc, const QString& path) {
    // The assembly shapes are rebuilt from their components before transfer, so the writer sees
    // every AddComponent made so far.
    doc.shapes()->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    // The schema is a process-wide Interface_Static setting, so it also applies to any later STEP
    // write in the same process.
    Interface_Static::SetCVal("write.step.schema", "AP214IS");
    if (!writer.Transfer(doc.get(), STEPControl_AsIs)) {
        throw std::runtime_error("the STEP writer refused the document for " + path.toStdString());
    }
    // encodeName turns the path into the local file-system encoding the writer expects.
    if (writer.Write(QFile::encodeName(path).constData()) != IFSelect_RetDone) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

//! The farthest a point of the shape lies from its own origin (its bounding box's farthest corner).
double reach_from_origin(const TopoDS_Shape& shape) {
    // The box is taken in the shape's own coordinates without triangulation. On each axis the
    // larger absolute bound is kept, and the result is that corner's distance from the origin. A
    // 10 by 20 by 20 box at the origin gives √(100 + 400 + 400) = 30. A void box gives 0.
    Bnd_Box box;
    BRepBndLib::Add(shape, box, false);
    if (box.IsVoid()) return 0.0;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double x = std::max(std::abs(x0), std::abs(x1));
    const double y = std::max(std::abs(y0), std::abs(y1));
    const double z = std::max(std::abs(z0), std::abs(z1));
    return std::sqrt(x * x + y * y + z * z);
}

int grid_side(int count) {
    // This is the smallest side whose square holds count; the loop corrects any rounding of the
    // square root. For example, 10 gives ⌈3.16⌉ = 4, 9 gives 3, and 0 gives 1.
    int side = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    while (side * side < count) ++side;
    return side;
}

//! Where the placement turns the +z direction.
Vec3 turned_z(const gp_Trsf& placement) {
    // A direction ignores the translation part, so only the placement's rotation turns it.
    const gp_Dir z = gp_Dir(0, 0, 1).Transformed(placement);
    return {z.X(), z.Y(), z.Z()};
}

}  // namespace

TopoDS_Shape bracket() { return BRepPrimAPI_MakeBox(BRACKET_DX, BRACKET_DY, BRACKET_DZ).Shape(); }
TopoDS_Shape pin() { return BRepPrimAPI_MakeCylinder(PIN_RADIUS, PIN_HEIGHT).Shape(); }

// These expectations use placement_transform, the same function write_assembly_step uses, so the
// file and the expectations share one placement for each instance.
std::vector<SampleInstance> assembly_instances() {
    return {
        {QStringLiteral("Bracket"), Vec3{-80.0, 0.0, 0.0}, Vec3{0.0, 0.0, 0.0}},
        {QStringLiteral("Bracket"), Vec3{60.0, 10.0, 5.0}, Vec3{0.0, 0.0, 90.0}},
        {QStringLiteral("Pin"), Vec3{0.0, 0.0, 0.0}, Vec3{30.0, 0.0, 0.0}},
    };
}

void write_assembly_step(const QString& path) {
    Document doc;
    const TDF_Label bracket_label = add_part(doc, bracket(), "Bracket", BRACKET_COLOR);
    const TDF_Label pin_label = add_part(doc, pin(), "Pin", PIN_COLOR);
    const TDF_Label product = add_assembly(doc, "Product");
    for (const SampleInstance& instance : assembly_instances()) {
        // Any product name other than "Pin" maps to the bracket label. Each part label is shared
        // by its instances, so the file holds one product per part.
        const TDF_Label part = instance.product == QLatin1String("Pin") ? pin_label : bracket_label;
        doc.shapes()->AddComponent(product, part,
                                   TopLoc_Location(placement_transform(instance.translation, instance.angles_deg)));
    }
    write_step(doc, path);
}

void write_part_brep(const QString& path) {
    // BREP carries no names or colours; only the moved geometry is written.
    const TopoDS_Shape placed = bracket().Moved(TopLoc_Location(part_offset()));
    if (!BRepTools::Write(placed, QFile::encodeName(path).constData())) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// ---- The nested product ----------------------------------------------------------------------------------------

NestedLayout::NestedLayout(const std::vector<TopoDS_Shape>& parts, int sub_assemblies, int instances_per_sub)
    : part_count_(int(parts.size())),
      sub_assemblies_(sub_assemblies),
      instances_per_sub_(instances_per_sub),
      instance_side_(grid_side(instances_per_sub)),
      sub_side_(grid_side(sub_assemblies)) {
    // The member initialisers have already run, but grid_side clamps to at least 1, so they are
    // harmless before this check throws.
    if (parts.empty() || sub_assemblies < 1 || instances_per_sub < 1) {
        throw std::invalid_argument("a nested product needs parts and at least one sub-assembly and instance");
    }
    // A part turned about its origin stays within its reach of it: instances a little more than two reaches
    // apart never meet. A sub-assembly turned about its block's middle stays within the block's half diagonal
    // plus a reach of it.
    double reach = 0.0;
    for (const TopoDS_Shape& part : parts) reach = std::max(reach, reach_from_origin(part));
    // A reach of 30 gives a pitch of 66. The lower bound of 1 keeps the pitch positive when every
    // part has a void box.
    instance_pitch_ = std::max(1.0, 2.2 * reach);
    const int rows = (instances_per_sub + instance_side_ - 1) / instance_side_;
    // With 5 instances per sub-assembly, the side is 3 and there are (5 + 2) / 3 = 2 rows. The
    // half diagonal is 0.5 · 66 · hypot(2, 1) ≈ 73.79, so the sub pitch is 2.2 · (73.79 + 30) ≈
    // 228.3.
    const double half_diagonal =
        0.5 * instance_pitch_ * std::hypot(double(instance_side_ - 1), double(rows - 1));
    sub_pitch_ = 2.2 * (half_diagonal + reach);
}

// Transforms compose right to left. The block's middle is first moved to the origin, then turned,
// then carried to its own middle plus the sub-assembly's cell. The block therefore turns in place.
// Sub 5 with a side of 3 lands in column 2, row 1 and is turned by 5 and 25 degrees.
gp_Trsf NestedLayout::sub_placement(int sub) const {
    const int rows = (instances_per_sub_ + instance_side_ - 1) / instance_side_;
    const gp_Vec middle(0.5 * instance_pitch_ * (instance_side_ - 1), 0.5 * instance_pitch_ * (rows - 1), 0.0);
    const gp_Vec cell((sub % sub_side_) * sub_pitch_, (sub / sub_side_) * sub_pitch_, 0.0);
    gp_Trsf to_middle;
    to_middle.SetTranslation(-middle);
    const gp_Trsf turn =
        placement_transform(Vec3{0.0, 0.0, 0.0}, Vec3{double((sub * 3) % 10), 0.0, double((sub * 11) % 30)});
    gp_Trsf back;
    back.SetTranslation(middle + cell);
    return back * turn * to_middle;
}

// The grid cell comes from the index within the sub-assembly. The turn uses the global leaf index,
// so leaves at the same cell of different sub-assemblies differ. Leaf 7 with 5 per sub is i = 2:
// column 2, row 0, turned 49 degrees.
gp_Trsf NestedLayout::instance_placement(int leaf) const {
    const int i = leaf % instances_per_sub_;
    return placement_transform(
        Vec3{(i % instance_side_) * instance_pitch_, (i / instance_side_) * instance_pitch_, 0.0},
        Vec3{0.0, 0.0, double((leaf * 7) % 90)});
}

// This mirrors the writer's hierarchy: the root places the sub-assembly, and the sub-assembly
// places the instance. The product gives the leaf's placement in the root frame.
gp_Trsf NestedLayout::leaf_placement(int leaf) const {
    return sub_placement(leaf / instances_per_sub_) * instance_placement(leaf);
}

void write_nested_product_step(const QString& path, const std::vector<TopoDS_Shape>& parts,
                               const std::vector<QString>& part_names, const std::vector<Rgb>& part_colors,
                               int sub_assemblies, int instances_per_sub) {
    // Lengths are checked before the layout, which itself throws on no parts, sub-assemblies or
    // instances.
    if (part_names.size() != parts.size() || part_colors.size() != parts.size()) {
        throw std::invalid_argument("a nested product needs one name and one colour per part");
    }
    const NestedLayout layout(parts, sub_assemblies, instances_per_sub);
    Document doc;
    std::vector<TDF_Label> part_labels;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        part_labels.push_back(add_part(doc, parts[p], to_extended(part_names[p]), part_colors[p]));
    }
    const TDF_Label root = add_assembly(doc, "Product");
    for (int sub = 0; sub < sub_assemblies; ++sub) {
        // Sub-assembly names count from 1, while the loop counts from 0.
        const TDF_Label sub_label = add_assembly(doc, to_extended(QStringLiteral("Sub_%1").arg(sub + 1)));
        for (int i = 0; i < instances_per_sub; ++i) {
            // The leaf numbering matches instance_placement and leaf_placement, which recover the
            // sub-assembly as leaf / instances_per_sub and the cell from leaf % instances_per_sub.
            const int leaf = sub * instances_per_sub + i;
            doc.shapes()->AddComponent(sub_label, part_labels[std::size_t(layout.part_of_leaf(leaf))],
                                       TopLoc_Location(layout.instance_placement(leaf)));
        }
        doc.shapes()->AddComponent(root, sub_label, TopLoc_Location(layout.sub_placement(sub)));
    }
    write_step(doc, path);
}

// ---- The colour product -----------------------------------------------------------------------------------------

TopoDS_Shape plate() { return BRepPrimAPI_MakeBox(PLATE_DX, PLATE_DY, PLATE_DZ).Shape(); }
TopoDS_Shape peg() { return BRepPrimAPI_MakeCylinder(PEG_RADIUS, PEG_HEIGHT).Shape(); }
TopoDS_Shape knob() { return BRepPrimAPI_MakeSphere(KNOB_RADIUS).Shape(); }

// The expected leaves follow the hierarchy of write_colour_test_product_step. Each frame instance
// yields a plate and a peg whose placement is the frame's times the peg's offset, and the knob
// stands alone. Each centre is the part's own middle carried by its placement; the sphere's middle
// is its origin.
std::vector<ColourLeaf> colour_test_leaves() {
    gp_Trsf peg_in_frame;
    peg_in_frame.SetTranslation(gp_Vec(PEG_IN_FRAME.x, PEG_IN_FRAME.y, PEG_IN_FRAME.z));
    const gp_Pnt plate_middle(PLATE_DX / 2, PLATE_DY / 2, PLATE_DZ / 2);
    const gp_Pnt peg_middle(0.0, 0.0, PEG_HEIGHT / 2);
    const auto leaf = [](const QString& product, const std::optional<Rgb>& color, const gp_Trsf& placement,
                         const gp_Pnt& middle, bool plate_leaf) {
        const gp_Pnt centre = middle.Transformed(placement);
        ColourLeaf result{product, color, placement, Vec3{centre.X(), centre.Y(), centre.Z()}, std::nullopt};
        // Only plate leaves get a normal: +z turned by the placement, since the top face is the
        // one at z = PLATE_DZ.
        if (plate_leaf) result.top_face_normal = turned_z(placement);
        return result;
    };
    std::vector<ColourLeaf> leaves;
    const struct {
        Vec3 translation;
        Vec3 angles_deg;
        std::optional<Rgb> peg_color;
    } frames[] = {{FRAME_1_TRANSLATION, FRAME_1_ANGLES_DEG, std::nullopt},
                  {FRAME_2_TRANSLATION, FRAME_2_ANGLES_DEG, FRAME_2_INSTANCE_COLOR}};
    for (const auto& frame : frames) {
        const gp_Trsf at = placement_transform(frame.translation, frame.angles_deg);
        leaves.push_back(leaf(QStringLiteral("Plate"), PLATE_COLOR, at, plate_middle, true));
        leaves.push_back(leaf(QStringLiteral("Peg"), frame.peg_color, at * peg_in_frame, peg_middle, false));
    }
    leaves.push_back(leaf(QStringLiteral("Knob"), KNOB_INSTANCE_COLOR,
                          placement_transform(KNOB_TRANSLATION, KNOB_ANGLES_DEG), gp_Pnt(0, 0, 0), false));
    return leaves;
}

void write_colour_test_product_step(const QString& path) {
    Document doc;
    const TopoDS_Shape plate_shape = plate();
    const TDF_Label plate_label = add_part(doc, plate_shape, "Plate", PLATE_COLOR);
    const TDF_Label peg_label = add_part(doc, peg(), "Peg", std::nullopt);
    const TDF_Label knob_label = add_part(doc, knob(), "Knob", KNOB_COLOR);

    // The Plate's top face: the one whose middle lies at z = PLATE_DZ.
    TopoDS_Face top;
    // The top face is the one whose box middle lies at z = PLATE_DZ. Using the middle rather than
    // the upper bound is not thrown off by the box's symmetric enlargement. Requiring an x extent
    // over half the plate rules out faces that are thin in x.
    for (TopExp_Explorer faces(plate_shape, TopAbs_FACE); faces.More(); faces.Next()) {
        Bnd_Box box;
        BRepBndLib::Add(faces.Current(), box, false);
        double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
        box.Get(x0, y0, z0, x1, y1, z1);
        if (std::abs(0.5 * (z0 + z1) - PLATE_DZ) < 1e-6 && x1 - x0 > 0.5 * PLATE_DX) {
            top = TopoDS::Face(faces.Current());
        }
    }
    if (top.IsNull()) throw std::runtime_error("the plate has no top face");
    // The face is labelled under the plate, so its colour overrides the part colour on that face
    // only.
    const TDF_Label top_label = doc.shapes()->AddSubShape(plate_label, top);
    if (top_label.IsNull()) throw std::runtime_error("the plate's top face cannot be labelled");
    doc.colors()->SetColor(top_label, to_quantity(PLATE_TOP_FACE_COLOR), XCAFDoc_ColorSurf);

    const TDF_Label frame = add_assembly(doc, "Frame");
    // The plate sits in the frame unmoved, and the peg sits at its offset, the same offset
    // colour_test_leaves applies.
    doc.shapes()->AddComponent(frame, plate_label, TopLoc_Location());
    gp_Trsf peg_in_frame;
    peg_in_frame.SetTranslation(gp_Vec(PEG_IN_FRAME.x, PEG_IN_FRAME.y, PEG_IN_FRAME.z));
    doc.shapes()->AddComponent(frame, peg_label, TopLoc_Location(peg_in_frame));

    const TDF_Label root = add_assembly(doc, "Product");
    doc.shapes()->AddComponent(root, frame,
                               TopLoc_Location(placement_transform(FRAME_1_TRANSLATION, FRAME_1_ANGLES_DEG)));
    // The frame is instanced twice. Only the second instance gets a colour; the first keeps the
    // parts' own colours.
    const TDF_Label second_frame = doc.shapes()->AddComponent(
        root, frame, TopLoc_Location(placement_transform(FRAME_2_TRANSLATION, FRAME_2_ANGLES_DEG)));
    doc.colors()->SetColor(second_frame, to_quantity(FRAME_2_INSTANCE_COLOR), XCAFDoc_ColorSurf);
    const TDF_Label knob_instance = doc.shapes()->AddComponent(
        root, knob_label, TopLoc_Location(placement_transform(KNOB_TRANSLATION, KNOB_ANGLES_DEG)));
    // The instance colour sits on this knob instance alongside the part's KNOB_COLOR.
    doc.colors()->SetColor(knob_instance, to_quantity(KNOB_INSTANCE_COLOR), XCAFDoc_ColorSurf);
    write_step(doc, path);
}

// ---- Single parts -----------------------------------------------------------------------------------------------

void write_part_iges(const QString& path) {
    Document doc;
    add_part(doc, bracket().Moved(TopLoc_Location(part_offset())), "Bracket", BRACKET_COLOR);
    // Init registers the IGES parameters, which must exist before the static value below can be
    // set. Mode 1 writes the part as a BRep solid.
    IGESControl_Controller::Init();
    Interface_Static::SetIVal("write.iges.brep.mode", 1);
    IGESCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    if (!writer.Transfer(doc.get())) {
        throw std::runtime_error("the IGES writer refused the part");
    }
    if (!writer.Write(QFile::encodeName(path).constData())) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

}  // namespace morvela::testing::cad_samples
