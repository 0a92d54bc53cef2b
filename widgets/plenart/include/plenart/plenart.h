// Plenart: a 2D sketch view locked face-on to one reference plane, with origin, grid, snapping,
// drawing tools, moving and vertex editing, and an info pill beside the cursor.
#pragma once

#include <plenart/sketch_overlay_widget.h>

#include <host/host.h>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Trihedron.hxx>
#include <Aspect_DisplayConnection.hxx>
#include <V3d_View.hxx>
#include <V3d_Viewer.hxx>

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QNativeGestureEvent;

#include <array>
#include <memory>
#include <optional>

namespace morvela {

//! The 2D sketch widget: a view locked face-on to one reference plane (orthographic, along the plane's outward
//! normal, never rotating) with origin, grid, snapping, drawing tools, moving of shapes and vertex dragging.
//! Plane points (u, v) are in the plane's local axes, world units; pixel positions logical widget pixels.
//! See @ref plenart_page.
class Plenart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString plane_id READ plane_id CONSTANT)
    Q_PROPERTY(morvela::PlaneProperties plane_props READ plane_props CONSTANT)
    Q_PROPERTY(morvela::SketchManager* sketch_manager READ sketch_manager CONSTANT)
    Q_PROPERTY(morvela::DrawingTool active_tool READ active_tool)

