"""The Python demo host: its wiring between widgets and model, its model browser, how it starts (as the C++ demo
does) and frames the files it opens, and a screenshot of the running program."""

import os
import subprocess
import sys

import pytest
from PyQt6.QtCore import QPoint, Qt
from PyQt6.QtGui import QImage
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QStyle, QStyleOptionViewItem

from helpers import wait_until
from morvela.demo import DemoWindow
from morvela.host import ShapeType


@pytest.fixture
def demo(qapp):
    window = DemoWindow()
    window.show()
    assert QTest.qWaitForWindowExposed(window)
    # Both views finish their deferred set-up before the test (and its teardown) goes on.
    assert wait_until(lambda: window.views_ready, timeout=30.0), "the demo never saw its views set up"
    yield window
    window.close()
    window.deleteLater()
    qapp.processEvents()


def test_demo_wires_the_gizmo_and_polylines_to_the_model(demo):
    assert set(demo.geometry.shape_ids()) == {"work_plane", "box", "cylinder", "sphere", "polyline"}
    assert demo.viewer.get_shape_count() == 5
    # The gizmo stands at the cylinder's middle, half its height above its placement.
    (tx, ty, tz), _ = demo.geometry.get_placement("cylinder")
    assert demo.start_move_rotate("cylinder") and demo.viewer.get_shape_gizmo_id() == "cylinder"
    assert demo.viewer._gizmo.origin == pytest.approx((tx, ty, tz + 27.5))
    hint = demo.statusBar().currentMessage()
    assert "hold Ctrl to snap" in hint and "type a value" in hint, "the hint tells of precise moves"
    # The gizmo moved to (5, 6, 7): the cylinder moves as far, its middle comes to (5, 6, 7).
    demo.viewer.shape_gizmo_translated.emit("cylinder", 5.0, 6.0, 7.0)
    assert demo.geometry.get_placement("cylinder")[0] == pytest.approx((5.0, 6.0, 7.0 - 27.5))
    assert demo.geometry.get_center("cylinder") == pytest.approx((5.0, 6.0, 7.0))
    assert demo.viewer._gizmo.origin == pytest.approx((5.0, 6.0, 7.0)), "the gizmo follows the moved shape"
    # A quarter turn about x at the gizmo: the cylinder turns about its middle, which stays where it was.
    demo.viewer.shape_gizmo_rotated.emit("cylinder", 90.0, 0.0, 0.0)
    translation, angles = demo.geometry.get_placement("cylinder")
    assert angles == pytest.approx((90.0, 0.0, 0.0))
    assert demo.geometry.get_center("cylinder") == pytest.approx((5.0, 6.0, 7.0))
    assert translation == pytest.approx((5.0, 6.0 + 27.5, 7.0)), "the base turned about the middle"
    assert demo.viewer._gizmo.origin == pytest.approx((5.0, 6.0, 7.0))

    demo.viewer.polyline_drawing_completed.emit([(0.0, 0.0, 0.0), (10.0, 0.0, 0.0)])
    drawn = demo.geometry.shape_ids()[-1]
    assert demo.geometry.get_shape(drawn).shape_type is ShapeType.POLYLINE
    demo.viewer.polyline_edit_completed.emit(drawn, [(0.0, 0.0, 0.0), (0.0, 20.0, 0.0)])
    assert demo.geometry.get_polyline_points(drawn) == [(0.0, 0.0, 0.0), (0.0, 20.0, 0.0)]
    assert len(demo.sketch_manager.shape_ids()) == 5


