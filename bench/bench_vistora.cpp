// The 3D viewer's interaction steps on a real, shown widget on the standard host: hover highlighting with 10 to
// 10,000 boxes, a shape gizmo drag step with its live preview, and polyline drag-preview steps while drawing and
// editing. Each step is one real mouse event delivered to the widget, reported as a ratio to one bare
// V3d_View::Redraw of the same scene measured in the same run.
//
// The drag steps come in two forms: "flush:0" times the widget's event handler alone, "flush:1" also lets Qt run
// what the handler queued (the floating readouts' repaints, expose events the readouts cause on the view) before
// the next event, which is what the user waits for. Every step reports per event what it made the system draw
// (OCC full and immediate-only frames, paint and expose events; see StepCounters), and BM_RedrawImmediate and the
// BM_Occ* benchmarks make the same changes on the widget's context directly, to tell where a step's time goes.
//
// Run under Xvfb with Mesa's software OpenGL, e.g.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1600x1200x24" bench_vistora
//       --benchmark_min_time=0.5 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// (the ratios then use the medians).
#include "bench_support.h"
#include "bench_viewer.h"

#include <vistora/vistora.h>
#include <vistora/vistora_helpers.h>

#include <host/standard.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <Graphic3d_ZLayerId.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using morvela::bench::hover;
using morvela::bench::move_with;
using morvela::bench::settle;

using namespace morvela;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr double kBoxSize = 10.0;
constexpr double kBoxPitch = 20.0;
//! Scenes up to this size are loaded through the geometry manager's signals, one shape at a time, as a host does;
//! larger ones through display_shape and one selection activation (the per-shape path takes minutes there).
constexpr int kLargestManagerScene = 1000;

//! The widget with the internals the benchmark checks and arranges opened.
class VistoraProbe : public Vistora {
public:
    using Vistora::Vistora;

    using Vistora::_apply_shape_priority;
    using Vistora::_context;
    using Vistora::_edit_selected_idx;
    using Vistora::_gizmo;
    using Vistora::_polyline_points;
    using Vistora::_preview_ais;
    using Vistora::_reactivate_selection;
    using Vistora::_selection_service;
    using Vistora::_update_committed_wire;
    using Vistora::_update_vertex_markers;
    using Vistora::_view;
    using Vistora::_view_service;
};

//! The floating readouts of the widget (frameless tool windows over the view).
QList<QWidget*> overlays_of(QWidget* w) {
    QList<QWidget*> overlays;
    for (QLabel* label : w->findChildren<QLabel*>()) overlays.append(label);
    return overlays;
}

// ---- Geometry of the view ---------------------------------------------------------------------------------------

QPoint pixel_of(const Handle(V3d_View)& view, const gp_Pnt& p) {
    Standard_Integer x = 0, y = 0;
    view->Convert(p.X(), p.Y(), p.Z(), x, y);
    return {x, y};
}

double world_per_pixel(const Handle(V3d_View)& view) {
    Standard_Real x0, y0, z0, x1, y1, z1, vx, vy, vz;
    view->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
    view->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
    return gp_Pnt(x0, y0, z0).Distance(gp_Pnt(x1, y1, z1));
}

//! The gizmo's X arm tip at the view's scale, and the unit screen direction of that arm.
struct ArmOnScreen {
    QPoint tip;
    double ux = 1.0, uy = 0.0;
    QPoint along(double px) const { return tip + QPoint(int(std::lround(px * ux)), int(std::lround(px * uy))); }
};

ArmOnScreen x_arm(const Handle(V3d_View)& view, const gp_Pnt& origin, const Vec3& x_dir) {
    const double arm = Gyrell::TRIHEDRON_SCREEN_PX * world_per_pixel(view);
    ArmOnScreen result;
    const QPoint o = pixel_of(view, origin);
    result.tip = pixel_of(view, origin.Translated(gp_Vec(x_dir.x, x_dir.y, x_dir.z) * arm));
    const double dx = result.tip.x() - o.x(), dy = result.tip.y() - o.y(), len = std::hypot(dx, dy);
    if (len > 0.0) {
        result.ux = dx / len;
        result.uy = dy / len;
    }
    return result;
}

