// Polyline editing: vertex picking within VERTEX_PICK_PX, the selected-vertex marker and gizmo, the edit preview
// on a working copy of the vertices, and confirming or cancelling the edit.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/standard/framed_view.h>

#include <QLabel>

namespace morvela {

using namespace vistora_detail;

namespace {

constexpr WireStyle EDIT_PREVIEW_WIRE{Rgb{1.0, 0.85, 0.0}, 5.0, Graphic3d_ZLayerId_Topmost};
constexpr MarkerStyle SELECTED_VERTEX_MARKER{Rgb{0.0, 1.0, 1.0}, 12.0, Graphic3d_ZLayerId_Topmost};

}  // namespace

void Vistora::set_polyline_edit(const QString& shape_id, const QList<Vec3>& points, bool enabled) {
    if (!enabled) {
        _cancel_edit();
        return;
    }
    _polyline_edit_mode = true;
    _edit_shape_id = shape_id;
    _polyline_points = points;
    _shape_gizmo_id.reset();
    _gizmo->reset_frame();
    // No gizmo and no selected-vertex marker until a vertex is chosen.
    if (_gizmo->is_visible()) _gizmo->hide();
    _remove_transient(_selected_vertex_ais);
    _edit_selected_idx.reset();
    set_selection_enabled(false);
    setFocus();
    _update_committed_wire();
    _update_vertex_markers();
    _update_hints_label();
    _update_transients();  // the markers are not drawn until then
}

std::optional<int> Vistora::_pick_vertex_screen(int sx, int sy) const {
    if (_view.IsNull() || _polyline_points.isEmpty()) return std::nullopt;
    if (!_view_bound()) return std::nullopt;
    QList<QPointF> projected;
    const double ratio = devicePixelRatioF();
    for (const Vec3& p : _polyline_points) {
        // A vertex without a pixel (not finite, behind the eye) stands infinitely far away and never picks.
        const std::optional<QPointF> pixel = project_to_view(_view, p);
        projected.append(pixel ? *pixel / ratio : QPointF(qInf(), qInf()));
    }
    return nearest_within(projected, QPointF(sx, sy), VERTEX_PICK_PX);
}

void Vistora::_select_edit_vertex(int idx) {
    if (idx < 0 || idx >= _polyline_points.size()) return;
    _edit_selected_idx = idx;
    // The gizmo keeps its orientation, so a frame turned with the rings carries over from vertex to vertex.
    const Vec3 x_dir = _gizmo->x_dir();
    const Vec3 y_dir = _gizmo->y_dir();
    const Vec3 z_dir = _gizmo->z_dir();
    _gizmo->show(_polyline_points[idx], x_dir, y_dir, z_dir);
    // Depth-tested among the scene as in the default layer, but its steps redraw only the immediate layers.
    _gizmo->set_z_layer(transient_layer(_viewer));
    _update_selected_vertex_marker();
    _update_hints_label();
}

void Vistora::_deselect_edit_vertex() {
    _edit_selected_idx.reset();
    _gizmo->hide();
    _remove_transient(_selected_vertex_ais);
    _update_transients();
    _update_hints_label();
}

void Vistora::_update_selected_vertex_marker() {
    if (_context.IsNull() || !_edit_selected_idx) return;
    show_transient_markers(_context, _selected_vertex_ais, vertex_compound({_polyline_points[*_edit_selected_idx]}),
                           SELECTED_VERTEX_MARKER, devicePixelRatioF());
    _update_transients();
}

void Vistora::_update_edit_drag_preview(const Vec3& preview_pt) {
    if (_context.IsNull() || !_edit_selected_idx || _polyline_points.size() < 2) return;
    // The working copy changes only on commit.
    _show_polyline_drag_preview(_polyline_points, *_edit_selected_idx, preview_pt, EDIT_PREVIEW_WIRE);
}

void Vistora::_clear_edit_visuals() {
    _clear_polyline_temps();
    _remove_transient(_selected_vertex_ais);
    _update_transients();
}

void Vistora::_finish_edit() {
    const QList<Vec3> points = _polyline_points;
    const std::optional<QString> shape_id = _edit_shape_id;
    _clear_edit_visuals();
    _polyline_points.clear();
    _polyline_edit_mode = false;
    _edit_shape_id.reset();
    _edit_selected_idx.reset();
    set_selection_enabled(true);
    if (shape_id && !shape_id->isEmpty() && points.size() > 1) emit polyline_edit_completed(*shape_id, points);
}

void Vistora::_cancel_edit() {
    const std::optional<QString> shape_id = _edit_shape_id;
    _clear_edit_visuals();
    _polyline_points.clear();
    _polyline_edit_mode = false;
    _edit_shape_id.reset();
    _edit_selected_idx.reset();
    set_selection_enabled(true);
    if (shape_id && !shape_id->isEmpty()) emit polyline_edit_cancelled(*shape_id);
}

}  // namespace morvela
