"""A demo host in Python: the 3D viewer and a sketch view side by side on the standard host, wired to an in-memory
model the way a host application wires them (context menu, gizmo moves and turns, drawn and edited polylines,
sketch tools and the polyline dialog).

    python3 -m morvela.demo                      # the window
    python3 -m morvela.demo --screenshot out.png # waits for the views, writes a PNG of the window, exits
"""

import argparse
import sys

from PyQt6.QtCore import Qt, QTimer
from PyQt6.QtGui import QAction, QActionGroup
from PyQt6.QtWidgets import (QApplication, QCheckBox, QComboBox, QDialog, QDialogButtonBox, QLabel, QMainWindow,
                             QMenu, QSplitter, QVBoxLayout)

from morvela.host import (DisplayMode, DrawingTool, InMemoryGeometryManager, InMemorySketchManager,
                          PlaneProperties, ProjectionType, SelectionMode, ShapeType, ViewDirection)
from morvela.widgets.plenart import Plenart
from morvela.widgets.vistora import Vistora

WORK_PLANE = PlaneProperties()  # z = 0, facing up: the samples stand on it and the sketch draws on it
STATUS_MS = 4000


class PolylineDialog(QDialog):
    """Asks how to finish a sketch polyline."""

    def __init__(self, parent=None):
        super().__init__(parent)
        self.setWindowTitle("Finish polyline")
        layout = QVBoxLayout(self)
        self.closed = QCheckBox("Closed", self)
        self.filled = QCheckBox("Filled", self)
        self.closed.toggled.connect(self.filled.setEnabled)
        self.filled.setEnabled(False)
        buttons = QDialogButtonBox(QDialogButtonBox.StandardButton.Ok | QDialogButtonBox.StandardButton.Cancel)
        buttons.accepted.connect(self.accept)
        buttons.rejected.connect(self.reject)
        for widget in (self.closed, self.filled, buttons):
            layout.addWidget(widget)