// ---- The scene: a shown widget with N boxes in a square grid ----------------------------------------------------

struct BoxScene {
    int n = 0;
    bool via_manager = false;
    double load_seconds = 0.0;
    std::unique_ptr<InMemoryGeometryManager> manager;
    std::unique_ptr<VistoraProbe> widget;
    std::vector<QString> ids;
    std::vector<gp_Pnt> corners;
    int side = 1;

    gp_Pnt centre(int i) const { return corners[i].Translated(gp_Vec(kBoxSize / 2, kBoxSize / 2, kBoxSize / 2)); }
    gp_Pnt top_centre(int i) const { return corners[i].Translated(gp_Vec(kBoxSize / 2, kBoxSize / 2, kBoxSize)); }
    //! The box in the middle of the grid and its right-hand neighbour.
    int middle() const { return (((n - 1) / side) / 2) * side + std::max(0, side / 2 - 1); }
    double extent() const { return (side - 1) * kBoxPitch + kBoxSize; }
    //! The ID of the shape under the last hover, or none.
    std::optional<QString> hovered() const {
        return widget->_selection_service->get_hovered_shape_id(*widget->_view_service);
    }
};

//! Shows the widget at the benchmark's size, connected to the manager; false when its view is never bound.
bool show_connected(VistoraProbe& widget, GeometryManager& manager) {
    return bench::show_connected(widget, manager, kWidth, kHeight);
}

std::unique_ptr<BoxScene> build_scene(int n) {
    auto scene = std::make_unique<BoxScene>();
    scene->n = n;
    scene->side = int(std::ceil(std::sqrt(double(n))));
    scene->manager = std::make_unique<InMemoryGeometryManager>();
    scene->widget = std::make_unique<VistoraProbe>();
    VistoraProbe* w = scene->widget.get();
    if (!show_connected(*w, *scene->manager)) throw std::runtime_error("the viewer was never bound to its window");

    scene->via_manager = n <= kLargestManagerScene;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        const gp_Pnt corner((i % scene->side) * kBoxPitch, (i / scene->side) * kBoxPitch, 0.0);
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(corner, kBoxSize, kBoxSize, kBoxSize).Shape();
        const QString id = QStringLiteral("box-%1").arg(i);
        if (scene->via_manager) {
            if (!scene->manager->add_shape(box, ShapeType::BOX, std::nullopt, id)) {
                throw std::runtime_error("the geometry manager refused a box");
            }
        } else {
            w->display_shape(box, id, std::nullopt, false);
        }
        scene->ids.push_back(id);
        scene->corners.push_back(corner);
    }
    if (!scene->via_manager) {
        // What on_shape_created does per shape, done once for all of them.
        w->_reactivate_selection();
        for (const QString& id : scene->ids) w->_apply_shape_priority(id, ShapeType::BOX);
    }
    scene->load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (w->get_shape_count() != n) throw std::runtime_error("the viewer does not show every box");
    w->fit_all();
    settle();
    return scene;
}

std::unique_ptr<BoxScene> current;
std::map<int, double> load_seconds;  // scene size -> seconds to load it
std::map<int, bool> loaded_via_manager;

//! The scene of n boxes; the previous scene is torn down first when it has another size.
BoxScene& scene_for(int n) {
    if (!current || current->n != n) {
        current.reset();
        settle();
        current = build_scene(n);
        load_seconds[n] = current->load_seconds;
        loaded_via_manager[n] = current->via_manager;
    }
    return *current;
}

// ---- Scene loading ----------------------------------------------------------------------------------------------

