// The recording fakes: log the call, then answer from the public fields.
#include "recording_fakes.h"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <gp_Pnt.hxx>

namespace morvela::testing {

// A vertex is a non-null shape, so builders that default to it report success.
TopoDS_Shape small_test_shape() { return BRepBuilderAPI_MakeVertex(gp_Pnt(0.0, 0.0, 0.0)).Shape(); }

// ---- FakeViewService -------------------------------------------------------------------------------------------

void FakeViewService::must_be_resized() { log_->add("view.must_be_resized"); }
// These calls take no arguments and only log; they keep no state.
void FakeViewService::redraw() { log_->add("view.redraw"); }
void FakeViewService::setup_initial_view() { log_->add("view.setup_initial_view"); }
void FakeViewService::fit_all() { log_->add("view.fit_all"); }
void FakeViewService::update_plane_display_sizes() { log_->add("view.update_plane_display_sizes"); }

std::optional<QString> FakeViewService::display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                                      const std::optional<Rgb>& color, bool update,
                                                      std::optional<double> width) {
    // Logged with every argument, including the defaults the caller left out, so a test can check
    // the colour and width as received.
    log_->add("view.display_shape", shape, shape_id, color, update, width);
    // insert replaces a shape already under the same ID, so displaying one ID twice keeps only the
    // latest shape. The shape is stored even when display_shape_result answers nullopt.
    displayed_shapes.insert(shape_id, shape);
    // Without the hook the fake reports success by echoing the ID; a hook that returns nullopt
    // stands for a display that failed.
    return display_shape_result ? display_shape_result(shape, shape_id) : std::optional<QString>(shape_id);
}

void FakeViewService::display_plane(const QString& shape_id, const Vec3& origin, const Vec3& normal) {
    // Planes are only logged; neither displayed_shapes nor plane_ais changes.
    log_->add("view.display_plane", shape_id, origin, normal);
}

void FakeViewService::erase_shape(const QString& shape_id, bool update) {
    log_->add("view.erase_shape", shape_id, update);
    // Removing an ID that is not present changes nothing.
    displayed_shapes.remove(shape_id);
}

void FakeViewService::erase_plane(const QString& shape_id, bool update) {
    // plane_ais stays as the test set it.
    log_->add("view.erase_plane", shape_id, update);
}

void FakeViewService::erase_all() {
    log_->add("view.erase_all");
    displayed_shapes.clear();
}

std::optional<ShapeInfo> FakeViewService::get_shape_info(const QString& shape_id) const {
    log_->add("view.get_shape_info", shape_id);
    // constFind keeps the const call from detaching the map; an absent ID gives nullopt.
    const auto it = shape_infos.constFind(shape_id);
    return it != shape_infos.cend() ? std::optional<ShapeInfo>(it.value()) : std::nullopt;
}

QMap<QString, ShapeInfo> FakeViewService::get_all_shapes() const {
    log_->add("view.get_all_shapes");
    return shape_infos;
}

int FakeViewService::get_shape_count() const {
    log_->add("view.get_shape_count");
    // Counts shape_infos, not displayed_shapes, so displaying through the fake never changes the
    // count.
    return int(shape_infos.size());
}

bool FakeViewService::is_shape_visible(const QString& shape_id) const {
    log_->add("view.is_shape_visible", shape_id);
    // IDs never set fall back to default_visible. With default_visible false and visibility {"a":
    // true}, "a" answers true and "b" answers false.
    return visibility.value(shape_id, default_visible);
}

void FakeViewService::set_shape_visibility(const QString& shape_id, bool visible, bool update) {
    log_->add("view.set_shape_visibility", shape_id, visible, update);
    // Overwrites any earlier entry; update is only logged.
    visibility.insert(shape_id, visible);
}

void FakeViewService::select_shapes(const QStringList& shape_ids) { log_->add("view.select_shapes", shape_ids); }

