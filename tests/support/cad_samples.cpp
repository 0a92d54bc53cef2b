// Writes the sample CAD files through OCC's XCAF writers, so names, instances and colours are in the files.
#include "cad_samples.h"

#include <host/standard/placement.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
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
#include <TopLoc_Location.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <QFile>

#include <stdexcept>

namespace morvela::testing::cad_samples {
namespace {

Quantity_Color to_quantity(const Rgb& c) { return Quantity_Color(c.r, c.g, c.b, Quantity_TOC_RGB); }

gp_Trsf part_offset() {
    gp_Trsf trsf;
    trsf.SetTranslation(gp_Vec(PART_OFFSET.x, PART_OFFSET.y, PART_OFFSET.z));
    return trsf;
}

//! A fresh XCAF document, closed when the writer is done with it.
class Document {
public:
    Document() { XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc_); }
    ~Document() { XCAFApp_Application::GetApplication()->Close(doc_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    const Handle(TDocStd_Document)& get() const { return doc_; }
    Handle(XCAFDoc_ShapeTool) shapes() const { return XCAFDoc_DocumentTool::ShapeTool(doc_->Main()); }
    Handle(XCAFDoc_ColorTool) colors() const { return XCAFDoc_DocumentTool::ColorTool(doc_->Main()); }

private:
    Handle(TDocStd_Document) doc_;
};

TDF_Label add_part(const Document& doc, const TopoDS_Shape& shape, const char* name, const Rgb& color) {
    const TDF_Label label = doc.shapes()->AddShape(shape, false);
    TDataStd_Name::Set(label, name);
    doc.colors()->SetColor(label, to_quantity(color), XCAFDoc_ColorSurf);
    return label;
}

}  // namespace

TopoDS_Shape bracket() { return BRepPrimAPI_MakeBox(BRACKET_DX, BRACKET_DY, BRACKET_DZ).Shape(); }
TopoDS_Shape pin() { return BRepPrimAPI_MakeCylinder(PIN_RADIUS, PIN_HEIGHT).Shape(); }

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
    const TDF_Label product = doc.shapes()->NewShape();
    TDataStd_Name::Set(product, "Product");
    for (const SampleInstance& instance : assembly_instances()) {
        const TDF_Label part = instance.product == QLatin1String("Pin") ? pin_label : bracket_label;
        doc.shapes()->AddComponent(product, part,
                                   TopLoc_Location(placement_transform(instance.translation, instance.angles_deg)));
    }
    doc.shapes()->UpdateAssemblies();

    STEPCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    Interface_Static::SetCVal("write.step.schema", "AP214IS");
    if (!writer.Transfer(doc.get(), STEPControl_AsIs)) {
        throw std::runtime_error("the STEP writer refused the assembly");
    }
    if (writer.Write(QFile::encodeName(path).constData()) != IFSelect_RetDone) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

void write_part_brep(const QString& path) {
    const TopoDS_Shape placed = bracket().Moved(TopLoc_Location(part_offset()));
    if (!BRepTools::Write(placed, QFile::encodeName(path).constData())) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

void write_part_iges(const QString& path) {
    Document doc;
    add_part(doc, bracket().Moved(TopLoc_Location(part_offset())), "Bracket", BRACKET_COLOR);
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
