// Polyline drawing: the first vertex picked on a surface or the work plane and snapped to whole units, later
// vertices from gizmo axis drags, the committed wire, vertex markers and rubber band, undo, finish and cancel.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/displayed_shape.h>

#include <host/standard/framed_view.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Builder.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_PointAspect.hxx>
#include <Quantity_Color.hxx>
#include <gp_Dir.hxx>
#include <gp_Lin.hxx>
#include <gp_Pnt.hxx>

#include <QLabel>

#include <cmath>

namespace morvela {

using namespace vistora_detail;

namespace {

constexpr WireStyle COMMITTED_WIRE{Rgb{1.0, 1.0, 1.0}, 3.0, Graphic3d_ZLayerId_Top};
constexpr WireStyle PREVIEW_WIRE{Rgb{1.0, 0.85, 0.0}, 5.0, Graphic3d_ZLayerId_Topmost};
constexpr MarkerStyle VERTEX_MARKERS{Rgb{1.0, 1.0, 1.0}, 9.0, Graphic3d_ZLayerId_Topmost};
constexpr double SURFACE_PICK_TOLERANCE = 1e-6;  // world units
constexpr double RAY_EXTENT = 1e10;              // world units either way along the eye ray
constexpr double PARALLEL_DENOMINATOR = 1e-10;   // |ray . normal| below this: the ray runs along the plane

const Vec3 WORLD_X{1.0, 0.0, 0.0};
const Vec3 WORLD_Y{0.0, 1.0, 0.0};
const Vec3 WORLD_Z{0.0, 0.0, 1.0};

Quantity_Color to_color(const Rgb& c) { return Quantity_Color(c.r, c.g, c.b, Quantity_TOC_RGB); }

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }


}  // namespace

namespace vistora_detail {

void show_transient_wire(const Handle(AIS_InteractiveContext)& context, const Handle(V3d_View)& view,
                         Handle(AIS_Shape)& ais, const TopoDS_Shape& shape, const WireStyle& style) {
    if (!ais.IsNull()) {
        ais->Set(shape);
        context->Redisplay(ais, false);
        return;
    }
    ais = new AIS_Shape(shape);
    ais->SetColor(to_color(style.color));
    ais->SetWidth(drawn_line_width(view, style.width));
    ais->SetZLayer(style.z_layer);
    mark_transient(ais);
    context->Display(ais, AIS_WireFrame, -1, false);
}

void show_transient_markers(const Handle(AIS_InteractiveContext)& context, Handle(AIS_Shape)& ais,
                            const TopoDS_Shape& shape, const MarkerStyle& style, double device_pixel_ratio) {
    const double scale = style.scale * device_pixel_ratio;
    if (!ais.IsNull()) {
        ais->Set(shape);
        ais->Attributes()->PointAspect()->SetScale(scale);
        context->Redisplay(ais, false);
        return;
    }
    ais = new AIS_Shape(shape);
    ais->SetColor(to_color(style.color));
    ais->Attributes()->SetPointAspect(new Prs3d_PointAspect(Aspect_TOM_POINT, to_color(style.color), scale));
    ais->SetZLayer(style.z_layer);
    mark_transient(ais);
    context->Display(ais, AIS_WireFrame, -1, false);
}

TopoDS_Compound vertex_compound(const QList<Vec3>& points) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const Vec3& p : points) {
        if (!is_finite(p)) continue;  // a point that is not finite has no place to be drawn
        builder.Add(compound, BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z)).Vertex());
    }
    return compound;
}

}  // namespace vistora_detail

void Vistora::set_polyline_drawing(bool enabled) {
    if (!enabled) {
        _cancel_polyline();
        return;
    }
    _polyline_drawing = true;
    _polyline_points.clear();
    _shape_gizmo_id.reset();
    _gizmo->reset_frame();
    // No gizmo while the first vertex is being placed (a shape gizmo would otherwise stay on screen).
    if (_gizmo->is_visible()) _gizmo->hide();
    set_selection_enabled(false);
    setFocus();
    _update_hints_label();
}

