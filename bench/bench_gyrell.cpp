// Gizmo interaction steps on a real view (hover picking, axis and ring drag steps) beside OCCT's
// AIS_Manipulator doing the same on the same scene, each reported as a ratio to one bare V3d_View::Redraw.
#include "bench_support.h"

#include <gyrell/gyrell.h>
#include <host/standard/native_window.h>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Manipulator.hxx>
#include <AIS_Shape.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Graphic3d_ZLayerId.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>

#include <QApplication>
#include <QLoggingCategory>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(bench_log, "morvela.bench")

using morvela::Gyrell;
using morvela::Vec3;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kBoxes = 100;  // a 10 x 10 grid of shaded boxes

//! A shown native window with its own OCC stack and the benchmark scene.
class Scene : public QWidget {
public:
    Scene() {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setFixedSize(kWidth, kHeight);
        display_ = new Aspect_DisplayConnection();
        driver_ = new OpenGl_GraphicDriver(display_);
        viewer = new V3d_Viewer(driver_);
        viewer->SetDefaultLights();
        viewer->SetLightOn();
        view = new morvela::FramedView(viewer, this, bench_log());
        context = new AIS_InteractiveContext(viewer);
        QWidget::show();
        if (!QTest::qWaitForWindowExposed(this)) {
            throw std::runtime_error("benchmark window was not exposed");
        }
        view->SetWindow(morvela::create_native_window(display_, static_cast<std::uintptr_t>(winId())));
        view->MustBeResized();

        for (int i = 0; i < kBoxes; ++i) {
            const gp_Pnt corner((i % 10) * 20.0, (i / 10) * 20.0, 0.0);
            Handle(AIS_Shape) box = new AIS_Shape(BRepPrimAPI_MakeBox(corner, 10.0, 10.0, 10.0).Shape());
            context->Display(box, AIS_Shaded, 0, false);
            boxes.push_back(box);
        }
        view->SetProj(V3d_XposYnegZpos);
        view->FitAll(0.1, false);
        view->Redraw();
    }
    ~Scene() override {
        context->RemoveAll(false);
        view->Remove();
    }

    QPaintEngine* paintEngine() const override { return nullptr; }

    QPoint project(const gp_Pnt& p) const {
        Standard_Integer x = 0, y = 0;
        view->Convert(p.X(), p.Y(), p.Z(), x, y);
        return {x, y};
    }

    Handle(V3d_Viewer) viewer;
    Handle(V3d_View) view;
    Handle(AIS_InteractiveContext) context;
    std::vector<Handle(AIS_Shape)> boxes;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    Handle(Aspect_DisplayConnection) display_;
    Handle(OpenGl_GraphicDriver) driver_;
};

Scene* scene = nullptr;

// The gizmo sits on the centre of a box in the middle of the grid.
const Vec3 kCentre{105.0, 105.0, 5.0};
const gp_Pnt kCentrePnt(kCentre.x, kCentre.y, kCentre.z);