//! A host opening a model: N boxes added to the geometry manager in one event-loop turn (each one reaching the
//! widget through shape_created), then the turn ends and its frame is drawn. Timed from the first add to the frame;
//! per_shape_ms should stay flat from 10 to 10,000 shapes.
void BM_SceneLoad(benchmark::State& state) {
    const int n = int(state.range(0));
    current.reset();  // one scene on screen at a time
    settle();
    const int side = int(std::ceil(std::sqrt(double(n))));
    std::vector<TopoDS_Shape> boxes;
    boxes.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const gp_Pnt corner((i % side) * kBoxPitch, (i / side) * kBoxPitch, 0.0);
        boxes.push_back(BRepPrimAPI_MakeBox(corner, kBoxSize, kBoxSize, kBoxSize).Shape());
    }
    InMemoryGeometryManager manager;
    VistoraProbe widget;
    if (!show_connected(widget, manager)) {
        state.SkipWithError("the viewer was never bound to its window");
        return;
    }
    const Handle(FramedView) view = Handle(FramedView)::DownCast(widget._view);
    int frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.clear();
        settle();
        const int frames_before = view.IsNull() ? 0 : view->frame_counts().frames;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            manager.add_shape(boxes[std::size_t(i)], ShapeType::BOX, std::nullopt, QStringLiteral("box-%1").arg(i));
        }
        settle();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (widget.get_shape_count() != n) state.SkipWithError("the viewer does not show every box");
        frames += (view.IsNull() ? 0 : view->frame_counts().frames) - frames_before;
        state.ResumeTiming();
    }
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["frames"] = frames / iterations;
    state.counters["per_shape_ms"] = 1000.0 * seconds / iterations / n;
}

// ---- Baseline ---------------------------------------------------------------------------------------------------

void BM_BareRedraw(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const Handle(V3d_View) view = scene.widget->_view;
    morvela::bench::StepCounters counters(scene.widget.get(), view, overlays_of(scene.widget.get()));
    for (auto _ : state) {
        morvela::bench::redraw_now(view);
    }
    counters.report(state);
}

//! A full redraw of the scene with multisampling anti-aliasing of the given samples (0 = off, the default).
void BM_Antialiasing(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const int samples = int(state.range(1));
    VistoraProbe* w = scene.widget.get();
    w->set_antialiasing(samples);
    if (w->get_antialiasing() != samples) {
        state.SkipWithError("the OpenGL context cannot give these samples");
        return;
    }
    const Handle(V3d_View) view = w->_view;
    morvela::bench::StepCounters counters(w, view, overlays_of(w));
    for (auto _ : state) {
        morvela::bench::redraw_now(view);
    }
    counters.report(state);
    w->set_antialiasing(0);
}

// ---- Hover ------------------------------------------------------------------------------------------------------

//! One mouse move with no button over a box. change:1 alternates between two neighbouring boxes, so each move
//! moves the highlight; change:0 alternates between two pixels of the same box (detection only).
void BM_Hover(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const bool change = state.range(1) != 0;
    const bool flush = state.range(2) != 0;
    VistoraProbe* w = scene.widget.get();
    const int ia = scene.middle();
    const int ib = ia + 1;
    const QPoint a = pixel_of(w->_view, scene.top_centre(ia));
    const QPoint b = change ? pixel_of(w->_view, scene.top_centre(ib)) : a + QPoint(1, 0);
    const QString id_b = change ? scene.ids[ib] : scene.ids[ia];

    // Each pixel really detects its box, and the two differ when the highlight is to change.
    hover(w, a);
    if (scene.hovered() != scene.ids[ia]) {
        state.SkipWithError("the first pixel does not detect its box");
        return;
    }
    hover(w, b);
    if (scene.hovered() != id_b) {
        state.SkipWithError("the second pixel does not detect its box");
        return;
    }
    settle();

    int step = 0;
    morvela::bench::StepCounters counters(w, w->_view, overlays_of(w));
    for (auto _ : state) {
        hover(w, (++step % 2) ? a : b);
        if (flush) QCoreApplication::processEvents();
    }
    counters.report(state);
    if (scene.hovered() != ((step % 2) ? scene.ids[ia] : id_b)) state.SkipWithError("the last hover missed its box");
    hover(w, QPoint(5, 5));
    settle();
}

