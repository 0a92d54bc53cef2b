"""A demo host in Python: the 3D viewer and a sketch view side by side on the standard host, wired to an in-memory
model the way a host application wires them (context menu, gizmo moves and turns about a part's centre, drawn and
edited polylines, sketch tools and the polyline dialog), with a model browser of the opened files beside them.

    python3 -m morvela.demo                      # the window
    python3 -m morvela.demo part.step other.brep # the window with these files instead of the sample model
    python3 -m morvela.demo --screenshot out.png # waits for the views (and files), writes a PNG of the window, exits

File > Open... (Ctrl+O) and dropping files on the window add BREP (.brep, .brp), STEP (.step, .stp) and IGES
(.iges, .igs) files; long reads show a progress dialog with Cancel. The view is framed once all the files are read.
The model browser (docked at the left while files are open) shows each file's assemblies with their part counts and
its parts: a box per row shows or hides what the row holds, selecting rows selects their parts in the view and a
click in the view selects the part's row, a double-click fits the view to the row.
"""

import argparse
import functools
import os
import sys
import traceback

from PyQt6.QtCore import QElapsedTimer, QItemSelection, QItemSelectionModel, Qt, QTimer, pyqtSignal
from PyQt6.QtGui import QAction, QActionGroup, QKeySequence
from PyQt6.QtWidgets import (QAbstractItemView, QApplication, QCheckBox, QComboBox, QDialog, QDialogButtonBox,
                             QDockWidget, QDoubleSpinBox, QFileDialog, QLabel, QMainWindow, QMenu, QMessageBox,
                             QProgressDialog, QSplitter, QTreeWidget, QTreeWidgetItem, QVBoxLayout)

from morvela.host import (DisplayMode, DrawingTool, FileImport, InMemoryGeometryManager, InMemorySketchManager,
                          PlaneProperties, ProductNodeKind, ProjectionType, SelectionMode, ShapeType, ViewDirection,
                          cad_file_patterns)
from morvela.widgets.plenart import Plenart
from morvela.widgets.vistora import Vistora

WORK_PLANE = PlaneProperties()  # z = 0, facing up: the samples stand on it and the sketch draws on it
STATUS_MS = 4000
ANTIALIASING_SAMPLES = 4  # multisampling of both views

# The window starts as the C++ demo's does: its size, the split between the views, and when the views count as
# set up (after a first delay, a run of timer ticks that all arrive on time with the 3D view bound: the views'
# deferred set-ups flush window events and run timers nested, so only an idle event loop means they are done).
WINDOW_SIZE = (1500, 900)
SPLIT = (860, 640)  # pixels: the 3D view, the sketch view
VIEWS_READY_DELAY_MS = 500
VIEWS_READY_IDLE_TICKS = 4
VIEWS_READY_POLL_MS = 50
VIEWS_READY_MAX_POLLS = 400
GRID_SPACING = 10.0  # plane units, the spacing box's first value
IMPORT_PROGRESS_DELAY_MS = 400  # a shorter read shows no progress dialog
PROGRESS_STEPS = 1000


def guarded(where):
    """Runs a slot's body so that an exception is reported on standard error with where it happened and goes no
    further: PyQt6 ends the process on an exception that leaves a slot."""
    def wrap(function):
        @functools.wraps(function)
        def run(*args, **kwargs):
            try:
                return function(*args, **kwargs)
            except Exception:  # noqa: BLE001 - every failure of a slot is reported, none ends the demo
                print(f"morvela.demo: {where}: {traceback.format_exc()}", file=sys.stderr, flush=True)
                return None
        return run
    return wrap


def cad_files_of(mime):
    """The local CAD files among dropped URLs."""
    if mime is None or not mime.hasUrls():
        return []
    suffixes = tuple(p[1:] for p in cad_file_patterns())
    return [u.toLocalFile() for u in mime.urls() if u.isLocalFile() and u.toLocalFile().lower().endswith(suffixes)]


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


SHAPE_ID_ROLE = Qt.ItemDataRole.UserRole  # a part row's shape ID (none on an assembly row)


