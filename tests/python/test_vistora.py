"""morvela.widgets.vistora from Python: the viewer as a PyQt6 widget in a layout, displaying host shapes, picking
with real mouse input, the shape gizmo moving a shape through the host, polyline drawing and editing, the frame
conversion functions, and errors crossing as Python exceptions."""

import math
import os
import subprocess
import sys

import pytest
from PyQt6.QtCore import QPoint, Qt
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QApplication, QWidget

from helpers import click, find_gizmo_pixel, move_with, wait_until
from morvela.host import (DisplayMode, GradientFillMethod, HostServices, InteractiveObject, ProjectionType,
                          SelectionMode, Shape, ShapeInfo, StandardSelectionService, StandardViewService,
                          ViewDirection)
from morvela.widgets import gyrell, vistora
from morvela.widgets.vistora import Vistora, _euler_xyz_to_frame, _frame_to_euler_xyz

VIEWER_SIGNALS = ("shape_selection_changed", "context_menu_requested", "polyline_drawing_completed",
                  "polyline_drawing_cancelled", "polyline_edit_completed", "polyline_edit_cancelled",
                  "shape_gizmo_translated", "shape_gizmo_rotated")


def centre_of(viewer, shape_id):
    """The widget pixel of the centre of a displayed shape's box."""
    xmin, ymin, zmin, xmax, ymax, zmax = viewer.manager.get_shape(shape_id).shape.bounding_box()
    p = viewer._project_to_widget(((xmin + xmax) / 2, (ymin + ymax) / 2, (zmin + zmax) / 2))
    return QPoint(int(round(p.x())), int(round(p.y())))


def empty_pixel(viewer):
    """A widget pixel well away from the displayed box."""
    return QPoint(5, viewer.height() - 5)


# ---- Construction --------------------------------------------------------------------------------------------

def test_viewer_is_a_pyqt_widget_inside_the_hosts_layout(viewer):
    window = viewer.window()
    assert isinstance(viewer, QWidget) and isinstance(viewer, Vistora)
    assert viewer.parent() is window and window.layout().itemAt(0).widget() is viewer
    assert viewer.isVisible() and viewer.width() >= 640 and viewer.height() >= 480
    assert isinstance(viewer._gizmo, gyrell.Gyrell) and viewer._gizmo.parent() is viewer
    assert viewer._gizmo is viewer._gizmo, "one wrapper for the widget's gizmo"
    assert viewer.get_viewer() is not None and not viewer.get_viewer().is_null()
    assert isinstance(viewer.get_view_service(), StandardViewService), "the standard services, as their own classes"
    assert isinstance(viewer.get_selection_service(), StandardSelectionService)


def test_viewer_without_services_answers_neutral_values(host_window):
    window, layout = host_window
    bare = Vistora(window, HostServices())
    layout.addWidget(bare)
    assert bare.get_view_service() is None and bare.get_selection_service() is None
    assert bare.get_shape_count() == 0 and bare.get_all_shapes() == {} and bare.get_shape_info("x") is None
    assert bare.get_selection_mode() is SelectionMode.VOLUME and bare.is_selection_enabled() is False
    assert bare.display_shape(Shape(), "x") is None
    assert bare.get_selected_shapes() == [] and bare.get_selected_face_shapes() == []


# ---- Display -------------------------------------------------------------------------------------------------

