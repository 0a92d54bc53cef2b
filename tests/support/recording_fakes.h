// Recording fakes of the host interfaces: every call is logged with its arguments into a shared CallLog, and every
// answer is whatever the test set in the public fields (defaults noted beside each field).
#pragma once

#include "call_log.h"

#include <host/managers.h>
#include <host/services.h>
#include <host/types.h>

#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace morvela::testing {

//! A small non-null shape (a vertex at the origin): what the fake builders return unless told otherwise.
TopoDS_Shape small_test_shape();

//! Logs as "view.<method>".
class FakeViewService : public ViewService {
public:
    explicit FakeViewService(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}

    const std::shared_ptr<CallLog>& log() const { return log_; }

    // What the factory was given (set by RecordingHost); get_context() answers `context`.
    Handle(V3d_View) view;
    Handle(V3d_Viewer) viewer;
    Handle(AIS_InteractiveContext) context;

    //! Answer of display_shape; empty: the given ID.
    std::function<std::optional<QString>(const TopoDS_Shape& shape, const QString& shape_id)> display_shape_result;
    //! Kept by the calls: display_shape stores the shape under its ID, erase_shape removes it, erase_all clears.
    QMap<QString, TopoDS_Shape> displayed_shapes;
    //! Answers get_shape_info, get_all_shapes and get_shape_count.
    QMap<QString, ShapeInfo> shape_infos;
    //! Answers get_plane_ais (null for an absent ID).
    QMap<QString, Handle(AIS_InteractiveObject)> plane_ais;
    //! Answers get_shape_id_for_ais_shape; empty: the ID under which shape_infos or plane_ais holds the object.
    std::function<std::optional<QString>(const Handle(AIS_InteractiveObject)&)> shape_id_for_ais;
    //! Kept by set_shape_visibility; is_shape_visible answers default_visible for IDs not in it.
    QMap<QString, bool> visibility;
    bool default_visible = true;

    void must_be_resized() override;
    void redraw() override;
    void setup_initial_view() override;
    void fit_all() override;
    void update_plane_display_sizes() override;

    std::optional<QString> display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                         const std::optional<Rgb>& color = std::nullopt, bool update = true,
                                         std::optional<double> width = std::nullopt) override;
    void display_plane(const QString& shape_id, const Vec3& origin, const Vec3& normal) override;
    void erase_shape(const QString& shape_id, bool update = true) override;
    void erase_plane(const QString& shape_id, bool update = true) override;
    void erase_all() override;

    std::optional<ShapeInfo> get_shape_info(const QString& shape_id) const override;
    QMap<QString, ShapeInfo> get_all_shapes() const override;
    int get_shape_count() const override;
    bool is_shape_visible(const QString& shape_id) const override;
    void set_shape_visibility(const QString& shape_id, bool visible, bool update = true) override;
    void select_shapes(const QStringList& shape_ids) override;
    std::optional<QString> get_shape_id_for_ais_shape(const Handle(AIS_InteractiveObject)& object) const override;
    Handle(AIS_InteractiveObject) get_plane_ais(const QString& shape_id) const override;
    Handle(AIS_InteractiveContext) get_context() const override;

    void set_projection(ViewDirection direction) override;
    void set_projection_type(ProjectionType projection_type) override;
    void set_display_mode(DisplayMode mode) override;
    void set_background_color(const Rgb& color) override;
    void set_background_gradient(const Rgb& color1, const Rgb& color2, Aspect_GradientFillMethod method) override;
    void set_global_transparency(double transparency, bool update = true) override;

    void start_rotation(int x, int y) override;
    void rotate(int x, int y) override;
    void pan(int dx, int dy) override;
    void zoom(double factor) override;
    void zoom_at(double factor, int x, int y) override;
    void turn(double angle) override;

private:
    std::shared_ptr<CallLog> log_;
};

//! Logs as "selection.<method>".
class FakeSelectionService : public SelectionService {
public:
    explicit FakeSelectionService(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}

    const std::shared_ptr<CallLog>& log() const { return log_; }

    //! What the factory was given (set by RecordingHost).
    Handle(AIS_InteractiveContext) context;

    //! Kept by set_mode / set_enabled, answered by get_mode / is_enabled.
    SelectionMode mode = SelectionMode::VOLUME;
    bool enabled = true;
    //! Answer of get_hovered_shape_id.
    std::optional<QString> hovered_id;
    //! When set, move_to replaces hovered_id with hover_at(x, y).
    std::function<std::optional<QString>(int x, int y)> hover_at;
    //! The view service passed to the latest get_hovered_shape_id (logged only as "view-service").
    mutable const ViewService* hover_view_service = nullptr;
    //! Answers of get_selected_shapes / get_selected_subshapes.
    QList<Handle(AIS_InteractiveObject)> selected_shapes;
    QList<TopoDS_Shape> selected_subshapes;

