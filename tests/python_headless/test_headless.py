"""A Python host's test suite on a machine without a display: QT_QPA_PLATFORM=offscreen and no X server (CTest
runs this file with DISPLAY unset, not under Xvfb). Both widgets construct, hold the host's shapes, keep
selection and mode state and emit their signals; they draw nothing, and what needs a view in a window answers
None or raises RuntimeError, never aborts."""

import os
import sys

import pytest
from PyQt6.QtCore import QPoint, Qt
from PyQt6.QtGui import QGuiApplication
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QApplication, QHBoxLayout, QWidget

from morvela.host import (DrawingTool, InMemoryGeometryManager, InMemorySketchManager, PlaneProperties,
                          SelectionMode, ViewDirection)
from morvela.widgets.gyrell import Gyrell
from morvela.widgets.plenart import Plenart
from morvela.widgets.vistora import Vistora


@pytest.fixture(scope="module")
def qapp():
    assert "DISPLAY" not in os.environ, "this file must run without an X server"
    app = QApplication.instance() or QApplication(sys.argv[:1])
    assert QGuiApplication.platformName() == "offscreen"
    yield app


@pytest.fixture
def window(qapp):
    host = QWidget()
    layout = QHBoxLayout(host)
    yield host, layout
    host.close()
    host.deleteLater()
    qapp.processEvents()


def show(host, qapp):
    host.resize(1200, 600)
    host.show()
    assert QTest.qWaitForWindowExposed(host)
    for _ in range(5):
        qapp.processEvents()


def record(obj, *names):
    calls = []
    for name in names:
        getattr(obj, name).connect(lambda *args, name=name: calls.append((name, *args)))
    return calls


def test_viewer_holds_shapes_selection_and_modes(qapp, window):
    host, layout = window
    viewer = Vistora()
    layout.addWidget(viewer)
    model = InMemoryGeometryManager(viewer)
    for name in ("shape_created", "shape_updated", "shape_removed", "all_cleared"):
        getattr(model, name).connect(getattr(viewer, "on_" + name))
    show(host, qapp)
    assert not viewer.get_view().has_window(), "nothing is bound without a display"

    box = model.add_box(10, 20, 30, shape_id="box")
    sphere = model.add_sphere(5, color=(1, 0, 0), shape_id="sphere")
    assert viewer.get_shape_count() == 2 and sorted(viewer.get_all_shapes()) == [box, sphere]
    viewer.set_shape_visibility(box, False)
    assert not viewer.is_shape_visible(box)
    viewer.set_shape_visibility(box, True)
    viewer.select_shapes([box, sphere])
    assert len(viewer.get_selected_shapes()) == 2
    viewer.set_selection_mode(SelectionMode.EDGE)
    assert viewer.get_selection_mode() is SelectionMode.EDGE
    viewer.set_projection(ViewDirection.TOP)
    viewer.fit_all()

    calls = record(viewer, "polyline_drawing_cancelled", "polyline_edit_cancelled", "context_menu_requested")
    viewer.show_shape_gizmo(box, 1, 2, 3, 0, 0, 0)
    assert viewer.get_shape_gizmo_id() == box
    viewer.set_polyline_drawing(True)
    assert viewer.is_drawing_polyline()
    QTest.mouseClick(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, QPoint(100, 100))
    assert viewer.get_polyline_points() == [], "no point is picked without a window"
    QTest.keyClick(viewer, Qt.Key.Key_Escape)
    assert not viewer.is_drawing_polyline()
    viewer.set_polyline_edit("p", [(0, 0, 0), (1, 0, 0)], True)
    assert viewer.is_editing_polyline() and viewer.get_polyline_points() == [(0, 0, 0), (1, 0, 0)]
    viewer.set_polyline_edit("p", [], False)
    QTest.mouseClick(viewer, Qt.MouseButton.RightButton, Qt.KeyboardModifier.NoModifier, QPoint(150, 120))
    assert [c[0] for c in calls] == ["polyline_drawing_cancelled", "polyline_edit_cancelled",
                                     "context_menu_requested"]

    assert viewer.world_to_widget((0, 0, 0)) is None
    assert viewer.widget_to_world(100, 100) is None
    with pytest.raises(RuntimeError, match="no window"):
        viewer._project_to_widget((0, 0, 0))
    model.clear()
    assert viewer.get_shape_count() == 0


def test_sketch_view_holds_shapes_grid_and_tools(qapp, window):
    host, layout = window
    plane = PlaneProperties()
    manager = InMemorySketchManager(plane)
    sketch = Plenart("plane", plane, manager)
    layout.addWidget(sketch)
    show(host, qapp)

    rectangle = manager.create_rectangle(0, 0, 30, 20)
    manager.create_circle(5, 5, 3)
    assert sketch._view_service.get_shape_count() == 2
    sketch.set_grid_visible(True)
    sketch.set_snap_enabled(True)
    sketch.set_grid_spacing(5)
    assert sketch.is_grid_visible() and sketch.is_snap_enabled() and sketch.get_grid_spacing() == 5
    sketch.select_shapes([rectangle])
    assert len(sketch._selection_service.get_selected_shapes()) == 1

    calls = record(sketch, "polyline_picking_started", "polyline_picking_cancelled")
    sketch.set_drawing_tool(DrawingTool.POLYLINE)
    QTest.mouseClick(sketch, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, QPoint(80, 80))
    assert sketch.get_polyline_points() == []
    sketch.cancel_polyline()
    assert [c[0] for c in calls] == ["polyline_picking_started", "polyline_picking_cancelled"]
    assert sketch.active_tool is DrawingTool.SELECT
    assert sketch.widget_to_plane(100, 100) is None and sketch.plane_to_widget(0, 0) is None
    sketch.fit_all()


def test_gizmo_on_a_headless_view(qapp):
    viewer = Vistora()
    gizmo = Gyrell(viewer.get_context(), viewer.get_view())
    gizmo.show((1, 2, 3), (1, 0, 0), (0, 1, 0), (0, 0, 1))
    assert gizmo.is_visible
    assert gizmo.handle_press(10, 10) is False and gizmo.handle_hover(10, 10) is None
    gizmo.hide()
    assert not gizmo.is_visible


def test_pictures_need_a_view_in_a_window_and_say_so(qapp, window, tmp_path):
    host, layout = window
    viewer = Vistora()
    sketch = Plenart("xy", PlaneProperties(), InMemorySketchManager(PlaneProperties()))
    layout.addWidget(viewer)
    layout.addWidget(sketch)
    show(host, qapp)
    folder = tmp_path / "folder.png"
    folder.mkdir()
    for widget in (viewer, sketch):
        with pytest.raises(RuntimeError, match="Cannot save an image to .*: the view has no window"):
            widget.save_image(tmp_path / "view.png")
        # The path and format are still checked first: the host's mistakes are told as such.
        with pytest.raises(IsADirectoryError):
            widget.save_image(folder)
        with pytest.raises(ValueError, match="unknown image format"):
            widget.save_image(tmp_path / "view.gif")
    assert list(tmp_path.iterdir()) == [folder]
    assert viewer.get_selected_shape_ids() == []
