// StandardSketchService: plane axes, pixel-to-plane conversion and the preview geometry of sketch shapes.
#include <host/standard/sketch_service.h>

#include <host/straight_edge.h>

#include "occ_helpers.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Graphic3d_Camera.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvela {
namespace {

// Below this length of the normal's XY part the normal counts as ±Z and the view's up is +Y.
constexpr double NEAR_Z_HORIZONTAL = 1e-3;
// A view ray whose direction meets the plane normal at a smaller cosine counts as parallel.
constexpr double PARALLEL_COSINE = 1e-9;

bool finite(double a) { return std::isfinite(a); }
bool finite(double a, double b, double c) { return finite(a) && finite(b) && finite(c); }
bool finite(const UV& p) { return finite(p.u) && finite(p.v); }

using standard_detail::modelable;
bool modelable(const UV& p) { return modelable(p.u) && modelable(p.v); }

//! The unit normal of the plane, or none for a zero or non-finite one.
std::optional<gp_Vec> unit_normal(const PlaneProperties& plane) {
    const gp_Vec n(plane.normal_x, plane.normal_y, plane.normal_z);
    if (!finite(n.X(), n.Y(), n.Z()) || n.Magnitude() <= gp::Resolution()) {
        return std::nullopt;
    }
    // A normal so long that its length overflows is still a direction: scaled down first, it normalises.
    const double largest = std::max({std::abs(n.X()), std::abs(n.Y()), std::abs(n.Z())});
    return (n / largest).Normalized();
}

//! The up vector for a unit normal: +Z projected onto the plane, or +Y projected for normals near ±Z.
gp_Vec up_for_unit_normal(const gp_Vec& n) {
    const gp_Vec reference = std::hypot(n.X(), n.Y()) < NEAR_Z_HORIZONTAL ? gp_Vec(0, 1, 0) : gp_Vec(0, 0, 1);
    return (reference - n * reference.Dot(n)).Normalized();
}

Vec3 to_vec3(const gp_Vec& v) { return {v.X(), v.Y(), v.Z()}; }

gp_Pnt to_world(const gp_Ax3& system, const UV& p) {
    return system.Location().Translated(gp_Vec(system.XDirection()) * p.u + gp_Vec(system.YDirection()) * p.v);
}

//! Consecutive points closer than the confusion tolerance collapse into one.
std::vector<gp_Pnt> distinct_points(const gp_Ax3& system, const QList<UV>& points) {
    std::vector<gp_Pnt> result;
    for (const UV& p : points) {
        const gp_Pnt world = to_world(system, p);
        if (result.empty() || result.back().Distance(world) > Precision::Confusion()) {
            result.push_back(world);
        }
    }
    return result;
}

//! A wire of straight edges through the points (already distinct), closed back to the first when asked; a null
//! wire when none can be made.
TopoDS_Wire sketch_wire(const std::vector<gp_Pnt>& points, bool closed) {
    return polygon_wire(points, closed).value_or(TopoDS_Wire());
}

//! The face of the sketch plane bounded by the closed wire, or a null shape when none can be made.
TopoDS_Shape planar_face(const gp_Ax3& system, const TopoDS_Wire& wire) {
    if (wire.IsNull()) {
        return {};
    }
    BRepBuilderAPI_MakeFace face(gp_Pln(system), wire, Standard_True);
    return face.IsDone() ? TopoDS_Shape(face.Face()) : TopoDS_Shape();
}

//! The area enclosed by the closed polygon, measured in the plane (shoelace formula).
double enclosed_area(const gp_Ax3& system, const std::vector<gp_Pnt>& points) {
    const gp_Vec x(system.XDirection());
    const gp_Vec y(system.YDirection());
    double twice = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const gp_Vec a(system.Location(), points[i]);
        const gp_Vec b(system.Location(), points[(i + 1) % points.size()]);
        twice += a.Dot(x) * b.Dot(y) - b.Dot(x) * a.Dot(y);
    }
    return std::abs(twice) / 2.0;
}

}  // namespace

Vec3 StandardSketchService::up_vector_for_normal(double nx, double ny, double nz) const {
    const auto n = unit_normal(PlaneProperties{0.0, 0.0, 0.0, nx, ny, nz});
    if (!n) {
        return {0.0, 1.0, 0.0};
    }
    return to_vec3(up_for_unit_normal(*n));
}