std::optional<QString> FakeViewService::get_shape_id_for_ais_shape(const Handle(AIS_InteractiveObject)& object) const {
    log_->add("view.get_shape_id_for_ais_shape", object);
    // When set, the hook answers for every object, a null one included.
    if (shape_id_for_ais) return shape_id_for_ais(object);
    // A null object answers nullopt before the scans, so a null ais_shape or plane entry never
    // matches.
    if (object.IsNull()) return std::nullopt;
    // shape_infos is searched before plane_ais, so an object held by both answers with its
    // shape_infos key. Within a map, QMap iterates in key order, so the smallest matching key
    // wins.
    for (auto it = shape_infos.cbegin(); it != shape_infos.cend(); ++it) {
        if (it.value().ais_shape == object) return it.key();
    }
    for (auto it = plane_ais.cbegin(); it != plane_ais.cend(); ++it) {
        if (it.value() == object) return it.key();
    }
    return std::nullopt;
}

Handle(AIS_InteractiveObject) FakeViewService::get_plane_ais(const QString& shape_id) const {
    log_->add("view.get_plane_ais", shape_id);
    // QMap::value gives a default-constructed, null handle for a missing ID.
    return plane_ais.value(shape_id);
}

Handle(AIS_InteractiveContext) FakeViewService::get_context() const {
    log_->add("view.get_context");
    // Answers the handle RecordingHost's factory stored, or whatever the test put there.
    return context;
}

void FakeViewService::set_projection(ViewDirection direction) { log_->add("view.set_projection", direction); }

void FakeViewService::set_projection_type(ProjectionType projection_type) {
    log_->add("view.set_projection_type", projection_type);
}

void FakeViewService::set_display_mode(DisplayMode mode) { log_->add("view.set_display_mode", mode); }

void FakeViewService::set_background_color(const Rgb& color) { log_->add("view.set_background_color", color); }

void FakeViewService::set_background_gradient(const Rgb& color1, const Rgb& color2, Aspect_GradientFillMethod method) {
    log_->add("view.set_background_gradient", color1, color2, method);
}

void FakeViewService::set_global_transparency(double transparency, bool update) {
    log_->add("view.set_global_transparency", transparency, update);
}

// Navigation calls only log; tests read them back from the log, for example product_of_factors
// over the logged view.zoom calls.
void FakeViewService::start_rotation(int x, int y) { log_->add("view.start_rotation", x, y); }
void FakeViewService::rotate(int x, int y) { log_->add("view.rotate", x, y); }
void FakeViewService::pan(int dx, int dy) { log_->add("view.pan", dx, dy); }
void FakeViewService::zoom(double factor) { log_->add("view.zoom", factor); }
// zoom_at logs under its own name, so it is not among the view.zoom calls.
void FakeViewService::zoom_at(double factor, int x, int y) { log_->add("view.zoom_at", factor, x, y); }
void FakeViewService::turn(double angle) { log_->add("view.turn", angle); }

// ---- FakeSelectionService --------------------------------------------------------------------------------------

void FakeSelectionService::configure_selection_colors() { log_->add("selection.configure_selection_colors"); }

void FakeSelectionService::set_mode(SelectionMode new_mode) {
    log_->add("selection.set_mode", new_mode);
    // The stored mode is what get_mode answers; it starts as VOLUME.
    mode = new_mode;
}

SelectionMode FakeSelectionService::get_mode() const {
    log_->add("selection.get_mode");
    return mode;
}

void FakeSelectionService::set_enabled(bool new_enabled) {
    log_->add("selection.set_enabled", new_enabled);
    enabled = new_enabled;
}

bool FakeSelectionService::is_enabled() const {
    log_->add("selection.is_enabled");
    return enabled;
}

// Only logs; selected_shapes and selected_subshapes stay as the test set them.
void FakeSelectionService::clear() { log_->add("selection.clear"); }

void FakeSelectionService::move_to(int x, int y, const Handle(V3d_View)& view, bool redraw) {
    log_->add("selection.move_to", x, y, view, redraw);
    // With hover_at set, each move_to overwrites hovered_id, with nullopt when hover_at finds
    // nothing. Without it, hovered_id keeps what the test set.
    if (hover_at) hovered_id = hover_at(x, y);
}

