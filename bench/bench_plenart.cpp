// The sketch view's interaction steps on a real, shown widget on the standard host, with an in-memory sketch
// manager holding 100 shapes and the grid shown: the rectangle tool's drawing preview, a move drag of a line and
// hover highlighting. Each step is one real mouse event delivered to the widget, reported as a ratio to one bare
// V3d_View::Redraw of the same view measured in the same run.
//
// Every step comes in two forms: "flush:0" times the widget's event handler alone, "flush:1" also lets Qt run what
// the handler queued (the info pill's repaint, expose events the pill causes on the view) before the next event,
// which is what the user waits for. Every step reports per event what it made the system draw (OCC full and
// immediate-only frames, paint and expose events; see StepCounters).
//
// Run under Xvfb with Mesa's software OpenGL, e.g.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1600x1200x24" bench_plenart
//       --benchmark_min_time=0.5 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// (the ratios then use the medians).
#include "bench_support.h"

#include <plenart/plenart.h>

#include <host/standard.h>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace morvela;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kCells = 10;         // a 10 x 10 layout of sketch shapes
constexpr double kPitch = 40.0;    // plane units between cell centres
constexpr double kHalfSpan = (kCells - 1) * kPitch / 2;  // the outermost cell centres, plane units

//! The widget with the internals the benchmark checks opened.
class PlenartProbe : public Plenart {
public:
    using Plenart::Plenart;

    using Plenart::_anchor_point;
    using Plenart::_get_hovered_shape_id;
    using Plenart::_move_shape_id;
    using Plenart::_overlay;
    using Plenart::_plane_point;
    using Plenart::_vertex_drag_index;
    using Plenart::_view;
    using Plenart::_view_service;
};

// ---- Input, as the windowing system delivers it -----------------------------------------------------------------