// ---- Shape gizmo drag -------------------------------------------------------------------------------------------

gp_XYZ preview_translation(const BoxScene& scene, int i) {
    const std::optional<ShapeInfo> info = scene.widget->get_shape_info(scene.ids[i]);
    return info ? info->ais_shape->LocalTransformation().TranslationPart() : gp_XYZ();
}

//! One mouse move with the left button held while the gizmo's X arrow drags a box: the box's preview location
//! follows. Positions alternate along the arrow, so each step moves the preview.
void BM_ShapeGizmoDrag(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const bool flush = state.range(1) != 0;
    VistoraProbe* w = scene.widget.get();
    const int i = scene.middle();
    const gp_Pnt c = scene.centre(i);
    w->show_shape_gizmo(scene.ids[i], c.X(), c.Y(), c.Z(), 0, 0, 0);
    settle();
    const ArmOnScreen arm = x_arm(w->_view, c, Vec3{1, 0, 0});
    const QPoint p1 = arm.along(10), p2 = arm.along(25);

    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, arm.tip);
    const bool pressed = w->_gizmo->is_dragging_axis();
    move_with(w, p1, Qt::LeftButton);
    const gp_XYZ t1 = preview_translation(scene, i);
    move_with(w, p2, Qt::LeftButton);
    const gp_XYZ t2 = preview_translation(scene, i);
    if (!pressed) {
        state.SkipWithError("the X tip was not picked");
    } else if (t1.Modulus() < 1e-9 || (t2 - t1).Modulus() < 1e-9) {
        state.SkipWithError("the drag does not move the preview");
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
    w->_gizmo->cancel_drag();
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p2);
    w->hide_shape_gizmo();
    settle();
}

// ---- Polyline drag previews -------------------------------------------------------------------------------------

//! A zigzag of n vertices across the box grid, above the boxes; vertex 0 sits at the grid's near corner.
QList<Vec3> zigzag(const BoxScene& scene, int n) {
    QList<Vec3> points;
    const double length = scene.extent();
    const double amplitude = std::max(kBoxPitch, length / 20.0);
    for (int i = 0; i < n; ++i) {
        const double t = n > 1 ? double(i) / (n - 1) : 0.0;
        points.append(Vec3{t * length, length / 2 + ((i % 2) ? amplitude : -amplitude), 3 * kBoxSize});
    }
    return points;
}

//! Whether the preview wire has a vertex at the point.
bool preview_has_vertex_at(const Handle(AIS_Shape)& preview, const gp_Pnt& point) {
    if (preview.IsNull()) return false;
    for (TopExp_Explorer ex(preview->Shape(), TopAbs_VERTEX); ex.More(); ex.Next()) {
        if (BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).Distance(point) < 1e-6) return true;
    }
    return false;
}

//! Two drag steps from the pressed tip; true when each step's preview wire ends at the dragged point (the gizmo's
//! origin moved by the drag offset along its X axis) and the two steps' points differ.
bool preview_moves(VistoraProbe* w, QPoint p1, QPoint p2) {
    const auto dragged_point = [w] {
        const Vec3& o = w->_gizmo->origin();
        const Vec3& x = w->_gizmo->x_dir();
        const double d = w->_gizmo->drag_offset();
        return gp_Pnt(o.x + d * x.x, o.y + d * x.y, o.z + d * x.z);
    };
    move_with(w, p1, Qt::LeftButton);
    const gp_Pnt a = dragged_point();
    const bool first = std::abs(w->_gizmo->drag_offset()) > 1e-9 && preview_has_vertex_at(w->_preview_ais, a);
    move_with(w, p2, Qt::LeftButton);
    const gp_Pnt b = dragged_point();
    const bool second = preview_has_vertex_at(w->_preview_ais, b);
    return first && second && a.Distance(b) > 1e-9;
}

