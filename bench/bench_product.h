// The nested product the product benchmarks open: four of occt-misc's sample parts written into sub-assemblies with
// OCC's XCAF writer (once per size for the run), and OCC alone showing it, one connected presentation per leaf.
#pragma once

#include "cad_samples.h"

#include <host/types.h>

#include <AIS_ConnectedInteractive.hxx>
#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <NCollection_DataMap.hxx>
#include <Quantity_Color.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvela::bench {

//! The product's parts, in the order the product uses them.
inline const char* const PRODUCT_PARTS[] = {"Top.brep", "Bottom.brep", "Motor-c.brep", "Axis_of_bearing.brep"};
//! Part instances per sub-assembly of the product.
constexpr int PRODUCT_INSTANCES_PER_SUB = 100;

//! Where the sample parts are: $MORVELA_SAMPLE_DIR, else occt-misc's folder.
inline QString sample_dir() {
    const QByteArray from_env = qgetenv("MORVELA_SAMPLE_DIR");
    if (!from_env.isEmpty()) return QString::fromLocal8Bit(from_env);
    return QStringLiteral("/usr/share/opencascade/data/occ");
}

//! A sample part read from its BREP file, or none when it is missing or unreadable.
inline std::optional<TopoDS_Shape> read_sample_part(const char* name) {
    const QString path = sample_dir() + QLatin1Char('/') + QLatin1String(name);
    if (!QFileInfo::exists(path)) return std::nullopt;
    TopoDS_Shape shape;
    BRep_Builder builder;
    if (!BRepTools::Read(shape, path.toLocal8Bit().constData(), builder) || shape.IsNull()) return std::nullopt;
    return shape;
}

//! The product's four parts, read once; empty when any is missing.
inline const std::vector<TopoDS_Shape>& product_parts() {
    static const std::vector<TopoDS_Shape> parts = [] {
        std::vector<TopoDS_Shape> read;
        for (const char* name : PRODUCT_PARTS) {
            const std::optional<TopoDS_Shape> part = read_sample_part(name);
            if (!part) return std::vector<TopoDS_Shape>();
            read.push_back(*part);
        }
        return read;
    }();
    return parts;
}

inline std::string missing_samples_message() {
    return "sample parts not found in " + sample_dir().toStdString() +
           " (install Debian's occt-misc, or set MORVELA_SAMPLE_DIR)";
}

//! A nested product of the four parts and where its leaves stand.
struct ProductFile {
    QString path;
    testing::cad_samples::NestedLayout layout;
};

//! The product of the size (sub-assemblies of PRODUCT_INSTANCES_PER_SUB instances), written once for the run;
//! null (with the reason) when it cannot be.
inline const ProductFile* product_file(int parts_count, std::string& error) {
    namespace samples = testing::cad_samples;
    static QTemporaryDir folder;
    static std::map<int, std::unique_ptr<ProductFile>> written;
    if (const auto it = written.find(parts_count); it != written.end()) return it->second.get();
    const std::vector<TopoDS_Shape>& parts = product_parts();
    if (parts.empty()) {
        error = missing_samples_message();
        return nullptr;
    }
    if (!folder.isValid()) {
        error = "no temporary folder for the product file";
        return nullptr;
    }
    std::vector<QString> names;
    for (const char* name : PRODUCT_PARTS) names.push_back(QFileInfo(QLatin1String(name)).completeBaseName());
    const std::vector<Rgb> colors{{0.8, 0.3, 0.1}, {0.2, 0.5, 0.8}, {0.3, 0.7, 0.3}, {0.7, 0.7, 0.2}};
    const int subs = std::max(1, parts_count / PRODUCT_INSTANCES_PER_SUB);
    const int per_sub = parts_count / subs;
    auto file = std::make_unique<ProductFile>(
        ProductFile{folder.filePath(QStringLiteral("product-%1.step").arg(parts_count)),
                    samples::NestedLayout(parts, subs, per_sub)});
    const auto start = std::chrono::steady_clock::now();
    try {
        samples::write_nested_product_step(file->path, parts, names, colors, subs, per_sub);
    } catch (const std::exception& failure) {
        error = std::string("cannot write the product file: ") + failure.what();
        return nullptr;
    }
    std::fprintf(stderr, "product of %d parts (%d x %d) written in %.1f s: %s (%.1f MB)\n", parts_count, subs,
                 per_sub, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 file->path.toLocal8Bit().constData(), double(QFileInfo(file->path).size()) / (1024.0 * 1024.0));
    return (written[parts_count] = std::move(file)).get();
}

//! OCC alone: one AIS_Shape per part label.
using PartPresentations = NCollection_DataMap<TDF_Label, Handle(AIS_Shape), TDF_LabelMapHasher>;

//! OCC alone: displays every leaf under the label as an AIS_ConnectedInteractive of its part's AIS_Shape (coloured
//! as its product label says), placed by the locations down its path; returns how many were displayed.
inline int display_leaves(const Handle(AIS_InteractiveContext)& context, const Handle(XCAFDoc_ColorTool)& colors,
                          const TDF_Label& label, const TopLoc_Location& location, PartPresentations& parts) {
    if (XCAFDoc_ShapeTool::IsAssembly(label)) {
        TDF_LabelSequence components;
        XCAFDoc_ShapeTool::GetComponents(label, components, false);
        int displayed = 0;
        for (const TDF_Label& component : components) {
            TDF_Label referred;
            if (!XCAFDoc_ShapeTool::GetReferredShape(component, referred)) continue;
            displayed += display_leaves(context, colors, referred,
                                        location * XCAFDoc_ShapeTool::GetLocation(component), parts);
        }
        return displayed;
    }
    Handle(AIS_Shape) part;
    if (!parts.Find(label, part)) {
        part = new AIS_Shape(XCAFDoc_ShapeTool::GetShape(label));
        part->SetDisplayMode(AIS_Shaded);
        Quantity_Color color;
        if (colors->GetColor(label, XCAFDoc_ColorSurf, color)) part->SetColor(color);
        parts.Bind(label, part);
    }
    Handle(AIS_ConnectedInteractive) instance = new AIS_ConnectedInteractive();
    instance->Connect(part, location);
    context->Display(instance, AIS_Shaded, 0, false);
    return 1;
}

}  // namespace morvela::bench
