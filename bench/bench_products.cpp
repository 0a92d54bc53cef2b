// Real products on the 3D viewer: OCC's own sample parts (Debian's occt-misc package) loaded as assemblies of
// many instances, a large part moved by a placement update, and a large part's first display. Each row of the
// viewer stands beside rows that do the same work with OCC alone on the same kind of view, in the same run:
//   BM_AssemblyLoad/instances:N           N instances of four sample parts through the geometry manager, as a host
//                                         loads a product: add_shape of the shared part, then set_placement; timed
//                                         to the drawn frame, per_instance_ms and the memory it took (rss_mb)
//   BM_OccShapeLoad/instances:N           OCC alone: one AIS_Shape per located instance
//   BM_OccConnectedLoad/instances:N       OCC alone: one AIS_Shape per part, an AIS_ConnectedInteractive per instance
//   BM_FirstHover/instances:N             the first hover over an instance after its product appeared (ms)
//   BM_PlacementUpdate/part:P             set_placement of a loaded part, to the drawn frame (ratio: a bare redraw)
//   BM_LargePartDisplay/parallel:0|1      first display of terrain.brep: OCC's default meshing (one thread) against
//                                         the viewer's (parallel, one deflection for the model)
//   BM_ProductOpen/parts:N                a nested STEP product of N part instances (N / 100 sub-assemblies of 100
//                                         instances of the four sample parts, written by the bench into a temporary
//                                         folder) opened with the geometry manager's import_file on a shown viewer,
//                                         to the drawn frame: read_s and display_s (up to the first shape and after
//                                         it), frame_ms (one full redraw after a small turn), first_hover_ms over a
//                                         part, shapes (IDs returned), load_frames (full frames drawn by the load)
//                                         and rss_mb
//   BM_OccProductOpen/parts:N             OCC alone on the same file: STEPCAFControl_Reader into an XCAF document,
//                                         an AIS_Shape per part and an AIS_ConnectedInteractive per leaf placed by
//                                         the locations down its path; the same counters
// Every load starts from parts without a mesh, so that each row meshes them once. Memory is the growth of the
// process's resident set over the row (what earlier rows freed is given back to the system first, but the heap
// they left may still serve the row), so run a row alone (--benchmark_filter) for its memory figure, e.g.
//   ... bench_products --benchmark_filter='BM_ProductOpen/parts:10000'
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1600x1200x24" bench_products --benchmark_min_time=0.3
// Sample parts are looked for in $MORVELA_SAMPLE_DIR, then in occt-misc's /usr/share/opencascade/data/occ.
#include "bench_support.h"
#include "bench_product.h"
#include "bench_viewer.h"
#include "cad_samples.h"

#include <vistora/vistora.h>

#include <host/standard.h>

#include <AIS_ConnectedInteractive.hxx>
#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <BRepTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <NCollection_DataMap.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <Geom_Surface.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopLoc_Location.hxx>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace morvela;
using morvela::bench::hover;
using namespace morvela::bench;
using morvela::bench::settle;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
const char* const kLargePart = "terrain.brep";

class VistoraProbe : public Vistora {
public:
    using Vistora::Vistora;
    using Vistora::_context;
    using Vistora::_selection_service;
    using Vistora::_view;
    using Vistora::_view_service;
};

// ---- Sample parts -----------------------------------------------------------------------------------------------

//! Drops every mesh of the parts, so that the next display meshes them again.
void forget_meshes(const std::vector<TopoDS_Shape>& parts) {
    for (const TopoDS_Shape& part : parts) BRepTools::Clean(part);
}

//! Where instance i of the product stands: a grid of 4-part groups, each group turned a little.
struct InstancePlace {
    Vec3 translation;
    Vec3 angles_deg;
};
InstancePlace place_of(int i) {
    constexpr double pitch = 400.0;  // world units, larger than the largest sample part
    const int group = i / 4;
    const int side = 8;
    return {{(group % side) * pitch, (group / side) * pitch, 0.0}, {0.0, 0.0, double((group * 7) % 90)}};
}

gp_Trsf trsf_of(const InstancePlace& place) {
    return placement_transform(place.translation, place.angles_deg);
}

