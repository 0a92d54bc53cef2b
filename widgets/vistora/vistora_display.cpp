// The display bridge: shape, plane, camera and background operations forwarded to the view service, and the
// four geometry-manager handlers with selection re-activation and pick priorities.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/displayed_shape.h>
#include <host/standard/framed_view.h>

#include <AIS_Plane.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Plane.hxx>
#include <Graphic3d_Camera.hxx>
#include <Standard_Failure.hxx>

#include <cmath>

namespace morvela {

namespace {

// fit_shapes: the share of the view kept clear around the framed shapes, and the least extent it frames (world
// units), so that one point still gives a usable frame.
constexpr double FIT_SHAPES_MARGIN = 0.1;
constexpr double FIT_MIN_EXTENT = 1e-3;


constexpr int PLANE_PICK_PRIORITY = 0;  // planes lose coplanar picks to real shapes
constexpr int SHAPE_PICK_PRIORITY = 5;

}  // namespace

std::optional<QString> Vistora::display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                              const std::optional<Rgb>& color, bool update) {
    if (!_view_service) return std::nullopt;
    return _view_service->display_shape(shape, shape_id, color, update);
}

void Vistora::_display_plane_managed(const ManagedShape& managed_shape) {
    if (!_view_service) return;
    const auto* props = std::get_if<PlaneProperties>(&managed_shape.properties);
    if (!props) return;
    _view_service->display_plane(managed_shape.shape_id, Vec3{props->origin_x, props->origin_y, props->origin_z},
                                 Vec3{props->normal_x, props->normal_y, props->normal_z});
}

void Vistora::erase_all() {
    if (!_view_service) return;
    _view_service->erase_all();
}

void Vistora::erase_shape(const QString& shape_id) {
    if (!_view_service) return;
    // The ID may name a shape or a plane; erasing the other kind is harmless.
    _view_service->erase_shape(shape_id, false);
    _view_service->erase_plane(shape_id, false);
    _view_service->redraw();
}

void Vistora::fit_all() {
    if (!_view_service) return;
    _view_service->fit_all();
    _view_service->update_plane_display_sizes();
    update_display();
}

void Vistora::fit_shapes(const QStringList& shape_ids) {
    if (!_view_service || _view.IsNull()) return;
    Bnd_Box box;
    for (const QString& shape_id : shape_ids) {
        // A plane is infinite to the view: its origin is what there is to frame.
        if (const Handle(AIS_Plane) plane = Handle(AIS_Plane)::DownCast(_view_service->get_plane_ais(shape_id));
            !plane.IsNull()) {
            box.Add(plane->Component()->Location());
        } else if (const std::optional<ShapeInfo> info = _view_service->get_shape_info(shape_id)) {
            box.Add(displayed_bounding_box(info->ais_shape));
        }
    }
    if (box.IsVoid()) return;
    // A single point (one vertex, one plane) has no extent to fit: give it a small one.
    if (box.SquareExtent() < FIT_MIN_EXTENT * FIT_MIN_EXTENT) box.Enlarge(FIT_MIN_EXTENT);
    const Handle(Graphic3d_Camera) before = new Graphic3d_Camera(_view->Camera());
    {
        // OCC's fit would draw a frame on the spot: the redraw below asks for the one frame.
        const DeferredRedraw deferred(_view);
        try {
            _view->FitAll(box, FIT_SHAPES_MARGIN, false);
            _view->ZFitAll();
        } catch (const Standard_Failure&) {
            _view->Camera()->Copy(before);
        }
    }
    if (!is_sound_camera(*_view->Camera())) _view->Camera()->Copy(before);
    _view_service->update_plane_display_sizes();
    update_display();
}

void Vistora::update_display() {
    if (!_view_service) return;
    _view_service->redraw();
}

void Vistora::set_projection(ViewDirection direction) {
    if (!_view_service) return;
    _view_service->set_projection(direction);
}

void Vistora::set_projection_type(ProjectionType projection_type) {
    if (!_view_service) return;
    _view_service->set_projection_type(projection_type);
    update_display();
}

void Vistora::set_display_mode(DisplayMode mode) {
    if (!_view_service) return;
    _view_service->set_display_mode(mode);
    update_display();
}

void Vistora::set_background_color(const Rgb& color) {
    if (!_view_service) return;
    if (!is_valid_color(color)) {
        qCWarning(vistora_log).noquote() << "set_background_color refused the colour" << color_text(color)
                                         << "(each channel must be a finite number from 0 to 1)";
        return;
    }
    _view_service->set_background_color(color);
}

