"""morvela.widgets.gyrell from Python: a gizmo on a viewer's context and view, its read-only properties, its input
operations and the eight signals with Python values."""

import math

import pytest
from PyQt6.QtCore import QObject

from helpers import find_gizmo_pixel
from morvela.host import InteractiveContext, View
from morvela.widgets.gyrell import (DEFAULT_SNAP_ROTATION_DEG, DEFAULT_SNAP_TRANSLATION, Gyrell, Z_LAYER_DEFAULT,
                                    Z_LAYER_TOP)

SIGNALS = ("axis_drag_started", "axis_drag_updated", "axis_drag_committed", "ring_drag_started",
           "ring_drag_updated", "ring_drag_committed", "drag_cancelled", "hover_changed")
WORLD = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))


@pytest.fixture
def gizmo(viewer, recorder):
    """A Python-made gizmo drawn into the viewer's context, shown at (10, 20, 30) with the world axes."""
    g = Gyrell(viewer.get_context(), viewer.get_view(), viewer)
    g.events = recorder(g, *SIGNALS)
    g.show((10, 20, 30), *WORLD)
    g.pixel = lambda tag, *dirs: find_gizmo_pixel(g, viewer._project_to_widget, tag, dirs)
    return g


def test_viewer_hands_out_opaque_handles_the_gizmo_accepts(viewer):
    context, view = viewer.get_context(), viewer.get_view()
    assert isinstance(context, InteractiveContext) and isinstance(view, View)
    assert not context.is_null() and not view.is_null() and view.has_window()
    assert context == viewer.get_context() and hash(context) == hash(viewer.get_context())
    assert context == viewer.get_view_service().get_context(), "the widget's own context, not a copy"
    parent = QObject()
    g = Gyrell(context, view, parent)
    assert g.parent() is parent
    assert Gyrell(context, view, parent=None).parent() is None


def test_new_gizmo_reports_the_world_frame(qapp):
    g = Gyrell(None, None)
    assert (g.origin, g.x_dir, g.y_dir, g.z_dir) == ((0.0, 0.0, 0.0),) + WORLD
    assert (g.is_visible, g.is_dragging_axis, g.is_dragging_ring) == (False, False, False)
    assert (g.drag_offset, g.drag_start_x, g.drag_start_y) == (0.0, 0, 0)
    assert type(g.drag_offset) is float and type(g.drag_start_x) is int
    with pytest.raises(AttributeError):
        g.origin = (1, 2, 3)
    with pytest.raises(AttributeError):
        g.is_visible = True


def test_frame_operations_store_tuples(qapp):
    g = Gyrell(None, None)
    g.show([1, 2, 3], (0, 1, 0), (-1, 0, 0), (0, 0, 1))
    assert g.is_visible and g.origin == (1.0, 2.0, 3.0) and g.x_dir == (0.0, 1.0, 0.0)
    g.move((4, 5, 6))
    g.set_orientation(*WORLD)
    assert (g.origin, g.x_dir, g.y_dir) == ((4.0, 5.0, 6.0), WORLD[0], WORLD[1])
    g.reset_frame(origin=(7, 8, 9))
    assert g.origin == (7.0, 8.0, 9.0)
    g.reset_frame()
    assert g.origin == (0.0, 0.0, 0.0)
    g.set_orientation((0, 1, 0), (-1, 0, 0), (0, 0, 1))
    g.reset_orientation()
    assert (g.x_dir, g.y_dir, g.z_dir) == WORLD
    assert g.handle_press(5, 5) is False, "without a context nothing picks"
    assert g.handle_hover(5, 5) is None
    g.hide()
    assert not g.is_visible


def test_axis_drag_emits_started_updates_and_commit(gizmo):
    tip = gizmo.pixel("x", (1, 0, 0))
    assert tip is not None, "the X arrow tip is on screen"
    assert gizmo.handle_press(tip.x(), tip.y()) is True
    assert gizmo.is_dragging_axis and not gizmo.is_dragging_ring
    assert (gizmo.drag_start_x, gizmo.drag_start_y) == (tip.x(), tip.y())
    assert gizmo.events.of("axis_drag_started") == [((1.0, 0.0, 0.0),)]

    gizmo.handle_drag(tip.x() + 15, tip.y())
    gizmo.handle_drag(tip.x() + 30, tip.y())
    updates = gizmo.events.of("axis_drag_updated")
    assert len(updates) == 2
    offset, preview = updates[-1]
    assert type(offset) is float and isinstance(preview, tuple) and len(preview) == 3
    assert offset == gizmo.drag_offset and offset != 0.0
    assert preview == pytest.approx((10 + offset, 20.0, 30.0))

    gizmo.handle_release()
    assert gizmo.events.of("axis_drag_committed") == [(preview,)]
    assert not gizmo.is_dragging_axis
    assert gizmo.origin == (10.0, 20.0, 30.0), "the gizmo stays put; its owner moves it"
    gizmo.move(preview)
    assert gizmo.origin == pytest.approx(preview)


def test_ring_drag_rotates_the_frame_and_reports_it(gizmo):
    ring = gizmo.pixel("ring_xy", (1, 0, 0), (0, 1, 0))
    assert ring is not None, "the XY ring is on screen"
    assert gizmo.handle_press(ring.x(), ring.y()) is True
    assert gizmo.is_dragging_ring
    assert gizmo.events.of("ring_drag_started") == [("Z",)]
    gizmo.handle_drag(ring.x() + 25, ring.y() - 25)
    name, angle = gizmo.events.of("ring_drag_updated")[-1]
    assert name == "Z" and type(angle) is float and angle != 0.0
    gizmo.handle_release()
    (new_x, new_y, new_z), = gizmo.events.of("ring_drag_committed")
    assert new_z == pytest.approx((0.0, 0.0, 1.0), abs=1e-9)
    assert new_x == pytest.approx((math.cos(math.radians(angle)), math.sin(math.radians(angle)), 0.0), abs=1e-9)
    assert (gizmo.x_dir, gizmo.y_dir, gizmo.z_dir) == (new_x, new_y, new_z)
    gizmo.clear_rotation_arc()