std::optional<QString> FakeSelectionService::get_hovered_shape_id(const ViewService& view_service) const {
    log_->add("selection.get_hovered_shape_id", view_service);
    // The mutable pointer is the only state this const call changes; it is not owned.
    hover_view_service = &view_service;
    return hovered_id;
}

void FakeSelectionService::select(int x, int y, const Handle(V3d_View)& view, bool replace) {
    // Only logs; the selected_* answers do not change.
    log_->add("selection.select", x, y, view, replace);
}

QList<Handle(AIS_InteractiveObject)> FakeSelectionService::get_selected_shapes() const {
    log_->add("selection.get_selected_shapes");
    return selected_shapes;
}

QList<TopoDS_Shape> FakeSelectionService::get_selected_subshapes() const {
    log_->add("selection.get_selected_subshapes");
    return selected_subshapes;
}

// Priority and exclusion calls keep no state.
void FakeSelectionService::set_shape_selection_priority(const Handle(AIS_InteractiveObject)& object, int priority) {
    log_->add("selection.set_shape_selection_priority", object, priority);
}

void FakeSelectionService::exclude_from_selection(const Handle(AIS_InteractiveObject)& object) {
    log_->add("selection.exclude_from_selection", object);
}

void FakeSelectionService::remove_excluded(const Handle(AIS_InteractiveObject)& object) {
    log_->add("selection.remove_excluded", object);
}

void FakeSelectionService::clear_excluded() { log_->add("selection.clear_excluded"); }

// ---- FakeSketchService -----------------------------------------------------------------------------------------

Vec3 FakeSketchService::up_vector_for_normal(double nx, double ny, double nz) const {
    log_->add("sketch.up_vector_for_normal", nx, ny, nz);
    // The normal is ignored; the answer is always up_vector.
    return up_vector;
}

std::pair<Vec3, Vec3> FakeSketchService::plane_local_axes(const PlaneProperties& plane) const {
    log_->add("sketch.plane_local_axes", plane);
    return local_axes;
}

std::optional<UV> FakeSketchService::screen_to_plane_coords(const Handle(V3d_View)& view, const PlaneProperties& plane,
                                                            int x, int y) const {
    log_->add("sketch.screen_to_plane_coords", view, plane, x, y);
    // The hook wins over screen_to_plane_result and is given only the pixel, not the view or the
    // plane.
    return screen_to_plane ? screen_to_plane(x, y) : screen_to_plane_result;
}

TopoDS_Shape FakeSketchService::create_line_on_plane(const PlaneProperties& plane, const UV& p1, const UV& p2) const {
    log_->add("sketch.create_line_on_plane", plane, p1, p2);
    // Each builder returns its configured shape whatever the arguments; a null TopoDS_Shape stands
    // for a builder that failed.
    return line_result;
}

TopoDS_Shape FakeSketchService::create_arc_on_plane(const PlaneProperties& plane, const UV& start, const UV& mid,
                                                    const UV& end) const {
    log_->add("sketch.create_arc_on_plane", plane, start, mid, end);
    return arc_result;
}

TopoDS_Shape FakeSketchService::create_polyline_on_plane(const PlaneProperties& plane, const QList<UV>& points,
                                                         bool closed, bool filled) const {
    log_->add("sketch.create_polyline_on_plane", plane, points, closed, filled);
    return polyline_result;
}

TopoDS_Shape FakeSketchService::create_rectangle_on_plane(const PlaneProperties& plane, double u, double v,
                                                          double width, double height, bool filled) const {
    log_->add("sketch.create_rectangle_on_plane", plane, u, v, width, height, filled);
    return rectangle_result;
}

TopoDS_Shape FakeSketchService::create_circle_on_plane(const PlaneProperties& plane, double cu, double cv,
                                                       double radius, bool filled) const {
    log_->add("sketch.create_circle_on_plane", plane, cu, cv, radius, filled);
    return circle_result;
}