    void configure_selection_colors() override;
    void set_mode(SelectionMode mode) override;
    SelectionMode get_mode() const override;
    void set_enabled(bool enabled) override;
    bool is_enabled() const override;
    void clear() override;
    void move_to(int x, int y, const Handle(V3d_View)& view, bool redraw = true) override;
    std::optional<QString> get_hovered_shape_id(const ViewService& view_service) const override;
    void select(int x, int y, const Handle(V3d_View)& view, bool replace = true) override;
    QList<Handle(AIS_InteractiveObject)> get_selected_shapes() const override;
    QList<TopoDS_Shape> get_selected_subshapes() const override;
    void set_shape_selection_priority(const Handle(AIS_InteractiveObject)& object, int priority) override;
    void exclude_from_selection(const Handle(AIS_InteractiveObject)& object) override;
    void remove_excluded(const Handle(AIS_InteractiveObject)& object) override;
    void clear_excluded() override;

private:
    std::shared_ptr<CallLog> log_;
};

//! Logs as "sketch.<method>".
class FakeSketchService : public SketchService {
public:
    explicit FakeSketchService(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}

    const std::shared_ptr<CallLog>& log() const { return log_; }

    //! Answer of up_vector_for_normal.
    Vec3 up_vector{0.0, 1.0, 0.0};
    //! Answer of plane_local_axes (u, v).
    std::pair<Vec3, Vec3> local_axes{Vec3{1.0, 0.0, 0.0}, Vec3{0.0, 1.0, 0.0}};
    //! Answer of screen_to_plane_coords; screen_to_plane, when set, computes it from the pixel instead.
    std::optional<UV> screen_to_plane_result;
    std::function<std::optional<UV>(int x, int y)> screen_to_plane;
    //! Answers of the builders (default small_test_shape(); set a null TopoDS_Shape() to fail).
    TopoDS_Shape line_result = small_test_shape();
    TopoDS_Shape arc_result = small_test_shape();
    TopoDS_Shape polyline_result = small_test_shape();
    TopoDS_Shape rectangle_result = small_test_shape();
    TopoDS_Shape circle_result = small_test_shape();

    Vec3 up_vector_for_normal(double nx, double ny, double nz) const override;
    std::pair<Vec3, Vec3> plane_local_axes(const PlaneProperties& plane) const override;
    std::optional<UV> screen_to_plane_coords(const Handle(V3d_View)& view, const PlaneProperties& plane, int x,
                                             int y) const override;

    TopoDS_Shape create_line_on_plane(const PlaneProperties& plane, const UV& p1, const UV& p2) const override;
    TopoDS_Shape create_arc_on_plane(const PlaneProperties& plane, const UV& start, const UV& mid,
                                     const UV& end) const override;
    TopoDS_Shape create_polyline_on_plane(const PlaneProperties& plane, const QList<UV>& points, bool closed = false,
                                          bool filled = false) const override;
    TopoDS_Shape create_rectangle_on_plane(const PlaneProperties& plane, double u, double v, double width,
                                           double height, bool filled = false) const override;
    TopoDS_Shape create_circle_on_plane(const PlaneProperties& plane, double cu, double cv, double radius,
                                        bool filled = false) const override;

private:
    std::shared_ptr<CallLog> log_;
};

//! Logs as "grid.<method>".
class FakeSketchGridService : public SketchGridService {
public:
    explicit FakeSketchGridService(std::shared_ptr<CallLog> log = std::make_shared<CallLog>(),
                                   SketchService* sketch = nullptr)
        : sketch_service(sketch), log_(std::move(log)) {}

    const std::shared_ptr<CallLog>& log() const { return log_; }

    //! The sketch service the factory was given.
    SketchService* sketch_service = nullptr;
    //! Answers of the grid builders (default small_test_shape()).
    TopoDS_Shape minor_grid_result = small_test_shape();
    TopoDS_Shape major_grid_result = small_test_shape();
    //! Answer of snap_point (default: the point unchanged).
    std::function<UV(double u, double v, double spacing)> snap = [](double u, double v, double) { return UV{u, v}; };

    TopoDS_Shape create_minor_grid(const PlaneProperties& plane, double spacing, double extent = 500.0) const override;
    TopoDS_Shape create_major_grid(const PlaneProperties& plane, double spacing, int major_factor = 5,
                                   double extent = 500.0) const override;
    UV snap_point(double u, double v, double spacing) const override;

private:
    std::shared_ptr<CallLog> log_;
};

