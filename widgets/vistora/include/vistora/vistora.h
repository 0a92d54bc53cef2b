// Vistora: the 3D viewer widget. It owns its OCC stack, shows the host's shapes and planes, navigates the camera,
// picks, manipulates shapes with its gizmo, draws and edits 3D polylines and shows floating readouts.
#pragma once

#include <gyrell/gyrell.h>

#include <host/host.h>
#include <host/standard/motion_budget.h>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <Aspect_GradientFillMethod.hxx>
#include <Aspect_Window.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>
#include <gp_Trsf.hxx>

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class QLabel;
class QNativeGestureEvent;

namespace morvela {

namespace vistora_detail {
struct WireStyle;
}

//! Pick radius for polyline vertices in edit mode, pixels.
constexpr int VERTEX_PICK_PX = 18;

//! The frame (x_dir, y_dir, z_dir) of XYZ Euler angles in degrees: the columns of R = Rz(rz) * Ry(ry) * Rx(rx).
std::tuple<Vec3, Vec3, Vec3> _euler_xyz_to_frame(double rx_deg, double ry_deg, double rz_deg);
//! The XYZ Euler angles (rx, ry, rz) in degrees of a frame; at gimbal lock (ry = +-90) rz is 0.
std::tuple<double, double, double> _frame_to_euler_xyz(const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir);

//! The 3D viewer widget: shows the host's shapes and reference planes, orbits, pans and zooms, highlights and
//! picks by selection mode, moves and rotates a shape with its gizmo, draws and edits 3D polylines.
//! Pixel positions are logical widget pixels, points are world units, angles degrees. See @ref vistora_page.
class Vistora : public QWidget {
    Q_OBJECT

public:
    // ---- Hint texts of the polyline modes ------------------------------------------------------------------
    //!@{
    //! Texts of the hint box: the first vertex of a polyline, its next vertices, an edit without and with a vertex
    //! selected.
    static inline const QString HINTS_FIRST = QStringLiteral(
        "Left-click              Place first point\n"
        "Double-click            Finish polyline\n"
        "Esc                     Cancel");
    static inline const QString HINTS_NORMAL = QStringLiteral(
        "Drag X/Y/Z arrow        Move along axis\n"
        "Drag XY/YZ/XZ ring      Rotate around axis\n"
        "Double-click            Finish polyline\n"
        "Backspace               Undo vertex\n"
        "R                       Reset gizmo orientation\n"
        "Esc                     Cancel");
    static inline const QString HINTS_EDIT_SELECT = QStringLiteral(
        "Click vertex            Select to move\n"
        "Double-click            Confirm edits\n"
        "Esc                     Cancel");
    static inline const QString HINTS_EDIT_MOVE = QStringLiteral(
        "Drag X/Y/Z arrow        Move vertex along axis\n"
        "Drag ring               Rotate gizmo frame\n"
        "R                       Reset gizmo orientation\n"
        "Click another vertex    Switch selection\n"
        "Double-click            Confirm edits\n"
        "Esc                     Cancel");
    //!@}

    //! Builds the widget and its own OCC stack; the view is bound to the native window on first show.
    //! Throws std::runtime_error("Viewer failed to initialize") or ("Context failed to initialize").
    //! An empty member of services leaves that service absent, and what needs it then does nothing.
    explicit Vistora(QWidget* parent = nullptr, HostServices services = HostServices::standard());
    //! Releases the OCC stack, the services, the gizmo and the overlays.
    ~Vistora() override;

    // ---- Accessors -----------------------------------------------------------------------------------------
    //!@{
    //! The widget's own OCC objects and services, as they are (services may be null when absent).
    Handle(AIS_InteractiveContext) get_context() const { return _context; }
    Handle(V3d_View) get_view() const { return _view; }
    Handle(V3d_Viewer) get_viewer() const { return _viewer; }
    SelectionService* get_selection_service() const { return _selection_service.get(); }
    ViewService* get_view_service() const { return _view_service.get(); }
    //!@}

    //! Null: Qt never paints over the OCC surface.
    QPaintEngine* paintEngine() const override { return nullptr; }

