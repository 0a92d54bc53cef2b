// Fixtures of the sketch widget tests: a probe that opens the widget's internals, shown widgets on the standard
// host or on recording fakes, pixel positions computed from the view, input helpers and a log capture.
#pragma once

#include <plenart/plenart.h>

#include <host/standard.h>

#include "input_cases.h"
#include "log_capture.h"
#include "recording_fakes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace morvela::testing {

//! The widget with its internals opened for tests.
class PlenartProbe : public Plenart {
public:
    using Plenart::Plenart;

    using Plenart::_active_tool;
    using Plenart::_anchor_point;
    using Plenart::_arc_points;
    using Plenart::_display_connection;
    using Plenart::_grid_refresh_timer;
    using Plenart::_grid_spacing;
    using Plenart::_grid_visible;
    using Plenart::_hovered_polyline_id;
    using Plenart::_last_pos;
    using Plenart::_mouse_moved;
    using Plenart::_move_dragged;
    using Plenart::_move_drag_start;
    using Plenart::_move_original_props;
    using Plenart::_move_shape_id;
    using Plenart::_move_shape_type;
    using Plenart::_overlay;
    using Plenart::_poly_points;
    using Plenart::_polyline_picking;
    using Plenart::_selection_service;
    using Plenart::_setup_done;
    using Plenart::_snap_enabled;
    using Plenart::_vertex_drag_index;
    using Plenart::_vertex_marker_count;
    using Plenart::_view;
    using Plenart::_view_service;

    using Plenart::_apply_move_offset;
    using Plenart::_apply_snap;
    using Plenart::_apply_vertex_move;
    using Plenart::_build_overlay_lines;
    using Plenart::_cancel_drawing;
    using Plenart::_create_occ_window;
    using Plenart::_display_grid;
    using Plenart::_display_origin;
    using Plenart::_emit_selection_changed;
    using Plenart::_erase_grid;
    using Plenart::_get_control_points_uv;
    using Plenart::_get_hovered_shape_id;
    using Plenart::_lock_view_to_plane;
    using Plenart::_on_all_cleared;
    using Plenart::_preview_move_shape;
    using Plenart::_screen_pixel_to_uv_threshold;
    using Plenart::_setup_view;
    using Plenart::_snap_props;
    using Plenart::_update_preview;
};

inline PlaneProperties xy_plane() { return PlaneProperties{0, 0, 0, 0, 0, 1}; }

//! The world point of a plane point, through the standard plane axes.
gp_Pnt world_point(const PlaneProperties& plane, const UV& p);
//! The widget pixel where the plane point is drawn.
QPoint pixel_of(const PlaneProperties& plane, const Handle(V3d_View)& view, const UV& p);
//! Plane units per widget pixel along u near the view centre.
double plane_units_per_pixel(const PlaneProperties& plane, const Handle(V3d_View)& view);

//! The bounding box of the view's pixels that differ from the background colour of its top-left pixel (read back
//! from the view); empty when nothing is drawn.
QRect drawn_box(const Handle(V3d_View)& view);
//! Lets queued work (the deferred set-up and its re-sync) run; true once the view is bound to a window.
bool wait_for_setup(PlenartProbe& widget);

// ---- Input -----------------------------------------------------------------------------------------------------

//! A pointer motion with no button held, delivered like the windowing system's.
void hover(QWidget* widget, QPoint pos);
void wheel(QWidget* widget, QPoint angle_delta, QPoint pos = QPoint(50, 50));
//! Press, optional motion through the points, release, with the given button.
void drag(QWidget* widget, Qt::MouseButton button, const std::vector<QPoint>& path,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// ---- Log capture -----------------------------------------------------------------------------------------------

//! Collects the messages of the morvela.widgets.plenart category while alive.
class PlenartLogCapture : public LogCapture {
public:
    PlenartLogCapture() : LogCapture("morvela.widgets.plenart") {}
};

// ---- Fixtures --------------------------------------------------------------------------------------------------

//! A shown widget on the standard host with an in-memory sketch manager.
class StandardPlenartTest : public ::testing::Test {
protected:
    void SetUp() override { build(xy_plane()); }
    void TearDown() override;

    void build(const PlaneProperties& plane, QSize size = QSize(800, 600));

    QPoint px(double u, double v) const { return pixel_of(plane_, widget_->_view, UV{u, v}); }
    //! The shape of the ID in the widget's view service, or none.
    Handle(AIS_InteractiveObject) displayed(const QString& shape_id) const;

    PlaneProperties plane_;
    std::unique_ptr<InMemorySketchManager> manager_;
    std::unique_ptr<PlenartProbe> widget_;
};

//! A shown widget on recording fakes; `log` holds every service and manager call in order.
class FakePlenartTest : public ::testing::Test {
protected:
    void SetUp() override { build(); }
    void TearDown() override;

    //! Builds and shows the widget; a services adjuster may clear factories before construction.
    void build(const std::function<void(HostServices&)>& adjust = {});

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    RecordingHost host{log};
    std::unique_ptr<FakeSketchManager> manager_;
    std::unique_ptr<PlenartProbe> widget_;
};

}  // namespace morvela::testing