//! A point on the surface of instance i: a vertex of its part, placed.
Vec3 surface_point(const std::vector<TopoDS_Shape>& parts, int i) {
    TopExp_Explorer vertex(parts[std::size_t(i % 4)], TopAbs_VERTEX);
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).Transformed(trsf_of(place_of(i)));
    return {p.X(), p.Y(), p.Z()};
}

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0;
    long pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return double(pages_resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// ---- A shown viewer ---------------------------------------------------------------------------------------------

struct Viewer : bench::ShownViewer<VistoraProbe> {
    bool show() { return ShownViewer::show(kWidth, kHeight); }
};

// ---- Assembly loading -------------------------------------------------------------------------------------------

enum class LoadPath { Viewer, OccShapes, OccConnected };

//! Loads N instances along the path, to the drawn frame; returns the seconds it took and leaves the scene shown.
double load_assembly(Viewer& viewer, LoadPath path, int n, const std::vector<TopoDS_Shape>& parts) {
    const Handle(AIS_InteractiveContext) context = viewer.widget._context;
    const auto start = std::chrono::steady_clock::now();
    switch (path) {
    case LoadPath::Viewer:
        for (int i = 0; i < n; ++i) {
            const QString id = QStringLiteral("part-%1").arg(i);
            viewer.manager.add_shape(parts[std::size_t(i % 4)], ShapeType::OTHER, std::nullopt, id);
            const InstancePlace place = place_of(i);
            viewer.manager.set_placement(id, place.translation, place.angles_deg);
        }
        viewer.widget.fit_all();
        break;
    case LoadPath::OccShapes:
        for (int i = 0; i < n; ++i) {
            Handle(AIS_Shape) shape =
                new AIS_Shape(parts[std::size_t(i % 4)].Moved(TopLoc_Location(trsf_of(place_of(i)))));
            context->Display(shape, AIS_Shaded, 0, false);
        }
        viewer.widget._view->FitAll(0.1, false);
        context->UpdateCurrentViewer();
        break;
    case LoadPath::OccConnected: {
        std::vector<Handle(AIS_Shape)> references;
        for (const TopoDS_Shape& part : parts) {
            references.push_back(new AIS_Shape(part));
            references.back()->SetDisplayMode(AIS_Shaded);
        }
        for (int i = 0; i < n; ++i) {
            Handle(AIS_ConnectedInteractive) instance = new AIS_ConnectedInteractive();
            instance->Connect(references[std::size_t(i % 4)], trsf_of(place_of(i)));
            context->Display(instance, AIS_Shaded, 0, false);
        }
        viewer.widget._view->FitAll(0.1, false);
        context->UpdateCurrentViewer();
        break;
    }
    }
    settle();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run_assembly_load(benchmark::State& state, LoadPath path) {
    const int n = int(state.range(0));
    const std::vector<TopoDS_Shape>& parts = product_parts();
    if (parts.empty()) {
        state.SkipWithError(missing_samples_message().c_str());
        return;
    }
    double seconds = 0.0;
    double grown_mb = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        forget_meshes(parts);
        auto viewer = std::make_unique<Viewer>();
        if (!viewer->show()) {
            state.SkipWithError("the viewer was never bound to its window");
            return;
        }
        const double before_mb = resident_mb();
        state.ResumeTiming();
        seconds += load_assembly(*viewer, path, n, parts);
        state.PauseTiming();
        grown_mb += resident_mb() - before_mb;
        viewer.reset();
        settle();
        state.ResumeTiming();
    }
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["per_instance_ms"] = 1000.0 * seconds / iterations / n;
    state.counters["rss_mb"] = grown_mb / iterations;
}

void BM_AssemblyLoad(benchmark::State& state) { run_assembly_load(state, LoadPath::Viewer); }
void BM_OccShapeLoad(benchmark::State& state) { run_assembly_load(state, LoadPath::OccShapes); }
void BM_OccConnectedLoad(benchmark::State& state) { run_assembly_load(state, LoadPath::OccConnected); }

//! The first hover over an instance right after its product appeared: what a user feels when the pointer first
//! crosses a freshly loaded product.
void BM_FirstHover(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<TopoDS_Shape>& parts = product_parts();
    if (parts.empty()) {
        state.SkipWithError(missing_samples_message().c_str());
        return;
    }
    int hits = 0;
    double prepare_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        forget_meshes(parts);
        auto viewer = std::make_unique<Viewer>();
        if (!viewer->show()) {
            state.SkipWithError("the viewer was never bound to its window");
            return;
        }
        load_assembly(*viewer, LoadPath::Viewer, n, parts);
        // A point on the surface of the instance drawn nearest the middle of the view.
        const QPoint centre(kWidth / 2, kHeight / 2);
        QPoint target = centre;
        double best = HUGE_VAL;
        for (int i = 0; i < n; ++i) {
            const std::optional<QPointF> at = viewer->widget.world_to_widget(surface_point(parts, i));
            if (at && QLineF(*at, centre).length() < best) {
                best = QLineF(*at, centre).length();
                target = at->toPoint();
            }
        }
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        viewer->widget._selection_service->prepare_pick(target.x(), target.y(), viewer->widget._view);
        const auto prepared = std::chrono::steady_clock::now();
        hover(&viewer->widget, target);
        QCoreApplication::processEvents();
        state.PauseTiming();
        prepare_ms += std::chrono::duration<double, std::milli>(prepared - start).count();
        if (viewer->widget._selection_service->get_hovered_shape_id(*viewer->widget._view_service)) ++hits;
        viewer.reset();
        settle();
        state.ResumeTiming();
    }
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["hit"] = hits / iterations;
    state.counters["selection_data_ms"] = prepare_ms / iterations;
}