    // ---- Display (vistora_display.cpp); each does nothing (or answers the neutral value) without a view service
    //! Displays the shape under the ID; returns the service's answer (the ID, or none when it failed).
    std::optional<QString> display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                         const std::optional<Rgb>& color = std::nullopt, bool update = true);
    //! Removes everything the view service holds.
    void erase_all();
    //! Removes the shape or plane of the ID, then redraws once.
    void erase_shape(const QString& shape_id);
    //! Frames everything displayed, resizes the planes to the new scale and redraws.
    void fit_all();
    //! Frames the shapes and planes of the IDs (unknown IDs are ignored; none known does nothing), resizes the
    //! planes to the new scale and redraws.
    void fit_shapes(const QStringList& shape_ids);
    //! Redraws the view.
    void update_display();
    //! Turns the camera to a standard direction (no redraw of its own).
    void set_projection(ViewDirection direction);
    //! Switches between perspective and orthographic projection and redraws.
    void set_projection_type(ProjectionType projection_type = ProjectionType::PERSPECTIVE);
    //! Draws all shapes in the display mode and redraws.
    void set_display_mode(DisplayMode mode = DisplayMode::SHADED);
    //! A solid background (any gradient cleared).
    void set_background_color(const Rgb& color);
    //! A two-colour background; no method means a vertical gradient with color1 at the top.
    void set_background_gradient(const Rgb& color1, const Rgb& color2,
                                 std::optional<Aspect_GradientFillMethod> method = std::nullopt);
    //! Transparency of all shapes, 0 = opaque, 1 = fully transparent.
    void set_global_transparency(double transparency);
    //! Multisampling anti-aliasing with the number of samples, 0 = off (the default); redraws. A count the OpenGL
    //! context cannot give (negative, or more than its maximum) is refused with a warning and the old one kept.
    void set_antialiasing(int samples);
    //! The multisampling samples set, 0 when off.
    int get_antialiasing() const;
    //! Writes a picture of the view to path, PNG or JPEG by the suffix, drawn off screen at width x height pixels
    //! (0: the view's size in device pixels, what the window shows). Throws std::invalid_argument for an unknown
    //! suffix or size, std::runtime_error naming the path and the reason when the view cannot be drawn or the file
    //! not written.
    void save_image(const QString& path, int width = 0, int height = 0);
    //! Every displayed shape by ID; empty without a view service.
    QMap<QString, ShapeInfo> get_all_shapes() const;
    //! The shape's display record, or none.
    std::optional<ShapeInfo> get_shape_info(const QString& shape_id) const;
    //! Shows or hides a shape and redraws.
    void set_shape_visibility(const QString& shape_id, bool visible);
    //! Whether the shape is shown; false without a view service.
    bool is_shape_visible(const QString& shape_id) const;
    //! How many shapes are displayed; 0 without a view service.
    int get_shape_count() const;

    // ---- Selection (vistora_selection.cpp); each does nothing (or answers the fallback) without its service
    //! Sets what a click picks and redraws.
    void set_selection_mode(SelectionMode mode);
    //! Turns click picking and hover highlighting on or off.
    void set_selection_enabled(bool enabled);
    //! Clears the selection without a signal.
    void clear_selection();
    //! Makes these shapes the selection, without a signal.
    void select_shapes(const QStringList& shape_ids);
    //! Makes this shape the selection, without a signal.
    void select_shape(const QString& shape_id);
    //! The current selection mode; VOLUME without a selection service.
    SelectionMode get_selection_mode() const;
    //! Whether picking is on; false without a selection service.
    bool is_selection_enabled() const;
    //! The selected interactive objects in selection order; empty without a selection service.
    QList<Handle(AIS_InteractiveObject)> get_selected_shapes() const;
    //! The IDs of the selected shapes in selection order, each once (several faces of one shape give its ID
    //! once); empty without a view or selection service.
    QStringList get_selected_shape_ids() const;
    //! The selected sub-shapes (faces in SURFACE mode) as OCC shapes; empty without a selection service.
    QList<TopoDS_Shape> get_selected_face_shapes() const;

    // ---- Shape manipulation (vistora_manipulation.cpp) --------------------------------------------------------
    //! Attaches the gizmo to a shape at (tx, ty, tz) oriented by XYZ Euler angles in degrees; refused while a
    //! polyline mode runs.
    void show_shape_gizmo(const QString& shape_id, double tx, double ty, double tz, double rx_deg, double ry_deg,
                          double rz_deg);
    //! Detaches the gizmo from its shape; hides it unless a polyline mode owns it.
    void hide_shape_gizmo();
    //! Sets the increments a gizmo drag snaps to while Ctrl is held: distances along an arrow to multiples of
    //! translation (world units), ring angles to multiples of rotation_degrees. Zero, negative or non-finite
    //! values are refused with a warning and the old ones kept. Defaults: 1.0 and 15 degrees.
    void set_snap_increments(double translation, double rotation_degrees);
    //! The snapping increments: (translation in world units, rotation in degrees).
    std::pair<double, double> get_snap_increments() const;