class ModelBrowser(QTreeWidget):
    """The product tree of every opened file: one top-level row per file, assemblies as "name (part count)", parts by
    name; a box per row for visibility (an assembly's box shows or hides all it holds), selection in step with the
    viewer, a double-click fits the view to the row. Rebuilt on the manager's product_trees_changed."""

    shapes_selected = pyqtSignal(list)  # the user's rows selected these parts in the viewer

    def __init__(self, geometry, viewer, parent=None):
        super().__init__(parent)
        self.setObjectName("model_browser")
        self.geometry, self.viewer = geometry, viewer
        self.setColumnCount(1)
        self.setHeaderHidden(True)  # the dock's title names the pane
        self.setSelectionMode(QAbstractItemView.SelectionMode.ExtendedSelection)
        self.setUniformRowHeights(True)  # ten thousand rows of one line each need no measuring one by one
        self.setExpandsOnDoubleClick(False)  # a double-click fits the view instead
        self.items = {}  # shape ID -> its row
        self.selected_ids = []  # the selection shown, kept across rebuilds
        self._syncing = False  # the rows change because of the model or the viewer, not the user
        geometry.product_trees_changed.connect(self.rebuild)
        self.itemChanged.connect(self._on_item_changed)
        self.itemSelectionChanged.connect(self._on_rows_selected)
        self.itemDoubleClicked.connect(self._on_item_double_clicked)
        self.rebuild()

    def _build_item(self, node):
        """The row of a node and the parts it holds; rows are filled in before they join the widget, so that
        filling them in signals nothing."""
        item = QTreeWidgetItem()
        item.setFlags(Qt.ItemFlag.ItemIsEnabled | Qt.ItemFlag.ItemIsSelectable | Qt.ItemFlag.ItemIsUserCheckable)
        if node.kind is ProductNodeKind.PART:
            item.setText(0, node.name)
            item.setData(0, SHAPE_ID_ROLE, node.shape_id)
            if node.name != node.shape_id:
                item.setToolTip(0, node.shape_id)
            visible = self.viewer.is_shape_visible(node.shape_id)
            item.setCheckState(0, Qt.CheckState.Checked if visible else Qt.CheckState.Unchecked)
            self.items[node.shape_id] = item
            return item, 1
        count = 0
        children = []
        for child in node.children:
            child_item, child_count = self._build_item(child)
            children.append(child_item)
            count += child_count
        item.addChildren(children)
        item.setText(0, f"{node.name} ({count})")
        item.setCheckState(0, self.state_from_children(item))
        return item, count

    @guarded("ModelBrowser.rebuild")
    def rebuild(self):
        self._syncing = True
        self.blockSignals(True)
        try:
            self.clear()
            self.items = {}
            roots = []
            for tree in self.geometry.product_trees():
                root, _ = self._build_item(tree.root)
                root.setToolTip(0, tree.path)
                roots.append(root)
            self.addTopLevelItems(roots)
            # Each file opens down to its first row of several entries: a file's product and its sub-assemblies.
            for row in roots:
                row.setExpanded(True)
                while row.childCount() == 1 and row.child(0).childCount() > 0:
                    row = row.child(0)
                    row.setExpanded(True)
        finally:
            self.blockSignals(False)
            self._syncing = False
        self.show_selection(self.selected_ids)

    @staticmethod
    def shape_ids_of(item):
        """The shape IDs of every part at or below the row, in the tree's order."""
        ids, stack = [], [item]
        while stack:
            at = stack.pop()
            shape_id = at.data(0, SHAPE_ID_ROLE)
            if shape_id:
                ids.append(shape_id)
            stack.extend(at.child(i) for i in range(at.childCount() - 1, -1, -1))
        return ids

    def show_selection(self, shape_ids):
        """Makes the rows of these shapes the selection, opens their assemblies and scrolls to the first; emits
        nothing and leaves the viewer alone."""
        self._syncing = True
        self.blockSignals(True)
        try:
            selection = QItemSelection()
            first, shown = None, []
            for shape_id in shape_ids:
                item = self.items.get(shape_id)
                if item is None:
                    continue
                parent = item.parent()
                while parent is not None:
                    parent.setExpanded(True)
                    parent = parent.parent()
                index = self.indexFromItem(item)
                selection.select(index, index)
                shown.append(shape_id)
                first = first or item
            self.selectionModel().select(selection, QItemSelectionModel.SelectionFlag.ClearAndSelect
                                         | QItemSelectionModel.SelectionFlag.Rows)
            if first is not None:
                self.selectionModel().setCurrentIndex(self.indexFromItem(first),
                                                      QItemSelectionModel.SelectionFlag.NoUpdate)
                self.scrollToItem(first)
            self.selected_ids = shown
        finally:
            self.blockSignals(False)
            self._syncing = False

    @guarded("ModelBrowser: rows selected")
    def _on_rows_selected(self):
        if self._syncing:
            return
        ids = list(dict.fromkeys(i for item in self.selectedItems() for i in self.shape_ids_of(item)))
        self.selected_ids = ids
        self.viewer.select_shapes(ids)
        self.shapes_selected.emit(ids)

    @guarded("ModelBrowser: box toggled")
    def _on_item_changed(self, item, column):
        if self._syncing or column != 0:
            return
        state = Qt.CheckState.Unchecked if item.checkState(0) == Qt.CheckState.Unchecked else Qt.CheckState.Checked
        self._syncing = True
        self.blockSignals(True)
        try:
            item.setCheckState(0, state)
            stack = [item.child(i) for i in range(item.childCount())]
            while stack:
                at = stack.pop()
                if at.checkState(0) != state:
                    at.setCheckState(0, state)
                stack.extend(at.child(i) for i in range(at.childCount()))
            parent = item.parent()
            while parent is not None:
                parent_state = self.state_from_children(parent)
                if parent.checkState(0) == parent_state:
                    break
                parent.setCheckState(0, parent_state)
                parent = parent.parent()
        finally:
            self.blockSignals(False)
            self._syncing = False
        visible = state == Qt.CheckState.Checked
        for shape_id in self.shape_ids_of(item):
            self.viewer.set_shape_visibility(shape_id, visible)

    @guarded("ModelBrowser: double-click")
    def _on_item_double_clicked(self, item, _column):
        ids = self.shape_ids_of(item)
        if ids:
            self.viewer.fit_shapes(ids)

    @staticmethod
    def state_from_children(item):
        """All children checked, none checked, or partly."""
        states = {item.child(i).checkState(0) for i in range(item.childCount())}
        if len(states) > 1 or Qt.CheckState.PartiallyChecked in states:
            return Qt.CheckState.PartiallyChecked
        return Qt.CheckState.Unchecked if states == {Qt.CheckState.Unchecked} else Qt.CheckState.Checked