void move_with(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void hover(QWidget* widget, QPoint pos) { move_with(widget, pos, Qt::NoButton); }

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// ---- The scene --------------------------------------------------------------------------------------------------

const PlaneProperties kPlane{0, 0, 0, 0, 0, 1};

struct SketchScene {
    std::unique_ptr<InMemorySketchManager> manager;
    std::unique_ptr<PlenartProbe> widget;
    std::vector<QString> lines;  // IDs of the lines, in creation order
    std::vector<UV> line_midpoints;

    QPoint pixel_of(const UV& p) const {
        const auto [u_axis, v_axis] = StandardSketchService().plane_local_axes(kPlane);
        Standard_Integer x = 0, y = 0;
        widget->_view->Convert(p.u * u_axis.x + p.v * v_axis.x, p.u * u_axis.y + p.v * v_axis.y,
                               p.u * u_axis.z + p.v * v_axis.z, x, y);
        return {x, y};
    }
    std::optional<QString> hovered() const { return widget->_get_hovered_shape_id(); }
};

std::unique_ptr<SketchScene> build_scene() {
    auto scene = std::make_unique<SketchScene>();
    scene->manager = std::make_unique<InMemorySketchManager>(kPlane);
    scene->widget = std::make_unique<PlenartProbe>(QStringLiteral("plane-1"), kPlane, scene->manager.get());
    PlenartProbe* w = scene->widget.get();
    w->resize(kWidth, kHeight);
    w->move(40, 40);
    w->show();
    if (!QTest::qWaitForWindowExposed(w) ||
        !QTest::qWaitFor([w] { return !w->_view.IsNull() && !w->_view->Window().IsNull(); })) {
        throw std::runtime_error("the sketch view was never bound to its window");
    }
    settle();

    // Lines, rectangles and circles in turn, each inside its own cell.
    for (int i = 0; i < kCells * kCells; ++i) {
        const double u = -kHalfSpan + (i % kCells) * kPitch;
        const double v = -kHalfSpan + (i / kCells) * kPitch;
        std::optional<QString> id;
        switch (i % 3) {
        case 0:
            id = scene->manager->create_line(UV{u - 15, v - 10}, UV{u + 15, v + 10});
            if (id) {
                scene->lines.push_back(*id);
                scene->line_midpoints.push_back(UV{u, v});
            }
            break;
        case 1: id = scene->manager->create_rectangle(u - 12, v - 10, 24, 20); break;
        default: id = scene->manager->create_circle(u, v, 12); break;
        }
        if (!id) throw std::runtime_error("the sketch manager refused a shape");
    }
    w->fit_all();
    w->set_grid_visible(true);
    settle();
    return scene;
}

std::unique_ptr<SketchScene> scene;

QList<QWidget*> overlays_of(PlenartProbe* w) { return {w->_overlay}; }

// ---- Baseline ---------------------------------------------------------------------------------------------------

void BM_BareRedraw(benchmark::State& state) {
    const Handle(V3d_View) view = scene->widget->_view;
    morvela::bench::StepCounters counters(scene->widget.get(), view, overlays_of(scene->widget.get()));
    for (auto _ : state) {
        view->Redraw();
    }
    counters.report(state);
}

//! Only the immediate layers (the dynamic highlight among them) drawn again over the kept main scene: the floor of
//! a step that changes only transient presentations.
void BM_RedrawImmediate(benchmark::State& state) {
    const Handle(V3d_View) view = scene->widget->_view;
    morvela::bench::StepCounters counters(scene->widget.get(), view, overlays_of(scene->widget.get()));
    for (auto _ : state) {
        view->RedrawImmediate();
    }
    counters.report(state);
}

// ---- Steps ------------------------------------------------------------------------------------------------------

//! The rectangle tool after its first click: one mouse move with no button rebuilds the preview rectangle. The
//! anchor and both cursor positions lie left of the shapes, over the grid only, so no highlight changes.
void BM_RectanglePreview(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    PlenartProbe* w = scene->widget.get();
    w->set_drawing_tool(DrawingTool::RECTANGLE);
    const QPoint anchor = scene->pixel_of(UV{-kHalfSpan - 25, 0});
    const QPoint p1 = anchor + QPoint(-20, 15);
    const QPoint p2 = anchor + QPoint(-45, 35);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, anchor);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, anchor);

    const auto preview = [w] {
        const std::optional<ShapeInfo> info = w->_view_service->get_shape_info(Plenart::PREVIEW_SHAPE_ID);
        return info ? info->ais_shape : Handle(AIS_InteractiveObject)();
    };
    const auto preview_box = [&] {
        Bnd_Box box;
        if (const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(preview()); !shape.IsNull())
            BRepBndLib::Add(shape->Shape(), box);
        return box;
    };
    bool ok = w->_anchor_point.has_value() && QRect(0, 0, kWidth, kHeight).contains(p2);
    if (ok) {
        hover(w, p1);
        const Bnd_Box b1 = preview_box();
        const bool over_nothing_1 = !scene->hovered();
        hover(w, p2);
        const Bnd_Box b2 = preview_box();
        const bool over_nothing_2 = !scene->hovered();
        ok = !b1.IsVoid() && !b2.IsVoid() && std::abs(b1.SquareExtent() - b2.SquareExtent()) > 1e-6 &&
             over_nothing_1 && over_nothing_2;
    }
    if (!ok) {
        state.SkipWithError("the first click did not anchor a rectangle whose preview follows the cursor");
    } else {
        settle();
        int step = 0;
        morvela::bench::StepCounters counters(w, w->_view, overlays_of(w));
        for (auto _ : state) {
            hover(w, (++step % 2) ? p1 : p2);
            if (flush) QCoreApplication::processEvents();
        }
        counters.report(state);
    }
    QTest::keyClick(w, Qt::Key_Escape);
    w->set_drawing_tool(DrawingTool::SELECT);
    settle();
}

