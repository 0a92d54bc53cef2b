// Frame conversion (XYZ Euler angles to and from a rotation frame) and shape manipulation with the gizmo: attaching
// it to a shape, the live preview through the shape's location, the six gizmo handlers in all three modes, and
// the increments a drag snaps to.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/standard/framed_view.h>

#include <TopLoc_Location.hxx>
#include <gp_Ax1.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace morvela {

using namespace vistora_detail;

namespace {

constexpr double DEG_PER_RAD = 180.0 / M_PI;
constexpr double GIMBAL_LOCK_COS = 1e-6;  // |cos(ry)| at or below this: ry is +-90 degrees

const Vec3 WORLD_X{1.0, 0.0, 0.0};
const Vec3 WORLD_Y{0.0, 1.0, 0.0};
const Vec3 WORLD_Z{0.0, 0.0, 1.0};

}  // namespace

std::tuple<Vec3, Vec3, Vec3> _euler_xyz_to_frame(double rx_deg, double ry_deg, double rz_deg) {
    const double rx = rx_deg / DEG_PER_RAD;
    const double ry = ry_deg / DEG_PER_RAD;
    const double rz = rz_deg / DEG_PER_RAD;
    const double cx = std::cos(rx), sx = std::sin(rx);
    const double cy = std::cos(ry), sy = std::sin(ry);
    const double cz = std::cos(rz), sz = std::sin(rz);
    const Vec3 x_dir{cy * cz, cy * sz, -sy};
    const Vec3 y_dir{sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy};
    const Vec3 z_dir{cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy};
    return {x_dir, y_dir, z_dir};
}

std::tuple<double, double, double> _frame_to_euler_xyz(const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir) {
    const double s = std::clamp(-x_dir.z, -1.0, 1.0);
    const double ry = std::asin(s);
    double rx = 0.0;
    double rz = 0.0;
    if (std::abs(std::cos(ry)) > GIMBAL_LOCK_COS) {
        rx = std::atan2(y_dir.z, z_dir.z);
        rz = std::atan2(x_dir.y, x_dir.x);
    } else {
        // Gimbal lock: the X and Z rotations share an axis; all of it goes to rx.
        rx = std::atan2(-z_dir.y, y_dir.y);
    }
    return {rx * DEG_PER_RAD, ry * DEG_PER_RAD, rz * DEG_PER_RAD};
}

void Vistora::show_shape_gizmo(const QString& shape_id, double tx, double ty, double tz, double rx_deg, double ry_deg,
                               double rz_deg) {
    if (_polyline_drawing || _polyline_edit_mode) return;
    _shape_gizmo_id = shape_id;
    const auto [x_dir, y_dir, z_dir] = _euler_xyz_to_frame(rx_deg, ry_deg, rz_deg);
    _gizmo->show(Vec3{tx, ty, tz}, x_dir, y_dir, z_dir);
    _gizmo->set_z_layer(Graphic3d_ZLayerId_Top);
}

void Vistora::hide_shape_gizmo() {
    // Hiding drops a running drag without a signal: put the previewed shape back where it was.
    if (_shape_gizmo_id && (_gizmo->is_dragging_axis() || _gizmo->is_dragging_ring())) {
        _reset_shape_gizmo_preview();
        _clear_rotation_visuals();
        _drag_ring_axis_world.reset();
        _drag_preview_origin.reset();
        if (!_context.IsNull()) _context->UpdateCurrentViewer();
    }
    _shape_gizmo_id.reset();
    if (!_polyline_drawing && !_polyline_edit_mode) _gizmo->hide();
}

void Vistora::set_snap_increments(double translation, double rotation_degrees) {
    if (!is_valid_snap_increment(translation) || !is_valid_snap_increment(rotation_degrees)) {
        const auto [old_translation, old_rotation] = get_snap_increments();
        qCWarning(vistora_log,
                  "set_snap_increments: refused translation %g and rotation %g degrees (increments must be positive "
                  "finite numbers); keeping %g and %g degrees",
                  translation, rotation_degrees, old_translation, old_rotation);
        return;
    }
    _gizmo->set_snap_increments(translation, rotation_degrees);
}

std::pair<double, double> Vistora::get_snap_increments() const {
    return {_gizmo->snap_translation(), _gizmo->snap_rotation_deg()};
}

void Vistora::_reset_shape_gizmo_preview() {
    _lower_dragged_shape();
    if (!_shape_gizmo_id || _shape_gizmo_id->isEmpty() || !_view_service || _context.IsNull()) return;
    if (const std::optional<ShapeInfo> info = _view_service->get_shape_info(*_shape_gizmo_id)) {
        _context->SetLocation(info->ais_shape, TopLoc_Location());
        _context->Redisplay(info->ais_shape, false);  // the caller updates the viewer
    }
}

void Vistora::_move_dragged_shape(const Handle(AIS_InteractiveObject)& shape, const gp_Trsf& trsf) {
    // The first step lifts the shape out of the scene (one full frame); the others redraw it alone.
    const bool lifted = shape == _lifted_shape;
    _lift_dragged_shape(shape);
    _context->SetLocation(shape, TopLoc_Location(trsf));
    std::optional<ImmediateOnlyScope> shape_only;
    if (lifted) shape_only.emplace();
    _context->Redisplay(shape, true);
}