def test_display_queries_and_manager_handlers(viewer):
    manager = viewer.manager
    assert viewer.get_shape_count() == 1
    shapes = viewer.get_all_shapes()
    assert list(shapes) == ["box"] and isinstance(shapes["box"], ShapeInfo)
    info = viewer.get_shape_info("box")
    assert isinstance(info.ais_shape, InteractiveObject) and info.ais_shape.type_name() == "ShapeInstance"  # a placed instance of the shared part
    assert info.ais_shape == shapes["box"].ais_shape
    assert viewer.get_shape_info("nope") is None

    sphere = manager.get_shape(manager.add_sphere(10, color=(0, 1, 0)))
    brep = Shape.from_brep(sphere.shape.to_brep())
    assert viewer.display_shape(brep, "from_brep") == "from_brep"
    assert viewer.display_shape(brep, "coloured", color=(1, 0, 0), update=False) == "coloured"
    assert viewer.get_shape_count() == 4 and set(viewer.get_all_shapes()) == {"box", sphere.shape_id,
                                                                             "from_brep", "coloured"}
    viewer.set_shape_visibility("coloured", False)
    assert viewer.is_shape_visible("coloured") is False and viewer.is_shape_visible("box") is True
    viewer.erase_shape("coloured")
    viewer.erase_shape("from_brep")

    plane = manager.add_plane((0, 0, 0), (0, 0, 1))
    assert viewer.get_view_service().get_plane_ais(plane).type_name() == "AIS_Plane"
    manager.set_placement("box", (0, 0, 50), (0, 0, 0))
    moved = viewer.get_shape_info("box").ais_shape.shape().bounding_box()
    assert moved[2] == pytest.approx(50, abs=1e-5), "on_shape_updated shows the host's new geometry"
    manager.remove_shape(sphere.shape_id)
    assert viewer.get_shape_info(sphere.shape_id) is None
    manager.clear()
    assert viewer.get_shape_count() == 0


def test_camera_and_appearance_operations_accept_their_enums(viewer):
    for direction in (ViewDirection.TOP, ViewDirection.FRONT, ViewDirection.ISOMETRIC):
        viewer.set_projection(direction)
    viewer.set_projection_type(ProjectionType.ORTHOGRAPHIC)
    viewer.set_projection_type()
    viewer.set_display_mode(DisplayMode.BOTH)
    viewer.set_display_mode()
    viewer.set_background_color((0.1, 0.2, 0.3))
    viewer.set_background_gradient((0, 0, 0), (1, 1, 1))
    viewer.set_background_gradient((0, 0, 0), (1, 1, 1), GradientFillMethod.HORIZONTAL)
    viewer.set_background_gradient((0, 0, 0), (1, 1, 1), method=None)
    viewer.set_global_transparency(0.5)
    viewer.fit_all()
    viewer.update_display()
    assert viewer.get_shape_count() == 1 and viewer.get_view().has_window()


# ---- Selection and context menu with real input --------------------------------------------------------------

def test_left_click_selects_and_reports_shape_ids(viewer, recorder):
    events = recorder(viewer, *VIEWER_SIGNALS)
    click(viewer, centre_of(viewer, "box"))
    assert events.of("shape_selection_changed") == [(["box"],)]
    assert [o.type_name() for o in viewer.get_selected_shapes()] == ["ShapeInstance"]
    click(viewer, empty_pixel(viewer))
    assert events.of("shape_selection_changed")[-1] == ([],)

    viewer.set_selection_mode(SelectionMode.SURFACE)
    assert viewer.get_selection_mode() is SelectionMode.SURFACE
    click(viewer, centre_of(viewer, "box"))
    faces = viewer.get_selected_face_shapes()
    assert [f.shape_type() for f in faces] == ["FACE"]

    viewer.set_selection_mode(SelectionMode.VOLUME)
    viewer.select_shapes(["box"])
    viewer.select_shape("box")
    viewer.clear_selection()
    viewer.set_selection_enabled(False)
    assert viewer.is_selection_enabled() is False
    before = len(events.calls)
    click(viewer, centre_of(viewer, "box"))
    assert len(events.calls) == before, "picking off: a click reports nothing"


def test_right_click_requests_a_context_menu_with_a_qpoint(viewer, recorder):
    events = recorder(viewer, "context_menu_requested")
    viewer.select_shapes(["box"])
    pos = centre_of(viewer, "box")
    click(viewer, pos, Qt.MouseButton.RightButton)
    (ids, global_pos), = events.of("context_menu_requested")
    assert isinstance(ids, list) and all(isinstance(i, str) for i in ids) and "box" in ids
    assert isinstance(global_pos, QPoint) and global_pos == viewer.mapToGlobal(pos)


# ---- The shape gizmo -----------------------------------------------------------------------------------------

