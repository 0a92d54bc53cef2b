"""Input and waiting helpers of the Python module tests: events delivered the way the windowing system does."""

import math
import time

from PyQt6.QtCore import QEvent, QPoint, QPointF, Qt
from PyQt6.QtGui import QMouseEvent
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QApplication

from morvela.host import (LineProperties, ManagedShape, RectangleProperties, ShapeType, SketchManager,
                          SketchPolylineProperties, StandardSketchService)


def wait_until(predicate, timeout=5.0):
    """Processes events until predicate() is true; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        QApplication.processEvents()
        if predicate():
            return True
        if time.monotonic() > deadline:
            return False
        QTest.qWait(10)


def show_in(window, layout, widget, width=800, height=600, bound=True):
    """Adds the widget to the host window's layout, shows the window and, when bound, waits until the widget's
    OCC view is bound to its native window (the deferred set-up has run; a viewer without a view service never
    binds)."""
    layout.addWidget(widget)
    window.resize(width, height)
    window.show()
    assert QTest.qWaitForWindowExposed(window), "the host window was never exposed"
    if bound and hasattr(widget, "get_view"):
        assert wait_until(lambda: widget.get_view().has_window()), "the viewer never bound its OCC view"
    # The set-up queues one more zero-delay re-sync.
    QApplication.processEvents()
    QApplication.processEvents()


def move_with(widget, pos, buttons=Qt.MouseButton.NoButton, modifiers=Qt.KeyboardModifier.NoModifier):
    """A pointer motion to pos (widget pixels), with the given buttons held."""
    pos = QPointF(pos)
    event = QMouseEvent(QEvent.Type.MouseMove, pos, QPointF(widget.mapToGlobal(pos)),
                        Qt.MouseButton.NoButton, buttons, modifiers)
    QApplication.sendEvent(widget, event)


def click(widget, pos, button=Qt.MouseButton.LeftButton, modifiers=Qt.KeyboardModifier.NoModifier):
    QTest.mousePress(widget, button, modifiers, pos)
    QTest.mouseRelease(widget, button, modifiers, pos)


def drag(widget, path, button=Qt.MouseButton.LeftButton, modifiers=Qt.KeyboardModifier.NoModifier):
    """Press at the first point, move through the others with the button held, release at the last."""
    QTest.mousePress(widget, button, modifiers, path[0])
    for pos in path[1:]:
        move_with(widget, pos, button, modifiers)
    QTest.mouseRelease(widget, button, modifiers, path[-1])


class SignalRecorder:
    """Records every emission of the connected signals as (name, *args)."""

    def __init__(self, obj, *names):
        self.calls = []
        for name in names:
            getattr(obj, name).connect(lambda *args, name=name: self.calls.append((name, *args)))

    def of(self, name):
        return [call[1:] for call in self.calls if call[0] == name]


def qpoint(x, y):
    return QPoint(int(round(x)), int(round(y)))


def find_gizmo_pixel(gizmo, project, tag, directions, scan=range(8, 220)):
    """A widget pixel where the gizmo reports the hover tag: the middle of the run of hits found scanning outwards
    from the gizmo's origin along the screen direction of the sum of the given frame directions. project maps a
    world point to widget pixels (QPointF); the view's pixels are the widget's (device pixel ratio 1)."""
    origin = gizmo.origin
    o = project(origin)
    sx = sy = 0.0
    for d in directions:
        p = project(tuple(origin[i] + d[i] for i in range(3)))
        vx, vy = p.x() - o.x(), p.y() - o.y()
        n = math.hypot(vx, vy)
        sx, sy = sx + vx / n, sy + vy / n
    n = math.hypot(sx, sy)
    sx, sy = sx / n, sy / n
    hits = []
    for t in scan:
        x, y = int(round(o.x() + sx * t)), int(round(o.y() + sy * t))
        if gizmo.handle_hover(x, y) == tag:
            hits.append(QPoint(x, y))
    gizmo.handle_hover(-1000, -1000)
    return hits[len(hits) // 2] if hits else None


class PythonSketchManager(SketchManager):
    """A sketch model kept in Python; geometry built with the standard sketch service."""

    def __init__(self, plane):
        super().__init__()
        self.plane = plane
        self.service = StandardSketchService()
        self.shapes = {}
        self.calls = []

    def _add(self, shape_type, shape, properties):
        shape_id = f"py_{len(self.shapes) + 1}"
        managed = ManagedShape(shape_id=shape_id, shape_type=shape_type, shape=shape, properties=properties)
        self.shapes[shape_id] = managed
        self.shape_created.emit(shape_id, managed)
        return shape_id

    def get_shape(self, shape_id):
        self.calls.append(("get_shape", shape_id))
        return self.shapes.get(shape_id)

    def update_shape(self, shape_id, properties):
        self.calls.append(("update_shape", shape_id, properties))
        return False

    def create_line(self, p1, p2):
        self.calls.append(("create_line", p1, p2))
        return self._add(ShapeType.LINE, self.service.create_line_on_plane(self.plane, p1, p2), LineProperties(p1, p2))

    def create_rectangle(self, u, v, width, height):
        self.calls.append(("create_rectangle", u, v, width, height))
        return self._add(ShapeType.RECTANGLE,
                         self.service.create_rectangle_on_plane(self.plane, u, v, width, height),
                         RectangleProperties(u, v, width, height))

    def create_circle(self, cu, cv, radius):
        self.calls.append(("create_circle", cu, cv, radius))
        return None

    def create_arc(self, start, mid, end):
        self.calls.append(("create_arc", start, mid, end))
        return None

    def create_sketch_polyline(self, points, *, closed, filled):
        self.calls.append(("create_sketch_polyline", points, closed, filled))
        return self._add(ShapeType.SKETCH_POLYLINE,
                         self.service.create_polyline_on_plane(self.plane, points, closed, filled),
                         SketchPolylineProperties(points, closed, filled))
