"""morvela.widgets.plenart from Python: the sketch view in a layout with a sketch manager written in Python or the
in-memory one, drawing with real clicks, the polyline dialog round trip, properties, the info pill widget and
argument type checks."""

import pytest
from PyQt6.QtCore import QPoint, Qt
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QWidget

from helpers import PythonSketchManager, click, move_with, show_in, wait_until
from morvela.host import (DrawingTool, InMemorySketchManager, PlaneProperties, RectangleProperties,
                          SelectionMode, ShapeType, SketchPolylineProperties)
from morvela.widgets.plenart import Plenart, SketchOverlayWidget, _PREVIEW_SHAPE_ID

PLENART_SIGNALS = ("shape_selection_changed", "sketch_placement_requested", "sketch_arc_placement_requested",
                   "sketch_polyline_placement_requested", "context_menu_requested", "tool_auto_switched",
                   "polyline_picking_started", "polyline_points_changed", "polyline_picking_cancelled",
                   "polyline_confirm_requested")


@pytest.fixture
def sketch(host_window, recorder):
    """A Plenart on the XY plane, shown in the host window's layout, with a sketch manager written in Python."""
    window, layout = host_window
    plane = PlaneProperties()
    manager = PythonSketchManager(plane)
    widget = Plenart("plane_xy", plane, manager, window)
    show_in(window, layout, widget)
    assert wait_until(lambda: widget._view_service is not None)
    QTest.qWait(50)
    widget.events = recorder(widget, *PLENART_SIGNALS)
    return widget


def test_sketch_is_a_pyqt_widget_with_read_only_properties(sketch):
    window = sketch.window()
    assert isinstance(sketch, QWidget) and sketch.parent() is window
    assert window.layout().itemAt(0).widget() is sketch
    assert sketch.plane_id == "plane_xy"
    assert sketch.plane_props == PlaneProperties()
    assert isinstance(sketch.sketch_manager, PythonSketchManager), "the host's own Python object comes back"
    assert sketch.active_tool is DrawingTool.SELECT
    for name, value in (("plane_id", "x"), ("active_tool", DrawingTool.LINE), ("sketch_manager", None)):
        with pytest.raises(AttributeError):
            setattr(sketch, name, value)
    assert isinstance(sketch._overlay, SketchOverlayWidget) and sketch._overlay.parent() is sketch


def test_two_click_rectangle_reaches_the_python_manager_and_comes_back(sketch):
    manager = sketch.sketch_manager
    sketch.set_drawing_tool(DrawingTool.RECTANGLE)
    assert sketch.active_tool is DrawingTool.RECTANGLE
    click(sketch, QPoint(300, 200))
    move_with(sketch, QPoint(350, 250))
    assert sketch._view_service.get_shape_info(_PREVIEW_SHAPE_ID) is not None, "a live preview follows the cursor"
    click(sketch, QPoint(420, 300))

    (tool, u1, v1, u2, v2), = sketch.events.of("sketch_placement_requested")
    assert tool is DrawingTool.RECTANGLE and all(type(c) is float for c in (u1, v1, u2, v2))
    assert u2 > u1 and v2 < v1, "y grows downwards on screen, v upwards on the plane"
    creates = [call for call in manager.calls if call[0] == "create_rectangle"]
    assert creates == [("create_rectangle", u1, v2, u2 - u1, v1 - v2)]

    (shape_id,) = manager.shapes
    info = sketch._view_service.get_shape_info(shape_id)
    assert info is not None, "the manager's shape_created reached the widget, which displays the shape"
    assert info.ais_shape.shape().bounding_box()[0] == pytest.approx(u1, abs=1e-6)
    assert sketch._view_service.get_shape_info(_PREVIEW_SHAPE_ID) is None
    assert sketch.events.of("tool_auto_switched") == [(DrawingTool.SELECT,)]
    assert sketch.active_tool is DrawingTool.SELECT

    click(sketch, QPoint(360, 200))
    assert sketch.events.of("shape_selection_changed")[-1] == ([shape_id],), "clicking its edge selects it"