def test_gizmo_drag_moves_a_shape_through_the_host(viewer, recorder):
    """The host attaches the gizmo, the user drags its X arrow, the host applies the translation it is told."""
    manager = viewer.manager
    events = recorder(viewer, "shape_gizmo_translated", "shape_gizmo_rotated")

    def apply(shape_id, x, y, z):
        _, angles = manager.get_placement(shape_id)
        manager.set_placement(shape_id, (x, y, z), angles)
        viewer.show_shape_gizmo(shape_id, x, y, z, *angles)

    viewer.shape_gizmo_translated.connect(apply)
    viewer.show_shape_gizmo("box", 0, 0, 0, 0, 0, 0)
    assert viewer._shape_gizmo_id == "box" and viewer._gizmo.is_visible
    tip = find_gizmo_pixel(viewer._gizmo, viewer._project_to_widget, "x", [(1, 0, 0)])
    assert tip is not None, "the gizmo's X arrow is on screen"

    QTest.mousePress(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, tip)
    assert viewer._gizmo.is_dragging_axis
    move_with(viewer, tip + QPoint(20, 0), Qt.MouseButton.LeftButton)
    move_with(viewer, tip + QPoint(40, 0), Qt.MouseButton.LeftButton)
    QTest.mouseRelease(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, tip + QPoint(40, 0))

    (shape_id, x, y, z), = events.of("shape_gizmo_translated")
    assert shape_id == "box"
    assert all(type(v) is float for v in (x, y, z))
    assert x != 0.0 and y == pytest.approx(0.0, abs=1e-9) and z == pytest.approx(0.0, abs=1e-9)
    assert manager.get_placement("box")[0] == (x, y, z)
    assert manager.get_shape("box").shape.bounding_box()[0] == pytest.approx(x, abs=1e-5)
    assert viewer._gizmo.origin == (x, y, z)
    assert events.of("shape_gizmo_rotated") == []

    viewer.hide_shape_gizmo()
    assert viewer._shape_gizmo_id is None and not viewer._gizmo.is_visible


def test_gizmo_ring_drag_reports_euler_angles(viewer, recorder):
    events = recorder(viewer, "shape_gizmo_rotated")
    viewer.show_shape_gizmo("box", 0, 0, 0, 0, 0, 0)
    ring = find_gizmo_pixel(viewer._gizmo, viewer._project_to_widget, "ring_xy", [(1, 0, 0), (0, 1, 0)])
    assert ring is not None, "the XY ring is on screen"
    QTest.mousePress(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, ring)
    assert viewer._gizmo.is_dragging_ring
    move_with(viewer, ring + QPoint(15, -15), Qt.MouseButton.LeftButton)
    move_with(viewer, ring + QPoint(30, -30), Qt.MouseButton.LeftButton)
    QTest.mouseRelease(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, ring + QPoint(30, -30))
    (shape_id, rx, ry, rz), = events.of("shape_gizmo_rotated")
    assert shape_id == "box" and all(type(v) is float for v in (rx, ry, rz))
    assert (rx, ry) == pytest.approx((0.0, 0.0), abs=1e-9) and rz != 0.0, "a turn about Z only"


