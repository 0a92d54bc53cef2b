"""The Python demo host: its wiring between widgets and model, and a screenshot of the running program."""

import os
import subprocess
import sys

import pytest
from PyQt6.QtGui import QImage
from PyQt6.QtTest import QTest

from helpers import wait_until
from morvela.demo import DemoWindow
from morvela.host import ShapeType


@pytest.fixture
def demo(qapp):
    window = DemoWindow()
    window.resize(1400, 800)
    window.show()
    assert QTest.qWaitForWindowExposed(window)
    # Both views finish their deferred set-up before the test (and its teardown) goes on.
    assert wait_until(lambda: window.viewer.get_view().has_window())
    QTest.qWait(300)
    yield window
    window.close()
    window.deleteLater()
    qapp.processEvents()


def test_demo_wires_the_gizmo_and_polylines_to_the_model(demo):
    assert set(demo.geometry.shape_ids()) == {"work_plane", "box", "cylinder", "sphere", "polyline"}
    assert demo.viewer.get_shape_count() == 5
    assert demo.start_move_rotate("cylinder") and demo.viewer._shape_gizmo_id == "cylinder"
    hint = demo.statusBar().currentMessage()
    assert "hold Ctrl to snap" in hint and "type a value" in hint, "the hint tells of precise moves"
    demo.viewer.shape_gizmo_translated.emit("cylinder", 5.0, 6.0, 7.0)
    assert demo.geometry.get_placement("cylinder")[0] == (5.0, 6.0, 7.0)
    assert demo.viewer._gizmo.origin == (5.0, 6.0, 7.0), "the gizmo follows the moved shape"
    demo.viewer.shape_gizmo_rotated.emit("cylinder", 0.0, 0.0, 45.0)
    assert demo.geometry.get_placement("cylinder")[1] == pytest.approx((0.0, 0.0, 45.0))

    demo.viewer.polyline_drawing_completed.emit([(0.0, 0.0, 0.0), (10.0, 0.0, 0.0)])
    drawn = demo.geometry.shape_ids()[-1]
    assert demo.geometry.get_shape(drawn).shape_type is ShapeType.POLYLINE
    demo.viewer.polyline_edit_completed.emit(drawn, [(0.0, 0.0, 0.0), (0.0, 20.0, 0.0)])
    assert demo.geometry.get_polyline_points(drawn) == [(0.0, 0.0, 0.0), (0.0, 20.0, 0.0)]
    assert len(demo.sketch_manager.shape_ids()) == 2


def test_demo_writes_a_screenshot_of_both_views(tmp_path):
    path = tmp_path / "demo.png"
    result = subprocess.run([sys.executable, "-m", "morvela.demo", "--screenshot", str(path)], capture_output=True,
                            text=True, timeout=180, env=dict(os.environ))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(path)
    image = QImage(str(path))
    assert not image.isNull() and image.width() >= 1000
    colours = {image.pixel(x, y) for x in range(0, image.width(), 7) for y in range(0, image.height(), 7)}
    assert len(colours) > 50, "the views drew shapes, not a blank window"
    sphere = [c for c in colours if (c >> 16 & 255) > 180 and (c >> 8 & 255) < 150 and (c & 255) < 130]
    assert sphere, "the orange sphere is on screen"
