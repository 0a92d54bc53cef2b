"""Object lifetimes across the boundary: widgets deleted by Python or by their parents, managers deleted before the
widgets that use them, Python overrides that fail, and whole host programs that exit cleanly."""

import gc
import os
import subprocess
import sys
import textwrap

import pytest
from PyQt6 import sip
from PyQt6.QtCore import QPoint, QTimer
from PyQt6.QtWidgets import QApplication, QVBoxLayout, QWidget

from helpers import PythonSketchManager, click, show_in
from morvela.host import DrawingTool, InMemorySketchManager, PlaneProperties
from morvela.widgets.plenart import Plenart
from morvela.widgets.vistora import Vistora


def test_sip_delete_of_a_shown_viewer_invalidates_its_wrappers(host_window):
    window, layout = host_window
    viewer = Vistora()
    show_in(window, layout, viewer)
    gizmo = viewer._gizmo
    seen = []
    viewer.shape_selection_changed.connect(seen.append)
    sip.delete(viewer)
    QApplication.processEvents()
    assert sip.isdeleted(viewer) and sip.isdeleted(gizmo), "the gizmo went with its widget"
    with pytest.raises(RuntimeError):
        viewer.get_shape_count()
    with pytest.raises(RuntimeError):
        gizmo.show((0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1))
    assert layout.count() == 0, "the layout forgot the deleted widget"


def test_deleting_the_parent_deletes_both_widgets(qapp):
    window = QWidget()
    layout = QVBoxLayout(window)
    viewer = Vistora(window)
    sketch = Plenart("p", PlaneProperties(), InMemorySketchManager(PlaneProperties()), window)
    layout.addWidget(viewer)
    layout.addWidget(sketch)
    overlay = sketch._overlay
    assert not sip.ispyowned(viewer) and not sip.ispyowned(sketch), "the parent owns them"
    sip.delete(window)
    QApplication.processEvents()
    assert sip.isdeleted(viewer) and sip.isdeleted(sketch) and sip.isdeleted(overlay)


def test_parentless_widgets_die_with_their_last_python_reference(qapp):
    viewer = Vistora()
    gizmo = viewer._gizmo
    assert sip.ispyowned(viewer)
    del viewer
    gc.collect()
    assert sip.isdeleted(gizmo)
    viewer = Vistora()
    viewer.setParent(QWidget())
    assert not sip.ispyowned(viewer)


def test_sketch_manager_outlived_by_its_widget(host_window):
    window, layout = host_window
    manager = PythonSketchManager(PlaneProperties())
    sketch = Plenart("p", PlaneProperties(), manager, window)
    show_in(window, layout, sketch)
    del manager
    gc.collect()
    assert isinstance(sketch.sketch_manager, PythonSketchManager), "the widget keeps the host's manager alive"
    sip.delete(sketch.sketch_manager)
    assert sketch.sketch_manager is None, "a deleted manager reads as None"
    sketch.set_drawing_tool(DrawingTool.RECTANGLE)
    click(sketch, QPoint(300, 200))
    click(sketch, QPoint(400, 300))
    assert sketch.active_tool is DrawingTool.SELECT, "placing without a manager creates nothing and goes on"


def test_a_failing_python_override_is_reported_not_fatal(host_window, capfd):
    class Broken(PythonSketchManager):
        def create_rectangle(self, u, v, width, height):
            raise ValueError("the host's model refused the rectangle")

    window, layout = host_window
    sketch = Plenart("p", PlaneProperties(), Broken(PlaneProperties()), window)
    show_in(window, layout, sketch)
    sketch.set_drawing_tool(DrawingTool.RECTANGLE)
    click(sketch, QPoint(300, 200))
    click(sketch, QPoint(400, 300))
    assert "the host's model refused the rectangle" in capfd.readouterr().err
    assert sketch.active_tool is DrawingTool.SELECT and sketch.sketch_manager.shapes == {}


HOST_PROGRAM = textwrap.dedent("""
    import sys
    from PyQt6.QtCore import QTimer
    from PyQt6.QtWidgets import QApplication, QHBoxLayout, QWidget
    from morvela.host import InMemoryGeometryManager, InMemorySketchManager, PlaneProperties
    from morvela.widgets.gyrell import Gyrell
    from morvela.widgets.plenart import Plenart
    from morvela.widgets.vistora import Vistora

    app = QApplication(sys.argv)
    window = QWidget()
    layout = QHBoxLayout(window)
    viewer = Vistora()
    geometry = InMemoryGeometryManager()
    geometry.shape_created.connect(viewer.on_shape_created)
    geometry.add_box(10, 20, 30)
    sketch_manager = InMemorySketchManager(PlaneProperties())
    sketch = Plenart("xy", PlaneProperties(), sketch_manager)
    extra = Gyrell(viewer.get_context(), viewer.get_view())
    layout.addWidget(viewer)
    layout.addWidget(sketch)
    window.show()
    QTimer.singleShot(300, lambda: sketch_manager.create_circle(0, 0, 5))
    QTimer.singleShot(600, app.quit)
    code = app.exec()
    print("exit", code, viewer.get_shape_count(), flush=True)
    {ending}
""")


@pytest.mark.parametrize("ending", [
    "",  # the interpreter tears everything down in its own order
    "del viewer, sketch, extra, window; app = None",
    "window.deleteLater(); sys.exit(code)",
])
def test_a_host_program_exits_cleanly(ending):
    result = subprocess.run([sys.executable, "-c", HOST_PROGRAM.format(ending=ending)], capture_output=True,
                            text=True, timeout=120, env=dict(os.environ))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["exit", "0", "1"]
