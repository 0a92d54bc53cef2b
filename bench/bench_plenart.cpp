// The sketch view's interaction steps on a real, shown widget on the standard host, with an in-memory sketch
// manager holding 100 shapes and the grid shown: the drawing preview of every drawing tool, a move drag of a line
// and of a 1,000-point polyline, hover highlighting, hover over empty plane (the info pill only) and a rebuild of
// the grid at spacing 1. Each step is one real mouse event delivered to the widget (the grid rebuild is one call of
// the widget's own refresh), reported as a ratio to one bare V3d_View::Redraw of the same view measured in the same
// run. The steps that change the scene (the polyline, the dense grid) are also compared, at the end, with a bare
// redraw of the scene they leave.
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

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <GeomAbs_CurveType.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using morvela::bench::hover;
using morvela::bench::move_with;
using morvela::bench::settle;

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
    using Plenart::_arc_points;
    using Plenart::_get_hovered_shape_id;
    using Plenart::_grid_refresh_timer;
    using Plenart::_grid_spacing;
    using Plenart::_grid_visible;
    using Plenart::_move_shape_id;
    using Plenart::_overlay;
    using Plenart::_plane_point;
    using Plenart::_poly_points;
    using Plenart::_polyline_picking;
    using Plenart::_refresh_grid;
    using Plenart::_vertex_drag_index;
    using Plenart::_view;
    using Plenart::_view_service;
};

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

// ---- What a step shows ------------------------------------------------------------------------------------------

//! The shape the widget shows under the ID, or a null shape.
TopoDS_Shape displayed_shape(PlenartProbe* w, const QString& id) {
    const std::optional<ShapeInfo> info = w->_view_service->get_shape_info(id);
    const Handle(AIS_Shape) shape = info ? Handle(AIS_Shape)::DownCast(info->ais_shape) : Handle(AIS_Shape)();
    return shape.IsNull() ? TopoDS_Shape() : shape->Shape();
}

TopoDS_Shape preview_shape(PlenartProbe* w) { return displayed_shape(w, Plenart::PREVIEW_SHAPE_ID); }

Handle(AIS_InteractiveObject) displayed_object(PlenartProbe* w, const QString& id) {
    const std::optional<ShapeInfo> info = w->_view_service->get_shape_info(id);
    return info ? info->ais_shape : Handle(AIS_InteractiveObject)();
}

Bnd_Box box_of(const TopoDS_Shape& shape) {
    Bnd_Box box;
    if (!shape.IsNull()) BRepBndLib::Add(shape, box);
    return box;
}

//! True when both shapes exist and their bounding boxes differ.
bool differ(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    const Bnd_Box ba = box_of(a);
    const Bnd_Box bb = box_of(b);
    return !ba.IsVoid() && !bb.IsVoid() &&
           (ba.CornerMin().Distance(bb.CornerMin()) > 1e-6 || ba.CornerMax().Distance(bb.CornerMax()) > 1e-6);
}

int edge_count(const TopoDS_Shape& shape) {
    if (shape.IsNull()) return 0;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    return edges.Extent();
}

//! The curve type of the shape's first edge, or none without edges.
std::optional<GeomAbs_CurveType> first_curve_type(const TopoDS_Shape& shape) {
    if (shape.IsNull()) return std::nullopt;
    TopExp_Explorer edges(shape, TopAbs_EDGE);
    if (!edges.More()) return std::nullopt;
    return BRepAdaptor_Curve(TopoDS::Edge(edges.Current())).GetType();
}

bool inside_view(QPoint p) { return QRect(0, 0, kWidth, kHeight).contains(p); }

// ---- Scenes some steps need -------------------------------------------------------------------------------------

constexpr int kPolylinePoints = 1000;

//! While alive, a 1,000-point open polyline in the sketch manager, in the empty band right of the shapes: two dense
//! waves of 500 points (vertical, from v = -170 to -20 and from 20 to 170) joined by one straight segment 40 units
//! long. The widget grabs a vertex when one lies within 8 px of the press, so the middle of that segment is where
//! a press grabs the whole polyline.
class BigPolyline {
public:
    explicit BigPolyline(SketchScene& scene) : scene_(scene) {
        PlenartProbe* w = scene.widget.get();
        const std::optional<UV> right = w->_plane_point(QPointF(kWidth - 1, kHeight / 2));
        if (!right) return;
        const double u_left = kHalfSpan + 15;  // the right edge of the outermost shapes
        const double centre = (u_left + right->u) / 2;
        const double amplitude = std::min(6.0, (right->u - u_left) / 4);
        QList<UV> points;
        const int half = kPolylinePoints / 2;
        for (int i = 0; i < kPolylinePoints; ++i) {
            const int j = i < half ? i : i - half;
            const double v = (i < half ? -170.0 : 20.0) + 150.0 * j / (half - 1);
            points.append(UV{centre + amplitude * std::sin(j * 0.35), v});
        }
        grab_ = UV{(points[half - 1].u + points[half].u) / 2, (points[half - 1].v + points[half].v) / 2};
        if (!inside_view(scene.pixel_of(points.front())) || !inside_view(scene.pixel_of(points.back()))) return;
        id_ = scene.manager->create_sketch_polyline(points, false, false);
        settle();
    }
    ~BigPolyline() {
        if (id_) scene_.manager->remove_shape(*id_);
        settle();
    }
    BigPolyline(const BigPolyline&) = delete;
    BigPolyline& operator=(const BigPolyline&) = delete;