void Vistora::_on_gizmo_axis_drag(double /*offset*/, const Vec3& preview_pt) {
    if (_shape_gizmo_id) {
        if (_view_service && !_context.IsNull()) {
            if (const std::optional<ShapeInfo> info = _view_service->get_shape_info(*_shape_gizmo_id)) {
                // The gizmo stays at the drag's start until the commit.
                const Vec3& o = _gizmo->origin();
                gp_Trsf trsf;
                trsf.SetTranslation(gp_Vec(preview_pt.x - o.x, preview_pt.y - o.y, preview_pt.z - o.z));
                _move_dragged_shape(info->ais_shape, trsf);
            }
        }
        // The readout follows the mouse rather than the projected point.
        _show_preview_info(preview_pt, _gizmo->origin(), _last_pos);
        return;
    }
    if (_polyline_edit_mode)
        _update_edit_drag_preview(preview_pt);
    else
        _update_drag_preview(preview_pt);
    _show_preview_info(preview_pt, _gizmo->origin());
}

void Vistora::_on_gizmo_axis_committed(const Vec3& new_origin) {
    const bool moved = distance(_gizmo->origin(), new_origin) > MIN_DISPLACEMENT;
    if (_shape_gizmo_id) {
        _reset_shape_gizmo_preview();
        if (moved) {
            _gizmo->move(new_origin);
            // A copy: a slot may hide the gizmo, which drops the stored ID under later slots' feet.
            const QString shape_id = *_shape_gizmo_id;
            emit shape_gizmo_translated(shape_id, new_origin.x, new_origin.y, new_origin.z);
        }
    } else if (_polyline_drawing) {
        if (moved) {
            _polyline_points.append(new_origin);
            _gizmo->move(new_origin);
            _update_committed_wire();
            _update_vertex_markers();
        }
    } else if (_polyline_edit_mode && _edit_selected_idx) {
        if (moved) {
            _polyline_points[*_edit_selected_idx] = new_origin;
            _gizmo->move(new_origin);
            _update_committed_wire();
            _update_vertex_markers();
            _update_selected_vertex_marker();
        }
    }
    _remove_drag_preview();
    _preview_info_label->hide();
    _segment_length_label->hide();
    if (!_context.IsNull()) _context->UpdateCurrentViewer();
}

void Vistora::_on_gizmo_ring_drag_started(const QString& ring_name) {
    if (!_shape_gizmo_id) return;
    if (ring_name == QLatin1String("X"))
        _drag_ring_axis_world = _gizmo->x_dir();
    else if (ring_name == QLatin1String("Y"))
        _drag_ring_axis_world = _gizmo->y_dir();
    else
        _drag_ring_axis_world = _gizmo->z_dir();
    _drag_preview_origin = _gizmo->origin();
}

void Vistora::_on_gizmo_ring_drag(const QString& ring_name, double angle_deg) {
    _show_rotation_label(ring_name, angle_deg);
    if (!_shape_gizmo_id || !_drag_ring_axis_world || !_drag_preview_origin || !_view_service || _context.IsNull())
        return;
    const std::optional<ShapeInfo> info = _view_service->get_shape_info(*_shape_gizmo_id);
    if (!info) return;
    // Always the whole rotation since the drag's start, not an increment.
    const Vec3& o = *_drag_preview_origin;
    const Vec3& a = *_drag_ring_axis_world;
    gp_Trsf trsf;
    trsf.SetRotation(gp_Ax1(gp_Pnt(o.x, o.y, o.z), gp_Dir(a.x, a.y, a.z)), angle_deg / DEG_PER_RAD);
    _move_dragged_shape(info->ais_shape, trsf);
}

void Vistora::_on_gizmo_ring_committed(const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir) {
    _rotation_label->hide();
    _drag_ring_axis_world.reset();
    _drag_preview_origin.reset();
    if (_shape_gizmo_id) {
        _reset_shape_gizmo_preview();
        const auto [rx, ry, rz] = _frame_to_euler_xyz(x_dir, y_dir, z_dir);
        const QString shape_id = *_shape_gizmo_id;  // a slot may hide the gizmo and drop the stored ID
        emit shape_gizmo_rotated(shape_id, rx, ry, rz);
        // Put the reset preview on screen, also when the host does not apply the rotation.
        if (!_context.IsNull()) _context->UpdateCurrentViewer();
    } else {
        // A polyline mode: the gizmo has taken the new frame itself.
        _update_hints_label();
    }
}

void Vistora::_on_gizmo_drag_cancelled() {
    _drag_ring_axis_world.reset();
    _drag_preview_origin.reset();
    _reset_shape_gizmo_preview();
    _remove_drag_preview();
    _preview_info_label->hide();
    _segment_length_label->hide();
    _rotation_label->hide();
    if (!_context.IsNull()) _context->UpdateCurrentViewer();
}

}  // namespace morvela
