// Gyrell: a 3-axis manipulation gizmo (arrows, rings and shafts) drawn into a context it does not own.
#pragma once

#include <gyrell/gyrell_helpers.h>
#include <host/types.h>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <AIS_Trihedron.hxx>
#include <V3d_View.hxx>

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace morvela {

//! The gizmo's logging category, "morvela.widgets.gyrell".
Q_DECLARE_LOGGING_CATEGORY(lcGyrell)

//! A trihedron of arrows, three quarter-circle rings and three shafts at a constant screen size. The owner
//! forwards mouse positions (view pixels, origin top left, y down) and calls refresh() after camera changes;
//! the gizmo reports axis drags (translation) and ring drags (rotation of its frame) by signal.
class Gyrell : public QObject {
    Q_OBJECT
    Q_PROPERTY(morvela::Vec3 origin READ origin)
    Q_PROPERTY(morvela::Vec3 x_dir READ x_dir)
    Q_PROPERTY(morvela::Vec3 y_dir READ y_dir)
    Q_PROPERTY(morvela::Vec3 z_dir READ z_dir)
    Q_PROPERTY(bool is_visible READ is_visible)
    Q_PROPERTY(bool is_dragging_axis READ is_dragging_axis)
    Q_PROPERTY(bool is_dragging_ring READ is_dragging_ring)
    Q_PROPERTY(double drag_offset READ drag_offset)
    Q_PROPERTY(int drag_start_x READ drag_start_x)
    Q_PROPERTY(int drag_start_y READ drag_start_y)

public:
    // Pixel sizes are logical pixels, as the user sees them; device_pixel_ratio() turns them into view pixels.
    //!@{
    //! Sizes (logical pixels and ratios), default snapping increments (world units, degrees), plane colours
    //! (normal and hovered, RGB 0..1) and line widths (normal and hovered, pixels) of the gizmo.
    static constexpr int TRIHEDRON_SCREEN_PX = 110;     // on-screen arm length, pixels
    static constexpr int TRIHEDRON_PICK_PX = 18;        // pick radius of tips and ring samples, pixels
    static constexpr double RING_RADIUS_RATIO = 0.6;    // ring radius / arm length
    static constexpr double ROTATION_DEG_PER_PX = 0.5;  // degrees per pixel when the ring tangent is unusable
    static constexpr double DEFAULT_SNAP_TRANSLATION = 1.0;    // world units
    static constexpr double DEFAULT_SNAP_ROTATION_DEG = 15.0;  // degrees
    static constexpr Rgb PLANE_U_COLOR{1.0, 0.55, 0.0};
    static constexpr Rgb PLANE_V_COLOR{0.0, 0.75, 0.75};
    static constexpr Rgb PLANE_N_COLOR{0.65, 0.65, 0.65};
    static constexpr Rgb PLANE_U_HOVER{1.0, 0.9, 0.0};
    static constexpr Rgb PLANE_V_HOVER{0.0, 1.0, 1.0};
    static constexpr Rgb PLANE_N_HOVER{1.0, 1.0, 1.0};
    static constexpr double AXIS_WIDTH_NORMAL = 3.0;
    static constexpr double AXIS_WIDTH_HOVER = 5.0;
    static constexpr double RING_WIDTH_NORMAL = 2.0;
    static constexpr double RING_WIDTH_HOVER = 4.0;
    //!@}

    //! Binds the gizmo to a context and view it does not own; draws nothing.
    Gyrell(const Handle(AIS_InteractiveContext)& context, const Handle(V3d_View)& view, QObject* parent = nullptr);
    //! Removes the gizmo's objects from the context.
    ~Gyrell() override;

    // Without a context every operation below only updates the stored state; without a view nothing picks.

    //! Display the gizmo at the given position and orientation (directions stored as given). A frame OCC
    //! cannot place (a zero direction, X parallel to Z) is stored but keeps the last picture, with a warning.
    void show(const Vec3& origin, const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir);
    //! Remove all gizmo AIS objects from the viewer; drops a running drag without a signal.
    void hide();
    //! Reposition the gizmo without changing its orientation; redraws only while visible.
    void move(const Vec3& origin);
    //! Update the gizmo's orientation without moving it; redraws only while visible.
    void set_orientation(const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir);
    //! Sets the directions to the world axes, keeping the origin; redraws only while visible.
    void reset_orientation();
    //! Reset position and orientation to world-aligned defaults without showing or redrawing.
    void reset_frame(const Vec3& origin = Vec3{0.0, 0.0, 0.0});
    //! Recompute screen-space scale and redraw (call on zoom or view rotation); nothing while hidden.
    void refresh();
    //! Remove the rotation-sector arc from the viewer; nothing (no viewer update) when none is shown.
    void clear_rotation_arc();
    //! Apply a Z-layer to the seven drawn objects (never the rotation arc); not remembered across hide/show.
    void set_z_layer(int z_layer_id);

    //! Device pixels per logical pixel of the screen the gizmo is seen on: the ratio set with
    //! set_device_pixel_ratio, else that of the Qt widget whose window the view is bound to, else that of the
    //! parent widget, else 1. A shown gizmo redraws itself when that widget moves to another screen.
    double device_pixel_ratio() const;
    //! Fixes the device pixel ratio; zero, a negative or a non-finite ratio follows the view's widget again.
    void set_device_pixel_ratio(double ratio);

    // ---- Precise drags: snapping to increments and typed values -----------------------------------------------
    //! Sets the increments that snapping rounds an axis drag's distance (world units) and a ring drag's angle
    //! (degrees) to. Refuses zero, negative or non-finite values with a warning and keeps the old ones; returns
    //! whether the new ones were taken. A running snapped drag takes them at once.
    bool set_snap_increments(double translation, double rotation_deg);
    //!@{
    //! The snapping increments: translation in world units, rotation in degrees.
    double snap_translation() const { return _snap_translation; }
    double snap_rotation_deg() const { return _snap_rotation_deg; }
    //!@}
    //! Turns snapping on or off (the owner ties it to a held modifier key). A running drag switches at once,
    //! from the unsnapped value of the pointer's current position, and emits its updated value.
    void set_snapping(bool enabled);
    //! Whether snapping is on.
    bool is_snapping() const { return _snapping; }
    //! Sets the text typed into the running drag (nothing without a drag). Non-empty text replaces the pointer's
    //! value: the number it reads (parse_typed_number) is the drag's distance or angle, exactly; a text that is not
    //! one number holds the drag at its start, and a release then cancels the drag instead of committing it.
    //! Empty text gives the drag back to the pointer. The drag emits its updated value at once.
    void set_typed_text(const QString& text);
    //! The text typed into the running drag; empty when nothing is typed or no drag runs.
    const QString& typed_text() const { return _typed_text; }
    //! The number the typed text reads as; none when nothing is typed or the text is not one number.
    std::optional<double> typed_value() const;

    //! Starts an axis or ring drag when the press hits one; returns true if the press was consumed. A drag still
    //! running (its release was lost) is cancelled first, with drag_cancelled.
    bool handle_press(int sx, int sy);
    //! Updates the hover highlight; returns the hover tag under the cursor or none.
    std::optional<QString> handle_hover(int sx, int sy);
    //! Process a drag update at the current screen position.
    void handle_drag(int sx, int sy);
    //! Commit the current drag and emit the corresponding signal; a typed text that is not one number cancels it.
    void handle_release();
    //! Revert an in-progress ring drag or discard an axis drag; nothing without a drag.
    void cancel_drag();

    //!@{
    //! Read-only properties: the frame as stored, visibility and the running drag.
    const Vec3& origin() const { return _origin; }
    const Vec3& x_dir() const { return _x_dir; }
    const Vec3& y_dir() const { return _y_dir; }
    const Vec3& z_dir() const { return _z_dir; }
    bool is_visible() const { return _is_visible; }
    bool is_dragging_axis() const { return _drag_axis.has_value(); }
    bool is_dragging_ring() const { return _drag_ring_axis.has_value(); }
    double drag_offset() const { return _drag_current_offset; }
    int drag_start_x() const { return _drag_start_x; }
    int drag_start_y() const { return _drag_start_y; }
    //!@}

signals:
    //! A press picked an arrow: the frame direction (unit vector) the drag moves along.
    void axis_drag_started(const morvela::Vec3& axis);
    //! Each step of an arrow drag: the signed distance along the arrow (world units) and the point
    //! origin + offset * axis.
    void axis_drag_updated(double offset, const morvela::Vec3& preview);
    //! The arrow drag was released: the new origin (world units). The gizmo itself does not move.
    void axis_drag_committed(const morvela::Vec3& new_origin);
    //! A press picked a ring: the axis it turns about, "X", "Y" or "Z".
    void ring_drag_started(const QString& ring_name);
    //! Each step of a ring drag, after the frame turned: the ring's axis name and the angle since the press, degrees.
    void ring_drag_updated(const QString& ring_name, double angle_deg);
    //! The ring drag was released: the turned frame's unit directions.
    void ring_drag_committed(const morvela::Vec3& new_x, const morvela::Vec3& new_y, const morvela::Vec3& new_z);
    //! cancel_drag() ended an arrow or ring drag; a ring drag's frame is back as it was.
    void drag_cancelled();
    //! handle_hover found a different part under the cursor: its tag ("x", "y", "z" for arrows, "ring_xy",
    //! "ring_yz", "ring_xz" for rings), or none when it left the gizmo.
    void hover_changed(const std::optional<QString>& tag);

protected:
    //! Redraws a shown gizmo when the view's widget moves to a screen of another pixel ratio.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Screen scale (gyrell_precision.cpp).
    //! The Qt widget whose native window the view is bound to, or null.
    QWidget* _view_widget() const;
    //! Watches the view's widget for screen changes (again when the view was bound to another one).
    void _watch_view_widget();

    // Drawing (gyrell_geometry.cpp).
    double _compute_view_scale() const;  // world units per view pixel
    std::optional<double> _perspective_pixel_at_origin() const;  // world units per view pixel at the origin's depth
    void _update_trihedron();
    void _update_rings();
    void _update_axis_shafts();
    void _clear_rings();
    void _clear_axis_shafts();
    std::optional<QString> _get_hover_tag(int sx, int sy);
    void _apply_hover(const std::optional<QString>& new_hover);
    void _update_rotation_arc(double angle_deg);
    //! UpdateCurrentViewer after a change of the gizmo's own parts: when all of them are drawn in immediate
    //! layers, the frame redraws only those layers.
    void _update_viewer();
    bool _parts_in_immediate_layers() const;

    // Picking and dragging (gyrell_picking.cpp).
    std::optional<Vec3> _pick_axis_screen(int sx, int sy) const;
    std::optional<Vec3> _pick_ring_screen(int sx, int sy) const;
    double _project_drag_onto_axis(int mouse_dx, int mouse_dy) const;
    double _project_drag_onto_ring(int mouse_dx, int mouse_dy) const;
    void _apply_trisystem_rotation(double angle_deg);
    //! Maps the pointer's displacement since the press to the drag's value and emits the drag step.
    void _update_drag();
    //! The drag's value for the pointer's unsnapped value: the typed number (0 for a text that is not one
    //! number), else the pointer's value, snapped to the increment while snapping is on.
    double _drag_value(double pointer_value, double increment) const;
    //! Ends the drag's precise input: the typed text goes.
    void _end_precise_input();

    // State, in construction order; protected so that test and binding subclasses can inspect it.
    Handle(AIS_InteractiveContext) _context;  // not owned
    Handle(V3d_View) _view;                   // not owned
    Vec3 _origin{0.0, 0.0, 0.0};
    Vec3 _x_dir{1.0, 0.0, 0.0};
    Vec3 _y_dir{0.0, 1.0, 0.0};
    Vec3 _z_dir{0.0, 0.0, 1.0};
    Handle(AIS_Trihedron) _trihedron;
    double _trihedron_len_world = 1.5;  // world length of an arm at the last redraw
    Handle(AIS_Shape) _ring_xy_ais;
    Handle(AIS_Shape) _ring_yz_ais;
    Handle(AIS_Shape) _ring_xz_ais;
    Handle(AIS_Shape) _ax_x_ais;
    Handle(AIS_Shape) _ax_y_ais;
    Handle(AIS_Shape) _ax_z_ais;
    Handle(AIS_Shape) _rotation_arc_ais;
    std::optional<QString> _hovered;
    std::optional<Vec3> _drag_axis;
    std::optional<Vec3> _drag_ring_axis;
    QString _drag_ring_name;
    int _drag_start_x = 0;
    int _drag_start_y = 0;
    double _drag_current_offset = 0.0;
    std::optional<Vec3> _pre_drag_x;
    std::optional<Vec3> _pre_drag_y;
    std::optional<Vec3> _pre_drag_z;
    bool _is_visible = false;
    int _drag_last_x = 0;  // view pixels of the last pointer position of the running drag
    int _drag_last_y = 0;
    double _snap_translation = DEFAULT_SNAP_TRANSLATION;
    double _snap_rotation_deg = DEFAULT_SNAP_ROTATION_DEG;
    bool _snapping = false;
    QString _typed_text;
    std::optional<double> _device_pixel_ratio;  // none: the view widget's or the parent widget's
    QPointer<QWidget> _watched_view_widget;     // the view's widget, watched for screen changes
};

}  // namespace morvela
