// Straight edges and polygons through points anywhere in the model, far from the origin included.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

#include <optional>
#include <vector>

namespace morvela {

//! The tolerance of the vertices of straight edges through the points: OCC's confusion distance (1e-7), or more
//! far from the origin, where the end of a line as evaluated lies further than that from the point it was made
//! through (a few units in the last place of the coordinates) and OCC's own edge makers refuse the edge.
double straight_edge_tolerance(const std::vector<gp_Pnt>& points);

//! The straight edge from a to b, or none when a or b is not finite or they coincide (closer than gp::Resolution();
//! a segment shorter than its vertices' tolerance is still made, for drawing; see polygon_wire for modelling).
std::optional<TopoDS_Edge> straight_edge(const gp_Pnt& a, const gp_Pnt& b);

//! A wire of straight edges through the points in order, one vertex shared at each corner; consecutive points
//! within straight_edge_tolerance of each other count once, and when `closed` an edge from the last point back to
//! the first closes it. A last point back on the first one is that point, and the wire is closed on it whether or
//! not `closed` asks. None when a point is not finite or fewer than two distinct points (three for a closed wire)
//! remain.
std::optional<TopoDS_Wire> polygon_wire(const std::vector<gp_Pnt>& points, bool closed = false);

}  // namespace morvela
