"""What a Python host reads back from the views: the selected shapes' IDs, and pictures of the 3D and sketch views
written to files (their size at the widget's device pixel ratio, their pixels against a grab of the window, the
paths and sizes they refuse)."""

import errno
import json
import os
import subprocess
import sys

import pytest
from PyQt6.QtCore import QPoint, Qt
from PyQt6.QtGui import QImageReader

from helpers import click, show_in
from morvela.host import InMemorySketchManager, PlaneProperties, SelectionMode
from morvela.widgets.plenart import Plenart
from morvela.widgets.vistora import Vistora


def centre_of(viewer, shape_id):
    xmin, ymin, zmin, xmax, ymax, zmax = viewer.manager.get_shape(shape_id).shape.bounding_box(optimal=True)
    p = viewer._project_to_widget(((xmin + xmax) / 2, (ymin + ymax) / 2, zmax))
    return QPoint(int(round(p.x())), int(round(p.y())))


# ---- Selected shape IDs ----------------------------------------------------------------------------------------

def test_selected_shape_ids_follow_clicks_select_shapes_and_clear(viewer):
    manager = viewer.manager
    other = manager.add_box(100, 100, 100, shape_id="other")
    manager.set_placement(other, (200, 0, 0), (0, 0, 0))
    viewer.fit_all()
    assert viewer.get_selected_shape_ids() == []

    click(viewer, centre_of(viewer, other))
    assert viewer.get_selected_shape_ids() == ["other"]
    click(viewer, centre_of(viewer, "box"), modifiers=Qt.KeyboardModifier.ControlModifier)
    assert viewer.get_selected_shape_ids() == ["other", "box"], "in the order of the selection"

    viewer.select_shapes(["box"])
    assert viewer.get_selected_shape_ids() == ["box"]
    viewer.clear_selection()
    assert viewer.get_selected_shape_ids() == []

    # Faces select their shape: its ID once, however many of its faces are picked.
    viewer.set_selection_mode(SelectionMode.SURFACE)
    click(viewer, centre_of(viewer, "box"))
    assert len(viewer.get_selected_face_shapes()) == 1
    assert viewer.get_selected_shape_ids() == ["box"]


def test_selected_shape_ids_are_empty_without_services(host_window):
    from morvela.host import HostServices

    window, layout = host_window
    bare = Vistora(window, HostServices())
    layout.addWidget(bare)
    assert bare.get_selected_shape_ids() == []


# ---- Pictures of the views ------------------------------------------------------------------------------------

# Run in a process of its own, so that the device pixel ratio (QT_SCALE_FACTOR) is the one asked for: builds the
# view with coloured shapes, writes a PNG at the view's own size and a JPEG at 320 x 200, grabs the window and
# prints what a test compares, as JSON.
PICTURE_SCRIPT = r"""
import json, sys
from PyQt6.QtCore import QSize
from PyQt6.QtGui import QColor, QImage
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QApplication, QVBoxLayout, QWidget
from morvela.host import InMemoryGeometryManager, InMemorySketchManager, PlaneProperties
from morvela.widgets.plenart import Plenart
from morvela.widgets.vistora import Vistora

kind, folder = sys.argv[1], sys.argv[2]
app = QApplication(sys.argv[:1])
window = QWidget()
layout = QVBoxLayout(window)
layout.setContentsMargins(0, 0, 0, 0)
if kind == "vistora":
    widget = Vistora()
    model = InMemoryGeometryManager()
    model.shape_created.connect(widget.on_shape_created)
    model.add_box(10, 10, 10, color=(0.9, 0.2, 0.1))
    layout.addWidget(widget)
else:
    sketch = InMemorySketchManager(PlaneProperties())
    widget = Plenart("xy", PlaneProperties(), sketch)
    layout.addWidget(widget)
    sketch.create_rectangle(-20, -10, 40, 20)
    sketch.create_circle(0, 0, 8)
window.resize(400, 300)
window.show()
QTest.qWaitForWindowExposed(window)
for _ in range(200):
    app.processEvents()
    if widget.get_view().has_window():
        break
    QTest.qWait(10)
widget.set_grid_visible(True) if kind == "plenart" else widget.set_background_color((0.02, 0.02, 0.05))
widget.fit_all()
for _ in range(20):
    app.processEvents()
QTest.qWait(200)
app.processEvents()

png = folder + "/view.png"
widget.save_image(png)
image = QImage(png)
screen = widget.screen().grabWindow(widget.winId()).toImage()
worst, coloured, colours = 0.0, 0, set()
if image.size() == screen.size():
    for y in range(0, image.height(), 8):
        for x in range(0, image.width(), 8):
            a, b = image.pixelColor(x, y), screen.pixelColor(x, y)
            worst = max(worst, abs(a.redF() - b.redF()), abs(a.greenF() - b.greenF()), abs(a.blueF() - b.blueF()))
            coloured += a.redF() > a.blueF() + 0.3
            colours.add(a.rgb())
widget.save_image(folder + "/view.JPEG", 320, 200)
print(json.dumps({
    "ratio": widget.devicePixelRatioF(), "widget": [widget.width(), widget.height()],
    "image": [image.width(), image.height()], "screen": [screen.width(), screen.height()],
    "worst": worst, "coloured": coloured, "colours": len(colours),
    "jpeg": [QImage(folder + "/view.JPEG").width(), QImage(folder + "/view.JPEG").height()],
}))
"""