void drag_loop(benchmark::State& state, VistoraProbe* w, QPoint p1, QPoint p2, bool flush) {
    settle();
    int step = 0;
    morvela::bench::StepCounters counters(w, w->_view, overlays_of(w));
    for (auto _ : state) {
        move_with(w, (++step % 2) ? p1 : p2, Qt::LeftButton);
        if (flush) QCoreApplication::processEvents();
    }
    counters.report(state);
}

//! Editing a polyline of N vertices: vertex 0 selected by a click, its gizmo's X arrow dragged; each step rebuilds
//! the edit preview wire.
void BM_PolylineEditDrag(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const int vertices = int(state.range(1));
    const bool flush = state.range(2) != 0;
    VistoraProbe* w = scene.widget.get();
    const QString id = QStringLiteral("bench-polyline");
    const QList<Vec3> points = zigzag(scene, vertices);
    w->set_polyline_edit(id, points, true);
    settle();

    const gp_Pnt v0(points[0].x, points[0].y, points[0].z);
    const QPoint vertex_pixel = pixel_of(w->_view, v0);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, vertex_pixel);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, vertex_pixel);
    if (w->_edit_selected_idx != 0 || !w->_gizmo->is_visible()) {
        state.SkipWithError("vertex 0 was not selected");
    } else {
        settle();
        const ArmOnScreen arm = x_arm(w->_view, v0, w->_gizmo->x_dir());
        const QPoint p1 = arm.along(10), p2 = arm.along(25);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, arm.tip);
        if (!w->_gizmo->is_dragging_axis()) {
            state.SkipWithError("the X tip was not picked");
        } else if (!preview_moves(w, p1, p2)) {
            state.SkipWithError("the drag does not move the preview wire");
        } else {
            drag_loop(state, w, p1, p2, flush);
        }
        w->_gizmo->cancel_drag();
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p2);
    }
    w->set_polyline_edit(id, {}, false);
    settle();
}

//! Drawing a polyline with N committed vertices: the gizmo sits on the last one and its X arrow is dragged; each
//! step rebuilds the rubber band from the last vertex to the cursor.
void BM_PolylineDrawDrag(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const int vertices = int(state.range(1));
    const bool flush = state.range(2) != 0;
    VistoraProbe* w = scene.widget.get();
    w->set_polyline_drawing(true);
    settle();

    // The first vertex is placed by a real click beyond the grid (on the work plane), as far out as the view still
    // shows (a fitted small grid leaves little room around it); the committed vertices before it are handed in as
    // if they had been dragged out one by one.
    const QRect inside = w->rect().adjusted(20, 20, -20, -20);
    QPoint first_click;
    for (const double pitches : {3.0, 2.0, 1.0, 0.5, 0.25}) {
        first_click = pixel_of(w->_view, gp_Pnt(-pitches * kBoxPitch, -pitches * kBoxPitch, 0));
        if (inside.contains(first_click)) break;
    }
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, first_click);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, first_click);
    if (w->_polyline_points.size() != 1 || !w->_gizmo->is_visible()) {
        state.SkipWithError("the first vertex was not placed");
    } else {
        const Vec3 last = w->_polyline_points.last();
        QList<Vec3> points = zigzag(scene, vertices - 1);
        points.append(last);
        w->_polyline_points = points;
        w->_update_vertex_markers();
        w->_update_committed_wire();
        settle();
        const gp_Pnt origin(last.x, last.y, last.z);
        const ArmOnScreen arm = x_arm(w->_view, origin, w->_gizmo->x_dir());
        const QPoint p1 = arm.along(10), p2 = arm.along(25);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, arm.tip);
        if (!w->_gizmo->is_dragging_axis()) {
            state.SkipWithError("the X tip was not picked");
        } else if (!preview_moves(w, p1, p2)) {
            state.SkipWithError("the drag does not move the rubber band");
        } else {
            drag_loop(state, w, p1, p2, flush);
        }
        w->_gizmo->cancel_drag();
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p2);
    }
    w->set_polyline_drawing(false);
    settle();
}