// ---- Placement updates ------------------------------------------------------------------------------------------

struct PartScene {
    std::string part;
    std::unique_ptr<Viewer> viewer;
    QString id;
};
std::unique_ptr<PartScene> part_scene;

PartScene* scene_of_part(const std::string& part) {
    if (part_scene && part_scene->part == part) return part_scene.get();
    part_scene.reset();
    settle();
    const std::optional<TopoDS_Shape> shape = read_sample_part(part.c_str());
    if (!shape) return nullptr;
    auto scene = std::make_unique<PartScene>();
    scene->part = part;
    scene->viewer = std::make_unique<Viewer>();
    if (!scene->viewer->show()) return nullptr;
    scene->id = *scene->viewer->manager.add_shape(*shape, ShapeType::OTHER, std::nullopt, QStringLiteral("part"));
    scene->viewer->widget.fit_all();
    settle();
    part_scene = std::move(scene);
    return part_scene.get();
}

const char* const kPlacementParts[] = {"Top.brep", "Motor-c.brep"};

void BM_PartBareRedraw(benchmark::State& state) {
    PartScene* scene = scene_of_part(kPlacementParts[state.range(0)]);
    if (scene == nullptr) {
        state.SkipWithError(missing_samples_message().c_str());
        return;
    }
    for (auto _ : state) morvela::bench::redraw_now(scene->viewer->widget._view);
}

//! set_placement of the loaded part (what a gizmo commit does), to the drawn frame.
void BM_PlacementUpdate(benchmark::State& state) {
    PartScene* scene = scene_of_part(kPlacementParts[state.range(0)]);
    if (scene == nullptr) {
        state.SkipWithError(missing_samples_message().c_str());
        return;
    }
    int step = 0;
    const Handle(FramedView) view = Handle(FramedView)::DownCast(scene->viewer->widget._view);
    const int full_before = view.IsNull() ? 0 : view->frame_counts().full_frames;
    for (auto _ : state) {
        ++step;
        scene->viewer->manager.set_placement(scene->id, {double(step % 2) * 5.0, 0.0, 0.0}, {0.0, 0.0, 0.0});
        settle();
    }
    const double steps = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (!view.IsNull()) state.counters["full_frames"] = (view->frame_counts().full_frames - full_before) / steps;
}

// ---- Large part first display -----------------------------------------------------------------------------------