def test_precise_moves_snap_with_ctrl_and_take_typed_values(viewer, recorder):
    """Real input: Ctrl held during an arrow drag snaps the move, digits typed during the drag set it exactly."""
    manager = viewer.manager
    events = recorder(viewer, "shape_gizmo_translated")

    def apply(shape_id, x, y, z):
        _, angles = manager.get_placement(shape_id)
        manager.set_placement(shape_id, (x, y, z), angles)
        viewer.show_shape_gizmo(shape_id, x, y, z, *angles)

    viewer.shape_gizmo_translated.connect(apply)
    assert viewer.get_snap_increments() == (1.0, 15.0)
    viewer.set_snap_increments(-1.0, 15.0)
    assert viewer.get_snap_increments() == (1.0, 15.0), "a negative increment is refused"
    viewer.set_snap_increments(5.0, 45.0)
    assert viewer.get_snap_increments() == (5.0, 45.0)

    viewer.show_shape_gizmo("box", 0, 0, 0, 0, 0, 0)
    tip = find_gizmo_pixel(viewer._gizmo, viewer._project_to_widget, "x", [(1, 0, 0)])
    ctrl = Qt.KeyboardModifier.ControlModifier
    QTest.mousePress(viewer, Qt.MouseButton.LeftButton, ctrl, tip)
    move_with(viewer, tip + QPoint(37, 0), Qt.MouseButton.LeftButton, ctrl)
    QTest.mouseRelease(viewer, Qt.MouseButton.LeftButton, ctrl, tip + QPoint(37, 0))
    (_, x, y, z), = events.of("shape_gizmo_translated")
    assert x != 0.0 and x % 5.0 == 0.0 and (y, z) == (0.0, 0.0), "a multiple of the increment"
    assert manager.get_placement("box")[0] == (x, 0.0, 0.0)

    tip = find_gizmo_pixel(viewer._gizmo, viewer._project_to_widget, "x", [(1, 0, 0)])
    QTest.mousePress(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, tip)
    move_with(viewer, tip + QPoint(23, 0), Qt.MouseButton.LeftButton)
    for key in (Qt.Key.Key_Minus, Qt.Key.Key_1, Qt.Key.Key_2, Qt.Key.Key_Period, Qt.Key.Key_7, Qt.Key.Key_Backspace,
                Qt.Key.Key_5):
        QTest.keyClick(viewer, key)
    assert viewer._gizmo.typed_text == "-12.5"
    QTest.mouseRelease(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, tip + QPoint(23, 0))
    assert events.of("shape_gizmo_translated")[-1] == ("box", x - 12.5, 0.0, 0.0), "exactly the typed distance"
    assert manager.get_placement("box")[0] == (x - 12.5, 0.0, 0.0)
    viewer.hide_shape_gizmo()


# ---- Polylines -----------------------------------------------------------------------------------------------