def test_demo_exports_pictures_of_both_views(demo, tmp_path):
    file_menu = demo.menuBar().actions()[0].menu()
    assert demo.export_image_action in file_menu.actions()
    assert demo.export_sketch_image_action in file_menu.actions()
    view, sketch = tmp_path / "view.png", tmp_path / "sketch.jpg"
    assert demo.export_image(view)
    assert demo.export_image(str(sketch), sketch=True)
    ratio = demo.viewer.devicePixelRatioF()
    for path, widget in ((view, demo.viewer), (sketch, demo.sketch)):
        image = QImage(str(path))
        assert (image.width(), image.height()) == (round(widget.width() * ratio), round(widget.height() * ratio))
    middle = QImage(str(view))
    assert len({middle.pixel(x, middle.height() // 2) for x in range(0, middle.width(), 7)}) > 3, "a flat picture"
    (tmp_path / "shots.png").mkdir()
    assert not demo.export_image(tmp_path / "shots.png")
    assert "directory" in demo.statusBar().currentMessage()


def test_demo_starts_with_the_grid_shown_and_both_views_framed(demo):
    sketch, viewer = demo.sketch, demo.viewer
    assert sketch.is_grid_visible() and sketch.is_snap_enabled() and sketch.get_grid_spacing() == 10.0
    # The sketch shapes fill the sketch view, clear of its edges.
    corners = [sketch.plane_to_widget(u, v) for u, v in ((-83, -55), (80, -55), (-83, 63), (80, 63))]
    assert None not in corners
    xs, ys = [p.x() for p in corners], [p.y() for p in corners]
    width, height = sketch.width(), sketch.height()
    assert min(xs) > 0.02 * width and max(xs) < 0.98 * width, f"sketch spans x {min(xs):.0f}..{max(xs):.0f} of {width}"
    assert min(ys) > 0.02 * height and max(ys) < 0.98 * height, f"sketch spans y {min(ys):.0f}..{max(ys):.0f}"
    # The 3D model sits in the middle of the 3D view: the box around its solids projects around the view centre.
    boxes = [demo.geometry.get_shape(i).shape.bounding_box() for i in ("box", "cylinder", "sphere", "polyline")]
    low = [min(b[i] for b in boxes) for i in range(3)]
    high = [max(b[i + 3] for b in boxes) for i in range(3)]
    corners = [viewer.world_to_widget((x, y, z)) for x in (low[0], high[0]) for y in (low[1], high[1])
               for z in (low[2], high[2])]
    assert None not in corners
    centre_x = (min(p.x() for p in corners) + max(p.x() for p in corners)) / 2
    centre_y = (min(p.y() for p in corners) + max(p.y() for p in corners)) / 2
    assert abs(centre_x - viewer.width() / 2) < 0.1 * viewer.width(), f"model centred at x {centre_x:.0f}"
    assert abs(centre_y - viewer.height() / 2) < 0.1 * viewer.height(), f"model centred at y {centre_y:.0f}"


def _screenshot(command, path):
    result = subprocess.run(command + ["--screenshot", str(path)], capture_output=True, text=True, timeout=180,
                            env=dict(os.environ))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(path)
    image = QImage(str(path))
    assert not image.isNull()
    return image


def test_python_and_cpp_demos_start_the_same_way(tmp_path):
    build = os.environ.get("MORVELA_BUILD_DIR")
    cpp_demo = os.path.join(build or "", "bin", "morvela-demo")
    if not build or not os.path.exists(cpp_demo):
        pytest.skip("MORVELA_BUILD_DIR names the build tree with the C++ demo (CTest sets it)")
    python = _screenshot([sys.executable, "-m", "morvela.demo"], tmp_path / "python.png")
    cpp = _screenshot([cpp_demo], tmp_path / "cpp.png")
    assert python.size() == cpp.size()
    # Below the toolbars and above the status bar, the two windows show the same views: the same model framed
    # the same way, the sketch with its grid, the gizmo on the sphere.
    top, bottom = 70, python.height() - 30
    step = 3
    samples = differing = 0
    for y in range(top, bottom, step):
        for x in range(0, python.width(), step):
            a, b = python.pixel(x, y), cpp.pixel(x, y)
            samples += 1
            if max(abs((a >> s & 255) - (b >> s & 255)) for s in (0, 8, 16)) > 8:
                differing += 1
    assert differing / samples < 0.005, f"{differing} of {samples} sampled pixels differ"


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


def _write_samples(directory):
    build = os.environ.get("MORVELA_BUILD_DIR")
    tool = os.path.join(build or "", "bin", "write_cad_samples")
    if not build or not os.path.exists(tool):
        pytest.skip("MORVELA_BUILD_DIR names the build tree with write_cad_samples (CTest sets it)")
    subprocess.run([tool, str(directory)], check=True, capture_output=True, timeout=120)


def test_demo_with_files_pictures_them_instead_of_the_samples(tmp_path):
    _write_samples(tmp_path)
    image = _screenshot([sys.executable, "-m", "morvela.demo", str(tmp_path / "assembly.step")], tmp_path / "f.png")
    left = [image.pixel(x, y) for x in range(0, image.width() // 2, 2) for y in range(0, image.height(), 2)]
    bracket = [c for c in left if (c >> 16 & 255) > (c >> 8 & 255) + 60 and (c >> 16 & 255) > (c & 255) + 80]
    pin = [c for c in left if (c & 255) > (c >> 16 & 255) + 60 and (c & 255) > (c >> 8 & 255) + 20]
    assert len(bracket) > 200, "the brackets are drawn"
    assert len(pin) > 20, "the pin is drawn"

    missing = tmp_path / "missing.brep"
    result = subprocess.run([sys.executable, "-m", "morvela.demo", str(missing), "--screenshot",
                             str(tmp_path / "m.png")], capture_output=True, text=True, timeout=180,
                            env=dict(os.environ))
    assert result.returncode == 3 and str(missing) in result.stderr and "no such file" in result.stderr


def test_demo_opens_and_drops_files_and_cancels(qapp, tmp_path):
    _write_samples(tmp_path)
    window = DemoWindow([str(tmp_path / "assembly.step")])
    window.show()
    try:
        assert wait_until(lambda: window.views_ready and not window.importing(), timeout=30.0)
        assert window.geometry.shape_ids() == ["work_plane", "Bracket", "Bracket_2", "Pin"]
        assert window.sketch_manager.shape_ids() == []
        assert window.open_action.shortcut().toString() == "Ctrl+O"

        window.open_files([str(tmp_path / "part.brep"), str(tmp_path / "nothing.igs")])
        assert wait_until(lambda: not window.importing(), timeout=30.0)
        assert "part" in window.geometry.shape_ids()
        assert len(window.import_errors) == 1 and "nothing.igs" in window.import_errors[0]

        before = window.geometry.shape_ids()
        window.open_files([str(tmp_path / "part.iges"), str(tmp_path / "assembly.step")])
        window.import_progress.canceled.emit()
        assert wait_until(lambda: not window.importing(), timeout=30.0)
        assert window.geometry.shape_ids() == before, "a cancelled read adds nothing"
    finally:
        window.close()
        window.deleteLater()
        qapp.processEvents()


def _check_box_centre(tree, item):
    """Where the row's check box is drawn, in the tree's viewport."""
    option = QStyleOptionViewItem()
    option.initFrom(tree.viewport())
    option.rect = tree.visualItemRect(item)
    option.features = (QStyleOptionViewItem.ViewItemFeature.HasCheckIndicator
                       | QStyleOptionViewItem.ViewItemFeature.HasDisplay)
    option.text = item.text(0)
    return tree.style().subElementRect(QStyle.SubElement.SE_ItemViewItemCheckIndicator, option, tree).center()


def _text_point(tree, item):
    rect = tree.visualItemRect(item)
    return QPoint(rect.left() + tree.fontMetrics().horizontalAdvance(item.text(0)) // 2 + 30, rect.center().y())


def test_demo_model_browser_shows_hides_selects_and_fits_the_file_s_parts(qapp, tmp_path):
    _write_samples(tmp_path)
    path = str(tmp_path / "assembly.step")
    window = DemoWindow([path])
    window.show()
    try:
        assert wait_until(lambda: window.views_ready and not window.importing(), timeout=30.0)
        browser, viewer, model = window.browser, window.viewer, window.geometry
        assert wait_until(lambda: browser.topLevelItemCount() == 1), "the browser shows the file"
        assert window.browser_dock.isVisible()
        tree = model.product_trees()[0]
        file_row = browser.topLevelItem(0)
        assert file_row.text(0) == f"{tree.root.name} (3)" and file_row.toolTip(0) == path
        product = file_row.child(0)
        assert product.text(0) == "Product (3)" and product.isExpanded()
        assert [product.child(i).text(0) for i in range(3)] == ["Bracket", "Bracket", "Pin"]
        ids = ["Bracket", "Bracket_2", "Pin"]
        assert [product.child(i).data(0, Qt.ItemDataRole.UserRole) for i in range(3)] == ids
        assert all(browser.items[i] is product.child(k) for k, i in enumerate(ids))

        # The product's box hides all three parts; a part's box shows it again, and the rows above it are partly
        # checked.
        QTest.mouseClick(browser.viewport(), Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier,
                         _check_box_centre(browser, product))
        assert product.checkState(0) == Qt.CheckState.Unchecked
        assert [viewer.is_shape_visible(i) for i in ids] == [False, False, False]
        assert file_row.checkState(0) == Qt.CheckState.Unchecked
        QTest.mouseClick(browser.viewport(), Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier,
                         _check_box_centre(browser, browser.items["Pin"]))
        assert [viewer.is_shape_visible(i) for i in ids] == [False, False, True]
        assert product.checkState(0) == Qt.CheckState.PartiallyChecked
        assert file_row.checkState(0) == Qt.CheckState.PartiallyChecked
        QTest.mouseClick(browser.viewport(), Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier,
                         _check_box_centre(browser, file_row))
        assert [viewer.is_shape_visible(i) for i in ids] == [True, True, True]

        # A click in the view on the first bracket selects its row.
        point = viewer.world_to_widget(model.get_center("Bracket"))
        QTest.mouseClick(viewer, Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, point.toPoint())
        assert window.selection.text() == "Selected: Bracket"
        assert browser.selectedItems() == [browser.items["Bracket"]]

        # Selecting the product's row selects its three parts in the view.
        QTest.mouseClick(browser.viewport(), Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier,
                         _text_point(browser, product))
        assert sorted(viewer.get_selected_shape_ids()) == sorted(ids)
        assert window.selection.text() == "Selected: " + ", ".join(ids)

        # A double-click on the pin's row frames the pin: its box fills much of the view, about the middle.
        def pin_on_screen():
            x0, y0, z0, x1, y1, z1 = model.get_shape("Pin").shape.bounding_box()
            points = [viewer.world_to_widget((x, y, z)) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
            xs, ys = [p.x() for p in points], [p.y() for p in points]
            return min(xs), max(xs), min(ys), max(ys)
        left, right, top, bottom = pin_on_screen()
        assert max(right - left, bottom - top) < 0.4 * viewer.height(), "the whole assembly is framed at first"
        pin = _text_point(browser, browser.items["Pin"])
        QTest.mouseClick(browser.viewport(), Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, pin)
        QTest.mouseDClick(browser.viewport(), Qt.MouseButton.LeftButton, Qt.KeyboardModifier.NoModifier, pin)
        left, right, top, bottom = pin_on_screen()
        assert max((right - left) / viewer.width(), (bottom - top) / viewer.height()) > 0.5
        assert abs((left + right) / 2 - viewer.width() / 2) < 0.1 * viewer.width()
        assert abs((top + bottom) / 2 - viewer.height() / 2) < 0.1 * viewer.height()
    finally:
        window.close()
        window.deleteLater()
        qapp.processEvents()


def test_demo_frames_several_files_once_when_all_are_read(qapp, tmp_path):
    _write_samples(tmp_path)
    window = DemoWindow([str(tmp_path / "assembly.step"), str(tmp_path / "part.brep")])
    framed = []
    window.model_framed.connect(lambda: framed.append((window.importing(), list(window.geometry.shape_ids()))))
    window.show()
    try:
        assert wait_until(lambda: window.views_ready and not window.importing() and framed, timeout=30.0)
        QTest.qWait(200)
        assert len(framed) == 1, "framed once, not once per file"
        importing, shapes = framed[0]
        assert not importing and shapes == window.geometry.shape_ids() == [
            "work_plane", "Bracket", "Bracket_2", "Pin", "part"]
    finally:
        window.close()
        window.deleteLater()
        qapp.processEvents()