//! First display of a large part, to the drawn frame: parallel:0 is OCC's own AIS_Shape meshing on first display
//! (relative deflection, one thread), parallel:1 the viewer's display_shape (one absolute deflection for the model,
//! OCC's parallel mesher).
void BM_LargePartDisplay(benchmark::State& state) {
    const bool viewer_path = state.range(0) != 0;
    const std::optional<TopoDS_Shape> part = read_sample_part(kLargePart);
    if (!part) {
        state.SkipWithError(missing_samples_message().c_str());
        return;
    }
    part_scene.reset();
    for (auto _ : state) {
        state.PauseTiming();
        BRepTools::Clean(*part);
        auto viewer = std::make_unique<Viewer>();
        if (!viewer->show()) {
            state.SkipWithError("the viewer was never bound to its window");
            return;
        }
        state.ResumeTiming();
        if (viewer_path) {
            viewer->widget.display_shape(*part, QStringLiteral("terrain"), std::nullopt, false);
            viewer->widget.fit_all();
        } else {
            Handle(AIS_Shape) shape = new AIS_Shape(*part);
            viewer->widget._context->Display(shape, AIS_Shaded, 0, false);
            viewer->widget._view->FitAll(0.1, false);
            viewer->widget._context->UpdateCurrentViewer();
        }
        settle();
        state.PauseTiming();
        viewer.reset();
        settle();
        state.ResumeTiming();
    }
    // The fineness of what was drawn: the triangles the part's faces were given, and how far the mesh strays from
    // the surface (at each triangle's middle, in world units).
    double triangles = 0;
    double deviation = 0;
    for (TopExp_Explorer faces(*part, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        if (mesh.IsNull()) continue;
        triangles += mesh->NbTriangles();
        TopLoc_Location surface_location;
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, surface_location);
        if (surface.IsNull() || !mesh->HasUVNodes()) continue;
        for (int t = 1; t <= mesh->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            mesh->Triangle(t).Get(a, b, c);
            const gp_XY uv = (mesh->UVNode(a).XY() + mesh->UVNode(b).XY() + mesh->UVNode(c).XY()) / 3.0;
            const gp_XYZ middle = (mesh->Node(a).XYZ() + mesh->Node(b).XYZ() + mesh->Node(c).XYZ()) / 3.0;
            deviation = std::max(deviation, surface->Value(uv.X(), uv.Y()).Distance(gp_Pnt(middle)));
        }
    }
    state.counters["triangles"] = triangles;
    state.counters["deviation"] = deviation;
}

// ---- Nested products opened from a file -------------------------------------------------------------------------

namespace samples = morvela::testing::cad_samples;

//! A point on the surface of leaf j of the product: a vertex of its part, placed.
Vec3 product_surface_point(const ProductFile& file, int leaf) {
    const TopoDS_Shape& part = product_parts()[std::size_t(file.layout.part_of_leaf(leaf))];
    TopExp_Explorer vertex(part, TopAbs_VERTEX);
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).Transformed(file.layout.leaf_placement(leaf));
    return {p.X(), p.Y(), p.Z()};
}

//! The widget pixel of the leaf surface point drawn nearest the middle of the view.
QPoint product_hover_target(Viewer& viewer, const ProductFile& file) {
    const QPoint centre(kWidth / 2, kHeight / 2);
    QPoint target = centre;
    double best = HUGE_VAL;
    for (int leaf = 0; leaf < file.layout.leaf_count(); ++leaf) {
        const std::optional<QPointF> at = viewer.widget.world_to_widget(product_surface_point(file, leaf));
        if (at && QLineF(*at, centre).length() < best) {
            best = QLineF(*at, centre).length();
            target = at->toPoint();
        }
    }
    return target;
}

//! One full redraw of the loaded scene after a small turn of the camera (the turn itself is not timed), in ms.
double turned_frame_ms(const Handle(V3d_View)& view) {
    {
        const DeferredRedraw deferred(view);
        view->Rotate(0.02, 0.01, 0.0, true);
    }
    const auto start = std::chrono::steady_clock::now();
    morvela::bench::redraw_now(view);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    settle();
    return ms;
}

//! Hands the heap's free memory back to the system, so that the resident set grows with what a row keeps.
double trimmed_resident_mb() {
    malloc_trim(0);
    return resident_mb();
}

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

//! Counters of a product row, summed over its iterations.
struct OpenFigures {
    double read_s = 0.0;
    double display_s = 0.0;
    double frame_ms = 0.0;
    double first_hover_ms = 0.0;
    double hits = 0.0;
    double shapes = 0.0;
    double grown_mb = 0.0;
    double load_frames = 0.0;  // full frames OCC drew from the start of the read to the drawn frame

    void report(benchmark::State& state, bool with_hover) const {
        const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["read_s"] = read_s / iterations;
        state.counters["display_s"] = display_s / iterations;
        state.counters["seconds"] = (read_s + display_s) / iterations;
        state.counters["frame_ms"] = frame_ms / iterations;
        state.counters["shapes"] = shapes / iterations;
        state.counters["rss_mb"] = grown_mb / iterations;
        state.counters["load_frames"] = load_frames / iterations;
        if (with_hover) {
            state.counters["first_hover_ms"] = first_hover_ms / iterations;
            state.counters["hit"] = hits / iterations;
        }
    }
};