// ---- The same changes made on the widget's context directly, to tell where a step's time goes ----------------

//! Only the immediate layers (Top, Topmost, dynamic highlight) drawn again over the kept main scene: the floor of a
//! step that changes only transient presentations.
void BM_RedrawImmediate(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const Handle(V3d_View) view = scene.widget->_view;
    morvela::bench::StepCounters counters(scene.widget.get(), view, overlays_of(scene.widget.get()));
    for (auto _ : state) {
        morvela::bench::redraw_immediate_now(view);
    }
    counters.report(state);
}

//! A box moved by its location alone, as the shape gizmo's preview does, followed by redisplay:1 the box's
//! Redisplay(…, true) as the widget calls it, or redisplay:0 only UpdateCurrentViewer.
void BM_OccLocationStep(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const bool redisplay = state.range(1) != 0;
    const Handle(AIS_InteractiveContext) context = scene.widget->_context;
    const Handle(AIS_InteractiveObject) box = scene.widget->get_shape_info(scene.ids[scene.middle()])->ais_shape;
    int step = 0;
    morvela::bench::StepCounters counters(scene.widget.get(), scene.widget->_view, overlays_of(scene.widget.get()));
    for (auto _ : state) {
        gp_Trsf trsf;
        trsf.SetTranslation(gp_Vec((++step % 2) ? 5.0 : 10.0, 0, 0));
        context->SetLocation(box, TopLoc_Location(trsf));
        if (redisplay)
            context->Redisplay(box, true);
        else
            context->UpdateCurrentViewer();
        flush_frame(scene.widget->_view);
    }
    counters.report(state);
    context->ResetLocation(box);
    context->Redisplay(box, false);
    context->UpdateCurrentViewer();
}

//! The polyline preview's own work for a wire of N vertices whose last vertex moves: the wire built as the widget
//! builds it, Set and Redisplay on a Topmost wireframe, then immediate:0 UpdateCurrentViewer as the widget calls
//! it, or immediate:1 RedrawImmediate. vertices:2 is a preview of the moving segment alone.
void BM_OccPreviewWire(benchmark::State& state) {
    BoxScene& scene = scene_for(int(state.range(0)));
    const int vertices = int(state.range(1));
    const bool immediate = state.range(2) != 0;
    const Handle(AIS_InteractiveContext) context = scene.widget->_context;
    const Handle(V3d_View) view = scene.widget->_view;
    QList<Vec3> points = zigzag(scene, vertices);
    const Vec3 last = points.last();
    Handle(AIS_Shape) preview;
    int step = 0;
    morvela::bench::StepCounters counters(scene.widget.get(), view, overlays_of(scene.widget.get()));
    for (auto _ : state) {
        points.last() = Vec3{last.x + ((++step % 2) ? 5.0 : 10.0), last.y, last.z};
        const std::optional<TopoDS_Wire> wire = vistora_detail::build_polyline_wire(points);
        if (preview.IsNull()) {
            preview = new AIS_Shape(*wire);
            preview->SetWidth(5.0);
            preview->SetZLayer(Graphic3d_ZLayerId_Topmost);
            context->Display(preview, AIS_WireFrame, -1, false);
        } else {
            preview->Set(*wire);
            context->Redisplay(preview, false);
        }
        if (immediate)
            view->RedrawImmediate();
        else
            context->UpdateCurrentViewer();
        flush_frame(view);
    }
    counters.report(state);
    if (!preview.IsNull()) context->Remove(preview, false);
    context->UpdateCurrentViewer();
}

