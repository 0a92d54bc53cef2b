// The bridge to the host: mirroring the sketch manager's shapes into the widget's own context, keeping
// selection alive, reporting selected shape IDs, and the small display API every other concern uses.
#include <plenart/plenart.h>

#include "plenart_internal.h"

#include <algorithm>

namespace morvela {

namespace {

double line_width_for(ShapeType type) {
    const auto& wires = Plenart::WIRE_SHAPE_TYPES;
    return std::find(wires.begin(), wires.end(), type) != wires.end() ? Plenart::SKETCH_LINE_WIDTH : 1.0;
}

}  // namespace

void Plenart::_on_sketch_shape_created(const QString& shape_id, const ManagedShape& ms) {
    if (ms.parent_id) return;  // child shapes are not mirrored
    display_shape(ms.shape, shape_id, ms.color, true, line_width_for(ms.shape_type));
    _reactivate_selection();
    update_display();
}

void Plenart::_on_sketch_shape_updated(const QString& shape_id, const ManagedShape& ms) {
    if (ms.parent_id) return;
    erase_shape(shape_id);
    display_shape(ms.shape, shape_id, ms.color, true, line_width_for(ms.shape_type));
    _reactivate_selection();
    update_display();
}

void Plenart::_on_sketch_shape_removed(const QString& shape_id) {
    erase_shape(shape_id);
    update_display();
}

void Plenart::_on_all_cleared() {
    if (_selection_service) _selection_service->clear_excluded();
    erase_all();
    _display_origin();
    if (_grid_visible) _display_grid();
    update_display();
}

void Plenart::_reactivate_selection() {
    if (_selection_service) _selection_service->set_mode(_selection_service->get_mode());
}

void Plenart::_emit_selection_changed() {
    if (!_view_service || !_selection_service) return;
    QStringList ids;
    for (const Handle(AIS_InteractiveObject)& object : _selection_service->get_selected_shapes()) {
        const std::optional<QString> id = _view_service->get_shape_id_for_ais_shape(object);
        if (id && !id->isEmpty()) ids.append(*id);
    }
    emit shape_selection_changed(ids);
}

void Plenart::set_selection_mode(SelectionMode mode) {
    if (_selection_service) _selection_service->set_mode(mode);
}

void Plenart::select_shapes(const QStringList& shape_ids) {
    if (!_view_service) return;
    _view_service->select_shapes(shape_ids);
    update_display();
}

std::optional<QString> Plenart::display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                              const std::optional<Rgb>& color, bool update, double width) {
    if (!_view_service) return std::nullopt;
    return _view_service->display_shape(shape, shape_id, color, update, width);
}

void Plenart::erase_shape(const QString& shape_id) {
    if (_view_service) _view_service->erase_shape(shape_id);
}

void Plenart::erase_all() {
    if (_view_service) _view_service->erase_all();
}

void Plenart::fit_all() {
    if (!_view_service) return;
    _view_service->fit_all();
    _grow_grid_to_view();
}

void Plenart::update_display() {
    if (_view_service) _view_service->redraw();
}

void Plenart::set_shape_visibility(const QString& shape_id, bool visible) {
    if (!_view_service) return;
    _view_service->set_shape_visibility(shape_id, visible, true);
    // Hiding drops the shape's selection modes and showing it again does not restore them (OCC 7.6): a
    // shown shape is activated for the current mode like a newly displayed one.
    if (visible) _reactivate_selection();
}

}  // namespace morvela