//! import_file of the nested product on a shown viewer, to the drawn frame of all of it.
void BM_ProductOpen(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string error;
    const ProductFile* file = product_file(n, error);
    if (file == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    using clock = std::chrono::steady_clock;
    OpenFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        auto viewer = std::make_unique<Viewer>();
        // Connected before the viewer, so that it notes when the first shape arrives, before it is displayed.
        std::optional<clock::time_point> first_shape;
        QObject::connect(&viewer->manager, &GeometryManager::shape_created, &viewer->manager, [&first_shape] {
            if (!first_shape) first_shape = clock::now();
        });
        if (!viewer->show()) {
            state.SkipWithError("the viewer was never bound to its window");
            return;
        }
        const Handle(morvela::bench::FrameCounter) frames = morvela::bench::frame_counter_of(viewer->widget._view);
        const std::size_t frames_before = frames.IsNull() ? 0 : frames->full;
        const double before_mb = trimmed_resident_mb();
        state.ResumeTiming();
        const clock::time_point start = clock::now();
        QStringList ids;
        try {
            ids = viewer->manager.import_file(file->path);
        } catch (const std::exception& failure) {
            state.SkipWithError((std::string("import_file failed: ") + failure.what()).c_str());
            return;
        }
        viewer->widget.fit_all();
        settle();
        const clock::time_point drawn = clock::now();
        state.PauseTiming();
        figures.grown_mb += resident_mb() - before_mb;
        const clock::time_point read = first_shape.value_or(drawn);
        figures.read_s += seconds_between(start, read);
        figures.display_s += seconds_between(read, drawn);
        figures.shapes += ids.size();
        if (!frames.IsNull()) figures.load_frames += double(frames->full - frames_before);
        figures.frame_ms += turned_frame_ms(viewer->widget._view);

        const QPoint target = product_hover_target(*viewer, *file);
        const clock::time_point hover_start = clock::now();
        viewer->widget._selection_service->prepare_pick(target.x(), target.y(), viewer->widget._view);
        hover(&viewer->widget, target);
        QCoreApplication::processEvents();
        figures.first_hover_ms += std::chrono::duration<double, std::milli>(clock::now() - hover_start).count();
        if (viewer->widget._selection_service->get_hovered_shape_id(*viewer->widget._view_service)) ++figures.hits;

        viewer.reset();
        settle();
        state.ResumeTiming();
    }
    figures.report(state, true);
}

//! OCC alone on the same file: the XCAF reader, then one presentation per part and a connected one per leaf.
void BM_OccProductOpen(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string error;
    const ProductFile* file = product_file(n, error);
    if (file == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    using clock = std::chrono::steady_clock;
    const Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    OpenFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        auto viewer = std::make_unique<Viewer>();
        if (!viewer->show()) {
            state.SkipWithError("the viewer was never bound to its window");
            return;
        }
        const Handle(AIS_InteractiveContext) context = viewer->widget._context;
        const Handle(morvela::bench::FrameCounter) frames = morvela::bench::frame_counter_of(viewer->widget._view);
        const std::size_t frames_before = frames.IsNull() ? 0 : frames->full;
        const double before_mb = trimmed_resident_mb();
        state.ResumeTiming();
        const clock::time_point start = clock::now();
        Handle(TDocStd_Document) doc;
        application->NewDocument("MDTV-XCAF", doc);
        {
            STEPCAFControl_Reader reader;
            reader.SetColorMode(true);
            reader.SetNameMode(true);
            if (reader.ReadFile(file->path.toLocal8Bit().constData()) != IFSelect_RetDone || !reader.Transfer(doc)) {
                state.SkipWithError("OCC's STEP reader refused the product file");
                application->Close(doc);
                return;
            }
        }
        const clock::time_point read = clock::now();
        const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        const Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(doc->Main());
        TDF_LabelSequence roots;
        shapes->GetFreeShapes(roots);
        PartPresentations parts;
        int leaves = 0;
        for (const TDF_Label& root : roots) {
            leaves += display_leaves(context, colors, root, TopLoc_Location(), parts);
        }
        // One frame, drawn by the flush: the fit alone would draw one more at once.
        const Handle(V3d_View)& view = viewer->widget._view;
        {
            const DeferredRedraw deferred(view);
            view->FitAll(0.1, false);
        }
        context->UpdateCurrentViewer();
        settle();
        const clock::time_point drawn = clock::now();
        state.PauseTiming();
        figures.grown_mb += resident_mb() - before_mb;
        figures.read_s += seconds_between(start, read);
        figures.display_s += seconds_between(read, drawn);
        figures.shapes += leaves;
        if (!frames.IsNull()) figures.load_frames += double(frames->full - frames_before);
        figures.frame_ms += turned_frame_ms(viewer->widget._view);

        const QPoint target = product_hover_target(*viewer, *file);
        const clock::time_point hover_start = clock::now();
        context->MoveTo(target.x(), target.y(), viewer->widget._view, true);
        figures.first_hover_ms += std::chrono::duration<double, std::milli>(clock::now() - hover_start).count();
        if (context->HasDetected()) ++figures.hits;

        parts.Clear();
        viewer.reset();
        application->Close(doc);
        settle();
        state.ResumeTiming();
    }
    figures.report(state, true);
}