def test_polyline_picking_and_the_hosts_dialog_answer(sketch):
    manager = sketch.sketch_manager
    sketch.set_drawing_tool(DrawingTool.POLYLINE)
    assert sketch.events.of("polyline_picking_started") == [([],)]
    for pos in (QPoint(250, 250), QPoint(350, 250), QPoint(350, 150)):
        click(sketch, pos)
    changes = sketch.events.of("polyline_points_changed")
    assert [len(points) for (points,) in changes] == [1, 2, 3]
    points = changes[-1][0]
    assert all(isinstance(p, tuple) and len(p) == 2 for p in points)

    QTest.keyClick(sketch, Qt.Key.Key_Return)
    assert sketch.events.of("polyline_confirm_requested") == [()]
    with pytest.raises(TypeError):
        sketch.confirm_polyline(True)
    sketch.confirm_polyline(closed=True, filled=False)

    assert sketch.events.of("sketch_polyline_placement_requested") == [(points, True, False)]
    assert [call for call in manager.calls if call[0] == "create_sketch_polyline"] == \
        [("create_sketch_polyline", points, True, False)], "closed and filled arrive by keyword"
    (shape_id,) = manager.shapes
    assert manager.shapes[shape_id].properties == SketchPolylineProperties(points, True, False)
    assert sketch._view_service.get_shape_info(shape_id) is not None

    sketch.set_drawing_tool(DrawingTool.POLYLINE)
    click(sketch, QPoint(200, 200))
    sketch.cancel_polyline()
    assert sketch.active_tool is DrawingTool.SELECT and len(manager.shapes) == 1


def test_in_memory_manager_shapes_mirror_into_the_sketch(host_window):
    window, layout = host_window
    manager = InMemorySketchManager(PlaneProperties(origin_z=5))
    sketch = Plenart("p", PlaneProperties(origin_z=5), manager, parent=window)
    show_in(window, layout, sketch)
    rect = manager.create_rectangle(-20, -10, 40, 20)
    views = sketch._view_service
    assert views.get_shape_info(rect) is not None
    props = manager.get_shape(rect).properties
    props.width = 60
    assert manager.update_shape(rect, props)
    assert views.get_shape_info(rect).ais_shape.shape().bounding_box()[3] == pytest.approx(40, abs=1e-6)
    manager.remove_shape(rect)
    assert views.get_shape_info(rect) is None
    circle = manager.create_circle(0, 0, 10)
    manager.clear()
    assert views.get_shape_info(circle) is None, "all_cleared empties the sketch"


def test_grid_snapping_selection_and_display_operations(sketch):
    sketch.set_grid_visible(True)
    sketch.set_grid_spacing(25.0)
    sketch.set_snap_enabled(True)
    QTest.qWait(200)
    from morvela.widgets.plenart import _GRID_MAJOR_ID, _GRID_MINOR_ID
    assert sketch._view_service.get_shape_info(_GRID_MINOR_ID) is not None
    assert sketch._view_service.get_shape_info(_GRID_MAJOR_ID) is not None
    sketch.set_drawing_tool(DrawingTool.LINE)
    click(sketch, QPoint(303, 207))
    click(sketch, QPoint(411, 301))
    (_, u1, v1, u2, v2), = sketch.events.of("sketch_placement_requested")
    (name, p1, p2), = [c for c in sketch.sketch_manager.calls if c[0] == "create_line"]
    assert all(c / 25.0 == round(c / 25.0) for c in p1 + p2), "snapped to the grid"

    sketch.set_selection_mode(SelectionMode.EDGE)
    sketch.select_shapes([])
    other = sketch.sketch_manager.service.create_circle_on_plane(PlaneProperties(), 0, 0, 5)
    assert sketch.display_shape(other, "extra", color=(1, 0, 0), width=3.0) == "extra"
    sketch.set_shape_visibility("extra", False)
    sketch.erase_shape("extra")
    assert sketch._view_service.get_shape_info("extra") is None
    sketch.fit_all()
    sketch.update_display()
    sketch.set_grid_visible(False)
    assert sketch._view_service.get_shape_info(_GRID_MINOR_ID) is None


def test_hovering_shows_plane_coordinates_in_the_info_pill(sketch):
    move_with(sketch, QPoint(320, 240))
    move_with(sketch, QPoint(330, 245))
    lines = sketch._overlay.lines()
    assert lines and all(isinstance(line, str) for line in lines)
    assert any("1.50" in line and "-2.00" in line for line in sketch._build_overlay_lines(1.5, -2.0))
    move_with(sketch, QPoint(330, 245))
    assert sketch._overlay.lines() == lines, "the same pixel gives the same lines"


def test_overlay_widget_on_its_own(host_window):
    window, layout = host_window
    pill = SketchOverlayWidget(window)
    assert pill.parent() is window and not pill.isVisible()
    pill.update_info(["U 1.00  V 2.00", "W 3.00"], 10, 20)
    assert pill.lines() == ["U 1.00  V 2.00", "W 3.00"] and pill.isVisible()
    assert pill.width() > 2 * SketchOverlayWidget._PADDING
    pill.clear()
    assert pill.lines() == [] and not pill.isVisible()
    pill.update_info(["x"], 0, 0)
    pill.update_info([], 0, 0)
    assert not pill.isVisible()
    orphan = SketchOverlayWidget()
    orphan.update_info(["alone"], 100, 100)
    assert orphan.lines() == ["alone"]


