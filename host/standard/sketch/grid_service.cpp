// StandardSketchGridService: the minor and major grid compounds of a sketch plane, and snapping to the grid.
#include <host/standard/sketch_service.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cmath>

namespace morvela {
namespace {

// Lets an extent that is an exact multiple of the spacing keep its outermost line despite rounding.
constexpr double LINE_COUNT_SLACK = 1e-9;

bool usable_length(double value) { return std::isfinite(value) && value > 0.0; }

//! The plane's origin and unit (u, v) axes, taken from the sketch service so that the grid and the
//! sketch agree on the axes; none for an unusable plane.
struct PlaneFrame {
    gp_Pnt origin;
    gp_Vec u;
    gp_Vec v;
};

std::optional<PlaneFrame> plane_frame(const PlaneProperties& plane, const SketchService* sketch_service) {
    if (!StandardSketchService::plane_system(plane)) {
        return std::nullopt;
    }
    const StandardSketchService standard;
    const auto [u, v] = (sketch_service ? sketch_service : &standard)->plane_local_axes(plane);
    const gp_Vec gu(u.x, u.y, u.z);
    const gp_Vec gv(v.x, v.y, v.z);
    if (!std::isfinite(gu.SquareMagnitude()) || !std::isfinite(gv.SquareMagnitude()) ||
        gu.Magnitude() <= gp::Resolution() || gv.Magnitude() <= gp::Resolution()) {
        return std::nullopt;
    }
    return PlaneFrame{gp_Pnt(plane.origin_x, plane.origin_y, plane.origin_z), gu.Normalized(), gv.Normalized()};
}

//! Lines at every multiple of step within ±extent, in both directions, each spanning ±extent; a null
//! shape when the step or extent is unusable or a direction would need more than max_lines lines.
TopoDS_Shape grid_compound(const PlaneProperties& plane, const SketchService* sketch_service, double step,
                           double extent, int max_lines) {
    if (!usable_length(step) || !usable_length(extent)) {
        return {};
    }
    // Counted in doubles first: a tiny step must be refused before anything is allocated.
    const double half_count = std::floor(extent / step + LINE_COUNT_SLACK);
    if (!std::isfinite(half_count) || 2.0 * half_count + 1.0 > max_lines) {
        return {};
    }
    const auto frame = plane_frame(plane, sketch_service);
    if (!frame) {
        return {};
    }
    const int n = static_cast<int>(half_count);
    const auto at = [&](double a, double b) { return frame->origin.Translated(frame->u * a + frame->v * b); };
    try {
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        for (int i = -n; i <= n; ++i) {
            const double offset = i * step;
            builder.Add(compound, BRepBuilderAPI_MakeEdge(at(offset, -extent), at(offset, extent)).Edge());
            builder.Add(compound, BRepBuilderAPI_MakeEdge(at(-extent, offset), at(extent, offset)).Edge());
        }
        return compound;
    } catch (const Standard_Failure&) {
        return {};
    }
}

}  // namespace

StandardSketchGridService::StandardSketchGridService(SketchService* sketch_service) : sketch_service_(sketch_service) {}

// The minor grid holds every line, the major ones included, so it is a complete grid by itself; the
// major compound is drawn over it.
TopoDS_Shape StandardSketchGridService::create_minor_grid(const PlaneProperties& plane, double spacing,
                                                          double extent) const {
    return grid_compound(plane, sketch_service_, spacing, extent, MAX_LINES_PER_DIRECTION);
}

TopoDS_Shape StandardSketchGridService::create_major_grid(const PlaneProperties& plane, double spacing,
                                                          int major_factor, double extent) const {
    if (major_factor <= 0 || !usable_length(spacing)) {
        return {};
    }
    return grid_compound(plane, sketch_service_, spacing * major_factor, extent, MAX_LINES_PER_DIRECTION);
}

// Rounds half away from zero (std::round) on both axes.
UV StandardSketchGridService::snap_point(double u, double v, double spacing) const {
    if (!usable_length(spacing)) {
        return {u, v};
    }
    const auto snap = [spacing](double a) {
        if (!std::isfinite(a)) {
            return a;
        }
        const double snapped = std::round(a / spacing) * spacing;
        return std::isfinite(snapped) ? snapped : a;
    };
    return {snap(u), snap(v)};
}

}  // namespace morvela