// ---- Registration and report ------------------------------------------------------------------------------------

void register_benchmarks() {
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (const int n : {10, 100, 1000}) {
        add("BM_OccShapeLoad", BM_OccShapeLoad)->ArgNames({"instances"})->Arg(n)->Iterations(1);
        add("BM_OccConnectedLoad", BM_OccConnectedLoad)->ArgNames({"instances"})->Arg(n)->Iterations(1);
        add("BM_AssemblyLoad", BM_AssemblyLoad)->ArgNames({"instances"})->Arg(n)->Iterations(1);
        add("BM_FirstHover", BM_FirstHover)->ArgNames({"instances"})->Arg(n)->Iterations(1);
    }
    for (int part = 0; part < int(std::size(kPlacementParts)); ++part) {
        add("BM_PartBareRedraw", BM_PartBareRedraw)->ArgNames({"part"})->Arg(part);
        add("BM_PlacementUpdate", BM_PlacementUpdate)->ArgNames({"part"})->Arg(part);
    }
    for (const int parallel : {0, 1}) {
        add("BM_LargePartDisplay", BM_LargePartDisplay)->ArgNames({"parallel"})->Arg(parallel)->Iterations(1);
    }
    for (const int n : {1000, 10000}) {
        add("BM_OccProductOpen", BM_OccProductOpen)->ArgNames({"parts"})->Arg(n)->Iterations(1);
        add("BM_ProductOpen", BM_ProductOpen)->ArgNames({"parts"})->Arg(n)->Iterations(1);
    }
}

//! Loads against OCC's shared-presentation load of the same size, placement updates against a bare redraw of the
//! same part, the large part's parallel display against OCC's own, a product opened against OCC's reader and
//! display of the same file.
std::string baseline_of(const std::string& name) {
    const auto replace_prefix = [&](const std::string& from, const std::string& to) -> std::string {
        return name.rfind(from, 0) == 0 ? to + name.substr(from.size()) : std::string();
    };
    for (const char* load : {"BM_AssemblyLoad", "BM_OccShapeLoad"}) {
        const std::string base = replace_prefix(load, "BM_OccConnectedLoad");
        if (!base.empty()) return base;
    }
    if (const std::string base = replace_prefix("BM_PlacementUpdate", "BM_PartBareRedraw"); !base.empty()) return base;
    if (const std::string base = replace_prefix("BM_ProductOpen", "BM_OccProductOpen"); !base.empty()) return base;
    if (name.rfind("BM_LargePartDisplay/parallel:1", 0) == 0) return "BM_LargePartDisplay/parallel:0/iterations:1/real_time";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    register_benchmarks();
    std::printf("sample parts: %s (%s)\n", sample_dir().toLocal8Bit().constData(),
                product_parts().empty() ? "missing: the product rows are skipped" : "found");
    std::printf("placement parts: 0 = %s, 1 = %s\n", kPlacementParts[0], kPlacementParts[1]);
    morvela::bench::RatioReporter reporter(baseline_of, 56);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    part_scene.reset();
    reporter.PrintRatios();
    std::printf("\nratios: loads and first hovers to OCC's shared-presentation load of the same size, placement\n"
                "updates to a bare redraw of the same part, the parallel large-part display to OCC's own, product\n"
                "opens to OCC's XCAF read and connected display of the same file\n");
    benchmark::Shutdown();
    return 0;
}