//! Logs as "manager.<method>". The emit_* helpers keep `shapes` in step with the signal they emit.
class FakeSketchManager : public SketchManager {
    Q_OBJECT
public:
    explicit FakeSketchManager(std::shared_ptr<CallLog> log = std::make_shared<CallLog>(), QObject* parent = nullptr);

    const std::shared_ptr<CallLog>& log() const { return log_; }

    //! Answers get_shape.
    QMap<QString, ManagedShape> shapes;
    //! Answer of update_shape.
    bool update_result = true;
    //! Answer of the create operations, given the kind ("line", "rectangle", "circle", "arc", "polyline");
    //! empty: a generated "<kind>-<n>", n counting all creates from 1.
    std::function<std::optional<QString>(const QString& kind)> create_result;

    std::optional<ManagedShape> get_shape(const QString& shape_id) const override;
    bool update_shape(const QString& shape_id, const ShapeProperties& properties) override;
    std::optional<QString> create_line(const UV& p1, const UV& p2) override;
    std::optional<QString> create_rectangle(double u, double v, double width, double height) override;
    std::optional<QString> create_circle(double cu, double cv, double radius) override;
    std::optional<QString> create_arc(const UV& start, const UV& mid, const UV& end) override;
    std::optional<QString> create_sketch_polyline(const QList<UV>& points, bool closed = false,
                                                  bool filled = false) override;

    //! Stores the shape under its ID and emits shape_created.
    void emit_created(const ManagedShape& shape);
    //! Stores the shape under its ID and emits shape_updated.
    void emit_updated(const ManagedShape& shape);
    //! Forgets the ID and emits shape_removed.
    void emit_removed(const QString& shape_id);
    //! Forgets every shape and emits all_cleared.
    void emit_cleared();

private:
    std::optional<QString> created(const QString& kind);

    std::shared_ptr<CallLog> log_;
    int created_count_ = 0;
};

//! Logs as "geometry.<method>". The emit_* helpers keep `shapes` and `ids` in step with the signal they emit.
class FakeGeometryManager : public GeometryManager {
    Q_OBJECT
public:
    explicit FakeGeometryManager(std::shared_ptr<CallLog> log = std::make_shared<CallLog>(),
                                 QObject* parent = nullptr);

    const std::shared_ptr<CallLog>& log() const { return log_; }

    //! Answer get_shape and shape_ids (IDs in creation order).
    QMap<QString, ManagedShape> shapes;
    QStringList ids;
    //! Answer of remove_shape; empty: whether `shapes` holds the ID. Neither remove_shape nor clear changes state.
    std::function<bool(const QString& shape_id)> remove_result;

    std::optional<ManagedShape> get_shape(const QString& shape_id) const override;
    QStringList shape_ids() const override;
    bool remove_shape(const QString& shape_id) override;
    void clear() override;

    //! Stores the shape (appending a new ID to `ids`) and emits shape_created.
    void emit_created(const ManagedShape& shape);
    //! Stores the shape and emits shape_updated.
    void emit_updated(const ManagedShape& shape);
    //! Forgets the ID and emits shape_removed.
    void emit_removed(const QString& shape_id);
    //! Forgets every shape and emits all_cleared.
    void emit_cleared();

private:
    std::shared_ptr<CallLog> log_;
};

//! Builds HostServices whose factories create the fakes on one shared log and logs each factory call as
//! "host.<factory>". The widget owns the fakes it is given; the pointers below follow the latest fake of each
//! kind and turn null when the widget destroys it. Copies share the same state.
class RecordingHost {
public:
    explicit RecordingHost(std::shared_ptr<CallLog> log = std::make_shared<CallLog>());

    const std::shared_ptr<CallLog>& log() const;

    //! All four factories; clear a member of the result to leave that service absent.
    HostServices services() const;

    FakeViewService* view() const;
    FakeSelectionService* selection() const;
    FakeSketchService* sketch() const;
    FakeSketchGridService* grid() const;

    //! Run on each new fake right after the factory created it (before the widget sees it), to set answers.
    void on_view_created(std::function<void(FakeViewService&)> setup);
    void on_selection_created(std::function<void(FakeSelectionService&)> setup);
    void on_sketch_created(std::function<void(FakeSketchService&)> setup);
    void on_grid_created(std::function<void(FakeSketchGridService&)> setup);

private:
    struct State;
    template <typename Fake>
    class Owned;

    std::shared_ptr<State> state_;
};

}  // namespace morvela::testing
