// Fixtures of the 3D viewer tests: a probe that opens the widget's internals, shown widgets on the standard host
// or on recording fakes, pixels computed from the view, gizmo hit points, input helpers and a log capture.
#pragma once

#include <vistora/vistora.h>

#include <host/standard.h>

#include "input_cases.h"
#include "log_capture.h"
#include "recording_fakes.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace morvela::testing {

//! The widget with its internals opened for tests.
class VistoraProbe : public Vistora {
public:
    using Vistora::Vistora;

    using Vistora::_committed_ais;
    using Vistora::_context;
    using Vistora::_display_connection;
    using Vistora::_drag_preview_origin;
    using Vistora::_drag_ring_axis_world;
    using Vistora::_edit_selected_idx;
    using Vistora::_edit_shape_id;
    using Vistora::_gizmo;
    using Vistora::_graphic_driver;
    using Vistora::_hints_label;
    using Vistora::_last_pos;
    using Vistora::_mouse_moved;
    using Vistora::_polyline_drawing;
    using Vistora::_polyline_edit_mode;
    using Vistora::_polyline_points;
    using Vistora::_preview_ais;
    using Vistora::_preview_rest_ais;
    using Vistora::_preview_info_label;
    using Vistora::_rotation_label;
    using Vistora::_segment_length_label;
    using Vistora::_selected_vertex_ais;
    using Vistora::_selection_service;
    using Vistora::_setup_done;
    using Vistora::_shape_gizmo_id;
    using Vistora::_vertices_ais;
    using Vistora::_view;
    using Vistora::_view_service;
    using Vistora::_viewer;

    using Vistora::_apply_shape_priority;
    using Vistora::_cancel_edit;
    using Vistora::_cancel_polyline;
    using Vistora::_clear_rotation_visuals;
    using Vistora::_create_occ_window;
    using Vistora::_deselect_edit_vertex;
    using Vistora::_display_plane_managed;
    using Vistora::_emit_selection_changed;
    using Vistora::_finish_edit;
    using Vistora::_finish_polyline;
    using Vistora::_make_overlay;
    using Vistora::_on_gizmo_axis_committed;
    using Vistora::_on_gizmo_axis_drag;
    using Vistora::_on_gizmo_drag_cancelled;
    using Vistora::_on_gizmo_ring_committed;
    using Vistora::_on_gizmo_ring_drag;
    using Vistora::_on_gizmo_ring_drag_started;
    using Vistora::_pick_3d_point;
    using Vistora::_pick_vertex_screen;
    using Vistora::_project_to_widget;
    using Vistora::_reactivate_selection;
    using Vistora::_reposition_overlays;
    using Vistora::_reset_shape_gizmo_preview;
    using Vistora::_select_edit_vertex;
    using Vistora::_setup_view;
    using Vistora::_show_preview_info;
    using Vistora::_show_rotation_label;
    using Vistora::_sync_viewport;
    using Vistora::_undo_last_vertex;
    using Vistora::_update_committed_wire;
    using Vistora::_update_drag_preview;
    using Vistora::_update_edit_drag_preview;
    using Vistora::_update_hints_label;
    using Vistora::_update_vertex_markers;
};

//! The world axes.
inline const Vec3 WX{1, 0, 0};
inline const Vec3 WY{0, 1, 0};
inline const Vec3 WZ{0, 0, 1};

// ---- Geometry of the view --------------------------------------------------------------------------------------