class DemoWindow(QMainWindow):
    views_became_ready = pyqtSignal()
    imports_finished = pyqtSignal()
    model_framed = pyqtSignal()  # the view was framed on the files read, once they all were and the views were up

    def __init__(self, files=None):
        super().__init__()
        self.setWindowTitle("Morvela demo host (Python)")
        splitter = QSplitter(Qt.Orientation.Horizontal, self)
        splitter.setChildrenCollapsible(False)
        self.setCentralWidget(splitter)

        self.viewer = Vistora(splitter)
        self.viewer.set_antialiasing(ANTIALIASING_SAMPLES)
        self.geometry = InMemoryGeometryManager(self)
        for name in ("shape_created", "shape_updated", "shape_removed", "all_cleared"):
            getattr(self.geometry, name).connect(getattr(self.viewer, "on_" + name))
        self.sketch_manager = InMemorySketchManager(WORK_PLANE, self)
        self.sketch = Plenart("work_plane", WORK_PLANE, self.sketch_manager, splitter)
        self.sketch.set_antialiasing(ANTIALIASING_SAMPLES)
        self.dialog = PolylineDialog(self)
        self.selection = QLabel("No selection", self)
        self.statusBar().addPermanentWidget(self.selection)
        self.manipulated = None
        self.gizmo_origin = None  # where the gizmo of the manipulated shape was shown
        self._frame_pending = False  # files were read since the view was last framed on them

        self._build_model(with_samples=not files)
        self._build_file_menu()
        self._build_model_browser()
        self.setAcceptDrops(True)
        self._build_view_toolbar()
        self._build_sketch_toolbar()
        self._connect()

        self.views_ready = False
        self._shown_once = False
        self._idle_clock = QElapsedTimer()
        self._idle_ticks = 0
        self._idle_polls = 0
        self._idle_timer = QTimer(self)
        self._idle_timer.setTimerType(Qt.TimerType.PreciseTimer)
        self._idle_timer.setInterval(VIEWS_READY_POLL_MS)
        self._idle_timer.timeout.connect(self._on_idle_tick)

        splitter.setStretchFactor(0, 3)
        splitter.setStretchFactor(1, 2)
        self.resize(*WINDOW_SIZE)
        splitter.setSizes(list(SPLIT))

        self.import_errors = []
        self._pending_files = []
        self._interactive_import = False
        self.file_import = FileImport(self.geometry, self)
        self.import_progress = QProgressDialog(self)
        self.import_progress.setWindowTitle("Opening")
        self.import_progress.setRange(0, PROGRESS_STEPS)
        self.import_progress.setMinimumDuration(IMPORT_PROGRESS_DELAY_MS)
        self.import_progress.setAutoReset(False)
        self.import_progress.setAutoClose(False)
        self.import_progress.setWindowModality(Qt.WindowModality.WindowModal)
        self.import_progress.reset()
        self.import_progress.canceled.connect(self._cancel_imports)
        self.file_import.progress_changed.connect(self._on_import_progress)
        self.file_import.finished.connect(self._on_import_finished)
        self.file_import.failed.connect(self._on_import_failed)
        self.file_import.cancelled.connect(
            lambda path: self._on_import_ended(f"Opening {path} cancelled", failure=None))
        if files:
            self.open_files(files)

    # ---- Model ---------------------------------------------------------------------------------------------
    def _build_model(self, with_samples=True):
        g = self.geometry
        g.add_plane((0, 0, 0), (0, 0, 1), shape_id="work_plane")
        if not with_samples:
            return
        g.add_box(50, 40, 30, color=(0.30, 0.55, 0.85), shape_id="box")
        g.set_placement("box", (-120, -40, 0), (0, 0, 15))
        g.add_cylinder(18, 55, color=(0.25, 0.72, 0.45), shape_id="cylinder")
        g.set_placement("cylinder", (-10, 0, 0), (0, 0, 0))
        g.add_sphere(24, color=(0.92, 0.36, 0.20), shape_id="sphere")
        g.set_placement("sphere", (80, -10, 24), (0, 0, 0))
        g.add_polyline([(-110, 70, 0), (-50, 70, 40), (20, 90, 40), (90, 70, 0)], color=(0.95, 0.80, 0.10),
                       shape_id="polyline")
        # Off the grid lines, so that the grid does not hide the outlines.
        s = self.sketch_manager
        s.create_rectangle(-83, -47, 57, 34)
        s.create_circle(45, 25, 28)
        s.create_line((-83, 38), (-12, 63))
        s.create_arc((10, -55), (45, -30), (80, -55))
        s.create_sketch_polyline([(-40, 0), (-15, 20), (10, 0), (-15, -15)], closed=True, filled=False)

    # ---- Files ---------------------------------------------------------------------------------------------
    def _build_file_menu(self):
        menu = self.menuBar().addMenu("&File")
        self.open_action = menu.addAction("&Open...", self.open_files_dialog)
        self.open_action.setShortcut(QKeySequence.StandardKey.Open)
        self.export_image_action = menu.addAction("Export &image...", lambda: self.export_image_dialog(sketch=False))
        self.export_sketch_image_action = menu.addAction("Export &sketch image...",
                                                         lambda: self.export_image_dialog(sketch=True))
        menu.addSeparator()
        quit_action = menu.addAction("&Quit", self.close)
        quit_action.setShortcut(QKeySequence.StandardKey.Quit)

    def export_image_dialog(self, sketch=False):
        path, _ = QFileDialog.getSaveFileName(self, "Export sketch image" if sketch else "Export image",
                                              "sketch.png" if sketch else "view.png", "Images (*.png *.jpg *.jpeg)")
        if path:
            self.export_image(path, sketch=sketch, interactive=True)

    def export_image(self, path, sketch=False, interactive=False):
        """Writes a picture of the 3D view (or of the sketch view) to path at the view's size, PNG or JPEG by the
        suffix; False when it could not, with the reason in the status bar (and a message box when interactive)."""
        view = self.sketch if sketch else self.viewer
        try:
            view.save_image(path)
        except (OSError, ValueError, RuntimeError) as error:
            self.statusBar().showMessage(str(error))
            if interactive:
                QMessageBox.warning(self, "Export image", str(error))
            return False
        self.statusBar().showMessage(f"Saved {path}", STATUS_MS)
        return True

    def open_files_dialog(self):
        patterns = " ".join(cad_file_patterns())
        paths, _ = QFileDialog.getOpenFileNames(self, "Open CAD files", "", f"CAD files ({patterns});;All files (*)")
        if paths:
            self._interactive_import = True
            self.open_files(paths)

    def open_files(self, paths):
        """Reads the files one after another in the background and adds their shapes; the view is framed once the
        last of them is read (model_framed)."""
        self._pending_files.extend(paths)
        if not self.file_import.is_running():
            self._start_next_import()

    def importing(self):
        return self.file_import.is_running() or bool(self._pending_files)

    def _start_next_import(self):
        while self._pending_files:
            path = self._pending_files.pop(0)
            if self.file_import.start(path):
                self.import_progress.setLabelText(f"Reading {os.path.basename(path)}...")
                self.import_progress.setValue(0)
                self.statusBar().showMessage(f"Reading {path}...")
                return
        # reset() hides the dialog only with auto-close, which would also close it between files.
        self.import_progress.reset()
        self.import_progress.hide()
        self._interactive_import = False
        # Framed once on everything read, not after each file; before the views are up _on_views_ready frames.
        if self._frame_pending and self.views_ready:
            self._frame_opened_files()
        self.imports_finished.emit()

    def _frame_opened_files(self):
        self._frame_pending = False
        self.viewer.fit_all()
        self.model_framed.emit()

    def _cancel_imports(self):
        self._pending_files.clear()
        self.file_import.cancel()

    def _on_import_progress(self, fraction):
        if self.file_import.is_running():
            self.import_progress.setValue(int(fraction * PROGRESS_STEPS))

    def _on_import_finished(self, path, shape_ids):
        self._frame_pending = True
        self._on_import_ended(f"Opened {os.path.basename(path)}: {len(shape_ids)} shape(s)", failure=None)

    def _on_import_failed(self, _path, message):
        self._on_import_ended(message, failure=message)

    def _on_import_ended(self, status, failure):
        self.statusBar().showMessage(status, STATUS_MS)
        if failure is not None:
            self.import_errors.append(failure)
            print(failure, file=sys.stderr, flush=True)
            if self._interactive_import:
                box = QMessageBox(QMessageBox.Icon.Warning, "Cannot open file", failure,
                                  QMessageBox.StandardButton.Ok, self)
                box.setAttribute(Qt.WidgetAttribute.WA_DeleteOnClose)
                box.open()
        self._start_next_import()

    def dragEnterEvent(self, event):
        if cad_files_of(event.mimeData()):
            event.acceptProposedAction()

    def dropEvent(self, event):
        files = cad_files_of(event.mimeData())
        if files:
            event.acceptProposedAction()
            self._interactive_import = True
            self.open_files(files)

    # ---- Model browser -------------------------------------------------------------------------------------
    def _build_model_browser(self):
        self.browser = ModelBrowser(self.geometry, self.viewer)
        self.browser_dock = QDockWidget("Model", self)
        self.browser_dock.setObjectName("model_dock")
        self.browser_dock.setWidget(self.browser)
        self.addDockWidget(Qt.DockWidgetArea.LeftDockWidgetArea, self.browser_dock)
        # The dock shows while there is a file to browse.
        self.browser_dock.setVisible(bool(self.geometry.product_trees()))
        self.geometry.product_trees_changed.connect(
            lambda: self.browser_dock.setVisible(bool(self.geometry.product_trees())))
        self.browser.shapes_selected.connect(self.show_selection)

    # ---- Toolbars ------------------------------------------------------------------------------------------
    def _combo(self, bar, items, apply, label=None):
        if label:
            bar.addWidget(QLabel(f" {label} ", bar))
        box = QComboBox(bar)
        for text, value in items:
            box.addItem(text, value)
        box.currentIndexChanged.connect(lambda index: apply(box.itemData(index)))
        bar.addWidget(box)
        return box

    def _build_view_toolbar(self):
        bar = self.addToolBar("3D view")
        self._combo(bar, [("Volume", SelectionMode.VOLUME), ("Surface", SelectionMode.SURFACE),
                          ("Edge", SelectionMode.EDGE), ("Vertex", SelectionMode.VERTEX)],
                    self.viewer.set_selection_mode, label="Pick")
        bar.addSeparator()
        for text, direction in (("Front", ViewDirection.FRONT), ("Back", ViewDirection.BACK),
                                ("Top", ViewDirection.TOP), ("Bottom", ViewDirection.BOTTOM),
                                ("Left", ViewDirection.LEFT), ("Right", ViewDirection.RIGHT),
                                ("Iso", ViewDirection.ISOMETRIC)):
            bar.addAction(text, lambda d=direction: (self.viewer.set_projection(d), self.viewer.fit_all()))
        bar.addSeparator()
        self._combo(bar, [("Perspective", ProjectionType.PERSPECTIVE), ("Orthographic", ProjectionType.ORTHOGRAPHIC)],
                    self.viewer.set_projection_type)
        self._combo(bar, [("Shaded", DisplayMode.SHADED), ("Wireframe", DisplayMode.WIREFRAME),
                          ("Shaded + edges", DisplayMode.BOTH)], self.viewer.set_display_mode)
        bar.addSeparator()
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
        self.grid_action = bar.addAction("Grid")
        self.grid_action.setCheckable(True)
        self.grid_action.setChecked(True)  # shown once the views are set up
        self.grid_action.toggled.connect(self.sketch.set_grid_visible)
        snap = bar.addAction("Snap")
        snap.setCheckable(True)
        snap.setChecked(True)
        snap.toggled.connect(self.sketch.set_snap_enabled)
        self.sketch.set_snap_enabled(True)
        bar.addWidget(QLabel(" Spacing ", bar))
        self.spacing_box = QDoubleSpinBox(bar)
        self.spacing_box.setRange(2.0, 100.0)
        self.spacing_box.setDecimals(1)
        self.spacing_box.setSingleStep(1.0)
        self.spacing_box.setValue(GRID_SPACING)
        self.spacing_box.valueChanged.connect(self.sketch.set_grid_spacing)
        bar.addWidget(self.spacing_box)

    # ---- The widgets' requests -----------------------------------------------------------------------------
    def _connect(self):
        v, s = self.viewer, self.sketch
        v.shape_selection_changed.connect(self.on_selection_changed)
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

    @guarded("selection changed")
    def on_selection_changed(self, shape_ids):
        """A click in the view: the status bar names the shapes and the browser shows their rows."""
        self.show_selection(shape_ids)
        self.browser.show_selection(shape_ids)

    def show_selection(self, shape_ids):
        self.selection.setText(f"Selected: {', '.join(shape_ids)}" if shape_ids else "No selection")
        # Picking something else ends the manipulation of the shape under the gizmo.
        if self.manipulated is not None and self.manipulated not in shape_ids:
            self.hide_gizmo()

    def _show_gizmo_at_center(self, shape_id):
        """The gizmo at the part's own centre, turned as the part is, so that a ring turns the part about itself."""
        placement, center = self.geometry.get_placement(shape_id), self.geometry.get_center(shape_id)
        if placement is None or center is None:
            return False
        self.manipulated, self.gizmo_origin = shape_id, center
        self.viewer.show_shape_gizmo(shape_id, *center, *placement[1])
        return True

    def start_move_rotate(self, shape_id):
        if not self._show_gizmo_at_center(shape_id):
            return False
        self.statusBar().showMessage(f"Drag an arrow to move {shape_id}, a ring to rotate it; hold Ctrl to snap, "
                                     "or type a value while dragging", STATUS_MS)
        return True

    def hide_gizmo(self):
        self.manipulated = None
        self.viewer.hide_shape_gizmo()

    @guarded("shape_gizmo_translated")
    def on_gizmo_translated(self, shape_id, x, y, z):
        """The gizmo moved from where it was shown to (x, y, z): the part moves as far, the gizmo follows."""
        if shape_id != self.manipulated:
            return
        ox, oy, oz = self.gizmo_origin
        if self.geometry.move_by(shape_id, (x - ox, y - oy, z - oz)):
            self._show_gizmo_at_center(shape_id)

    @guarded("shape_gizmo_rotated")
    def on_gizmo_rotated(self, shape_id, rx, ry, rz):
        """The ring turned the part about the gizmo's origin; the angles are its new rotation."""
        if shape_id != self.manipulated:
            return
        if self.geometry.rotate_about(shape_id, self.gizmo_origin, (rx, ry, rz)):
            self._show_gizmo_at_center(shape_id)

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
        """The gizmo on the sphere (when the sample model is shown), so that a still picture shows the
        manipulation too."""
        if self.geometry.get_shape("sphere") is not None:
            self.start_move_rotate("sphere")

    # ---- Start-up ------------------------------------------------------------------------------------------
    def showEvent(self, event):
        super().showEvent(event)
        if self._shown_once:
            return
        self._shown_once = True
        QTimer.singleShot(VIEWS_READY_DELAY_MS, self._start_idle_watch)

    def _start_idle_watch(self):
        self._idle_clock.start()
        self._idle_timer.start()

    def _on_idle_tick(self):
        since_last = self._idle_clock.restart()
        bound = self.viewer.get_view().has_window()
        on_time = since_last <= VIEWS_READY_POLL_MS * 3 // 2
        self._idle_ticks = self._idle_ticks + 1 if bound and on_time else 0
        self._idle_polls += 1
        if self._idle_ticks < VIEWS_READY_IDLE_TICKS and self._idle_polls < VIEWS_READY_MAX_POLLS:
            return
        self._idle_timer.stop()
        self._on_views_ready()

    def _on_views_ready(self):
        if self.views_ready:
            return
        # Frame the sketch before the grid exists, so the view shows the shapes rather than the whole grid.
        self.sketch.fit_all()
        self.sketch.set_grid_spacing(self.spacing_box.value())
        self.sketch.set_grid_visible(self.grid_action.isChecked())
        self.views_ready = True
        if self._frame_pending and not self.importing():
            self._frame_opened_files()  # files read before the views were up
        self.views_became_ready.emit()

    def capture(self):
        """The window as it is on screen, OCC views included (a widget grab would leave them blank)."""
        self.viewer.update_display()
        self.sketch.update_display()
        QApplication.processEvents()
        return self.screen().grabWindow(self.winId())


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m morvela.demo", description=__doc__.splitlines()[0])
    parser.add_argument("--screenshot", metavar="PATH", help="write a PNG of the window once the views are up and "
                                                             "the files read, then exit (status 3 when a file "
                                                             "could not be opened)")
    parser.add_argument("files", nargs="*", metavar="FILE",
                        help="BREP, STEP or IGES files to open instead of the sample model")
    args = parser.parse_args(argv)
    app = QApplication.instance() or QApplication(sys.argv[:1])
    window = DemoWindow(args.files)
    window.show()
    if args.screenshot:
        shot = []

        def shoot():
            if shot or not window.views_ready or window.importing():
                return
            shot.append(True)
            save_screenshot(app, window, args.screenshot)

        window.views_became_ready.connect(shoot)
        window.imports_finished.connect(shoot, Qt.ConnectionType.QueuedConnection)
        QTimer.singleShot(SCREENSHOT_TIMEOUT_MS, lambda: give_up(app))
    return app.exec()


SCREENSHOT_TIMEOUT_MS = 60000


def save_screenshot(app, window, path):
    """Shows the gizmo, writes a PNG of the window to path, prints the path and quits (exit status 1 when the
    file cannot be written)."""
    window.showcase()
    if not window.capture().save(path, "PNG"):
        print(f"cannot write {path}", file=sys.stderr)
        app.exit(1)
        return
    print(path, flush=True)
    app.exit(3 if window.import_errors else 0)


def give_up(app):
    print("the views never became ready; no screenshot written", file=sys.stderr)
    app.exit(2)


if __name__ == "__main__":
    sys.exit(main())