    // ---- Frames while the camera moves (vistora_motion.cpp) ---------------------------------------------------
    //! How the viewer draws during an orbit, pan, wheel zoom or touchpad gesture: when a full frame takes longer
    //! than the settings' budget, parts small on screen are drawn as their boxes until the camera is still (see
    //! MotionDetail for the settings and their defaults). Settings it cannot use are refused with a warning and the
    //! old ones kept.
    void set_motion_detail(const MotionDetail& detail);
    //! The settings of the frames while the camera moves.
    MotionDetail get_motion_detail() const;
    //! The viewer's motion budget: whether a motion runs, the culling size of the last frame, the frames drawn.
    const MotionBudget* get_motion_budget() const { return _motion.get(); }

    // ---- Polyline modes (vistora_polyline.cpp, vistora_edit.cpp) -----------------------------------------------
    //! Starts drawing a polyline, or cancels the drawing (always emitting polyline_drawing_cancelled).
    void set_polyline_drawing(bool enabled);
    //! Starts editing a copy of a polyline's vertices, or cancels the edit.
    void set_polyline_edit(const QString& shape_id, const QList<Vec3>& points, bool enabled);

    // ---- Host accessors (vistora_pixels.cpp for the conversions): read-only; none where there is no answer,
    // ---- never an exception for a view without a window
    //! Whether a polyline is being drawn (from set_polyline_drawing(true) until it is finished or cancelled).
    bool is_drawing_polyline() const { return _polyline_drawing; }
    //! Whether a polyline is being edited (from set_polyline_edit(..., true) until it is confirmed or cancelled).
    bool is_editing_polyline() const { return _polyline_edit_mode; }
    //! The shape the gizmo was attached to by show_shape_gizmo, or none.
    std::optional<QString> get_shape_gizmo_id() const { return _shape_gizmo_id; }
    //! The vertices of the polyline being drawn (those placed so far) or edited (the working copy); empty when
    //! neither mode runs.
    QList<Vec3> get_polyline_points() const { return _polyline_points; }
    //! The widget pixel (logical, not rounded) where a world point is drawn; none while the view has no window,
    //! for a point that is not finite and for one behind the eye.
    std::optional<QPointF> world_to_widget(const Vec3& point) const;
    //! The nearest point of a displayed shape's surface under the widget pixel (logical); none when no shape is
    //! there or the view has no window.
    std::optional<Vec3> widget_to_world(double x, double y) const;

public slots:
    // ---- Geometry manager handlers (vistora_display.cpp); each body runs inside the error boundary ------------
    //! Displays a new shape (a PLANE as a reference plane), re-activates selection and sets its pick priority.
    void on_shape_created(const QString& shape_id, const morvela::ManagedShape& managed_shape);
    //! Erases and redisplays the shape under its ID, then re-activates selection and sets its pick priority.
    void on_shape_updated(const QString& shape_id, const morvela::ManagedShape& managed_shape);
    //! Erases the shape; the shape gizmo leaves it first when it carries it.
    void on_shape_removed(const QString& shape_id);
    //! Hides the shape gizmo and erases everything displayed.
    void on_all_cleared();

signals:
    //! A click changed the selection: the selected shape IDs in selection order (empty when cleared).
    void shape_selection_changed(const QStringList& shape_ids);
    //! A right click without a drag: the selected shape IDs after the click, and the click's global screen position
    //! for the host's menu.
    void context_menu_requested(const QStringList& shape_ids, const QPoint& global_pos);
    //! A double click finished the drawn polyline: its vertices in world units (at least two).
    void polyline_drawing_completed(const QList<morvela::Vec3>& points);
    //! The drawing mode ended without a polyline (Escape, or set_polyline_drawing(false)).
    void polyline_drawing_cancelled();
    //! A double click confirmed the edit: the shape's ID and its new vertices in world units.
    void polyline_edit_completed(const QString& shape_id, const QList<morvela::Vec3>& points);
    //! The edit of the shape ended without changes (Escape, or set_polyline_edit(..., false)).
    void polyline_edit_cancelled(const QString& shape_id);
    //! An arrow drag of the shape gizmo was released: the shape's new position (x, y, z), world units.
    void shape_gizmo_translated(const QString& shape_id, double x, double y, double z);
    //! A ring drag of the shape gizmo was released: the shape's new orientation as XYZ Euler angles in degrees.
    void shape_gizmo_rotated(const QString& shape_id, double rx_deg, double ry_deg, double rz_deg);

protected:
    // ---- Qt overrides (each body runs inside the error boundary) -------------------------------------------
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    //! Touchpad gestures, and the drawn sizes re-applied when the widget moves to a screen of another ratio.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    //! Zooms, pans or turns the camera for a touchpad gesture; returns whether the gesture was taken.
    bool _gesture_event(QNativeGestureEvent& event);