@pytest.mark.parametrize("call", [
    lambda s: Plenart(1, PlaneProperties(), None),
    lambda s: Plenart("p", (0, 0, 0), None),
    lambda s: Plenart("p", PlaneProperties(), "manager"),
    lambda s: s.set_drawing_tool("LINE"),
    lambda s: s.confirm_polyline(closed="yes", filled=False),
    lambda s: s.set_grid_spacing("10"),
    lambda s: s.select_shapes([1, 2]),
    lambda s: s.display_shape(None, "x"),
    lambda s: SketchOverlayWidget("parent"),
    lambda s: s._overlay.update_info("text", 1, 2),
])
def test_wrong_argument_types_raise_type_error(sketch, call):
    with pytest.raises(TypeError):
        call(sketch)


def test_sketch_signals_cross_queued_connections(sketch):
    queued = Qt.ConnectionType.QueuedConnection
    got = []
    sketch.tool_auto_switched.connect(lambda tool: got.append(tool), queued)
    sketch.polyline_points_changed.connect(lambda points: got.append(points), queued)
    sketch.sketch_placement_requested.connect(lambda *args: got.append(args), queued)
    sketch.tool_auto_switched.emit(DrawingTool.ARC)
    sketch.polyline_points_changed.emit([(1, 2), (3, 4)])
    sketch.sketch_placement_requested.emit(DrawingTool.CIRCLE, 0, 0, 1, 1)
    assert got == []
    assert wait_until(lambda: len(got) == 4)
    # The placement also reaches the widget's own handler first, which switches back to SELECT.
    assert got == [DrawingTool.ARC, [(1.0, 2.0), (3.0, 4.0)], DrawingTool.SELECT,
                   (DrawingTool.CIRCLE, 0.0, 0.0, 1.0, 1.0)]


def test_accessors_read_the_grid_the_view_and_convert_plane_points(sketch):
    assert (sketch.is_grid_visible(), sketch.is_snap_enabled(), sketch.get_grid_spacing()) == (False, False, 10.0)
    sketch.set_grid_visible(True)
    sketch.set_snap_enabled(True)
    sketch.set_grid_spacing(2.5)
    sketch.set_grid_spacing(-1)
    assert (sketch.is_grid_visible(), sketch.is_snap_enabled(), sketch.get_grid_spacing()) == (True, True, 2.5)
    assert sketch.get_view().has_window()

    pixel = sketch.plane_to_widget(12.5, -7.0)
    assert pixel is not None
    units_per_pixel = 100.0 / (sketch.plane_to_widget(112.5, -7.0).x() - pixel.x())
    u, v = sketch.widget_to_plane(pixel.x(), pixel.y())
    assert (u, v) == pytest.approx((12.5, -7.0), abs=units_per_pixel), "unsnapped, within a pixel"
    assert sketch.widget_to_plane(float("nan"), 0) is None

    sketch.set_drawing_tool(DrawingTool.POLYLINE)
    click(sketch, QPoint(300, 200))
    click(sketch, QPoint(360, 240))
    points = sketch.get_polyline_points()
    assert len(points) == 2 and all(type(c) is float for p in points for c in p)
    assert sketch.events.of("polyline_points_changed")[-1] == (points,)
    sketch.cancel_polyline()
    assert sketch.get_polyline_points() == []


def test_a_sketch_view_built_on_a_manager_that_holds_shapes_shows_them_after_replay(host_window):
    window, layout = host_window
    plane = PlaneProperties()
    manager = InMemorySketchManager(plane)
    ids = [manager.create_rectangle(0, 0, 40, 20), manager.create_circle(60, 5, 3), manager.create_line((0, 0), (-10, 9))]
    widget = Plenart("xy", plane, manager)
    show_in(window, layout, widget)
    service = widget._view_service
    assert [service.get_shape_info(i) for i in ids] == [None] * 3, "the view took only what it was told of"
    shown = service.get_shape_count()
    replayed = []
    manager.shape_created.connect(lambda shape_id, shape: replayed.append((shape_id, shape.shape_type)))

    assert manager.replay() == 3
    assert replayed == [(ids[0], ShapeType.RECTANGLE), (ids[1], ShapeType.CIRCLE), (ids[2], ShapeType.LINE)], \
        "every shape, in creation order"
    assert service.get_shape_count() == shown + 3
    xmin, ymin, _, xmax, ymax, _ = service.get_shape_info(ids[0]).ais_shape.shape().bounding_box(optimal=True)
    assert (xmin, ymin, xmax, ymax) == pytest.approx((0, 0, 40, 20), abs=1e-6)

    assert manager.replay() == 3 and service.get_shape_count() == shown + 3, "shown again, not twice"
    manager.clear()
    assert manager.replay() == 0 and len(replayed) == 6
