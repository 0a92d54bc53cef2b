// The sketch widget's fixed visual aids, the origin trihedron and the minor and major grid, and the
// snap-to-grid rule applied to every plane coordinate the widget produces.
#include <plenart/plenart.h>

#include "plenart_internal.h"

#include <Geom_Axis2Placement.hxx>
#include <Graphic3d_Camera.hxx>
#include <Graphic3d_TransformPers.hxx>
#include <Prs3d_DatumParts.hxx>
#include <Quantity_Color.hxx>
#include <TCollection_ExtendedString.hxx>
#include <gp_Ax2.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace morvela {

namespace {

constexpr int GRID_REFRESH_DELAY_MS = 150;
// The most lines a grid grows to on either side of the origin in each direction, so that a far zoomed-out view
// does not ask for more lines than there are pixels to draw them in.
constexpr double GRID_MAX_HALF_LINES = 1000.0;
const Quantity_Color TRIHEDRON_TEXT_COLOR(0.15, 0.15, 0.15, Quantity_TOC_RGB);

}  // namespace

void Plenart::_display_origin() {
    if (!_view_service || !_selection_service || !_sketch_service) return;
    const Vec3 u_axis = _sketch_service->plane_local_axes(_plane_props).first;
    const gp_Pnt origin(_plane_props.origin_x, _plane_props.origin_y, _plane_props.origin_z);
    const gp_Ax2 axes(origin, gp_Dir(_plane_props.normal_x, _plane_props.normal_y, _plane_props.normal_z),
                      gp_Dir(u_axis.x, u_axis.y, u_axis.z));

    Handle(AIS_Trihedron) trihedron = new AIS_Trihedron(new Geom_Axis2Placement(axes));
    trihedron->SetSize(ORIGIN_AXIS_LENGTH);
    trihedron->SetLabel(Prs3d_DP_XAxis, TCollection_ExtendedString("X"));
    trihedron->SetLabel(Prs3d_DP_YAxis, TCollection_ExtendedString("Y"));
    trihedron->SetLabel(Prs3d_DP_ZAxis, TCollection_ExtendedString("Z"));
    trihedron->SetTextColor(TRIHEDRON_TEXT_COLOR);
    // Same size on screen at every zoom, anchored at the plane origin.
    trihedron->SetTransformPersistence(new Graphic3d_TransformPers(Graphic3d_TMF_ZoomPers, origin));

    const Handle(AIS_InteractiveContext) context = _view_service->get_context();
    if (context.IsNull()) return;
    // The view service does not register the trihedron, so a redisplay (after all_cleared) must take the
    // previous one away itself rather than stack a second one on it.
    if (!_origin_trihedron.IsNull() && context->IsDisplayed(_origin_trihedron))
        context->Remove(_origin_trihedron, false);
    context->Display(trihedron, 0, -1, false);
    _selection_service->exclude_from_selection(trihedron);
    _origin_trihedron = trihedron;
    context->UpdateCurrentViewer();
}

double Plenart::_grid_extent_for_view() const {
    // The grid is a square of lines about the plane's origin. OCC keeps an orthographic view's scale on its shorter
    // side, so a view of any other aspect sees more along its longer side than a square of its scale covers: the
    // square must reach the farthest point the view shows, its centre's distance from the origin along the plane
    // plus half its diagonal.
    if (_view.IsNull() || _view->Window().IsNull()) return GRID_EXTENT;
    const Handle(Graphic3d_Camera)& camera = _view->Camera();
    const gp_XYZ size = camera->ViewDimensions();
    const gp_Vec normal(_plane_props.normal_x, _plane_props.normal_y, _plane_props.normal_z);
    gp_Vec offset(gp_Pnt(_plane_props.origin_x, _plane_props.origin_y, _plane_props.origin_z), camera->Center());
    if (normal.SquareMagnitude() > 0.0) {
        const gp_Vec unit = normal.Normalized();
        offset -= unit * offset.Dot(unit);
    }
    const double reach = offset.Magnitude() + 0.5 * std::hypot(size.X(), size.Y());
    if (!std::isfinite(reach)) return GRID_EXTENT;
    const double most = std::max(GRID_EXTENT, _grid_spacing * GRID_MAX_HALF_LINES);
    // Doublings: a zoom out rebuilds the grid now and then, not at every step.
    double extent = GRID_EXTENT;
    while (extent < reach && extent < most) extent *= 2.0;
    return std::min(extent, most);
}