void Vistora::set_background_gradient(const Rgb& color1, const Rgb& color2,
                                      std::optional<Aspect_GradientFillMethod> method) {
    if (!_view_service) return;
    for (const Rgb& color : {color1, color2}) {
        if (!is_valid_color(color)) {
            qCWarning(vistora_log).noquote() << "set_background_gradient refused the colour" << color_text(color)
                                             << "(each channel must be a finite number from 0 to 1)";
            return;
        }
    }
    _view_service->set_background_gradient(color1, color2, method.value_or(Aspect_GradientFillMethod_Vertical));
}

void Vistora::set_global_transparency(double transparency) {
    if (!_view_service) return;
    _view_service->set_global_transparency(transparency, /*update=*/true);
}

QMap<QString, ShapeInfo> Vistora::get_all_shapes() const {
    if (!_view_service) return {};
    return _view_service->get_all_shapes();
}

std::optional<ShapeInfo> Vistora::get_shape_info(const QString& shape_id) const {
    if (!_view_service) return std::nullopt;
    return _view_service->get_shape_info(shape_id);
}

void Vistora::set_shape_visibility(const QString& shape_id, bool visible) {
    if (!_view_service) return;
    _view_service->set_shape_visibility(shape_id, visible, true);
    // Hiding drops the shape's selection modes and showing it again does not restore them (OCC 7.6): a
    // shown shape is activated for the current mode like a newly displayed one.
    if (visible) _reactivate_selection();
    update_display();
}

bool Vistora::is_shape_visible(const QString& shape_id) const {
    if (!_view_service) return false;
    return _view_service->is_shape_visible(shape_id);
}

int Vistora::get_shape_count() const {
    if (!_view_service) return 0;
    return _view_service->get_shape_count();
}

void Vistora::_reactivate_selection() {
    if (!_selection_service) return;
    _selection_service->set_mode(_selection_service->get_mode());
}

void Vistora::_apply_shape_priority(const QString& shape_id, ShapeType shape_type) {
    if (!_selection_service || !_view_service) return;
    Handle(AIS_InteractiveObject) object;
    int priority = SHAPE_PICK_PRIORITY;
    if (shape_type == ShapeType::PLANE) {
        object = _view_service->get_plane_ais(shape_id);
        priority = PLANE_PICK_PRIORITY;
    } else if (const std::optional<ShapeInfo> info = _view_service->get_shape_info(shape_id)) {
        object = info->ais_shape;
    }
    if (!object.IsNull()) _selection_service->set_shape_selection_priority(object, priority);
}

// ---- Geometry manager handlers --------------------------------------------------------------------------------

void Vistora::on_shape_created(const QString& shape_id, const ManagedShape& managed_shape) {
    guarded(vistora_log(), "Vistora::on_shape_created", [&] {
        if (managed_shape.shape_type == ShapeType::PLANE)
            _display_plane_managed(managed_shape);
        else if (!managed_shape.shape.IsNull())
            display_shape(managed_shape.shape, shape_id, managed_shape.color, true);
        _reactivate_selection();
        _apply_shape_priority(shape_id, managed_shape.shape_type);
    });
}

void Vistora::on_shape_updated(const QString& shape_id, const ManagedShape& managed_shape) {
    guarded(vistora_log(), "Vistora::on_shape_updated", [&] {
        if (managed_shape.shape_type == ShapeType::PLANE) {
            if (_view_service) _view_service->erase_plane(shape_id, false);
            _display_plane_managed(managed_shape);
        } else if (!managed_shape.shape.IsNull()) {
            erase_shape(shape_id);
            const std::optional<QString> result = display_shape(managed_shape.shape, shape_id, managed_shape.color, true);
            // Without a view service nothing was attempted, and nothing is reported.
            if (!result && _view_service)
                qCWarning(vistora_log, "ViewService failed to redisplay shape %s after update", qUtf8Printable(shape_id));
        } else {
            erase_shape(shape_id);
        }
        _reactivate_selection();
        _apply_shape_priority(shape_id, managed_shape.shape_type);
    });
}

void Vistora::on_shape_removed(const QString& shape_id) {
    guarded(vistora_log(), "Vistora::on_shape_removed", [&] {
        if (_shape_gizmo_id == shape_id) hide_shape_gizmo();
        erase_shape(shape_id);
    });
}

void Vistora::on_all_cleared() {
    guarded(vistora_log(), "Vistora::on_all_cleared", [&] {
        hide_shape_gizmo();
        erase_all();
    });
}

}  // namespace morvela