std::pair<Vec3, Vec3> StandardSketchService::plane_local_axes(const PlaneProperties& plane) const {
    const auto n = unit_normal(plane);
    if (!n) {
        return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    }
    // v is the view's up and u = v × n its right, so u × v = n and the XY plane gets u = +X, v = +Y.
    const gp_Vec v = up_for_unit_normal(*n);
    const gp_Vec u = v.Crossed(*n).Normalized();
    return {to_vec3(u), to_vec3(v)};
}

std::optional<gp_Ax3> StandardSketchService::plane_system(const PlaneProperties& plane) {
    const auto n = unit_normal(plane);
    if (!n || !modelable(plane.origin_x) || !modelable(plane.origin_y) || !modelable(plane.origin_z)) {
        return std::nullopt;
    }
    const gp_Vec u = up_for_unit_normal(*n).Crossed(*n);
    return gp_Ax3(gp_Pnt(plane.origin_x, plane.origin_y, plane.origin_z), gp_Dir(*n), gp_Dir(u));
}

std::optional<UV> StandardSketchService::screen_to_plane_coords(const Handle(V3d_View)& view,
                                                                const PlaneProperties& plane, int x, int y) const {
    if (view.IsNull()) {
        return std::nullopt;
    }
    const auto system = plane_system(plane);
    if (!system) {
        return std::nullopt;
    }
    try {
        Standard_Real px = 0, py = 0, pz = 0, dx = 0, dy = 0, dz = 0;
        view->ConvertWithProj(x, y, px, py, pz, dx, dy, dz);
        const gp_Vec direction(dx, dy, dz);
        if (!finite(px, py, pz) || !finite(dx, dy, dz) || direction.Magnitude() <= gp::Resolution()) {
            return std::nullopt;
        }
        const gp_Pnt ray_point(px, py, pz);
        const gp_Vec ray = direction.Normalized();
        const gp_Vec normal(system->Direction());
        const double cosine = ray.Dot(normal);
        if (std::abs(cosine) < PARALLEL_COSINE) {
            return std::nullopt;
        }
        const double t = gp_Vec(ray_point, system->Location()).Dot(normal) / cosine;
        const gp_Pnt hit = ray_point.Translated(ray * t);
        // A perspective ray starts at the eye: a plane behind the eye is not under the pixel.
        const Handle(Graphic3d_Camera)& camera = view->Camera();
        if (!camera.IsNull() && !camera->IsOrthographic()) {
            const gp_Pnt& eye = camera->Eye();
            if (gp_Vec(eye, hit).Dot(gp_Vec(eye, ray_point)) <= 0.0) {
                return std::nullopt;
            }
        }
        const gp_Vec offset(system->Location(), hit);
        const UV result{offset.Dot(gp_Vec(system->XDirection())), offset.Dot(gp_Vec(system->YDirection()))};
        if (!finite(result)) {
            return std::nullopt;
        }
        return result;
    } catch (const Standard_Failure&) {
        return std::nullopt;
    }
}

TopoDS_Shape StandardSketchService::create_line_on_plane(const PlaneProperties& plane, const UV& p1,
                                                         const UV& p2) const {
    const auto system = plane_system(plane);
    if (!system || !modelable(p1) || !modelable(p2)) {
        return {};
    }
    const gp_Pnt a = to_world(*system, p1);
    const gp_Pnt b = to_world(*system, p2);
    if (a.Distance(b) <= Precision::Confusion()) {
        return {};
    }
    try {
        BRepBuilderAPI_MakeEdge edge(a, b);
        return edge.IsDone() ? TopoDS_Shape(edge.Edge()) : TopoDS_Shape();
    } catch (const Standard_Failure&) {
        return {};
    }
}