void Plenart::_grow_grid_to_view() {
    if (!_grid_visible || _grid_extent_for_view() <= _grid_extent) return;
    _erase_grid();
    _display_grid();
}

void Plenart::_display_grid() {
    if (!_view_service || !_selection_service || !_grid_service) return;
    _grid_extent = _grid_extent_for_view();
    const TopoDS_Shape minor = _grid_service->create_minor_grid(_plane_props, _grid_spacing, _grid_extent);
    const TopoDS_Shape major =
        _grid_service->create_major_grid(_plane_props, _grid_spacing, GRID_MAJOR_FACTOR, _grid_extent);

    // The grid is a backdrop sized to the view, not part of the sketch: it is never picked, and fitting the view
    // leaves it out (OCC's fit skips infinite presentations), else each fit would frame the grid grown for the
    // last one.
    for (const auto& [shape, id, color] : {std::tuple{minor, GRID_MINOR_ID, GRID_MINOR_COLOR},
                                           std::tuple{major, GRID_MAJOR_ID, GRID_MAJOR_COLOR}}) {
        _view_service->display_shape(shape, id, color, false);
        if (const auto info = _view_service->get_shape_info(id)) {
            _selection_service->exclude_from_selection(info->ais_shape);
            if (!info->ais_shape.IsNull()) info->ais_shape->SetInfiniteState(true);
        }
    }

    const Handle(AIS_InteractiveContext) context = _view_service->get_context();
    if (!context.IsNull()) context->UpdateCurrentViewer();
}

void Plenart::_erase_grid() {
    if (_view_service && _selection_service) {
        for (const QString& grid_id : {GRID_MINOR_ID, GRID_MAJOR_ID}) {
            if (const auto info = _view_service->get_shape_info(grid_id))
                _selection_service->remove_excluded(info->ais_shape);
        }
    }
    erase_shape(GRID_MINOR_ID);
    erase_shape(GRID_MAJOR_ID);
}

void Plenart::_refresh_grid() {
    if (!_grid_visible) return;
    _erase_grid();
    _display_grid();
    update_display();
}

void Plenart::set_grid_visible(bool visible) {
    if (visible == _grid_visible) return;
    _grid_visible = visible;
    if (visible)
        _display_grid();
    else
        _erase_grid();
    update_display();
}

void Plenart::set_snap_enabled(bool enabled) { _snap_enabled = enabled; }

void Plenart::set_grid_spacing(double spacing) {
    // A NaN or infinite spacing would poison every snapped coordinate; it is refused like a non-positive one.
    if (!(spacing > 0.0) || !std::isfinite(spacing)) return;
    _grid_spacing = spacing;
    _grid_refresh_timer->start(GRID_REFRESH_DELAY_MS);
}

UV Plenart::_apply_snap(double u, double v) const {
    if (_snap_enabled && _grid_service) return _grid_service->snap_point(u, v, _grid_spacing);
    return UV{u, v};
}

ShapeProperties Plenart::_snap_props(const ShapeProperties& props) const {
    if (!_snap_enabled || !_grid_service) return props;
    const auto snap = [this](const UV& p) { return _grid_service->snap_point(p.u, p.v, _grid_spacing); };

    if (const auto* rectangle = std::get_if<RectangleProperties>(&props)) {
        RectangleProperties copy = *rectangle;
        const UV anchor = snap(UV{copy.local_u, copy.local_v});
        copy.local_u = anchor.u;
        copy.local_v = anchor.v;
        return copy;
    }
    if (const auto* circle = std::get_if<CircleProperties>(&props)) {
        CircleProperties copy = *circle;
        const UV centre = snap(UV{copy.local_u, copy.local_v});
        copy.local_u = centre.u;
        copy.local_v = centre.v;
        return copy;
    }
    if (const auto* line = std::get_if<LineProperties>(&props)) {
        LineProperties copy = *line;
        copy.p1 = snap(copy.p1);
        copy.p2 = snap(copy.p2);
        return copy;
    }
    if (const auto* arc = std::get_if<ArcProperties>(&props)) {
        ArcProperties copy = *arc;
        copy.start = snap(copy.start);
        copy.mid = snap(copy.mid);
        copy.end = snap(copy.end);
        return copy;
    }
    if (const auto* polyline = std::get_if<SketchPolylineProperties>(&props)) {
        SketchPolylineProperties copy = *polyline;
        QList<UV> points;
        points.reserve(polyline->points_uv.size());
        for (const UV& p : polyline->points_uv) points.append(snap(p));
        copy.points_uv = points;
        return copy;
    }
    return props;
}

}  // namespace morvela
