// Small helpers shared by the gizmo's source files: triple arithmetic, OCC conversions, projection and
// catching a construction failure as a described value.
#pragma once

#include <host/guard.h>
#include <host/pixels.h>
#include <host/transient.h>
#include <host/types.h>

#include <AIS_InteractiveContext.hxx>
#include <Precision.hxx>
#include <Quantity_Color.hxx>
#include <Standard_ConstructionError.hxx>
#include <Standard_Failure.hxx>
#include <Standard_ProgramError.hxx>
#include <V3d_View.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace morvela::gyrell_detail {

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(double s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

inline bool is_finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

//! The gizmo is drawn only about an origin within this distance of the world origin: its parts far beyond it make
//! OCC's depth range of the whole view too deep to draw or pick anything in it.
constexpr double MAX_GIZMO_COORDINATE = 1e15;

inline bool within_reach(const Vec3& v) {
    return is_finite(v) && std::abs(v.x) <= MAX_GIZMO_COORDINATE && std::abs(v.y) <= MAX_GIZMO_COORDINATE &&
           std::abs(v.z) <= MAX_GIZMO_COORDINATE;
}

//! The unit vector along v; none when v is zero or not finite. Scaled by its largest component first, so that
//! components up to the largest double do not overflow when squared.
inline std::optional<Vec3> unit(const Vec3& v) {
    if (!is_finite(v)) {
        return std::nullopt;
    }
    const double largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    if (!(largest > 0.0)) {
        return std::nullopt;
    }
    const Vec3 scaled{v.x / largest, v.y / largest, v.z / largest};
    return (1.0 / length(scaled)) * scaled;
}

//! The direction a stored frame direction is drawn and picked along: its unit vector (the frame is stored as
//! given, of any length), or the vector itself when it has none (a degenerate frame, drawn by nothing).
inline Vec3 drawn_direction(const Vec3& v) { return unit(v).value_or(v); }

//! Throws Standard_ConstructionError for a point that is not finite (OCC would carry it into its geometry).
inline gp_Pnt to_pnt(const Vec3& v) {
    if (!is_finite(v)) {
        throw Standard_ConstructionError("point is not finite");
    }
    return gp_Pnt(v.x, v.y, v.z);
}
//! Throws Standard_ConstructionError for a zero vector or one that is not finite.
inline gp_Dir to_dir(const Vec3& v) {
    if (!is_finite(v)) {
        throw Standard_ConstructionError("direction is not finite");
    }
    return gp_Dir(v.x, v.y, v.z);
}
//! Throws Standard_ConstructionError unless the three points lie apart: OCC's three-point arc leaves its status
//! unset when they coincide (a zero radius, or two equal directions).
inline void require_apart(const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c) {
    const double tolerance = Precision::Confusion();
    if (a.Distance(b) <= tolerance || a.Distance(c) <= tolerance || b.Distance(c) <= tolerance) {
        throw Standard_ConstructionError("arc points coincide");
    }
}
inline Vec3 to_vec(const gp_Dir& d) { return {d.X(), d.Y(), d.Z()}; }
inline Quantity_Color to_color(const Rgb& c) { return Quantity_Color(c.r, c.g, c.b, Quantity_TOC_RGB); }

//! Displays a gizmo part without a viewer update and without activating it for picking: the gizmo picks
//! its parts geometrically, and the host's selection sweeps leave transient objects alone.
inline void display_transient(AIS_InteractiveContext& context, const Handle(AIS_InteractiveObject)& object) {
    mark_transient(object);
    context.Display(object, 0, -1, false);
}

//! The view pixel of a world point, or none when it has none (a point that is not finite or lies behind the
//! eye): such a point never picks. A view without a window cannot project: that throws like any other
//! projection failure instead of dereferencing the missing window.
inline std::optional<QPointF> project(const Handle(V3d_View)& view, const Vec3& point) {
    if (!view->IfWindow()) {
        throw Standard_ProgramError("V3d_View has no window");
    }
    return project_to_view(view, point);
}

//! The on-screen length and unit direction from pixel a to pixel b.
struct ScreenDirection {
    double length = 0.0;
    double ux = 0.0;
    double uy = 0.0;
};

//! The direction from a to b; none when either pixel is missing or they are too far apart for a double.
inline std::optional<ScreenDirection> screen_direction(const std::optional<QPointF>& a, const std::optional<QPointF>& b) {
    if (!a || !b) {
        return std::nullopt;
    }
    const double dx = b->x() - a->x();
    const double dy = b->y() - a->y();
    const double length = std::hypot(dx, dy);
    if (!std::isfinite(length)) {
        return std::nullopt;
    }
    if (length == 0.0) {
        return ScreenDirection{};
    }
    return ScreenDirection{length, dx / length, dy / length};
}

//! Runs body; returns the description of the OCC or standard exception it threw, or none.
template <typename Body>
std::optional<QString> failure_of(Body&& body) {
    try {
        std::forward<Body>(body)();
        return std::nullopt;
    } catch (const Standard_Failure&) {
        return describe_current_exception();
    } catch (const std::exception&) {
        return describe_current_exception();
    }
}

}  // namespace morvela::gyrell_detail
