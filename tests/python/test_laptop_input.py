"""Laptop and HiDPI input from Python: wheels of any resolution zoom by notches, touchpad gestures zoom and pan both
widgets, anti-aliasing is set and refused through the bindings, and a gizmo a Python host builds on a viewer's view
takes that view's pixel ratio."""

import math

import pytest
from PyQt6.QtCore import QPoint, QPointF, Qt
from PyQt6.QtGui import QInputDevice, QNativeGestureEvent, QPointingDevice, QWheelEvent
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QApplication

from helpers import click, show_in, wait_until
from morvela.host import DrawingTool, InMemorySketchManager, PlaneProperties, ProjectionType
from morvela.widgets.gyrell import Gyrell
from morvela.widgets.plenart import Plenart

_TOUCHPAD = []


@pytest.fixture
def sketch(host_window, recorder):
    """A Plenart on the XY plane with an in-memory sketch manager, shown in the host window's layout."""
    window, layout = host_window
    plane = PlaneProperties()
    manager = InMemorySketchManager(plane)
    widget = Plenart("plane_xy", plane, manager, window)
    widget.manager_ref = manager  # the widget does not own its manager
    show_in(window, layout, widget)
    assert wait_until(lambda: widget.get_view().has_window())
    QTest.qWait(50)
    widget.events = recorder(widget, "sketch_placement_requested")
    return widget


def touchpad():
    """One touchpad device for the whole run, as the platform registers one."""
    if not _TOUCHPAD:
        _TOUCHPAD.append(QPointingDevice("test touchpad", 4711, QInputDevice.DeviceType.TouchPad,
                                         QPointingDevice.PointerType.Finger, QInputDevice.Capability.Position, 2, 0))
    return _TOUCHPAD[0]


def wheel(widget, dx, dy, at=QPoint(400, 300)):
    event = QWheelEvent(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(dx, dy),
                        Qt.MouseButton.NoButton, Qt.KeyboardModifier.NoModifier, Qt.ScrollPhase.NoScrollPhase, False)
    QApplication.sendEvent(widget, event)


def gesture(widget, kind, at, value=0.0, delta=QPointF()):
    event = QNativeGestureEvent(kind, touchpad(), 2, QPointF(at), QPointF(at), QPointF(widget.mapToGlobal(at)),
                                value, delta)
    QApplication.sendEvent(widget, event)
    return event.isAccepted()


def spread(viewer):
    """Logical pixels between the (whole-pixel) projections of two world points 3000 units apart: grows as the view
    zooms in."""
    a, b = viewer._project_to_widget((-1500, 0, 0)), viewer._project_to_widget((1500, 0, 0))
    return math.hypot(b.x() - a.x(), b.y() - a.y())


@pytest.mark.parametrize("deltas, factor", [
    ([(0, 120)], 1.2), ([(0, -120)], 0.8), ([(0, 15)] * 8, 1.2), ([(0, -15)] * 8, 0.8), ([(0, 60)] * 2, 1.2),
    ([(120, 0), (-45, 0)], 1.0), ([(0, 0)], 0.8),
])
def test_wheel_zooms_by_notches(viewer, deltas, factor):
    viewer.set_projection_type(ProjectionType.ORTHOGRAPHIC)  # projected lengths then scale by the zoom exactly
    before = spread(viewer)
    for dx, dy in deltas:
        wheel(viewer, dx, dy)
    assert spread(viewer) / before == pytest.approx(factor, rel=2e-3)


def test_pinch_zooms_about_the_fingers_and_pan_follows_them(viewer):
    viewer.set_projection_type(ProjectionType.ORTHOGRAPHIC)
    fingers = QPoint(250, 180)
    origin = viewer._project_to_widget((0, 0, 0))
    before = spread(viewer)
    assert gesture(viewer, Qt.NativeGestureType.BeginNativeGesture, fingers)
    assert gesture(viewer, Qt.NativeGestureType.ZoomNativeGesture, fingers, 0.5)
    assert gesture(viewer, Qt.NativeGestureType.EndNativeGesture, fingers)
    assert spread(viewer) / before == pytest.approx(1.5, rel=2e-3)
    moved = viewer._project_to_widget((0, 0, 0))
    # The origin moved away from the fingers by the zoom factor: what was under them stayed.
    assert moved.x() - fingers.x() == pytest.approx(1.5 * (origin.x() - fingers.x()), abs=2.0)
    assert moved.y() - fingers.y() == pytest.approx(1.5 * (origin.y() - fingers.y()), abs=2.0)

    assert gesture(viewer, Qt.NativeGestureType.PanNativeGesture, fingers, 0.0, QPointF(30, -12))
    panned = viewer._project_to_widget((0, 0, 0))
    assert (panned.x() - moved.x(), panned.y() - moved.y()) == pytest.approx((30, -12), abs=2.0)


def test_sketch_pinch_zooms_and_never_turns(sketch):
    sketch.set_snap_enabled(False)

    def span():
        """Plane units between the points two clicks 200 pixels apart place."""
        sketch.set_drawing_tool(DrawingTool.LINE)  # a placed line hands the tool back to selection
        placed = len(sketch.events.of("sketch_placement_requested"))
        click(sketch, QPoint(200, 150))
        click(sketch, QPoint(400, 150))
        assert len(sketch.events.of("sketch_placement_requested")) == placed + 1
        (_, u1, v1, u2, v2) = sketch.events.of("sketch_placement_requested")[-1]
        return math.hypot(u2 - u1, v2 - v1)

    before = span()
    assert gesture(sketch, Qt.NativeGestureType.ZoomNativeGesture, QPoint(300, 200), 0.25)
    zoomed = span()
    assert before / zoomed == pytest.approx(1.25, rel=0.02)
    placed = sketch.events.of("sketch_placement_requested")[-1]
    assert gesture(sketch, Qt.NativeGestureType.RotateNativeGesture, QPoint(300, 200), 30.0), "taken"
    span()
    assert sketch.events.of("sketch_placement_requested")[-1][1:] == pytest.approx(placed[1:]), "never turns"


@pytest.mark.parametrize("widget_fixture", ["viewer", "sketch"])
def test_antialiasing_is_set_and_impossible_counts_are_refused(request, widget_fixture):
    widget = request.getfixturevalue(widget_fixture)
    assert widget.get_antialiasing() == 0, "off by default"
    widget.set_antialiasing(-1)
    assert widget.get_antialiasing() == 0, "a negative count is refused"
    widget.set_antialiasing(100000)
    assert widget.get_antialiasing() == 0, "more samples than any GL gives are refused"
    widget.set_antialiasing(0)
    assert widget.get_antialiasing() == 0


def test_a_gizmo_built_on_a_viewers_view_takes_its_pixel_ratio(viewer):
    gizmo = Gyrell(viewer.get_context(), viewer.get_view(), None)
    assert gizmo.parent() is None
    assert gizmo.device_pixel_ratio() == viewer.devicePixelRatioF()
    gizmo.set_device_pixel_ratio(3.0)
    assert gizmo.device_pixel_ratio() == 3.0, "a ratio set by the host overrides"