// ---- Registration and report ------------------------------------------------------------------------------------

const int kSceneSizes[] = {10, 100, 1000, 10000};
const int kPolylineScenes[] = {100, 10000};
const int kPolylineVertices[] = {10, 1000};
const int kAntialiasingScene = 1000;

void register_benchmarks() {
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (const int n : kSceneSizes) {
        add("BM_SceneLoad", BM_SceneLoad)->ArgNames({"shapes"})->Arg(n)->Iterations(1);
    }
    // Grouped by scene so that each scene is built once.
    for (const int n : kSceneSizes) {
        add("BM_BareRedraw", BM_BareRedraw)->ArgNames({"shapes"})->Arg(n);
        add("BM_RedrawImmediate", BM_RedrawImmediate)->ArgNames({"shapes"})->Arg(n);
        if (n == kAntialiasingScene) {
            for (const int samples : {0, 4}) {
                add("BM_Antialiasing", BM_Antialiasing)->ArgNames({"shapes", "samples"})->Args({n, samples});
            }
        }
        // A hover shows no readout, so letting Qt run afterwards changes nothing (flush:1 measured the same).
        for (const int change : {1, 0}) {
            add("BM_Hover", BM_Hover)->ArgNames({"shapes", "change", "flush"})->Args({n, change, 0});
        }
        for (const int flush : {0, 1}) {
            add("BM_ShapeGizmoDrag", BM_ShapeGizmoDrag)->ArgNames({"shapes", "flush"})->Args({n, flush});
        }
        for (const int redisplay : {1, 0}) {
            add("BM_OccLocationStep", BM_OccLocationStep)->ArgNames({"shapes", "redisplay"})->Args({n, redisplay});
        }
        for (const int polyline_scene : kPolylineScenes) {
            if (polyline_scene != n) continue;
            for (const int vertices : kPolylineVertices) {
                for (const int flush : {0, 1}) {
                    add("BM_PolylineEditDrag", BM_PolylineEditDrag)
                        ->ArgNames({"shapes", "vertices", "flush"})
                        ->Args({n, vertices, flush});
                    add("BM_PolylineDrawDrag", BM_PolylineDrawDrag)
                        ->ArgNames({"shapes", "vertices", "flush"})
                        ->Args({n, vertices, flush});
                }
                for (const int immediate : {0, 1}) {
                    add("BM_OccPreviewWire", BM_OccPreviewWire)
                        ->ArgNames({"shapes", "vertices", "immediate"})
                        ->Args({n, vertices, immediate});
                }
            }
            add("BM_OccPreviewWire", BM_OccPreviewWire)->ArgNames({"shapes", "vertices", "immediate"})->Args({n, 2, 1});
        }
    }
}

//! "BM_X/shapes:N/..." is measured against "BM_BareRedraw/shapes:N/real_time".
std::string baseline_of(const std::string& name) {
    const std::size_t at = name.find("shapes:");
    if (at == std::string::npos) return {};
    const std::size_t end = name.find('/', at);
    return "BM_BareRedraw/" + name.substr(at, end - at) + "/real_time";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    register_benchmarks();
    morvela::bench::RatioReporter reporter(baseline_of, 56);
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", e.what());
        current.reset();
        return 1;
    }
    current.reset();
    reporter.PrintRatios();
    std::printf("\nScene loading (each box a separate shape; %dx%d view, fit to all boxes):\n", kWidth, kHeight);
    for (const auto& [n, seconds] : load_seconds) {
        std::printf("  %6d boxes: %8.2f s  %s  (%.3f ms a box)\n", n, seconds,
                    loaded_via_manager[n] ? "through the geometry manager's shape_created, one at a time"
                                          : "through display_shape and one selection activation",
                    1000.0 * seconds / n);
    }
    benchmark::Shutdown();
    return 0;
}
