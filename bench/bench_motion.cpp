// Moving the camera over a nested STEP product of many parts: an orbit step and the still frame after the orbit on
// the 3D viewer, beside OCC alone's frame of the same scene, in one run:
//   BM_OccProductFrame/parts:N     OCC alone: the file read through XCAF, one AIS_Shape per part and one
//                                  AIS_ConnectedInteractive per leaf, placed by the locations down its path; a frame
//                                  is V3d_View::Rotate and a V3d_View::Redraw (the baseline of the ratios)
//   BM_ProductOrbitStep/parts:N    the file opened with the geometry manager's import_file on a shown Vistora; one
//                                  right-button mouse move of an orbit, to the drawn frame with the work Qt queued
//                                  (what a user waits for); counters: coarse (share of the steps' frames drawn with
//                                  parts culled), cull_px (the culling size of the last one), frames (full frames a
//                                  step drew)
//   BM_ProductStillFrame/parts:N   the release of an orbit to the drawn full-detail frame; counters: full_detail (1
//                                  when the frame after the release culled nothing), frames (full frames the release
//                                  drew: none when the orbit's frames were full detail already)
// The product holds N / 100 sub-assemblies of 100 instances of four of OCC's sample parts (Debian's occt-misc), or
// one sub-assembly of N when N < 100, written by the bench into a temporary folder. The viewer runs with its
// default motion settings (MotionDetail).
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1600x1200x24" bench_motion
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
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <NCollection_DataMap.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace morvela;
using morvela::bench::move_with;
using morvela::bench::settle;
using namespace morvela::bench;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
//! Pixels the pointer travels from the press on each orbit step, around a circle of this radius.
constexpr double kOrbitRadius = 120.0;
constexpr double kOrbitStepRad = 0.05;

//! The rows' sizes and iterations: OCC's frame and the still frame take seconds on large products.
struct Size {
    int parts;
    int occ_frames;
    int orbit_steps;
    int still_frames;
};
const Size kSizes[] = {{100, 5, 20, 5}, {1000, 3, 60, 3}, {10000, 2, 60, 2}};

class VistoraProbe : public Vistora {
public:
    using Vistora::Vistora;
    using Vistora::_context;
    using Vistora::_view;
};

// ---- Scenes -----------------------------------------------------------------------------------------------------

//! A shown viewer, its geometry manager connected as a host connects it.
struct Viewer : bench::ShownViewer<VistoraProbe> {
    bool show() { return ShownViewer::show(kWidth, kHeight); }
};

//! The scene of the last rows: the product of a size, opened by OCC alone or by the viewer.
struct Scene {
    int parts = 0;
    bool occ = false;
    std::unique_ptr<Viewer> viewer;
    Handle(TDocStd_Document) document;  // OCC's

    ~Scene() {
        viewer.reset();
        if (!document.IsNull()) XCAFApp_Application::GetApplication()->Close(document);
        settle();
    }
};
std::unique_ptr<Scene> scene;

//! The product of the size shown by OCC alone or by the viewer, made when the last rows had another; null (with the
//! reason) when it cannot be.
Scene* scene_of(int parts_count, bool occ, std::string& error) {
    if (scene && scene->parts == parts_count && scene->occ == occ) return scene.get();
    scene.reset();
    const ProductFile* file = product_file(parts_count, error);
    if (file == nullptr) return nullptr;
    auto made = std::make_unique<Scene>();
    made->parts = parts_count;
    made->occ = occ;
    made->viewer = std::make_unique<Viewer>();
    if (!made->viewer->show()) {
        error = "the viewer was never bound to its window";
        return nullptr;
    }
    VistoraProbe& widget = made->viewer->widget;
    int shown = 0;
    if (occ) {
        const Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
        application->NewDocument("MDTV-XCAF", made->document);
        STEPCAFControl_Reader reader;
        reader.SetColorMode(true);
        reader.SetNameMode(true);
        if (reader.ReadFile(file->path.toLocal8Bit().constData()) != IFSelect_RetDone ||
            !reader.Transfer(made->document)) {
            error = "OCC's STEP reader refused the product file";
            return nullptr;
        }
        const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(made->document->Main());
        const Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(made->document->Main());
        TDF_LabelSequence roots;
        shapes->GetFreeShapes(roots);
        PartPresentations parts;
        for (const TDF_Label& root : roots) shown += display_leaves(widget._context, colors, root, TopLoc_Location(), parts);
        widget._view->FitAll(0.1, false);
        // The first frame meshes and uploads the parts; the rows time the frames after it.
        morvela::bench::redraw_now(widget._view);
    } else {
        try {
            shown = int(made->viewer->manager.import_file(file->path).size());
        } catch (const std::exception& failure) {
            error = std::string("import_file failed: ") + failure.what();
            return nullptr;
        }
        widget.fit_all();
        settle();
    }
    if (shown != parts_count) {
        error = "the product showed " + std::to_string(shown) + " parts, not " + std::to_string(parts_count);
        return nullptr;
    }
    scene = std::move(made);
    return scene.get();
}