    const std::optional<QString>& id() const { return id_; }
    //! The middle of the long segment.
    UV grab() const { return grab_; }

private:
    SketchScene& scene_;
    std::optional<QString> id_;
    UV grab_{0, 0};
};

//! While alive, the grid rebuilt at the given spacing (1 plane unit: 1,001 lines each way within the extent of 500);
//! the spacing it found is restored and the grid rebuilt again at the end.
class GridSpacing {
public:
    GridSpacing(PlenartProbe* w, double spacing) : w_(w), previous_(w->_grid_spacing) { apply(spacing); }
    ~GridSpacing() { apply(previous_); }
    GridSpacing(const GridSpacing&) = delete;
    GridSpacing& operator=(const GridSpacing&) = delete;

private:
    void apply(double spacing) {
        w_->set_grid_spacing(spacing);
        w_->_grid_refresh_timer->stop();  // rebuilt now rather than 150 ms later
        w_->_refresh_grid();
        settle();
    }
    PlenartProbe* w_;
    double previous_;
};

// ---- Baseline ---------------------------------------------------------------------------------------------------

void BM_BareRedraw(benchmark::State& state) {
    const Handle(V3d_View) view = scene->widget->_view;
    morvela::bench::StepCounters counters(scene->widget.get(), view, overlays_of(scene->widget.get()));
    for (auto _ : state) {
        morvela::bench::redraw_now(view);
    }
    counters.report(state);
}

//! Only the immediate layers (the dynamic highlight among them) drawn again over the kept main scene: the floor of
//! a step that changes only transient presentations.
void BM_RedrawImmediate(benchmark::State& state) {
    const Handle(V3d_View) view = scene->widget->_view;
    morvela::bench::StepCounters counters(scene->widget.get(), view, overlays_of(scene->widget.get()));
    for (auto _ : state) {
        morvela::bench::redraw_immediate_now(view);
    }
    counters.report(state);
}

//! A bare redraw with the 1,000-point polyline added: the baseline of the scene the polyline drag works in.
void BM_BareRedrawPolyline(benchmark::State& state) {
    const BigPolyline polyline(*scene);
    if (!polyline.id()) {
        state.SkipWithError("the polyline could not be placed in the view");
        return;
    }
    const Handle(V3d_View) view = scene->widget->_view;
    morvela::bench::StepCounters counters(scene->widget.get(), view, overlays_of(scene->widget.get()));
    for (auto _ : state) {
        morvela::bench::redraw_now(view);
    }
    counters.report(state);
}

//! A bare redraw with the grid at spacing 1: the baseline of the scene the grid rebuild leaves.
void BM_BareRedrawGrid1(benchmark::State& state) {
    PlenartProbe* w = scene->widget.get();
    const GridSpacing spacing(w, 1.0);
    if (edge_count(displayed_shape(w, Plenart::GRID_MINOR_ID)) != 2 * 1001) {
        state.SkipWithError("the grid at spacing 1 does not hold 1,001 lines each way");
        return;
    }
    const Handle(V3d_View) view = w->_view;
    morvela::bench::StepCounters counters(w, view, overlays_of(w));
    for (auto _ : state) {
        morvela::bench::redraw_now(view);
    }
    counters.report(state);
}

// ---- Steps ------------------------------------------------------------------------------------------------------

//! How a drawing tool is brought to the state where a mouse move rebuilds its preview, and what that preview is.
//! Offsets are widget pixels from a point left of the shapes, over the grid only, so no highlight changes.
struct ToolCase {
    DrawingTool tool;
    std::vector<QPoint> clicks;  // the points picked before the timed moves
    QPoint p1, p2;               // the two cursor positions the timed moves alternate between
    int edges;                   // edges of the preview
    GeomAbs_CurveType curve;     // the curve of its first edge
};