// ---- FakeSketchGridService -------------------------------------------------------------------------------------

TopoDS_Shape FakeSketchGridService::create_minor_grid(const PlaneProperties& plane, double spacing,
                                                      double extent) const {
    log_->add("grid.create_minor_grid", plane, spacing, extent);
    return minor_grid_result;
}

TopoDS_Shape FakeSketchGridService::create_major_grid(const PlaneProperties& plane, double spacing, int major_factor,
                                                      double extent) const {
    log_->add("grid.create_major_grid", plane, spacing, major_factor, extent);
    return major_grid_result;
}

UV FakeSketchGridService::snap_point(double u, double v, double spacing) const {
    log_->add("grid.snap_point", u, v, spacing);
    // Delegates to snap, which by default leaves the point unchanged: (3.2, 7.9) with spacing 5
    // stays (3.2, 7.9).
    return snap(u, v, spacing);
}

// ---- FakeSketchManager -----------------------------------------------------------------------------------------

FakeSketchManager::FakeSketchManager(std::shared_ptr<CallLog> log, QObject* parent)
    : SketchManager(parent), log_(std::move(log)) {}

std::optional<ManagedShape> FakeSketchManager::get_shape(const QString& shape_id) const {
    // Reads only `shapes`, which the create calls never fill, so a created ID is found only after
    // emit_created.
    log_->add("manager.get_shape", shape_id);
    const auto it = shapes.constFind(shape_id);
    return it != shapes.cend() ? std::optional<ManagedShape>(it.value()) : std::nullopt;
}

bool FakeSketchManager::update_shape(const QString& shape_id, const ShapeProperties& properties) {
    log_->add("manager.update_shape", shape_id, properties);
    // The properties are logged but not applied to `shapes`.
    return update_result;
}

std::optional<QString> FakeSketchManager::create_line(const UV& p1, const UV& p2) {
    log_->add("manager.create_line", p1, p2);
    // Each create logs its own arguments and then takes its answer from created() with its kind.
    return created(QStringLiteral("line"));
}

std::optional<QString> FakeSketchManager::create_rectangle(double u, double v, double width, double height) {
    log_->add("manager.create_rectangle", u, v, width, height);
    return created(QStringLiteral("rectangle"));
}

std::optional<QString> FakeSketchManager::create_circle(double cu, double cv, double radius) {
    log_->add("manager.create_circle", cu, cv, radius);
    return created(QStringLiteral("circle"));
}

std::optional<QString> FakeSketchManager::create_arc(const UV& start, const UV& mid, const UV& end) {
    log_->add("manager.create_arc", start, mid, end);
    return created(QStringLiteral("arc"));
}

std::optional<QString> FakeSketchManager::create_sketch_polyline(const QList<UV>& points, bool closed, bool filled) {
    log_->add("manager.create_sketch_polyline", points, closed, filled);
    return created(QStringLiteral("polyline"));
}

std::optional<QString> FakeSketchManager::created(const QString& kind) {
    // The counter is shared by all kinds and rises before the hook is consulted, so hooked calls
    // still use up a number. For example: line (no hook), then circle (hook), then arc (no hook)
    // give "line-1", the hook's answer, "arc-3".
    ++created_count_;
    if (create_result) return create_result(kind);
    return QStringLiteral("%1-%2").arg(kind).arg(created_count_);
}

void FakeSketchManager::emit_created(const ManagedShape& shape) {
    // The map is updated before the signal, so a slot that calls get_shape during the emit already
    // sees the shape.
    shapes.insert(shape.shape_id, shape);
    emit shape_created(shape.shape_id, shape);
}

void FakeSketchManager::emit_updated(const ManagedShape& shape) {
    shapes.insert(shape.shape_id, shape);
    emit shape_updated(shape.shape_id, shape);
}

void FakeSketchManager::emit_removed(const QString& shape_id) {
    // Removed before the signal, so a slot that asks for the ID gets nullopt.
    shapes.remove(shape_id);
    emit shape_removed(shape_id);
}