class DemoWindow(QMainWindow):
    def __init__(self):
        super().__init__()
        self.setWindowTitle("Morvela demo host (Python)")
        splitter = QSplitter(Qt.Orientation.Horizontal, self)
        self.setCentralWidget(splitter)

        self.viewer = Vistora(splitter)
        self.geometry = InMemoryGeometryManager(self)
        for name in ("shape_created", "shape_updated", "shape_removed", "all_cleared"):
            getattr(self.geometry, name).connect(getattr(self.viewer, "on_" + name))
        self.sketch_manager = InMemorySketchManager(WORK_PLANE, self)
        self.sketch = Plenart("work_plane", WORK_PLANE, self.sketch_manager, splitter)
        self.dialog = PolylineDialog(self)
        self.selection = QLabel("No selection", self)
        self.statusBar().addPermanentWidget(self.selection)
        self.manipulated = None

        self._build_model()
        self._build_view_toolbar()
        self._build_sketch_toolbar()
        self._connect()

    # ---- Model ---------------------------------------------------------------------------------------------
    def _build_model(self):
        g = self.geometry
        g.add_plane((0, 0, 0), (0, 0, 1), shape_id="work_plane")
        g.add_box(40, 30, 20, color=(0.30, 0.55, 0.85), shape_id="box")
        g.add_cylinder(10, 35, color=(0.25, 0.72, 0.45), shape_id="cylinder")
        g.set_placement("cylinder", (70, 10, 0), (0, 0, 0))
        g.add_sphere(12, color=(0.92, 0.36, 0.20), shape_id="sphere")
        g.set_placement("sphere", (20, 70, 12), (0, 0, 0))
        g.add_polyline([(-30, -30, 0), (-30, 40, 0), (0, 60, 25)], color=(0.95, 0.80, 0.10), shape_id="polyline")
        self.sketch_manager.create_rectangle(-40, -20, 50, 30)
        self.sketch_manager.create_circle(40, 10, 15)

    # ---- Toolbars ------------------------------------------------------------------------------------------
    def _combo(self, bar, label, items, apply):
        bar.addWidget(QLabel(f" {label} ", bar))
        box = QComboBox(bar)
        for text, value in items:
            box.addItem(text, value)
        box.currentIndexChanged.connect(lambda index: apply(box.itemData(index)))
        bar.addWidget(box)
        return box

    def _build_view_toolbar(self):
        bar = self.addToolBar("3D view")
        self._combo(bar, "Pick", [("Volume", SelectionMode.VOLUME), ("Surface", SelectionMode.SURFACE),
                                  ("Edge", SelectionMode.EDGE), ("Vertex", SelectionMode.VERTEX)],
                    self.viewer.set_selection_mode)
        for text, direction in (("Iso", ViewDirection.ISOMETRIC), ("Top", ViewDirection.TOP),
                                ("Front", ViewDirection.FRONT)):
            bar.addAction(text, lambda d=direction: (self.viewer.set_projection(d), self.viewer.fit_all()))
        self._combo(bar, "Camera", [("Perspective", ProjectionType.PERSPECTIVE),
                                    ("Orthographic", ProjectionType.ORTHOGRAPHIC)], self.viewer.set_projection_type)
        self._combo(bar, "Display", [("Shaded", DisplayMode.SHADED), ("Wireframe", DisplayMode.WIREFRAME),
                                     ("Shaded + edges", DisplayMode.BOTH)], self.viewer.set_display_mode)
        bar.addAction("Draw polyline", self.start_polyline_drawing)
        bar.addAction("Fit all", self.viewer.fit_all)

    def _build_sketch_toolbar(self):
        self.addToolBarBreak()
        bar = self.addToolBar("Sketch")
        bar.addWidget(QLabel(" Sketch ", bar))
        self.tools = QActionGroup(bar)
        for text, tool in (("Select", DrawingTool.SELECT), ("Move", DrawingTool.MOVE), ("Line", DrawingTool.LINE),
                           ("Rectangle", DrawingTool.RECTANGLE), ("Circle", DrawingTool.CIRCLE),
                           ("Arc", DrawingTool.ARC), ("Polyline", DrawingTool.POLYLINE)):
            action = QAction(text, bar, checkable=True, checked=tool is DrawingTool.SELECT)
            action.setData(tool)
            action.triggered.connect(lambda _=False, t=tool: self.sketch.set_drawing_tool(t))
            self.tools.addAction(action)
            bar.addAction(action)
        bar.addSeparator()
        grid = bar.addAction("Grid")
        grid.setCheckable(True)
        grid.toggled.connect(self.sketch.set_grid_visible)
        snap = bar.addAction("Snap")
        snap.setCheckable(True)
        snap.toggled.connect(self.sketch.set_snap_enabled)

    # ---- The widgets' requests -----------------------------------------------------------------------------
    def _connect(self):
        v, s = self.viewer, self.sketch
        v.shape_selection_changed.connect(
            lambda ids: self.selection.setText(f"Selected: {', '.join(ids)}" if ids else "No selection"))
        v.context_menu_requested.connect(self.show_context_menu)
        v.shape_gizmo_translated.connect(self.on_gizmo_translated)
        v.shape_gizmo_rotated.connect(self.on_gizmo_rotated)
        v.polyline_drawing_completed.connect(
            lambda points: self.geometry.add_polyline(points, color=(0.85, 0.30, 0.85)))
        v.polyline_edit_completed.connect(self.geometry.set_polyline_points)
        s.tool_auto_switched.connect(self.on_tool_auto_switched)
        s.polyline_confirm_requested.connect(self.on_polyline_confirm_requested)
        s.shape_selection_changed.connect(
            lambda ids: self.statusBar().showMessage(f"Sketch: {', '.join(ids) or 'no selection'}", STATUS_MS))

    def show_context_menu(self, shape_ids, global_pos):
        menu = QMenu(self)
        menu.setAttribute(Qt.WidgetAttribute.WA_DeleteOnClose)
        for shape_id in shape_ids[:1]:
            menu.addAction("Move / rotate", lambda: self.start_move_rotate(shape_id))
            managed = self.geometry.get_shape(shape_id)
            if managed is not None and managed.shape_type is ShapeType.POLYLINE:
                menu.addAction("Edit polyline", lambda: self.viewer.set_polyline_edit(
                    shape_id, self.geometry.get_polyline_points(shape_id), True))
        if shape_ids:
            menu.addAction("Delete", lambda: [self.geometry.remove_shape(i) for i in shape_ids])
        if self.manipulated is not None:
            menu.addAction("Hide gizmo", self.hide_gizmo)
        menu.addAction("Fit all", self.viewer.fit_all)
        menu.popup(global_pos)

    def start_move_rotate(self, shape_id):
        placement = self.geometry.get_placement(shape_id)
        if placement is None:
            return False
        (tx, ty, tz), (rx, ry, rz) = placement
        self.manipulated = shape_id
        self.viewer.show_shape_gizmo(shape_id, tx, ty, tz, rx, ry, rz)
        self.statusBar().showMessage(f"Drag an arrow to move {shape_id}, a ring to rotate it; hold Ctrl to snap, "
                                     "or type a value while dragging", STATUS_MS)
        return True

    def hide_gizmo(self):
        self.manipulated = None
        self.viewer.hide_shape_gizmo()

    def on_gizmo_translated(self, shape_id, x, y, z):
        _, angles = self.geometry.get_placement(shape_id)
        self.geometry.set_placement(shape_id, (x, y, z), angles)
        self.viewer.show_shape_gizmo(shape_id, x, y, z, *angles)

    def on_gizmo_rotated(self, shape_id, rx, ry, rz):
        translation, _ = self.geometry.get_placement(shape_id)
        self.geometry.set_placement(shape_id, translation, (rx, ry, rz))
        self.viewer.show_shape_gizmo(shape_id, *translation, rx, ry, rz)

    def start_polyline_drawing(self):
        self.hide_gizmo()
        self.viewer.set_polyline_drawing(True)
        self.statusBar().showMessage("Click the first point; drag the arrows for the next (hold Ctrl to snap, or "
                                     "type a distance while dragging); double-click ends", STATUS_MS)

    def on_tool_auto_switched(self, tool):
        for action in self.tools.actions():
            action.setChecked(action.data() is tool)

    def on_polyline_confirm_requested(self):
        if self.dialog.exec() == QDialog.DialogCode.Accepted:
            closed = self.dialog.closed.isChecked()
            self.sketch.confirm_polyline(closed=closed, filled=closed and self.dialog.filled.isChecked())
        else:
            self.sketch.cancel_polyline()

    def showcase(self):
        """The gizmo on the sphere, so that a still picture shows the manipulation too."""
        self.start_move_rotate("sphere")


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m morvela.demo", description=__doc__.splitlines()[0])
    parser.add_argument("--screenshot", metavar="PATH", help="write a PNG of the window once the views are up, "
                                                             "then exit")
    args = parser.parse_args(argv)
    app = QApplication.instance() or QApplication(sys.argv[:1])
    window = DemoWindow()
    window.resize(1400, 800)
    window.show()
    if args.screenshot:
        QTimer.singleShot(0, lambda: capture_when_ready(app, window, args.screenshot))
    return app.exec()


def capture_when_ready(app, window, path, polls=1200):
    """Once the 3D view is bound to its window (or after a minute), shows the gizmo, lets the views draw, writes
    a PNG of the window as it is on screen (OCC views included) to path and quits."""
    if polls > 0 and not window.viewer.get_view().has_window():
        QTimer.singleShot(50, lambda: capture_when_ready(app, window, path, polls - 1))
        return

    def capture():
        picture = window.screen().grabWindow(window.winId())
        if not picture.save(path, "PNG"):
            print(f"cannot write {path}", file=sys.stderr)
            app.exit(1)
            return
        print(path, flush=True)
        app.quit()

    window.showcase()
    window.viewer.fit_all()
    window.sketch.fit_all()
    QTimer.singleShot(300, capture)


if __name__ == "__main__":
    sys.exit(main())