TopoDS_Shape StandardSketchService::create_arc_on_plane(const PlaneProperties& plane, const UV& start, const UV& mid,
                                                        const UV& end) const {
    const auto system = plane_system(plane);
    if (!system || !modelable(start) || !modelable(mid) || !modelable(end)) {
        return {};
    }
    const gp_Pnt a = to_world(*system, start);
    const gp_Pnt b = to_world(*system, mid);
    const gp_Pnt c = to_world(*system, end);
    // Coincident points are refused here: OCC's three-point circle leaves its status unset when all three coincide.
    const double tolerance = Precision::Confusion();
    if (a.Distance(b) <= tolerance || a.Distance(c) <= tolerance || b.Distance(c) <= tolerance) {
        return {};
    }
    try {
        // Collinear points leave the maker undone.
        GC_MakeArcOfCircle arc(a, b, c);
        if (!arc.IsDone()) {
            return {};
        }
        BRepBuilderAPI_MakeEdge edge(arc.Value());
        return edge.IsDone() ? TopoDS_Shape(edge.Edge()) : TopoDS_Shape();
    } catch (const Standard_Failure&) {
        return {};
    }
}

// Zero-length segments are skipped. A closed polyline needs three distinct points (with two there is
// nothing to close and the open wire is returned); a filled one is the planar face of the closed wire,
// and a null shape when no face can be made (too few points, or no area enclosed).
TopoDS_Shape StandardSketchService::create_polyline_on_plane(const PlaneProperties& plane, const QList<UV>& points,
                                                             bool closed, bool filled) const {
    const auto system = plane_system(plane);
    if (!system) {
        return {};
    }
    for (const UV& p : points) {
        if (!modelable(p)) {
            return {};
        }
    }
    std::vector<gp_Pnt> world = distinct_points(*system, points);
    if (closed && world.size() > 2 && world.back().Distance(world.front()) <= Precision::Confusion()) {
        world.pop_back();
    }
    if (world.size() < 2) {
        return {};
    }
    const bool closable = closed && world.size() >= 3;
    if (filled && closed && !closable) {
        return {};
    }
    try {
        if (filled && closable && enclosed_area(*system, world) <= Precision::Confusion()) {
            return {};
        }
        const TopoDS_Wire wire = sketch_wire(world, closable);
        if (filled && closable) {
            return planar_face(*system, wire);
        }
        return wire;
    } catch (const Standard_Failure&) {
        return {};
    }
}

// A negative width or height extends the rectangle to the other side of (u, v); a zero one is refused.
TopoDS_Shape StandardSketchService::create_rectangle_on_plane(const PlaneProperties& plane, double u, double v,
                                                              double width, double height, bool filled) const {
    const auto system = plane_system(plane);
    if (!system || !modelable(u) || !modelable(v) || !modelable(width) || !modelable(height)) {
        return {};
    }
    if (std::abs(width) <= Precision::Confusion() || std::abs(height) <= Precision::Confusion()) {
        return {};
    }
    const double u0 = std::min(u, u + width);
    const double v0 = std::min(v, v + height);
    const double u1 = std::max(u, u + width);
    const double v1 = std::max(v, v + height);
    const std::vector<gp_Pnt> corners{to_world(*system, {u0, v0}), to_world(*system, {u1, v0}),
                                      to_world(*system, {u1, v1}), to_world(*system, {u0, v1})};
    try {
        const TopoDS_Wire wire = sketch_wire(corners, true);
        if (filled) {
            return planar_face(*system, wire);
        }
        return wire;
    } catch (const Standard_Failure&) {
        return {};
    }
}

TopoDS_Shape StandardSketchService::create_circle_on_plane(const PlaneProperties& plane, double cu, double cv,
                                                           double radius, bool filled) const {
    const auto system = plane_system(plane);
    if (!system || !modelable(cu) || !modelable(cv) || !modelable(radius) || radius <= Precision::Confusion()) {
        return {};
    }
    try {
        const gp_Ax2 axes(to_world(*system, {cu, cv}), system->Direction(), system->XDirection());
        BRepBuilderAPI_MakeEdge edge(gp_Circ(axes, radius));
        if (!edge.IsDone()) {
            return {};
        }
        if (!filled) {
            return edge.Edge();
        }
        BRepBuilderAPI_MakeWire wire(edge.Edge());
        return wire.IsDone() ? planar_face(*system, wire.Wire()) : TopoDS_Shape();
    } catch (const Standard_Failure&) {
        return {};
    }
}

}  // namespace morvela