ToolCase tool_case(DrawingTool tool) {
    switch (tool) {
    case DrawingTool::LINE: return {tool, {{0, 0}}, {-20, 15}, {-45, 35}, 1, GeomAbs_Line};
    case DrawingTool::RECTANGLE: return {tool, {{0, 0}}, {-20, 15}, {-45, 35}, 4, GeomAbs_Line};
    case DrawingTool::CIRCLE: return {tool, {{0, 0}}, {-20, 15}, {-45, 35}, 1, GeomAbs_Circle};
    // After its second click the arc tool previews the arc through both picks and the cursor.
    case DrawingTool::ARC: return {tool, {{0, -40}, {-30, 0}}, {0, 40}, {-10, 45}, 1, GeomAbs_Circle};
    // Four picked points: the preview is the polyline through them and the cursor.
    case DrawingTool::POLYLINE:
        return {tool, {{0, -40}, {-25, -20}, {0, 0}, {-25, 20}}, {0, 40}, {-20, 45}, 4, GeomAbs_Line};
    default: return {tool, {}, {}, {}, 0, GeomAbs_OtherCurve};
    }
}

//! A drawing tool after its clicks: one mouse move with no button rebuilds the preview (and updates the info pill).
void BM_ToolPreview(benchmark::State& state, DrawingTool tool) {
    const bool flush = state.range(0) != 0;
    PlenartProbe* w = scene->widget.get();
    const ToolCase c = tool_case(tool);
    const QPoint base = scene->pixel_of(UV{-kHalfSpan - 25, 0});
    const QPoint p1 = base + c.p1;
    const QPoint p2 = base + c.p2;
    w->set_drawing_tool(tool);
    bool ok = inside_view(p1) && inside_view(p2);
    for (const QPoint& offset : c.clicks) {
        ok = ok && inside_view(base + offset);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, base + offset);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, base + offset);
    }
    const int picks = int(c.clicks.size());
    switch (tool) {
    case DrawingTool::ARC: ok = ok && w->_arc_points.size() == picks; break;
    case DrawingTool::POLYLINE: ok = ok && w->_polyline_picking && w->_poly_points.size() == picks; break;
    default: ok = ok && w->_anchor_point.has_value(); break;
    }
    if (ok) {
        hover(w, p1);
        const TopoDS_Shape s1 = preview_shape(w);
        const bool over_nothing_1 = !scene->hovered();
        hover(w, p2);
        const TopoDS_Shape s2 = preview_shape(w);
        const bool over_nothing_2 = !scene->hovered();
        ok = differ(s1, s2) && edge_count(s1) == c.edges && edge_count(s2) == c.edges &&
             first_curve_type(s2) == c.curve && over_nothing_1 && over_nothing_2 && w->_overlay->isVisible();
    }
    if (!ok) {
        state.SkipWithError("the clicks did not start a drawing whose preview follows the cursor");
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
    hover(w, QPoint(5, 5));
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

//! A move drag of the 1,000-point polyline grabbed by the middle of its long segment (away from every vertex, so
//! the whole polyline moves): one mouse move with the left button held rebuilds the moved polyline's preview.
void BM_MoveDragPolyline(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    PlenartProbe* w = scene->widget.get();
    const BigPolyline polyline(*scene);
    const QPoint grab = scene->pixel_of(polyline.grab());
    const QPoint p1 = grab + QPoint(12, 6);
    const QPoint p2 = grab + QPoint(24, 12);
    bool ok = polyline.id().has_value();
    if (ok) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, grab);
        ok = w->_move_shape_id == polyline.id() && w->_vertex_drag_index == -1;
    }
    if (ok) {
        move_with(w, p1, Qt::LeftButton);
        const TopoDS_Shape a = preview_shape(w);
        move_with(w, p2, Qt::LeftButton);
        const TopoDS_Shape b = preview_shape(w);
        ok = differ(a, b) && edge_count(a) == kPolylinePoints - 1 && edge_count(b) == kPolylinePoints - 1;
    }
    if (!ok) {
        state.SkipWithError("the press did not grab the whole polyline, or the drag does not move its preview");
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
    QTest::keyClick(w, Qt::Key_Escape);  // cancels the move: the polyline stays where it was
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p2);
    hover(w, QPoint(5, 5));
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