// ---- Rows -------------------------------------------------------------------------------------------------------

//! OCC alone: a small turn of the camera and a full redraw of the product.
void BM_OccProductFrame(benchmark::State& state) {
    std::string error;
    Scene* shown = scene_of(int(state.range(0)), true, error);
    if (shown == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Handle(V3d_View) view = shown->viewer->widget._view;
    for (auto _ : state) {
        view->Rotate(0.02, 0.01, 0.0, true);
        morvela::bench::redraw_now(view);
    }
}

//! The pointer's place on orbit step i, around the press.
QPoint orbit_point(QPoint press, int step) {
    const double angle = kOrbitStepRad * step;
    return press + QPoint(int(std::lround(kOrbitRadius * std::sin(angle))),
                          int(std::lround(kOrbitRadius * (1.0 - std::cos(angle)))));
}

//! Right-button moves of one orbit, each to the drawn frame.
void BM_ProductOrbitStep(benchmark::State& state) {
    std::string error;
    Scene* shown = scene_of(int(state.range(0)), false, error);
    if (shown == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    VistoraProbe& widget = shown->viewer->widget;
    const Handle(FramedView) view = Handle(FramedView)::DownCast(widget._view);
    const MotionBudget& motion = *widget.get_motion_budget();
    const QPoint press(kWidth / 2, kHeight / 2);
    QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, press);
    settle();
    const MotionFrames before = motion.frames();
    const int frames_before = view->frame_counts().full_frames;
    int step = 0;
    for (auto _ : state) {
        move_with(&widget, orbit_point(press, ++step), Qt::RightButton);
        settle();
    }
    const double steps = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["coarse"] = (motion.frames().coarse - before.coarse) / steps;
    state.counters["cull_px"] = motion.cull_size();
    state.counters["frames"] = (view->frame_counts().full_frames - frames_before) / steps;
    // The orbit ends; its still frame is the next row's business.
    QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, orbit_point(press, step));
    settle();
}

//! The release of an orbit, to the drawn full-detail frame.
void BM_ProductStillFrame(benchmark::State& state) {
    std::string error;
    Scene* shown = scene_of(int(state.range(0)), false, error);
    if (shown == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    VistoraProbe& widget = shown->viewer->widget;
    const MotionBudget& motion = *widget.get_motion_budget();
    const QPoint press(kWidth / 2, kHeight / 2);
    const Handle(FramedView) view = Handle(FramedView)::DownCast(widget._view);
    constexpr int steps = 4;  // of the orbit before each release
    int full_detail = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, press);
        for (int step = 1; step <= steps; ++step) {
            move_with(&widget, orbit_point(press, step), Qt::RightButton);
            settle();
        }
        const int frames_before = view->frame_counts().full_frames;
        state.ResumeTiming();
        QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, orbit_point(press, steps));
        settle();
        state.PauseTiming();
        if (!motion.is_moving() && motion.cull_size() == 0.0) ++full_detail;
        frames += view->frame_counts().full_frames - frames_before;
        state.ResumeTiming();
    }
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["full_detail"] = full_detail / iterations;
    state.counters["frames"] = frames / iterations;
}

// ---- Registration and report ------------------------------------------------------------------------------------

std::string row_name(const char* row, int parts, int iterations) {
    return std::string(row) + "/parts:" + std::to_string(parts) + "/iterations:" + std::to_string(iterations) +
           "/real_time";
}

void register_benchmarks() {
    const auto add = [](const char* name, void (*fn)(benchmark::State&), int parts, int iterations) {
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->ArgNames({"parts"})
            ->Arg(parts)
            ->Iterations(iterations);
    };
    for (const Size& size : kSizes) {
        add("BM_OccProductFrame", BM_OccProductFrame, size.parts, size.occ_frames);
        add("BM_ProductOrbitStep", BM_ProductOrbitStep, size.parts, size.orbit_steps);
        add("BM_ProductStillFrame", BM_ProductStillFrame, size.parts, size.still_frames);
    }
}

//! Every row of a size against OCC alone's frame of the same product.
std::string baseline_of(const std::string& name) {
    for (const Size& size : kSizes) {
        const std::string parts = "/parts:" + std::to_string(size.parts) + "/";
        if (name.find(parts) != std::string::npos) return row_name("BM_OccProductFrame", size.parts, size.occ_frames);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    register_benchmarks();
    std::printf("sample parts: %s (%s)\n", sample_dir().toLocal8Bit().constData(),
                product_parts().empty() ? "missing: every row is skipped" : "found");
    morvela::bench::RatioReporter reporter(baseline_of, 56);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    scene.reset();
    reporter.PrintRatios();
    std::printf("\nratios: each row to OCC alone's frame (V3d_View::Rotate + Redraw) of the same product\n");
    benchmark::Shutdown();
    return 0;
}