    // ---- Camera motion (vistora_motion.cpp) ----------------------------------------------------------------------
    //! A camera step of an orbit, pan, zoom or gesture: frames may be coarse until the camera is still.
    void _camera_moved();
    //! The motion ended (a released button, an ended gesture): the next frame is full detail.
    void _camera_stopped();

    // ---- Precise drags (vistora_input.cpp, vistora_overlays.cpp) -------------------------------------------------
    //! Takes a key that belongs to a running gizmo drag (Ctrl for snapping, a digit, '.' or '-' typed into its
    //! value, Backspace while a value is typed); returns whether it did.
    bool _handle_drag_key(const QKeyEvent& event);
    //! The readout line of the value typed into the running drag, or none when nothing is typed.
    std::optional<QString> _typed_readout() const;

    // ---- Shell (vistora.cpp) -----------------------------------------------------------------------------------
    void _init_viewer();
    void _setup_view();
    void _sync_viewport();
    void _create_occ_window();
    //! The platform's OCC window on a native handle (the window class the view is bound with).
    virtual Handle(Aspect_Window) _make_platform_window(std::uintptr_t native_handle);

    // ---- Display bridge (vistora_display.cpp) ------------------------------------------------------------------
    //! Displays a PLANE-type shape as a reference plane when its properties are PlaneProperties.
    void _display_plane_managed(const ManagedShape& managed_shape);
    void _reactivate_selection();
    void _apply_shape_priority(const QString& shape_id, ShapeType shape_type);

    // ---- Selection (vistora_selection.cpp) ---------------------------------------------------------------------
    void _emit_selection_changed();
    //! The shape IDs of the selected objects, in selection order, without unmapped or empty IDs.
    QStringList _selected_shape_ids() const;

    // ---- Gizmo handlers (vistora_manipulation.cpp) -------------------------------------------------------------
    void _reset_shape_gizmo_preview();
    //! The drag's preview: the shape's presentation placed by the transform since the drag's start.
    void _move_dragged_shape(const Handle(AIS_InteractiveObject)& shape, const gp_Trsf& trsf);
    void _on_gizmo_axis_drag(double offset, const Vec3& preview_pt);
    void _on_gizmo_axis_committed(const Vec3& new_origin);
    void _on_gizmo_ring_drag_started(const QString& ring_name);
    void _on_gizmo_ring_drag(const QString& ring_name, double angle_deg);
    void _on_gizmo_ring_committed(const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir);
    void _on_gizmo_drag_cancelled();

    // ---- Polyline drawing (vistora_polyline.cpp) ---------------------------------------------------------------
    //! The world point under a widget pixel: a shape's surface, else the gizmo's XY plane; none when neither.
    std::optional<Vec3> _pick_3d_point(int x, int y);
    void _update_committed_wire();
    void _update_vertex_markers();
    void _update_drag_preview(const Vec3& preview_pt);
    //! Shows the drag preview of the polyline with the vertex at moved_index taken to preview_pt (one past the end:
    //! a new vertex). Only the segments that touch that vertex are rebuilt on each step; the others are built once
    //! a drag, so that a step costs the same for ten vertices or a thousand.
    void _show_polyline_drag_preview(const QList<Vec3>& points, int moved_index, const Vec3& preview_pt,
                                     const vistora_detail::WireStyle& style);
    //! Removes both parts of the drag preview.
    void _remove_drag_preview();
    void _clear_polyline_temps();
    void _finish_polyline();
    void _cancel_polyline();
    void _undo_last_vertex();
    //! Places the first vertex at the pixel, snapped to whole units; nothing when no point is picked.
    void _place_first_vertex(int x, int y);

    // ---- Polyline editing (vistora_edit.cpp) -------------------------------------------------------------------
    //! The index of the vertex drawn within VERTEX_PICK_PX of the widget pixel (lower index on ties), or none.
    std::optional<int> _pick_vertex_screen(int sx, int sy) const;
    void _select_edit_vertex(int idx);
    void _deselect_edit_vertex();
    void _update_selected_vertex_marker();
    void _update_edit_drag_preview(const Vec3& preview_pt);
    void _finish_edit();
    void _cancel_edit();
    void _clear_edit_visuals();

