// The gizmo object: construction, its frame, showing and hiding, and the z-layer of its drawn objects.
// Drawing lives in gyrell_geometry.cpp, picking and dragging in gyrell_picking.cpp.
#include <gyrell/gyrell.h>

#include <host/standard/framed_view.h>

#include <QWidget>

#include <optional>

namespace morvela {

Q_LOGGING_CATEGORY(lcGyrell, "morvela.widgets.gyrell")

Gyrell::Gyrell(const Handle(AIS_InteractiveContext)& context, const Handle(V3d_View)& view, QObject* parent)
    : QObject(parent), _context(context), _view(view) {
    register_meta_types();
}

Gyrell::~Gyrell() = default;

void Gyrell::show(const Vec3& origin, const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir) {
    _origin = origin;
    _x_dir = x_dir;
    _y_dir = y_dir;
    _z_dir = z_dir;
    _is_visible = true;
    _watch_view_widget();
    _update_trihedron();
}

// The immediate-layer test runs after the rotation arc is gone but before the rings and shafts are
// cleared, because it inspects the parts still held. Run later, it would see only the trihedron.
void Gyrell::hide() {
    clear_rotation_arc();
    const bool immediate_only = !_context.IsNull() && _parts_in_immediate_layers();
    _clear_rings();
    _clear_axis_shafts();
    if (!_trihedron.IsNull() && !_context.IsNull()) {
        std::optional<ImmediateOnlyScope> scope;
        if (immediate_only) scope.emplace();
        _context->Remove(_trihedron, true);
        _trihedron.Nullify();
    }
    // Drag, pre-drag and precise-input state are all cleared, so no drag in progress outlives
    // hiding and a later show starts from an idle gizmo.
    _drag_axis.reset();
    _drag_ring_axis.reset();
    _drag_current_offset = 0.0;
    _pre_drag_x.reset();
    _pre_drag_y.reset();
    _pre_drag_z.reset();
    _end_precise_input();
    _is_visible = false;
}

// The origin is stored even while hidden. The picture follows only when visible, and a later show
// replaces it anyway.
void Gyrell::move(const Vec3& origin) {
    _origin = origin;
    if (_is_visible) {
        _update_trihedron();
    }
}

void Gyrell::set_orientation(const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir) {
    _x_dir = x_dir;
    _y_dir = y_dir;
    _z_dir = z_dir;
    if (_is_visible) {
        _update_trihedron();
    }
}

void Gyrell::reset_orientation() {
    _x_dir = Vec3{1.0, 0.0, 0.0};
    _y_dir = Vec3{0.0, 1.0, 0.0};
    _z_dir = Vec3{0.0, 0.0, 1.0};
    if (_is_visible) {
        _update_trihedron();
    }
}

// Unlike reset_orientation, this stores the frame without redrawing, even while visible. The
// stored frame appears at the next move, set_orientation, refresh or show that redraws.
void Gyrell::reset_frame(const Vec3& origin) {
    _origin = origin;
    _x_dir = Vec3{1.0, 0.0, 0.0};
    _y_dir = Vec3{0.0, 1.0, 0.0};
    _z_dir = Vec3{0.0, 0.0, 1.0};
}

void Gyrell::refresh() {
    if (_is_visible) {
        _watch_view_widget();
        _update_trihedron();
    }
}

void Gyrell::clear_rotation_arc() {
    if (_rotation_arc_ais.IsNull() || _context.IsNull()) {
        return;
    }
    _context->Remove(_rotation_arc_ais, false);
    _rotation_arc_ais.Nullify();
    _update_viewer();
}

// The id is cast straight to Graphic3d_ZLayerId. The rotation arc is not in this list; it keeps
// the layer _update_rotation_arc gives it.
void Gyrell::set_z_layer(int z_layer_id) {
    if (_context.IsNull()) {
        return;
    }
    const Handle(AIS_InteractiveObject) objects[] = {_trihedron, _ring_xy_ais, _ring_yz_ais, _ring_xz_ais,
                                                     _ax_x_ais,  _ax_y_ais,    _ax_z_ais};
    for (const Handle(AIS_InteractiveObject)& object : objects) {
        if (!object.IsNull()) {
            _context->SetZLayer(object, static_cast<Graphic3d_ZLayerId>(z_layer_id));
        }
    }
    // One viewer update after all layer changes, called directly rather than through
    // _update_viewer.
    _context->UpdateCurrentViewer();
}

}  // namespace morvela
