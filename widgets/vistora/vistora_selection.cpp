// The selection surface: mode, enabling, programmatic selection and read-back, all through the selection
// service, and the report of interactive picks as shape IDs.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <QSet>

namespace morvela {

// Without a selection service the mode stays unchanged; otherwise the display is refreshed after
// the change.
void Vistora::set_selection_mode(SelectionMode mode) {
    if (!_selection_service) return;
    _selection_service->set_mode(mode);
    update_display();
}

// Polyline drawing turns selection off on start and back on when it finishes or is cancelled.
void Vistora::set_selection_enabled(bool enabled) {
    if (!_selection_service) return;
    _selection_service->set_enabled(enabled);
}

void Vistora::clear_selection() {
    if (!_selection_service) return;
    _selection_service->clear();
}

// Goes through the view service, not the selection service, so it works even when no selection
// service exists.
void Vistora::select_shapes(const QStringList& shape_ids) {
    if (!_view_service) return;
    _view_service->select_shapes(shape_ids);
}

void Vistora::select_shape(const QString& shape_id) { select_shapes(QStringList{shape_id}); }

SelectionMode Vistora::get_selection_mode() const {
    // With no selection service the mode reads as VOLUME.
    if (!_selection_service) return SelectionMode::VOLUME;
    return _selection_service->get_mode();
}

bool Vistora::is_selection_enabled() const {
    if (!_selection_service) return false;
    return _selection_service->is_enabled();
}

QList<Handle(AIS_InteractiveObject)> Vistora::get_selected_shapes() const {
    if (!_selection_service) return {};
    return _selection_service->get_selected_shapes();
}

QStringList Vistora::get_selected_shape_ids() const {
    // Both services are needed because _selected_shape_ids dereferences each without checking.
    if (!_view_service || !_selection_service) return {};
    // A whole sub-assembly may be selected: seen in a set, not by searching the list.
    QStringList ids;
    QSet<QString> seen;
    // Keeps the first occurrence in order: ids "a", "b", "a" give "a", "b".
    for (const QString& id : _selected_shape_ids()) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QList<TopoDS_Shape> Vistora::get_selected_face_shapes() const {
    if (!_selection_service) return {};
    return _selection_service->get_selected_subshapes();
}

// Objects with no ID or an empty ID are skipped, so the list can be shorter than the selection and
// can repeat IDs.
QStringList Vistora::_selected_shape_ids() const {
    QStringList ids;
    for (const Handle(AIS_InteractiveObject)& object : _selection_service->get_selected_shapes()) {
        const std::optional<QString> id = _view_service->get_shape_id_for_ais_shape(object);
        if (id && !id->isEmpty()) ids.append(*id);
    }
    return ids;
}

void Vistora::_emit_selection_changed() {
    if (!_view_service || !_selection_service) return;
    // The signal carries the IDs as collected, repeats included.
    emit shape_selection_changed(_selected_shape_ids());
}

}  // namespace morvela