def test_cancel_and_hover_signals(gizmo):
    tip = gizmo.pixel("y", (0, 1, 0))
    assert tip is not None
    gizmo.events.calls.clear()
    assert gizmo.handle_hover(tip.x(), tip.y()) == "y"
    assert gizmo.handle_hover(tip.x(), tip.y()) == "y"
    assert gizmo.handle_hover(-500, -500) is None
    assert gizmo.events.of("hover_changed") == [("y",), (None,)], "a change of tag only, None when it leaves"

    gizmo.handle_press(tip.x(), tip.y())
    gizmo.handle_drag(tip.x(), tip.y() - 20)
    gizmo.cancel_drag()
    assert gizmo.events.of("drag_cancelled") == [()]
    assert not gizmo.is_dragging_axis and gizmo.drag_offset == 0.0
    gizmo.cancel_drag()
    assert gizmo.events.of("drag_cancelled") == [()], "nothing to cancel, no signal"

    gizmo.set_z_layer(Z_LAYER_TOP)
    gizmo.set_z_layer(Z_LAYER_DEFAULT)
    gizmo.refresh()
    gizmo.hide()
    assert not gizmo.is_visible


def test_python_slots_may_drive_the_gizmo_during_its_signals(gizmo):
    """A slot runs before the emitting operation returns (direct connection), as the owner relies on."""
    tip = gizmo.pixel("z", (0, 0, 1))
    assert tip is not None
    gizmo.axis_drag_committed.connect(gizmo.move)
    seen = []
    gizmo.axis_drag_started.connect(lambda axis: seen.append(gizmo.is_dragging_axis))
    gizmo.handle_press(tip.x(), tip.y())
    gizmo.handle_drag(tip.x(), tip.y() - 30)
    gizmo.handle_release()
    assert seen == [True]
    (committed,), = gizmo.events.of("axis_drag_committed")
    assert gizmo.origin == committed and committed[2] != 30.0


def test_snapping_and_typed_values_set_the_drags_value(gizmo):
    assert (gizmo.snap_translation, gizmo.snap_rotation_deg) == (DEFAULT_SNAP_TRANSLATION, DEFAULT_SNAP_ROTATION_DEG)
    assert (DEFAULT_SNAP_TRANSLATION, DEFAULT_SNAP_ROTATION_DEG) == (1.0, 15.0)
    assert gizmo.set_snap_increments(0.0, 15.0) is False, "zero is refused"
    assert gizmo.set_snap_increments(2.5, float("nan")) is False, "NaN is refused"
    assert (gizmo.snap_translation, gizmo.snap_rotation_deg) == (1.0, 15.0), "the old increments stay"
    assert gizmo.set_snap_increments(2.5, 10.0) is True

    tip = gizmo.pixel("x", (1, 0, 0))
    assert gizmo.handle_press(tip.x(), tip.y())
    gizmo.handle_drag(tip.x() + 37, tip.y())
    unsnapped = gizmo.drag_offset
    assert unsnapped % 2.5 != 0.0
    gizmo.set_snapping(True)
    assert gizmo.is_snapping and gizmo.drag_offset == round(unsnapped / 2.5) * 2.5
    gizmo.set_typed_text("-4.75")
    assert (gizmo.typed_text, gizmo.typed_value()) == ("-4.75", -4.75)
    assert gizmo.events.of("axis_drag_updated")[-1] == (-4.75, (10 - 4.75, 20.0, 30.0))
    gizmo.set_typed_text("1.2.3")
    assert gizmo.typed_value() is None and gizmo.drag_offset == 0.0
    gizmo.set_typed_text("-4.75")
    gizmo.handle_release()
    assert gizmo.events.of("axis_drag_committed") == [((10 - 4.75, 20.0, 30.0),)]
    assert gizmo.typed_text == "", "the typed text ends with the drag"
    gizmo.set_snapping(False)


def test_device_pixel_ratio_follows_the_parent_widget_unless_fixed(gizmo, viewer):
    assert gizmo.device_pixel_ratio() == viewer.devicePixelRatioF()
    gizmo.set_device_pixel_ratio(2.0)
    assert gizmo.device_pixel_ratio() == 2.0
    gizmo.set_device_pixel_ratio(0.0)
    assert gizmo.device_pixel_ratio() == viewer.devicePixelRatioF()


@pytest.mark.parametrize("call", [
    lambda g: Gyrell("context", None),
    lambda g: Gyrell(None, 3),
    lambda g: Gyrell(None, None, parent="window"),
    lambda g: g.show((1, 2), (1, 0, 0), (0, 1, 0), (0, 0, 1)),
    lambda g: g.show("abc", (1, 0, 0), (0, 1, 0), (0, 0, 1)),
    lambda g: g.move(None),
    lambda g: g.set_orientation((1, 0, 0), (0, 1, 0)),
    lambda g: g.handle_press("10", 10),
    lambda g: g.handle_drag(1.5, 2),
    lambda g: g.set_z_layer("top"),
    lambda g: g.set_snap_increments("1", 15),
    lambda g: g.set_typed_text(5),
])
def test_wrong_argument_types_raise_type_error(qapp, call):
    with pytest.raises(TypeError):
        call(Gyrell(None, None))