public:
    // ---- Constants -----------------------------------------------------------------------------------------
    //!@{
    //! Sizes (plane units), reserved shape IDs (they begin with "__"), colours (RGB 0..1) and the line width
    //! (pixels) of what the widget draws itself; WIRE_SHAPE_TYPES are the shape types drawn as wires.
    static constexpr double ORIGIN_AXIS_LENGTH = 50.0;  // plane units
    static inline const QString PREVIEW_SHAPE_ID = QStringLiteral("__sketch_preview__");
    static constexpr Rgb PREVIEW_COLOR{0.2, 0.6, 1.0};
    static inline const QString GRID_MINOR_ID = QStringLiteral("__sketch_grid_minor__");
    static inline const QString GRID_MAJOR_ID = QStringLiteral("__sketch_grid_major__");
    static constexpr Rgb GRID_MINOR_COLOR{0.78, 0.78, 0.78};
    static constexpr Rgb GRID_MAJOR_COLOR{0.55, 0.55, 0.55};
    static constexpr double GRID_EXTENT = 500.0;  // plane units
    static constexpr int GRID_MAJOR_FACTOR = 5;
    static constexpr double SKETCH_LINE_WIDTH = 2.0;
    static constexpr std::array<ShapeType, 3> WIRE_SHAPE_TYPES{ShapeType::LINE, ShapeType::ARC,
                                                               ShapeType::SKETCH_POLYLINE};
    static inline const QString VERTEX_MARKER_PREFIX = QStringLiteral("__vmarker_");
    static constexpr Rgb VERTEX_MARKER_COLOR{1.0, 0.85, 0.0};
    //!@}

    //! Builds the widget and its own OCC stack; the view is bound to the window on first show.
    //! An empty member of services leaves that service absent, and what needs it then does nothing.
    Plenart(const QString& plane_id, const PlaneProperties& plane_props, SketchManager* sketch_manager,
            QWidget* parent = nullptr, HostServices services = HostServices::standard());
    //! Releases the OCC stack and the services; the sketch manager stays the host's.
    ~Plenart() override;

    // ---- Properties ----------------------------------------------------------------------------------------
    //! The identifier of the sketch plane.
    QString plane_id() const { return _plane_id; }
    //! Origin and outward normal of the sketch plane.
    PlaneProperties plane_props() const { return _plane_props; }
    //! The sketch manager this widget mirrors and edits; null once the host has deleted it.
    SketchManager* sketch_manager() const { return _sketch_manager.data(); }
    //! The current drawing tool.
    DrawingTool active_tool() const { return _active_tool; }

    // ---- Rendering -------------------------------------------------------------------------------------------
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

    // ---- Grid and snapping ---------------------------------------------------------------------------------
    //! Shows or hides the grid; a call that changes nothing does not redraw.
    void set_grid_visible(bool visible);
    //! Turns snap-to-grid on or off for every later coordinate input.
    void set_snap_enabled(bool enabled);
    //! Changes the spacing and rebuilds a visible grid 150 ms after the last change; ignores spacing <= 0.
    void set_grid_spacing(double spacing);

    // ---- Drawing tools -------------------------------------------------------------------------------------
    //! Selects a tool; another tool cancels the drawing and move in progress. POLYLINE starts point picking.
    void set_drawing_tool(DrawingTool tool);
    //! Commits the picked polyline (the host's dialog was confirmed); ignored unless picking.
    void confirm_polyline(bool closed, bool filled);
    //! Discards the picked polyline (the host's dialog was cancelled) and returns to SELECT.
    void cancel_polyline();

    // ---- Selection and display -----------------------------------------------------------------------------
    //! Sets what a click picks; nothing without a selection service.
    void set_selection_mode(SelectionMode mode);
    //! Makes these shapes the selection and redraws, without emitting shape_selection_changed.
    void select_shapes(const QStringList& shape_ids);
    //! Displays a shape under the ID; returns the view service's answer, none without a view service.
    std::optional<QString> display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                         const std::optional<Rgb>& color = std::nullopt, bool update = true,
                                         double width = 1.0);
    //! Removes the shape of the ID; nothing without a view service.
    void erase_shape(const QString& shape_id);
    //! Removes everything the view service holds; nothing without a view service.
    void erase_all();
    //! Frames everything displayed; nothing without a view service.
    void fit_all();
    //! Redraws the view; nothing without a view service.
    void update_display();
    //! Shows or hides a displayed shape; nothing without a view service.
    void set_shape_visibility(const QString& shape_id, bool visible);

    // ---- Host accessors (plenart_pixels.cpp for the conversions): read-only; none where there is no answer,
    // ---- never an exception for a view without a window
    //! Whether the grid is shown.
    bool is_grid_visible() const { return _grid_visible; }
    //! Whether snap-to-grid is on.
    bool is_snap_enabled() const { return _snap_enabled; }
    //! The grid spacing in use, plane units (the grid may show it after its refresh delay).
    double get_grid_spacing() const { return _grid_spacing; }
    //! The widget's own view (null when OCC could not start); bound to the window once the widget is set up.
    Handle(V3d_View) get_view() const { return _view; }
    //! The points picked so far by the polyline tool (plane coordinates); empty when no polyline is picked.
    QList<UV> get_polyline_points() const { return _poly_points; }
    //! The sketch plane point under the widget pixel (logical), not snapped; none while the view has no window,
    //! without a sketch service, or when the pixel's ray misses the plane.
    std::optional<UV> widget_to_plane(double x, double y) const;
    //! The widget pixel (logical, not rounded) where the plane point (u, v) is drawn; none while the view has no
    //! window, without a sketch service, or for a point that is not finite.
    std::optional<QPointF> plane_to_widget(double u, double v) const;

    //! Null: Qt never paints over the OCC surface.
    QPaintEngine* paintEngine() const override { return nullptr; }

