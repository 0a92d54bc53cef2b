#include <host/straight_edge.h>

#include <BRep_Builder.hxx>
#include <Geom_Line.hxx>
#include <Precision.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace morvela {

namespace {

bool finite(const gp_Pnt& p) { return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z()); }

double largest_coordinate(const gp_Pnt& p) { return std::max({std::abs(p.X()), std::abs(p.Y()), std::abs(p.Z())}); }

//! The edge along the line from `start` to `end`, at the given tolerance (the vertices already carry it).
TopoDS_Edge edge_between(const TopoDS_Vertex& start, const TopoDS_Vertex& end, const gp_Pnt& a, const gp_Pnt& b,
                         double tolerance) {
    const BRep_Builder builder;
    TopoDS_Edge edge;
    builder.MakeEdge(edge, new Geom_Line(gp_Lin(a, gp_Dir(gp_Vec(a, b)))), tolerance);
    builder.Add(edge, start.Oriented(TopAbs_FORWARD));
    builder.Add(edge, end.Oriented(TopAbs_REVERSED));
    builder.Range(edge, 0.0, a.Distance(b));
    return edge;
}

TopoDS_Vertex vertex_at(const gp_Pnt& p, double tolerance) {
    TopoDS_Vertex vertex;
    BRep_Builder().MakeVertex(vertex, p, tolerance);
    return vertex;
}

}  // namespace

double straight_edge_tolerance(const std::vector<gp_Pnt>& points) {
    double largest = 0.0;
    for (const gp_Pnt& p : points) {
        largest = std::max(largest, largest_coordinate(p));
    }
    // The end evaluated on a line, start + length * direction, is off the point it was made through by a few units
    // in the last place of the coordinates and the length (the length is at most twice the largest coordinate):
    // 32 of them cover it with room to spare, and stay below OCC's confusion distance for coordinates up to 1e7.
    return std::max(Precision::Confusion(), 32.0 * DBL_EPSILON * largest);
}

std::optional<TopoDS_Edge> straight_edge(const gp_Pnt& a, const gp_Pnt& b) {
    if (!finite(a) || !finite(b)) {
        return std::nullopt;
    }
    if (!(a.Distance(b) > gp::Resolution())) {
        return std::nullopt;
    }
    const double tolerance = straight_edge_tolerance({a, b});
    return edge_between(vertex_at(a, tolerance), vertex_at(b, tolerance), a, b, tolerance);
}

std::optional<TopoDS_Wire> polygon_wire(const std::vector<gp_Pnt>& points, bool closed) {
    if (!std::all_of(points.begin(), points.end(), finite)) {
        return std::nullopt;
    }
    const double tolerance = straight_edge_tolerance(points);
    std::vector<gp_Pnt> corners;
    for (const gp_Pnt& p : points) {
        if (corners.empty() || corners.back().Distance(p) > tolerance) {
            corners.push_back(p);
        }
    }
    // A last point back on the first one closes the wire on the first vertex, asked for or not.
    if (corners.size() > 2 && corners.back().Distance(corners.front()) <= tolerance) {
        corners.pop_back();
        closed = true;
    }
    if (corners.size() < (closed ? 3U : 2U)) {
        return std::nullopt;
    }
    std::vector<TopoDS_Vertex> vertices;
    vertices.reserve(corners.size());
    for (const gp_Pnt& p : corners) {
        vertices.push_back(vertex_at(p, tolerance));
    }
    const BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    const std::size_t edges = closed ? corners.size() : corners.size() - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const std::size_t j = (i + 1) % corners.size();
        builder.Add(wire, edge_between(vertices[i], vertices[j], corners[i], corners[j], tolerance));
    }
    wire.Closed(closed);
    return wire;
}

}  // namespace morvela