def test_drawing_a_polyline_with_clicks_and_a_gizmo_drag(viewer, recorder):
    events = recorder(viewer, "polyline_drawing_completed", "polyline_drawing_cancelled")
    viewer.manager.clear()
    viewer.set_projection(ViewDirection.TOP)
    viewer.fit_all()
    viewer.set_polyline_drawing(True)
    assert viewer._polyline_drawing and not viewer.is_selection_enabled()

    first = QPoint(viewer.width() // 2, viewer.height() // 2)
    click(viewer, first)
    (start,) = viewer._polyline_points
    assert all(v == round(v) for v in start), "the first vertex snaps to whole units"
    assert viewer._gizmo.is_visible and viewer._gizmo.origin == start

    tip = find_gizmo_pixel(viewer._gizmo, viewer._project_to_widget, "x", [(1, 0, 0)])
    assert tip is not None
    QTest.mousePress(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, tip)
    move_with(viewer, tip + QPoint(30, 0), Qt.MouseButton.LeftButton)
    QTest.mouseRelease(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, tip + QPoint(30, 0))
    assert len(viewer._polyline_points) == 2
    QTest.mouseDClick(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, tip + QPoint(30, 0))

    (points,), = events.of("polyline_drawing_completed")
    assert isinstance(points, list) and len(points) == 2
    assert all(isinstance(p, tuple) and len(p) == 3 and all(type(c) is float for c in p) for p in points)
    assert points[0] == start and points[1][0] > start[0] and points[1][1:] == pytest.approx(start[1:])
    assert not viewer._polyline_drawing and viewer.is_selection_enabled()

    viewer.set_polyline_drawing(True)
    viewer.set_polyline_drawing(False)
    assert events.of("polyline_drawing_cancelled") == [()]


def test_editing_a_polyline_is_cancelled_with_escape(viewer, recorder):
    events = recorder(viewer, "polyline_edit_completed", "polyline_edit_cancelled")
    points = [(0.0, 0.0, 0.0), (50.0, 0.0, 0.0), (50.0, 50.0, 0.0)]
    line = viewer.manager.add_polyline(points)
    viewer.set_polyline_edit(line, points, True)
    assert viewer._polyline_edit_mode and viewer._polyline_points == points
    QTest.keyClick(viewer, Qt.Key.Key_Escape)
    assert events.of("polyline_edit_cancelled") == [(line,)]
    assert not viewer._polyline_edit_mode

    viewer.set_polyline_edit(line, points, True)
    QTest.mouseDClick(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, empty_pixel(viewer))
    (shape_id, edited), = events.of("polyline_edit_completed")
    assert shape_id == line and edited == points


def srgb_to_linear(r, g, b):
    """The README's conversion of an sRGB colour to the linear RGB the widgets take."""
    return tuple(c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in (r, g, b))


def test_colours_are_linear_rgb_and_the_readme_conversion_shows_the_srgb_colour(viewer):
    def background_seen():
        viewer.update_display()
        QApplication.processEvents()
        corner = viewer.mapTo(viewer.window(), QPoint(3, 3))
        image = viewer.window().screen().grabWindow(viewer.window().winId()).toImage()
        colour = image.pixelColor(corner)
        return colour.red(), colour.green(), colour.blue()

    viewer.set_background_color(srgb_to_linear(0.2, 0.4, 0.6))
    assert background_seen() == pytest.approx((51, 102, 153), abs=2), "the sRGB colour the host picked"
    viewer.set_background_color((0.2, 0.4, 0.6))
    r, g, b = background_seen()
    assert r > 100 and g > 150 and b > 190, "unconverted, the same numbers show much lighter"


# ---- Host accessors ------------------------------------------------------------------------------------------

def test_accessors_follow_the_modes_a_host_starts(viewer):
    assert (viewer.is_drawing_polyline(), viewer.is_editing_polyline()) == (False, False)
    assert viewer.get_shape_gizmo_id() is None and viewer.get_polyline_points() == []
    viewer.show_shape_gizmo(viewer.box_id, 0, 0, 0, 0, 0, 0)
    assert viewer.get_shape_gizmo_id() == viewer.box_id
    viewer.hide_shape_gizmo()
    assert viewer.get_shape_gizmo_id() is None

    viewer.set_polyline_drawing(True)
    assert viewer.is_drawing_polyline()
    click(viewer, centre_of(viewer, viewer.box_id))
    (vertex,) = viewer.get_polyline_points()
    assert vertex == viewer._polyline_points[0] and all(type(c) is float for c in vertex)
    QTest.keyClick(viewer, Qt.Key.Key_Escape)
    assert not viewer.is_drawing_polyline() and viewer.get_polyline_points() == []

    points = [(0.0, 0.0, 0.0), (50.0, 0.0, 0.0)]
    viewer.set_polyline_edit("p", points, True)
    assert viewer.is_editing_polyline() and viewer.get_polyline_points() == points
    viewer.set_polyline_edit("p", [], False)
    assert not viewer.is_editing_polyline()


def test_world_and_widget_points_convert_both_ways(viewer):
    viewer.set_projection(ViewDirection.TOP)
    viewer.fit_all()
    top_centre = (50.0, 50.0, 100.0)
    pixel = viewer.world_to_widget(top_centre)
    occ = viewer._project_to_widget(top_centre)
    assert abs(pixel.x() - occ.x()) < 1 and abs(pixel.y() - occ.y()) < 1, "where the view draws the point"
    hit = viewer.widget_to_world(pixel.x(), pixel.y())
    assert hit is not None and hit[2] == pytest.approx(100.0) and hit[:2] == pytest.approx((50.0, 50.0), abs=1.0)
    corner = empty_pixel(viewer)
    assert viewer.widget_to_world(corner.x(), corner.y()) is None, "nothing is under an empty pixel"
    assert viewer.world_to_widget((math.nan, 0.0, 0.0)) is None
    unshown = Vistora()
    assert unshown.world_to_widget(top_centre) is None and unshown.widget_to_world(10, 10) is None


# ---- Frame conversion ----------------------------------------------------------------------------------------

@pytest.mark.parametrize("angles", [(0, 0, 0), (90, 0, 0), (0, 0, 90), (30, -45, 60), (-170, 20, 135)])
def test_euler_angles_and_frames_round_trip(angles):
    x_dir, y_dir, z_dir = _euler_xyz_to_frame(*angles)
    for axis in (x_dir, y_dir, z_dir):
        assert isinstance(axis, tuple) and math.hypot(*axis) == pytest.approx(1.0)
    rx, ry, rz = _frame_to_euler_xyz(x_dir, y_dir, z_dir)
    assert (rx, ry, rz) == pytest.approx(angles, abs=1e-9)
    assert _euler_xyz_to_frame(0, 0, 90)[0] == pytest.approx((0.0, 1.0, 0.0), abs=1e-12)


def test_frame_at_gimbal_lock_puts_the_turn_in_rx():
    rx, ry, rz = _frame_to_euler_xyz(*_euler_xyz_to_frame(10, 90, 0))
    assert ry == pytest.approx(90.0) and rz == 0.0


# ---- Errors --------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda v: v.display_shape("not a shape", "id"),
    lambda v: v.display_shape(Shape(), 42),
    lambda v: v.display_shape(Shape(), "id", color="red"),
    lambda v: v.set_projection("TOP"),
    lambda v: v.set_selection_mode(1),
    lambda v: v.select_shapes("box"),
    lambda v: v.show_shape_gizmo("box", "0", 0, 0, 0, 0, 0),
    lambda v: v.set_polyline_edit("p", [(0, 0)], True),
    lambda v: v.set_background_gradient((0, 0, 0), (1, 1, 1), 3),
    lambda v: v.on_shape_created("id", "not a managed shape"),
    lambda v: Vistora(parent="window"),
    lambda v: _euler_xyz_to_frame("0", 0, 0),
    lambda v: _frame_to_euler_xyz((1, 0, 0), (0, 1, 0)),
])
def test_wrong_argument_types_raise_type_error(viewer, call):
    with pytest.raises(TypeError):
        call(viewer)