void FakeSketchManager::emit_cleared() {
    // Cleared before the signal, so slots see an empty map.
    shapes.clear();
    emit all_cleared();
}

// ---- FakeGeometryManager ---------------------------------------------------------------------------------------

FakeGeometryManager::FakeGeometryManager(std::shared_ptr<CallLog> log, QObject* parent)
    : GeometryManager(parent), log_(std::move(log)) {}

std::optional<ManagedShape> FakeGeometryManager::get_shape(const QString& shape_id) const {
    log_->add("geometry.get_shape", shape_id);
    const auto it = shapes.constFind(shape_id);
    return it != shapes.cend() ? std::optional<ManagedShape>(it.value()) : std::nullopt;
}

QStringList FakeGeometryManager::shape_ids() const {
    log_->add("geometry.shape_ids");
    // Returned as kept; only the emit_* helpers change `ids`.
    return ids;
}

bool FakeGeometryManager::remove_shape(const QString& shape_id) {
    log_->add("geometry.remove_shape", shape_id);
    // Without the hook, the answer is whether `shapes` holds the ID, but nothing is removed; only
    // emit_removed changes the state.
    return remove_result ? remove_result(shape_id) : shapes.contains(shape_id);
}

// Only logs; `shapes` and `ids` stay as they are.
void FakeGeometryManager::clear() { log_->add("geometry.clear"); }

void FakeGeometryManager::emit_created(const ManagedShape& shape) {
    // The contains check keeps `ids` free of duplicates. A second emit_created for a known ID
    // replaces the stored shape but keeps the ID at its first position.
    if (!ids.contains(shape.shape_id)) ids.append(shape.shape_id);
    shapes.insert(shape.shape_id, shape);
    emit shape_created(shape.shape_id, shape);
}

void FakeGeometryManager::emit_updated(const ManagedShape& shape) {
    // `ids` is left alone, so updating an unknown ID puts it in `shapes` but not in shape_ids().
    shapes.insert(shape.shape_id, shape);
    emit shape_updated(shape.shape_id, shape);
}

void FakeGeometryManager::emit_removed(const QString& shape_id) {
    shapes.remove(shape_id);
    // removeAll drops every occurrence; an absent ID leaves `ids` unchanged.
    ids.removeAll(shape_id);
    emit shape_removed(shape_id);
}

void FakeGeometryManager::emit_cleared() {
    shapes.clear();
    // Both containers are emptied before the signal, so slots see no shapes and no IDs.
    ids.clear();
    emit all_cleared();
}

// ---- RecordingHost ---------------------------------------------------------------------------------------------

struct RecordingHost::State {
    // One State is shared by RecordingHost copies, every factory lambda and every Owned fake, so
    // it lives as long as the last of them.
    std::shared_ptr<CallLog> log;
    // These are raw pointers to the latest fakes; the widget owns the fakes, and Owned nulls a
    // pointer when its fake goes.
    FakeViewService* view = nullptr;
    FakeSelectionService* selection = nullptr;
    FakeSketchService* sketch = nullptr;
    FakeSketchGridService* grid = nullptr;
    // Each hook is read when a factory runs, so a hook set later applies only to fakes created
    // afterwards.
    std::function<void(FakeViewService&)> view_setup;
    std::function<void(FakeSelectionService&)> selection_setup;
    std::function<void(FakeSketchService&)> sketch_setup;
    std::function<void(FakeSketchGridService&)> grid_setup;
};

// A fake handed to a widget: on destruction it clears the host's pointer to it, if that pointer still names it.
template <typename Fake>
class RecordingHost::Owned : public Fake {
public:
    // The slot is a pointer to a State member, so one template serves all four kinds. Construction
    // points the slot at the new fake, replacing any earlier fake of that kind.
    template <typename... Args>
    Owned(std::shared_ptr<State> state, Fake* State::*slot, Args&&... args)
        : Fake(std::forward<Args>(args)...), state_(std::move(state)), slot_(slot) {
        (*state_).*slot_ = this;
    }
    // The comparison stops an older fake from nulling the pointer to a newer one. For example:
    // view A is created, then view B (slot points to B); when A is destroyed, the slot still names
    // B.
    ~Owned() override {
        if ((*state_).*slot_ == this) (*state_).*slot_ = nullptr;
    }

private:
    // Holding the State keeps the slot writable even after the RecordingHost itself is gone.
    std::shared_ptr<State> state_;
    Fake* State::*slot_;
};