std::optional<Vec3> Vistora::_pick_3d_point(int x, int y) {
    // OCC projects and picks through the window and does not check that there is one; nothing outside the
    // widget is under the pointer (and OCC cannot pick far outside its window).
    if (!_view_bound() || !rect().contains(x, y)) return std::nullopt;
    const QPoint pixel = _view_pixel(QPointF(x, y));
    const auto eye_ray = [&](gp_Pnt& origin, gp_Dir& direction) {
        double px = 0, py = 0, pz = 0, vx = 0, vy = 0, vz = 0;
        _view->ConvertWithProj(pixel.x(), pixel.y(), px, py, pz, vx, vy, vz);
        origin = gp_Pnt(px, py, pz);
        direction = gp_Dir(vx, vy, vz);
    };

    if (!_context.IsNull()) {
        // Shapes no pick has come near yet get their selection data first.
        if (_selection_service) _selection_service->prepare_pick(pixel.x(), pixel.y(), _view);
        _context->MoveTo(pixel.x(), pixel.y(), _view, false);
        // The detection is only for this pick: leave no hover highlight for the next viewer update.
        struct ClearDetection {
            const Handle(AIS_InteractiveContext)& context;
            ~ClearDetection() { context->ClearDetected(false); }
        } clear_detection{_context};
        if (_context->HasDetected()) {
            try {
                const TopoDS_Shape shape = displayed_shape(_context->DetectedInteractive());
                if (!shape.IsNull()) {
                    gp_Pnt origin;
                    gp_Dir direction;
                    eye_ray(origin, direction);
                    IntCurvesFace_ShapeIntersector intersector;
                    intersector.Load(shape, SURFACE_PICK_TOLERANCE);
                    intersector.Perform(gp_Lin(origin, direction), -RAY_EXTENT, RAY_EXTENT);
                    if (intersector.NbPnt() > 0) {
                        const gp_Pnt& hit = intersector.Pnt(1);
                        const Vec3 point{hit.X(), hit.Y(), hit.Z()};
                        if (is_finite(point)) return point;
                    }
                }
            } catch (...) {
                // No surface point: the plane below decides.
            }
        }
    }

    // The gizmo's XY plane: through its origin, normal to its Z axis (z = 0 before the first vertex).
    try {
        gp_Pnt origin;
        gp_Dir direction;
        eye_ray(origin, direction);
        const Vec3 p{origin.X(), origin.Y(), origin.Z()};
        const Vec3 v{direction.X(), direction.Y(), direction.Z()};
        const Vec3& n = _gizmo->z_dir();
        const Vec3& o = _gizmo->origin();
        const double denom = dot(v, n);
        if (std::abs(denom) < PARALLEL_DENOMINATOR) return std::nullopt;
        const double t = dot(Vec3{o.x - p.x, o.y - p.y, o.z - p.z}, n) / denom;
        const Vec3 point{p.x + t * v.x, p.y + t * v.y, p.z + t * v.z};
        // A frame that is not finite, or a plane too far along the ray, has no point to offer.
        if (!is_finite(point)) return std::nullopt;
        return point;
    } catch (...) {
        return std::nullopt;
    }
}

void Vistora::_place_first_vertex(int x, int y) {
    const std::optional<Vec3> pt = _pick_3d_point(x, y);
    if (!pt) return;
    const Vec3 vertex = snap_to_whole_units(*pt);
    _polyline_points.append(vertex);
    // Markers first: showing the gizmo updates the viewer once for both.
    _update_vertex_markers();
    _gizmo->show(vertex, WORLD_X, WORLD_Y, WORLD_Z);
    // Depth-tested among the scene as in the default layer, but its steps redraw only the immediate layers.
    _gizmo->set_z_layer(transient_layer(_viewer));
    _update_hints_label();
}

void Vistora::_update_committed_wire() {
    if (_polyline_points.size() < 2 || _context.IsNull()) return;
    const std::optional<TopoDS_Wire> wire = build_polyline_wire(_polyline_points);
    if (!wire) return;
    show_transient_wire(_context, _view, _committed_ais, *wire, COMMITTED_WIRE);
    _update_transients();
}