//! A move drag of a line grabbed in its middle: one mouse move with the left button held shows the moved
//! preview. Positions alternate, so each step moves the preview.
void BM_MoveDrag(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    PlenartProbe* w = scene->widget.get();
    const std::size_t index = scene->lines.size() / 2;
    const QString line = scene->lines[index];
    const QPoint grab = scene->pixel_of(scene->line_midpoints[index]);
    const QPoint p1 = grab + QPoint(12, 6);
    const QPoint p2 = grab + QPoint(24, 12);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, grab);

    const auto preview = [w] {
        const std::optional<ShapeInfo> info = w->_view_service->get_shape_info(Plenart::PREVIEW_SHAPE_ID);
        return info ? Handle(AIS_Shape)::DownCast(info->ais_shape) : Handle(AIS_Shape)();
    };
    bool ok = w->_move_shape_id == line && w->_vertex_drag_index == -1;
    if (ok) {
        move_with(w, p1, Qt::LeftButton);
        const Handle(AIS_Shape) a = preview();
        move_with(w, p2, Qt::LeftButton);
        const Handle(AIS_Shape) b = preview();
        Bnd_Box ba, bb;
        if (!a.IsNull()) BRepBndLib::Add(a->Shape(), ba);
        if (!b.IsNull()) BRepBndLib::Add(b->Shape(), bb);
        ok = !ba.IsVoid() && !bb.IsVoid() && ba.CornerMin().Distance(bb.CornerMin()) > 1e-6;
    }
    if (!ok) {
        state.SkipWithError("the press did not grab the line, or the drag does not move its preview");
    } else {
        settle();
        int step = 0;
        morvela::bench::StepCounters counters(w, w->_view, overlays_of(w));
        for (auto _ : state) {
            move_with(w, (++step % 2) ? p1 : p2, Qt::LeftButton);
            if (flush) QCoreApplication::processEvents();
        }
        counters.report(state);
    }
    QTest::keyClick(w, Qt::Key_Escape);  // cancels the move: the line stays where it was
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p2);
    settle();
}

//! One mouse move with no button over a line. change:1 alternates between two lines, so each move moves the
//! highlight; change:0 alternates between two pixels of the same line (detection and the info pill only).
void BM_Hover(benchmark::State& state) {
    const bool change = state.range(0) != 0;
    const bool flush = state.range(1) != 0;
    PlenartProbe* w = scene->widget.get();
    const std::size_t ia = scene->lines.size() / 2;
    const std::size_t ib = ia + 1;
    const QPoint a = scene->pixel_of(scene->line_midpoints[ia]);
    const QPoint b = change ? scene->pixel_of(scene->line_midpoints[ib]) : a + QPoint(1, 0);
    const QString id_b = change ? scene->lines[ib] : scene->lines[ia];

    hover(w, a);
    const bool first = scene->hovered() == scene->lines[ia];
    hover(w, b);
    const bool second = scene->hovered() == id_b;
    if (!first || !second) {
        state.SkipWithError("a hover pixel does not detect its line");
    } else {
        settle();
        int step = 0;
        morvela::bench::StepCounters counters(w, w->_view, overlays_of(w));
        for (auto _ : state) {
            hover(w, (++step % 2) ? a : b);
            if (flush) QCoreApplication::processEvents();
        }
        counters.report(state);
    }
    hover(w, QPoint(5, 5));
    settle();
}

void register_benchmarks() {
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("BM_BareRedraw", BM_BareRedraw);
    add("BM_RedrawImmediate", BM_RedrawImmediate);
    for (const int flush : {0, 1}) {
        add("BM_RectanglePreview", BM_RectanglePreview)->ArgNames({"flush"})->Arg(flush);
        add("BM_MoveDrag", BM_MoveDrag)->ArgNames({"flush"})->Arg(flush);
        for (const int change : {1, 0}) {
            add("BM_Hover", BM_Hover)->ArgNames({"change", "flush"})->Args({change, flush});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        scene = build_scene();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", e.what());
        return 1;
    }
    register_benchmarks();
    morvela::bench::RatioReporter reporter([](const std::string&) { return std::string("BM_BareRedraw/real_time"); });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::printf("(%d sketch shapes: lines, rectangles and circles, with the grid shown; %dx%d view)\n",
                int(scene->manager->shape_ids().size()), kWidth, kHeight);
    scene.reset();
    benchmark::Shutdown();
    return 0;
}