//! One mouse move with no button over empty plane (the grid only) with the select tool: no highlight changes, the
//! info pill shows the new coordinates and follows the cursor.
void BM_HoverEmpty(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    PlenartProbe* w = scene->widget.get();
    const QPoint base = scene->pixel_of(UV{-kHalfSpan - 25, 0});
    const QPoint a = base + QPoint(-10, 5);
    const QPoint b = base + QPoint(-30, 25);

    hover(w, a);
    const QStringList lines_a = w->_overlay->lines();
    const bool nothing_a = !scene->hovered() && w->_overlay->isVisible();
    hover(w, b);
    const QStringList lines_b = w->_overlay->lines();
    const bool nothing_b = !scene->hovered() && w->_overlay->isVisible();
    if (!nothing_a || !nothing_b || lines_a.isEmpty() || lines_a == lines_b || !inside_view(b)) {
        state.SkipWithError("hovering the empty plane does not update a shown info pill, or hits a shape");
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

//! The grid rebuilt at spacing 1 by the widget's own refresh (erase both grids, build and display them, redraw):
//! 1,001 minor lines each way and the 201 major ones.
void BM_GridRebuild(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    PlenartProbe* w = scene->widget.get();
    const GridSpacing spacing(w, 1.0);
    const Handle(AIS_InteractiveContext) context = w->_view_service->get_context();
    const Handle(AIS_InteractiveObject) before = displayed_object(w, Plenart::GRID_MINOR_ID);
    w->_refresh_grid();
    const Handle(AIS_InteractiveObject) after = displayed_object(w, Plenart::GRID_MINOR_ID);
    const bool ok = w->_grid_visible && !context.IsNull() && !before.IsNull() && !after.IsNull() &&
                    before != after && !context->IsDisplayed(before) && context->IsDisplayed(after) &&
                    edge_count(displayed_shape(w, Plenart::GRID_MINOR_ID)) == 2 * 1001 &&
                    edge_count(displayed_shape(w, Plenart::GRID_MAJOR_ID)) == 2 * 201;
    if (!ok) {
        state.SkipWithError("the refresh does not replace the grid with one of 1,001 lines each way");
    } else {
        settle();
        morvela::bench::StepCounters counters(w, w->_view, overlays_of(w));
        for (auto _ : state) {
            w->_refresh_grid();
            if (flush) QCoreApplication::processEvents();
        }
        counters.report(state);
    }
}

void register_benchmarks() {
    const auto add = [](const char* name, auto fn) {
        return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    const auto tool = [](DrawingTool t) { return [t](benchmark::State& state) { BM_ToolPreview(state, t); }; };
    add("BM_BareRedraw", BM_BareRedraw);
    add("BM_RedrawImmediate", BM_RedrawImmediate);
    add("BM_BareRedrawPolyline", BM_BareRedrawPolyline);
    add("BM_BareRedrawGrid1", BM_BareRedrawGrid1);
    for (const int flush : {0, 1}) {
        add("BM_LinePreview", tool(DrawingTool::LINE))->ArgNames({"flush"})->Arg(flush);
        add("BM_RectanglePreview", tool(DrawingTool::RECTANGLE))->ArgNames({"flush"})->Arg(flush);
        add("BM_CirclePreview", tool(DrawingTool::CIRCLE))->ArgNames({"flush"})->Arg(flush);
        add("BM_ArcPreview", tool(DrawingTool::ARC))->ArgNames({"flush"})->Arg(flush);
        add("BM_PolylinePreview", tool(DrawingTool::POLYLINE))->ArgNames({"flush"})->Arg(flush);
        add("BM_MoveDrag", BM_MoveDrag)->ArgNames({"flush"})->Arg(flush);
        add("BM_MoveDragPolyline", BM_MoveDragPolyline)->ArgNames({"flush"})->Arg(flush);
        for (const int change : {1, 0}) {
            add("BM_Hover", BM_Hover)->ArgNames({"change", "flush"})->Args({change, flush});
        }
        add("BM_HoverEmpty", BM_HoverEmpty)->ArgNames({"flush"})->Arg(flush);
        add("BM_GridRebuild", BM_GridRebuild)->ArgNames({"flush"})->Arg(flush);
    }
}

//! The steps that leave a different scene, against a bare redraw of that scene.
void print_own_scene_ratios(const morvela::bench::RatioReporter& reporter) {
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_MoveDragPolyline/flush:0/real_time", "BM_BareRedrawPolyline/real_time"},
        {"BM_MoveDragPolyline/flush:1/real_time", "BM_BareRedrawPolyline/real_time"},
        {"BM_GridRebuild/flush:0/real_time", "BM_BareRedrawGrid1/real_time"},
        {"BM_GridRebuild/flush:1/real_time", "BM_BareRedrawGrid1/real_time"},
    };
    std::printf("\n%-52s %12s %12s\n", "step, against a redraw of the scene it leaves", "ms", "x redraw");
    for (const auto& [step, base] : pairs) {
        const double ms = reporter.time_of(step);
        const double base_ms = reporter.time_of(base);
        if (ms < 0.0) continue;
        if (base_ms > 0.0) {
            std::printf("%-52s %12.4f %12.4f\n", step, ms, ms / base_ms);
        } else {
            std::printf("%-52s %12.4f %12s\n", step, ms, "-");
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
    print_own_scene_ratios(reporter);
    std::printf("(%d sketch shapes: lines, rectangles and circles, with the grid shown; %dx%d view)\n",
                int(scene->manager->shape_ids().size()), kWidth, kHeight);
    scene.reset();
    benchmark::Shutdown();
    return 0;
}