void Vistora::_update_vertex_markers() {
    if (_context.IsNull() || _polyline_points.isEmpty()) return;
    show_transient_markers(_context, _vertices_ais, vertex_compound(_polyline_points), VERTEX_MARKERS,
                           devicePixelRatioF());
    // The caller updates the viewer.
}

void Vistora::_update_drag_preview(const Vec3& preview_pt) {
    if (_polyline_points.isEmpty() || _context.IsNull()) return;
    _show_polyline_drag_preview(_polyline_points, int(_polyline_points.size()), preview_pt, PREVIEW_WIRE);
}

void Vistora::_show_polyline_drag_preview(const QList<Vec3>& points, int moved_index, const Vec3& preview_pt,
                                          const WireStyle& style) {
    const int count = int(points.size()) + (moved_index == int(points.size()) ? 1 : 0);
    const auto point_at = [&](int i) { return i == moved_index ? preview_pt : points[i]; };
    // The segments touching the moving vertex: from the one before it to the one after it.
    QList<Vec3> moving;
    for (int i = std::max(0, moved_index - 1); i <= std::min(count - 1, moved_index + 1); ++i) moving.append(point_at(i));
    const auto [moving_segments, moving_edges] = polyline_segments(moving, 0, int(moving.size()) - 1);

    if (_preview_rest_index != moved_index) {
        _remove_transient(_preview_rest_ais);
        // Every segment that does not touch the moving vertex: [0, moved - 1) and [moved + 1, count - 1).
        const BRep_Builder builder;
        TopoDS_Compound rest;
        builder.MakeCompound(rest);
        _preview_rest_edges = add_polyline_segments(builder, rest, points, 0, moved_index - 1) +
                              add_polyline_segments(builder, rest, points, moved_index + 1, count - 1);
        if (_preview_rest_edges > 0) show_transient_wire(_context, _view, _preview_rest_ais, rest, style);
        _preview_rest_index = moved_index;
    }
    // A preview with no segment at all leaves the screen as it was.
    if (moving_edges + _preview_rest_edges == 0) return;
    show_transient_wire(_context, _view, _preview_ais, moving_segments, style);
    _update_transients();
}

void Vistora::_remove_drag_preview() {
    _remove_transient(_preview_ais);
    _remove_transient(_preview_rest_ais);
    _preview_rest_index.reset();
    _preview_rest_edges = 0;
}

void Vistora::_clear_polyline_temps() {
    _rotation_label->hide();
    _gizmo->hide();
    _preview_info_label->hide();
    _segment_length_label->hide();
    _hints_label->hide();
    _remove_drag_preview();
    _remove_transient(_committed_ais);
    _remove_transient(_vertices_ais);
    _update_transients();
}

void Vistora::_finish_polyline() {
    _clear_polyline_temps();
    const QList<Vec3> points = _polyline_points;
    _polyline_points.clear();
    _polyline_drawing = false;
    set_selection_enabled(true);
    if (points.size() > 1) emit polyline_drawing_completed(points);
}

void Vistora::_cancel_polyline() {
    _clear_polyline_temps();
    _polyline_points.clear();
    _polyline_drawing = false;
    set_selection_enabled(true);
    emit polyline_drawing_cancelled();
}

void Vistora::_undo_last_vertex() {
    if (_polyline_points.isEmpty()) return;
    _polyline_points.removeLast();
    if (_polyline_points.isEmpty()) {
        _gizmo->hide();
        _remove_transient(_committed_ais);
        _remove_transient(_vertices_ais);
        _update_transients();
    } else {
        // A single vertex has no segment left: its old wire must not stay on screen.
        if (_polyline_points.size() < 2) _remove_transient(_committed_ais);
        _update_vertex_markers();
        _update_committed_wire();
        // Moving the shown gizmo updates the viewer for the markers and a removed wire as well.
        _gizmo->move(_polyline_points.last());
        if (!_gizmo->is_visible()) _update_transients();
    }
    _update_hints_label();
}

}  // namespace morvela