RecordingHost::RecordingHost(std::shared_ptr<CallLog> log) : state_(std::make_shared<State>()) {
    state_->log = std::move(log);
}

const std::shared_ptr<CallLog>& RecordingHost::log() const { return state_->log; }

HostServices RecordingHost::services() const {
    HostServices services;
    // The lambdas capture the shared_ptr by value, so the returned HostServices keeps working
    // after this host is destroyed.
    const std::shared_ptr<State> state = state_;
    services.view_service = [state](const Handle(V3d_View)& view, const Handle(V3d_Viewer)& viewer,
                                    const Handle(AIS_InteractiveContext)& context) -> std::unique_ptr<ViewService> {
        // The factory call is logged before the fake exists, so it precedes any call the setup
        // hook makes on the fake.
        state->log->add("host.view_service", view, viewer, context);
        // The fake is given the host's log, so its calls and the host's land in one sequence.
        auto fake = std::make_unique<Owned<FakeViewService>>(state, &State::view, state->log);
        fake->view = view;
        fake->viewer = viewer;
        fake->context = context;
        // The setup runs after the handles are stored, so it can read or override them before the
        // widget gets the fake.
        if (state->view_setup) state->view_setup(*fake);
        return fake;
    };
    services.selection_service =
        [state](const Handle(AIS_InteractiveContext)& context) -> std::unique_ptr<SelectionService> {
        state->log->add("host.selection_service", context);
        auto fake = std::make_unique<Owned<FakeSelectionService>>(state, &State::selection, state->log);
        fake->context = context;
        if (state->selection_setup) state->selection_setup(*fake);
        return fake;
    };
    services.sketch_service = [state]() -> std::unique_ptr<SketchService> {
        state->log->add("host.sketch_service");
        auto fake = std::make_unique<Owned<FakeSketchService>>(state, &State::sketch, state->log);
        if (state->sketch_setup) state->sketch_setup(*fake);
        return fake;
    };
    services.sketch_grid_service = [state](SketchService* sketch) -> std::unique_ptr<SketchGridService> {
        state->log->add("host.sketch_grid_service", static_cast<const SketchService*>(sketch));
        // The sketch pointer the widget passes is forwarded to the fake as sketch_service, which
        // does not own it.
        auto fake = std::make_unique<Owned<FakeSketchGridService>>(state, &State::grid, state->log, sketch);
        if (state->grid_setup) state->grid_setup(*fake);
        return fake;
    };
    return services;
}

// Null until the matching factory has run, and again once the widget destroys the latest fake.
FakeViewService* RecordingHost::view() const { return state_->view; }
FakeSelectionService* RecordingHost::selection() const { return state_->selection; }
FakeSketchService* RecordingHost::sketch() const { return state_->sketch; }
FakeSketchGridService* RecordingHost::grid() const { return state_->grid; }

void RecordingHost::on_view_created(std::function<void(FakeViewService&)> setup) {
    // Replaces any earlier setup; an empty function means new fakes keep their defaults.
    state_->view_setup = std::move(setup);
}
void RecordingHost::on_selection_created(std::function<void(FakeSelectionService&)> setup) {
    state_->selection_setup = std::move(setup);
}
void RecordingHost::on_sketch_created(std::function<void(FakeSketchService&)> setup) {
    state_->sketch_setup = std::move(setup);
}
void RecordingHost::on_grid_created(std::function<void(FakeSketchGridService&)> setup) {
    state_->grid_setup = std::move(setup);
}

}  // namespace morvela::testing