//! The widget pixel where the world point is drawn.
QPoint pixel_of(const Handle(V3d_View)& view, const Vec3& point);
//! World units per pixel, as the gizmo measures it for its constant screen size.
double world_per_pixel(const Handle(V3d_View)& view);
//! The gizmo's arm length in world units at the view's current scale.
double gizmo_arm_length(const Handle(V3d_View)& view);
//! The pixel of the gizmo's arm tip along a direction.
QPoint gizmo_tip(const Handle(V3d_View)& view, const Vec3& origin, const Vec3& dir);
//! The pixel of the middle of the ring spanned by the directions a and b (the ring around a x b).
QPoint gizmo_ring_mid(const Handle(V3d_View)& view, const Vec3& origin, const Vec3& a, const Vec3& b);
//! The same, in the widget's (logical) pixels at any device pixel ratio: where the user sees and clicks them.
QPoint widget_pixel_of(const VistoraProbe& widget, const Vec3& point);
double gizmo_arm_length(const VistoraProbe& widget);
QPoint gizmo_tip(const VistoraProbe& widget, const Vec3& origin, const Vec3& dir);
QPoint gizmo_ring_mid(const VistoraProbe& widget, const Vec3& origin, const Vec3& a, const Vec3& b);
//! Turns the camera to look straight down the Z axis at the origin, the given world width across the view.
void look_down_z(const Handle(V3d_View)& view, double world_width);

//! Lets queued work (the deferred set-up and its re-sync) run; true once the view is bound to a window.
bool wait_for_setup(VistoraProbe& widget);

// ---- Input -----------------------------------------------------------------------------------------------------

//! A pointer motion with no button held, delivered like the windowing system's.
void hover(QWidget* widget, QPoint pos);
//! A pointer motion with buttons held.
void move_with(QWidget* widget, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void wheel(QWidget* widget, QPoint angle_delta, QPoint pos = QPoint(50, 50));
//! Press, motion through the points in between, release at the last, with the given button.
void drag(QWidget* widget, Qt::MouseButton button, const std::vector<QPoint>& path,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier);
//! A press and release at the point with no motion.
void click(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

//! Press, release, double-click and release, as the window system delivers a double click.
void double_click(QWidget* widget, QPoint pos);
//! Sends a key press; returns whether the widget accepted it.
bool send_key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
//! The number of edges of the displayed shape.
int edge_count(const Handle(AIS_Shape)& ais);

// ---- Log capture -----------------------------------------------------------------------------------------------

//! Collects the messages of the morvela.widgets.vistora category while alive.
class VistoraLogCapture : public LogCapture {
public:
    VistoraLogCapture() : LogCapture("morvela.widgets.vistora") {}
};

//! Sets an environment variable for the scope, restoring the previous value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    const char* name_;
    bool had_;
    QByteArray previous_;
};

// ---- Fixtures --------------------------------------------------------------------------------------------------

//! A shown widget on the standard host, with an in-memory geometry manager connected like a host connects it.
class StandardVistoraTest : public ::testing::Test {
protected:
    void SetUp() override { build(); }
    void TearDown() override;

    void build(QSize size = QSize(800, 600));

    QPoint px(const Vec3& point) const { return pixel_of(widget_->_view, point); }
    //! The interactive object shown for the ID (shape or plane), or null.
    Handle(AIS_InteractiveObject) displayed(const QString& shape_id) const;
    //! The pick priority of the object's owners, or none when it has no computed selection.
    static std::optional<int> owner_priority(const Handle(AIS_InteractiveObject)& object);

    std::unique_ptr<InMemoryGeometryManager> manager_;
    std::unique_ptr<VistoraProbe> widget_;
};

//! A shown widget on recording fakes; `log` holds every service and manager call in order.
class FakeVistoraTest : public ::testing::Test {
protected:
    void SetUp() override { build(); }
    void TearDown() override;

    //! Builds and shows the widget; a services adjuster may clear factories before construction.
    void build(const std::function<void(HostServices&)>& adjust = {});

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    RecordingHost host{log};
    std::unique_ptr<FakeGeometryManager> manager_;
    std::unique_ptr<VistoraProbe> widget_;
};

//! Connects the geometry manager's four signals to the widget's handlers, as a host does.
void connect_manager(GeometryManager* manager, Vistora* widget);

}  // namespace morvela::testing