    // ---- Overlays (vistora_overlays.cpp) -----------------------------------------------------------------------
    //! A hidden frameless tool-window label with the overlay style, owned by parent.
    static QLabel* _make_overlay(QWidget* parent);
    void _show_preview_info(const Vec3& cursor_pt, const Vec3& last_pt,
                            const std::optional<QPoint>& screen_xy = std::nullopt);
    void _show_rotation_label(const QString& axis_name, double angle_deg);
    void _update_hints_label();
    void _reposition_overlays();
    void _clear_rotation_visuals();

    // ---- Helpers shared by the concerns -------------------------------------------------------------------------
    //! Brings the bound OCC window's stored size up to date with the native window.
    void _refresh_window_size();
    //! Whether the bound OCC window still has another size than the widget (in device pixels).
    bool _view_size_stale() const;
    //! A widget (logical) pixel in the view's device pixels, as OCC, the services and the gizmo take them.
    QPoint _view_pixel(const QPointF& pos) const;
    //! Whether the view is bound to a window (OCC projects and picks only then).
    bool _view_bound() const;
    //! The widget pixel where a world point is drawn (V3d_View::Convert, back to logical pixels); throws when the
    //! view has no window.
    QPointF _project_to_widget(const Vec3& point) const;
    //! Gizmo on a polyline vertex: drawing with vertices, or editing with a vertex selected.
    bool _polyline_gizmo_active() const;
    //! Any gizmo on screen that must keep its screen size: polyline drawing, a selected edit vertex, a shape.
    bool _any_gizmo_shown() const;
    bool _gizmo_dragging() const;
    //! Removes a transient presentation from the context (no viewer update) and forgets it.
    void _remove_transient(Handle(AIS_Shape)& ais);
    //! UpdateCurrentViewer after changes of transient presentations in immediate layers only: the frame redraws
    //! just those layers over the kept scene.
    void _update_transients();
    //! Moves the dragged shape's presentation into the transient layer for the drag (it then looks the same, but
    //! a drag step no longer redraws the whole scene), and back to its own layer.
    void _lift_dragged_shape(const Handle(AIS_InteractiveObject)& shape);
    void _lower_dragged_shape();

    // ---- State, in the order the constructor sets it ---------------------------------------------------------
    Handle(OpenGl_GraphicDriver) _graphic_driver;
    Handle(V3d_Viewer) _viewer;
    Handle(AIS_InteractiveContext) _context;
    std::optional<QPoint> _last_pos;  // widget pixels
    bool _mouse_moved = false;
    bool _setup_done = false;
    bool _swallow_release = false;  // the next release ends a double click that finished a polyline mode
    Handle(Aspect_DisplayConnection) _display_connection;
    Handle(V3d_View) _view;
    std::unique_ptr<SelectionService> _selection_service;
    std::unique_ptr<ViewService> _view_service;
    bool _polyline_drawing = false;
    QList<Vec3> _polyline_points;
    Handle(AIS_Shape) _preview_ais;       // the preview's segments at the moving vertex
    Handle(AIS_Shape) _preview_rest_ais;  // the preview's other segments, which stay put during a drag
    std::optional<int> _preview_rest_index;  // the moving vertex the rest was built for
    int _preview_rest_edges = 0;
    Handle(AIS_Shape) _committed_ais;
    Handle(AIS_Shape) _vertices_ais;
    Gyrell* _gizmo = nullptr;  // child QObject
    bool _polyline_edit_mode = false;
    std::optional<QString> _edit_shape_id;
    std::optional<int> _edit_selected_idx;
    Handle(AIS_Shape) _selected_vertex_ais;
    std::optional<QString> _shape_gizmo_id;
    std::optional<Vec3> _drag_ring_axis_world;
    std::optional<Vec3> _drag_preview_origin;
    Handle(AIS_InteractiveObject) _lifted_shape;  // the shape a gizmo drag previews, while in the transient layer
    Graphic3d_ZLayerId _lifted_from_layer = Graphic3d_ZLayerId_Default;
    QLabel* _rotation_label = nullptr;  // the four labels are children of this widget
    QLabel* _preview_info_label = nullptr;
    QLabel* _segment_length_label = nullptr;
    QLabel* _hints_label = nullptr;
    std::unique_ptr<MotionBudget> _motion;  // the frames' budget while the camera moves
};

}  // namespace morvela