//! A gizmo shown on the scene; removed again at the end of the benchmark.
class ShownGizmo {
public:
    explicit ShownGizmo(int z_layer) : gizmo(scene->context, scene->view) {
        gizmo.show(kCentre, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        if (z_layer != Graphic3d_ZLayerId_Default) {
            gizmo.set_z_layer(z_layer);
        }
    }
    ~ShownGizmo() { gizmo.hide(); }

    //! Where a frame direction's arm tip and a ring's 45-degree point project, at the gizmo's own scale.
    QPoint tip(const gp_Vec& dir) const { return scene->project(kCentrePnt.Translated(dir * arm())); }
    QPoint ring_xy_point() const {
        const double r = arm() * Gyrell::RING_RADIUS_RATIO;
        return scene->project(kCentrePnt.Translated(gp_Vec(1, 1, 0).Normalized() * r));
    }
    double arm() const {
        Standard_Real x0, y0, z0, x1, y1, z1, vx, vy, vz;
        scene->view->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
        scene->view->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
        return Gyrell::TRIHEDRON_SCREEN_PX * gp_Pnt(x0, y0, z0).Distance(gp_Pnt(x1, y1, z1));
    }

    Gyrell gizmo;
};

const QPoint kEmpty(20, kHeight - 20);  // a corner with no box and no gizmo

// --- baseline ---

void BM_BareRedraw(benchmark::State& state) {
    for (auto _ : state) {
        morvela::bench::redraw_now(scene->view);
    }
}

// --- Gyrell ---

void BM_GyrellHoverTip(benchmark::State& state) {
    ShownGizmo shown(Graphic3d_ZLayerId_Default);
    const QPoint p = shown.tip(gp_Vec(0, 0, 1));
    if (shown.gizmo.handle_hover(p.x(), p.y()) != QStringLiteral("z")) {
        state.SkipWithError("the Z tip was not picked");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(shown.gizmo.handle_hover(p.x(), p.y()));  // same tag: picking only
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
}

void BM_GyrellHoverEmpty(benchmark::State& state) {
    ShownGizmo shown(Graphic3d_ZLayerId_Default);
    for (auto _ : state) {
        benchmark::DoNotOptimize(shown.gizmo.handle_hover(kEmpty.x(), kEmpty.y()));
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
}

//! Entering and leaving the tip in turn: picking plus the restyle and its one viewer update.
void BM_GyrellHoverChange(benchmark::State& state) {
    ShownGizmo shown(int(state.range(0)));
    const QPoint p = shown.tip(gp_Vec(0, 0, 1));
    bool on = false;
    for (auto _ : state) {
        on = !on;
        benchmark::DoNotOptimize(on ? shown.gizmo.handle_hover(p.x(), p.y())
                                    : shown.gizmo.handle_hover(kEmpty.x(), kEmpty.y()));
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
}

//! The gizmo's own part of an axis drag step: the projection and the signal (it does not redraw).
void BM_GyrellAxisDragStep(benchmark::State& state) {
    ShownGizmo shown(Graphic3d_ZLayerId_Default);
    const QPoint p = shown.tip(gp_Vec(1, 0, 0));
    if (!shown.gizmo.handle_press(p.x(), p.y())) {
        state.SkipWithError("the X tip was not picked");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        shown.gizmo.handle_drag(p.x() + 10 + (++step % 2) * 10, p.y());
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
    shown.gizmo.cancel_drag();
}

//! An axis drag step with what a consumer does with it: move the attached box and update the viewer.
void BM_GyrellAxisDragStepWithPreview(benchmark::State& state) {
    ShownGizmo shown(int(state.range(0)));
    const QPoint p = shown.tip(gp_Vec(1, 0, 0));
    const Handle(AIS_Shape) box = scene->boxes[55];
    QObject::connect(&shown.gizmo, &Gyrell::axis_drag_updated, [&box](double offset, const Vec3&) {
        gp_Trsf trsf;
        trsf.SetTranslation(gp_Vec(offset, 0, 0));
        scene->context->SetLocation(box, trsf);
        scene->context->UpdateCurrentViewer();
    });
    if (!shown.gizmo.handle_press(p.x(), p.y())) {
        state.SkipWithError("the X tip was not picked");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        shown.gizmo.handle_drag(p.x() + 10 + (++step % 2) * 10, p.y());
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
    shown.gizmo.cancel_drag();
    scene->context->ResetLocation(box);
}

//! A ring drag step: the frame turns, all gizmo objects are redrawn, the outline follows (two updates).
void BM_GyrellRingDragStep(benchmark::State& state) {
    ShownGizmo shown(int(state.range(0)));
    const QPoint p = shown.ring_xy_point();
    if (!shown.gizmo.handle_press(p.x(), p.y()) || !shown.gizmo.is_dragging_ring()) {
        state.SkipWithError("ring_xy was not picked");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const int d = (++step % 2) ? 25 : 40;
        shown.gizmo.handle_drag(p.x() + d, p.y() + d);
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
    shown.gizmo.cancel_drag();
}

// --- AIS_Manipulator on the same scene ---

//! A manipulator attached to the middle box, and the pixels that activate its X translation and a rotation.
class ShownManipulator {
public:
    ShownManipulator() {
        manipulator = new AIS_Manipulator();
        manipulator->SetModeActivationOnDetection(true);
        manipulator->Attach(scene->boxes[55]);
        scene->view->Redraw();
        const QPoint c = scene->project(kCentrePnt);
        const QPoint x_end = scene->project(kCentrePnt.Translated(gp_Vec(1, 0, 0)));
        const double ux = x_end.x() - c.x(), uy = x_end.y() - c.y(), ulen = std::hypot(ux, uy);
        for (int d = 5; d < 200 && !translation_x; ++d) {
            const QPoint p(c.x() + int(std::lround(d * ux / ulen)), c.y() + int(std::lround(d * uy / ulen)));
            if (activates(p, AIS_MM_Translation, 0)) {
                translation_x = p;
            }
        }
        for (int r = 5; r < 200 && !rotation; r += 2) {
            for (int a = 0; a < 360 && !rotation; a += 5) {
                const QPoint p(c.x() + int(std::lround(r * std::cos(a * M_PI / 180))),
                               c.y() + int(std::lround(r * std::sin(a * M_PI / 180))));
                if (activates(p, AIS_MM_Rotation, -1)) {
                    rotation = p;
                }
            }
        }
        scene->context->MoveTo(kEmpty.x(), kEmpty.y(), scene->view, false);
    }
    ~ShownManipulator() {
        manipulator->Detach();
        scene->context->Remove(manipulator, false);
        scene->context->ResetLocation(scene->boxes[55]);
        scene->view->Redraw();
    }

    bool activates(const QPoint& p, AIS_ManipulatorMode mode, int axis) {
        scene->context->MoveTo(p.x(), p.y(), scene->view, false);
        return manipulator->HasActiveMode() && manipulator->ActiveMode() == mode &&
               (axis < 0 || manipulator->ActiveAxisIndex() == axis);
    }

    Handle(AIS_Manipulator) manipulator;
    std::optional<QPoint> translation_x;
    std::optional<QPoint> rotation;
};

void BM_ManipulatorHoverPart(benchmark::State& state) {
    ShownManipulator shown;
    if (!shown.translation_x) {
        state.SkipWithError("no pixel activates the X translation");
        return;
    }
    const QPoint p = *shown.translation_x;
    for (auto _ : state) {
        scene->context->MoveTo(p.x(), p.y(), scene->view, false);
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
}

void BM_ManipulatorHoverEmpty(benchmark::State& state) {
    ShownManipulator shown;
    for (auto _ : state) {
        scene->context->MoveTo(kEmpty.x(), kEmpty.y(), scene->view, false);
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
}

//! A manipulator drag step as OCCT documents it: Transform (which moves the attached box) and a full Redraw.
void BM_ManipulatorTranslateStep(benchmark::State& state) {
    ShownManipulator shown;
    if (!shown.translation_x || !shown.activates(*shown.translation_x, AIS_MM_Translation, 0)) {
        state.SkipWithError("no pixel activates the X translation");
        return;
    }
    const QPoint p = *shown.translation_x;
    shown.manipulator->StartTransform(p.x(), p.y(), scene->view);
    int step = 0;
    for (auto _ : state) {
        shown.manipulator->Transform(p.x() + 10 + (++step % 2) * 10, p.y(), scene->view);
        scene->view->Redraw();
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
    shown.manipulator->StopTransform(false);
}

void BM_ManipulatorRotateStep(benchmark::State& state) {
    ShownManipulator shown;
    if (!shown.rotation || !shown.activates(*shown.rotation, AIS_MM_Rotation, -1)) {
        state.SkipWithError("no pixel activates a rotation");
        return;
    }
    const QPoint p = *shown.rotation;
    shown.manipulator->StartTransform(p.x(), p.y(), scene->view);
    int step = 0;
    for (auto _ : state) {
        const int d = (++step % 2) ? 25 : 40;
        shown.manipulator->Transform(p.x() + d, p.y() + d, scene->view);
        scene->view->Redraw();
        morvela::flush_frame(scene->view);  // the frame the step asked for, as the event loop draws it
    }
    shown.manipulator->StopTransform(false);
}

void register_benchmarks() {
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    const int default_layer = Graphic3d_ZLayerId_Default;
    const int top_layer = Graphic3d_ZLayerId_Top;
    add("BM_BareRedraw", BM_BareRedraw);
    add("BM_GyrellHoverTip", BM_GyrellHoverTip);
    add("BM_GyrellHoverEmpty", BM_GyrellHoverEmpty);
    add("BM_GyrellHoverChange", BM_GyrellHoverChange)->Arg(default_layer)->Arg(top_layer);
    add("BM_GyrellAxisDragStep", BM_GyrellAxisDragStep);
    add("BM_GyrellAxisDragStepWithPreview", BM_GyrellAxisDragStepWithPreview)->Arg(default_layer)->Arg(top_layer);
    add("BM_GyrellRingDragStep", BM_GyrellRingDragStep)->Arg(default_layer)->Arg(top_layer);
    add("BM_ManipulatorHoverPart", BM_ManipulatorHoverPart);
    add("BM_ManipulatorHoverEmpty", BM_ManipulatorHoverEmpty);
    add("BM_ManipulatorTranslateStep", BM_ManipulatorTranslateStep);
    add("BM_ManipulatorRotateStep", BM_ManipulatorRotateStep);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto owned = std::make_unique<Scene>();
    scene = owned.get();
    register_benchmarks();
    morvela::bench::RatioReporter reporter([](const std::string&) { return std::string("BM_BareRedraw/real_time"); });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::printf("(Z-layer argument: %d = default, %d = Graphic3d_ZLayerId_Top; %d boxes, %dx%d view)\n",
                int(Graphic3d_ZLayerId_Default), int(Graphic3d_ZLayerId_Top), kBoxes, kWidth, kHeight);
    benchmark::Shutdown();
    return 0;
}