def test_viewer_start_up_failure_is_a_runtime_error_with_its_message():
    """A platform other than offscreen without a display (here the minimal one with DISPLAY unset): OCC cannot open
    its connection, and the constructor fails with the C++ message. (Offscreen builds a viewer that draws nothing,
    see tests/python_headless.)"""
    script = ("from PyQt6.QtWidgets import QApplication\n"
              "app = QApplication([])\n"
              "from morvela.widgets.vistora import Vistora\n"
              "try:\n"
              "    Vistora()\n"
              "except RuntimeError as error:\n"
              "    print('RuntimeError:', error)\n")
    env = dict(os.environ, QT_QPA_PLATFORM="minimal")
    env.pop("DISPLAY", None)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "RuntimeError: Viewer failed to initialize"
    assert "Error initializing viewer" in result.stderr, "the set-up failure is logged"


def test_signals_cross_queued_connections_with_their_python_values(viewer):
    queued = Qt.ConnectionType.QueuedConnection
    got = []
    viewer.polyline_drawing_completed.connect(lambda points: got.append(points), queued)
    viewer.context_menu_requested.connect(lambda ids, pos: got.append((ids, pos)), queued)
    viewer._gizmo.hover_changed.connect(lambda tag: got.append(tag), queued)
    viewer._gizmo.axis_drag_updated.connect(lambda offset, preview: got.append((offset, preview)), queued)
    viewer.polyline_drawing_completed.emit([(1, 2, 3), (4.5, 5, 6)])
    viewer.context_menu_requested.emit(["a", "b"], QPoint(3, 4))
    viewer._gizmo.hover_changed.emit(None)
    viewer._gizmo.hover_changed.emit("ring_xz")
    viewer._gizmo.axis_drag_updated.emit(2.5, (1, 0, 0))
    assert got == [], "queued: nothing arrives before the event loop runs"
    assert wait_until(lambda: len(got) == 5)
    assert got == [[(1.0, 2.0, 3.0), (4.5, 5.0, 6.0)], (["a", "b"], QPoint(3, 4)), None, "ring_xz",
                   (2.5, (1.0, 0.0, 0.0))]