signals:
    //! A click changed the selection: the selected shape IDs (empty when cleared).
    void shape_selection_changed(const QStringList& shape_ids);
    //! A LINE, RECTANGLE or CIRCLE was placed by its two clicks: (u1, v1) start, corner or centre, (u2, v2) end,
    //! diagonal corner or a point on the circle, plane coordinates. The widget creates the shape through its
    //! sketch manager too.
    void sketch_placement_requested(morvela::DrawingTool tool, double u1, double v1, double u2, double v2);
    //! An ARC was placed by its three clicks: start, a point on the arc and end, plane coordinates.
    void sketch_arc_placement_requested(double su, double sv, double mu, double mv, double eu, double ev);
    //! confirm_polyline() committed the picked polyline: its points (plane coordinates) and the host's choices.
    void sketch_polyline_placement_requested(const QList<morvela::UV>& points, bool closed, bool filled);
    //! A right click: the selected shape IDs and the click's global screen position for the host's menu.
    void context_menu_requested(const QStringList& shape_ids, const QPoint& global_pos);
    //! The widget went back to a tool by itself (SELECT, after a drawing completed or was cancelled).
    void tool_auto_switched(morvela::DrawingTool tool);
    //! The POLYLINE tool began picking points: those picked so far (empty when just selected). The host opens
    //! its confirm dialog.
    void polyline_picking_started(const QList<morvela::UV>& points);
    //! A click added a polyline point or Backspace removed the last: all points picked so far.
    void polyline_points_changed(const QList<morvela::UV>& points);
    //! cancel_polyline() discarded the picked polyline.
    void polyline_picking_cancelled();
    //! Return with at least two points picked: the host answers with confirm_polyline() or cancel_polyline().
    void polyline_confirm_requested();