def save_pictures(kind, folder, scale=None):
    env = dict(os.environ)
    env.pop("QT_SCALE_FACTOR", None)
    if scale is not None:
        env["QT_SCALE_FACTOR"] = str(scale)
    result = subprocess.run([sys.executable, "-c", PICTURE_SCRIPT, kind, str(folder)], env=env, capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("kind", ["vistora", "plenart"])
@pytest.mark.parametrize("scale", [None, 2, 1.5])
def test_a_picture_has_the_views_device_size_and_shows_what_the_window_shows(tmp_path, kind, scale):
    found = save_pictures(kind, tmp_path, scale)
    assert found["ratio"] == (scale or 1)
    width, height = found["widget"]
    assert found["image"] == [round(width * found["ratio"]), round(height * found["ratio"])], \
        "the view's size in device pixels"
    assert found["image"] == found["screen"]
    assert found["worst"] < 0.05, "the picture differs from the window"
    if kind == "vistora":
        assert found["coloured"] > 0, "the red box is not in the picture"
    else:
        assert found["colours"] >= 3, "the grid and the sketch shapes are not in the picture"
    assert found["jpeg"] == [320, 200]
    assert QImageReader(str(tmp_path / "view.png")).format() == b"png"
    assert QImageReader(str(tmp_path / "view.JPEG")).format() == b"jpeg"


@pytest.fixture(params=["vistora", "plenart"])
def shown_view(request, host_window):
    window, layout = host_window
    widget = Vistora() if request.param == "vistora" else Plenart("xy", PlaneProperties(),
                                                                 InMemorySketchManager(PlaneProperties()))
    show_in(window, layout, widget, width=320, height=240)
    return widget


def test_a_picture_takes_a_path_object(shown_view, tmp_path):
    shown_view.save_image(tmp_path / "view.jpg", 64, 48)
    assert QImageReader(str(tmp_path / "view.jpg")).size().width() == 64


def test_paths_that_cannot_be_written_raise_os_errors_naming_the_file(shown_view, tmp_path):
    folder = tmp_path / "folder.png"
    folder.mkdir()
    with pytest.raises(IsADirectoryError) as caught:
        shown_view.save_image(folder)
    assert caught.value.filename == str(folder) and caught.value.errno == errno.EISDIR
    assert "it is a directory" in str(caught.value)

    missing = tmp_path / "missing" / "view.png"
    with pytest.raises(FileNotFoundError) as caught:
        shown_view.save_image(str(missing))
    assert caught.value.filename == str(missing) and "no such folder" in str(caught.value)

    a_file = tmp_path / "file.txt"
    a_file.write_text("not a folder")
    with pytest.raises(NotADirectoryError) as caught:
        shown_view.save_image(a_file / "view.png")
    assert caught.value.filename == str(a_file / "view.png")

    if os.geteuid() != 0:  # root writes into a read-only folder all the same
        locked = tmp_path / "locked"
        locked.mkdir()
        locked.chmod(0o500)
        try:
            with pytest.raises(PermissionError) as caught:
                shown_view.save_image(locked / "view.png")
            assert caught.value.filename == str(locked / "view.png")
            assert list(locked.iterdir()) == []
        finally:
            locked.chmod(0o700)
    assert list(folder.iterdir()) == [] and not missing.parent.exists()


@pytest.mark.parametrize("name, width, height", [("view.bmp", 0, 0), ("view", 0, 0), ("view.png.txt", 0, 0),
                                                  ("view.png", -1, 10), ("view.png", 10, 100000)])
def test_unknown_formats_and_sizes_raise_value_error_and_write_nothing(shown_view, tmp_path, name, width, height):
    with pytest.raises(ValueError, match="Cannot save an image"):
        shown_view.save_image(tmp_path / name, width, height)
    assert list(tmp_path.iterdir()) == []


def test_a_view_that_was_never_shown_cannot_be_drawn(qapp, tmp_path):
    with pytest.raises(RuntimeError, match="no window"):
        Vistora().save_image(tmp_path / "view.png")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("path", [None, 42, b"view.png", ["view.png"]])
def test_a_path_must_be_str_or_path_like(shown_view, path):
    with pytest.raises(TypeError):
        shown_view.save_image(path)