protected:
    // ---- Qt overrides (each body runs inside the error boundary) -------------------------------------------
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    //! Touchpad gestures; keeps the pick tolerance and drawn sizes in logical pixels when the widget moves to a
    //! screen with another pixel ratio.
    bool event(QEvent* event) override;
    //! Zooms or pans the view for a touchpad gesture (it never rotates); returns whether the gesture was taken.
    bool _gesture_event(QNativeGestureEvent& event);

    // ---- Shell (plenart.cpp) ---------------------------------------------------------------------------------
    void _init_viewer();
    void _setup_view();
    void _sync_viewport();
    void _create_occ_window();
    void _lock_view_to_plane();

    // ---- Origin, grid and snapping (plenart_grid.cpp) --------------------------------------------------------
    void _display_origin();
    void _display_grid();
    void _erase_grid();
    void _refresh_grid();
    //! The half-width (plane units) a grid needs to cover what the view shows: GRID_EXTENT, doubled until it reaches
    //! past the farthest plane point in the view, at most as far as the spacing allows lines; GRID_EXTENT while the
    //! view has no window.
    double _grid_extent_for_view() const;
    //! Builds a shown grid again when the view now shows plane points beyond it (after a zoom, pan, fit or resize).
    void _grow_grid_to_view();
    //! The snapped point when snapping is on, else (u, v).
    UV _apply_snap(double u, double v) const;
    //! A copy with its plane coordinates snapped when snapping is on, else props itself.
    ShapeProperties _snap_props(const ShapeProperties& props) const;

    // ---- Drawing tools (plenart_tools.cpp) -------------------------------------------------------------------
    void _auto_switch_to_select();
    void _cancel_drawing();
    void _update_preview(double u, double v);
    //! Displays a preview or marker in the viewer's transient layer: it looks as if drawn among the sketch's
    //! shapes, but changing it redraws only the immediate layers.
    void _show_transient(const TopoDS_Shape& shape, const QString& shape_id, const Rgb& color);
    void _handle_placement(DrawingTool tool, double u1, double v1, double u2, double v2);
    void _handle_arc_placement(double su, double sv, double mu, double mv, double eu, double ev);
    void _begin_polyline_picking();
    void _handle_polyline_placement(const QList<UV>& pts, bool closed, bool filled);

    // ---- Move and vertex editing (plenart_edit.cpp) ----------------------------------------------------------
    void _start_move(int x, int y);
    TopoDS_Shape _preview_move_shape(ShapeType shape_type, const ShapeProperties& props) const;
    ShapeProperties _apply_move_offset(const ShapeProperties& props, double du, double dv) const;
    void _cancel_move();
    QList<UV> _get_control_points_uv(const ManagedShape& ms) const;
    //! The plane distance of px_threshold pixels to the right of (x, y); 10.0 when it cannot be converted.
    double _screen_pixel_to_uv_threshold(int x, int y, int px_threshold = 8) const;
    void _show_polyline_vertex_markers(const QList<UV>& pts, int x = 0, int y = 0);
    void _clear_polyline_vertex_markers();
    ShapeProperties _apply_vertex_move(const ShapeProperties& props, int vertex_index, double u, double v) const;

    // ---- Input routing (plenart_input.cpp) -------------------------------------------------------------------
    std::optional<QString> _get_hovered_shape_id() const;

    // ---- Info pill (plenart_info.cpp) ------------------------------------------------------------------------
    //! Return text lines for the info overlay at plane position (u, v).
    QStringList _build_overlay_lines(double u, double v) const;

    // ---- Shape bridge and selection (plenart_bridge.cpp) -----------------------------------------------------
    void _on_all_cleared();
    void _reactivate_selection();
    void _on_sketch_shape_created(const QString& shape_id, const ManagedShape& ms);
    void _on_sketch_shape_updated(const QString& shape_id, const ManagedShape& ms);
    void _on_sketch_shape_removed(const QString& shape_id);
    void _emit_selection_changed();

    // ---- Helpers ---------------------------------------------------------------------------------------------
    //! Brings the bound OCC window's stored size up to date with the native window.
    void _refresh_window_size();
    //! The plane point under a widget pixel, or none when the sketch service or view is absent or misses.
    std::optional<UV> _plane_point(const QPointF& pos) const;
    //! A widget (logical) pixel in the view's device pixels.
    QPoint _view_pixel(const QPointF& pos) const;
    //! The pick tolerance in the view's device pixels on the screen the widget is on.
    int _pixel_tolerance() const;
    //! The properties a move or vertex drag gives for the pointer at plane point (u, v).
    ShapeProperties _moved_props(double u, double v) const;
    //! Resets every field of an armed or running move, without touching the display.
    void _reset_move_state();
    bool _drawing_in_progress() const;

    // ---- State, in the order the constructor sets it ---------------------------------------------------------
    HostServices _host_services;
    QString _plane_id;
    PlaneProperties _plane_props;
    QPointer<SketchManager> _sketch_manager;
    std::unique_ptr<SketchService> _sketch_service;
    std::unique_ptr<SketchGridService> _grid_service;
    bool _grid_visible = false;
    bool _snap_enabled = false;
    double _grid_spacing = 10.0;  // plane units
    double _grid_extent = GRID_EXTENT;  // half-width of the grid last built, plane units
    QTimer* _grid_refresh_timer = nullptr;
    DrawingTool _active_tool = DrawingTool::SELECT;
    std::optional<UV> _anchor_point;
    QList<UV> _arc_points;
    QList<UV> _poly_points;
    bool _polyline_picking = false;
    std::optional<QString> _move_shape_id;
    std::optional<UV> _move_drag_start;
    std::optional<ShapeProperties> _move_original_props;
    std::optional<ShapeType> _move_shape_type;
    bool _move_dragged = false;
    std::optional<QPoint> _move_press_pos;  // widget pixel of the press that armed the move
    int _vertex_drag_index = -1;
    int _vertex_marker_count = 0;
    std::optional<QString> _hovered_polyline_id;
    std::optional<QPoint> _last_pos;
    bool _mouse_moved = false;
    bool _setup_done = false;
    SketchOverlayWidget* _overlay = nullptr;
    std::unique_ptr<ViewService> _view_service;
    std::unique_ptr<SelectionService> _selection_service;
    Handle(V3d_View) _view;
    Handle(Aspect_DisplayConnection) _display_connection;

private:
    // Kept alive beside the view: V3d_View refers to its viewer without owning it.
    Handle(V3d_Viewer) _viewer;
    Handle(AIS_InteractiveContext) _context;
    // The trihedron last displayed, so that a redisplay replaces it instead of stacking a second one.
    Handle(AIS_Trihedron) _origin_trihedron;
};

}  // namespace morvela

Q_DECLARE_METATYPE(morvela::DrawingTool)
