"""No C++ failure aborts a Python host. Every function and method the four modules bind (the type stubs list them)
is called in the states that make it fail: before the widget's first show (no window), without services, with
unusable and extreme arguments, on null handles, and after the C++ side is gone. Each call returns, or raises
RuntimeError (ValueError for an argument the C++ side refused); once the C++ object is deleted, every call raises
RuntimeError. The tables must name every binding, so a new one cannot be left out."""

import ast
import copy
import functools
import importlib
import os
import pickle
import shutil
import tempfile

import pytest
from PyQt6 import sip
from PyQt6.QtCore import QEvent, QObject, QPoint, QPointF, QRect, QSize, Qt
from PyQt6.QtGui import (QContextMenuEvent, QKeyEvent, QMouseEvent, QMoveEvent, QPaintEvent, QResizeEvent,
                         QShowEvent, QWheelEvent)
from PyQt6.QtWidgets import QApplication

from helpers import show_in
from morvela.host import (ArcProperties, CircleProperties, DisplayMode, DrawingTool, FileImport, GeometryManager,
                          GradientFillMethod, HostServices, InMemoryGeometryManager, InMemorySketchManager,
                          LineProperties, ManagedShape, MotionDetail, PlaneProperties, ProductNode, ProductNodeKind, ProductTree,
                          ProjectionType, RectangleProperties, SelectionMode, SelectionService, Shape, ShapeInfo,
                          ShapeType, SketchGridService, SketchManager, SketchPolylineProperties, SketchService,
                          StandardSelectionService, StandardSketchGridService, StandardSketchService,
                          StandardViewService, ViewDirection, ViewService, cad_file_patterns, cad_format_for_path)
from morvela.widgets.gyrell import Z_LAYER_TOP, Gyrell
from morvela.widgets.plenart import Plenart, SketchOverlayWidget
from morvela.widgets.vistora import Vistora, _euler_xyz_to_frame, _frame_to_euler_xyz

NAN = float("nan")
INF = float("inf")
HUGE = 1e300
INT_MAX = 2**31 - 1
INT_MIN = -2**31
ALLOWED = (RuntimeError, ValueError)

# ---- Arguments --------------------------------------------------------------------------------------------------
BOX = None  # a 10 x 20 x 30 box, made once the module's QApplication exists (see the env fixture)
BAD_PLANE = PlaneProperties(NAN, INF, -HUGE, 0, 0, 0)  # no usable origin, no normal
XY = PlaneProperties()


def mouse(kind, button, pos, buttons=None):
    pos = QPointF(*pos)
    held = button if buttons is None else buttons
    return QMouseEvent(kind, pos, pos, button, held, Qt.KeyboardModifier.NoModifier)


def pointer_events(kind, button):
    """The same event at an ordinary place, far outside the widget, and at the limits of a pixel coordinate."""
    return [(mouse(kind, button, at),) for at in ((30, 40), (-1e6, 1e6), (INT_MAX, INT_MIN))]


def wheel(delta, at=(30, 40)):
    return QWheelEvent(QPointF(*at), QPointF(*at), QPoint(), QPoint(0, delta), Qt.MouseButton.NoButton,
                       Qt.KeyboardModifier.NoModifier, Qt.ScrollPhase.NoScrollPhase, False)


def keys(*names):
    return [(QKeyEvent(QEvent.Type.KeyPress, key, Qt.KeyboardModifier.NoModifier),) for key in names]


ALL_KEYS = keys(Qt.Key.Key_Escape, Qt.Key.Key_Backspace, Qt.Key.Key_R, Qt.Key.Key_Return, Qt.Key.Key_Delete)
LEFT, RIGHT, MIDDLE = Qt.MouseButton.LeftButton, Qt.MouseButton.RightButton, Qt.MouseButton.MiddleButton


def image_paths(env):
    """save_image's arguments: a picture at the view's size and at extreme sizes, unknown formats, a folder, a
    missing folder, a file as a folder."""
    picture = os.path.join(env.tmp, "view.png")
    return [(picture,), (picture, 1, 1), (picture, INT_MAX, INT_MIN), (picture, 16384, 0),
            (os.path.join(env.tmp, "view.bmp"),), (env.tmp,), (os.path.join(env.tmp, "missing", "v.jpg"),),
            (os.path.join(env.garbage_step, "v.png"),), ("",)]


# Each table maps a binding to the argument tuples it is called with, in order (earlier calls set up later ones).
# A callable entry is called with the environment (see the env fixture) and answers the tuples.
WIDGET_EVENTS = {
    "showEvent": [(QShowEvent(),)],
    "resizeEvent": [(QResizeEvent(QSize(0, 0), QSize(10, 10)),), (QResizeEvent(QSize(5000, 1), QSize(0, 0)),)],
    "paintEvent": [(QPaintEvent(QRect(0, 0, 10, 10)),)],
    "mousePressEvent": pointer_events(QEvent.Type.MouseButtonPress, LEFT)
                       + pointer_events(QEvent.Type.MouseButtonPress, RIGHT),
    "mouseMoveEvent": pointer_events(QEvent.Type.MouseMove, Qt.MouseButton.NoButton)
                      + [(mouse(QEvent.Type.MouseMove, Qt.MouseButton.NoButton, (60, 70), LEFT),)],
    "mouseReleaseEvent": pointer_events(QEvent.Type.MouseButtonRelease, LEFT)
                         + pointer_events(QEvent.Type.MouseButtonRelease, RIGHT),
    "mouseDoubleClickEvent": pointer_events(QEvent.Type.MouseButtonDblClick, LEFT),
    "contextMenuEvent": [(QContextMenuEvent(QContextMenuEvent.Reason.Mouse, QPoint(5, 5)),)],
    "wheelEvent": [(wheel(120),), (wheel(-INT_MAX // 2),), (wheel(120, (-1e6, 1e6)),)],
    "keyPressEvent": ALL_KEYS,
    "paintEngine": [()],
}

VISTORA = {
    "display_shape": lambda env: [(env.box, "a"), (Shape(), ""), (env.box, "b", (NAN, -1, HUGE), False)],
    "get_context": [()], "get_view": [()], "get_viewer": [()], "get_selection_service": [()],
    "get_view_service": [()],
    "on_shape_created": lambda env: [
        ("m", ManagedShape("m", ShapeType.BOX, env.box)),
        ("pl", ManagedShape("pl", ShapeType.PLANE, Shape(), properties=BAD_PLANE)),
        ("", ManagedShape()),
    ],
    "on_shape_updated": lambda env: [("m", ManagedShape("m", ShapeType.BOX, env.box)), ("?", ManagedShape())],
    "on_shape_removed": [("pl",), ("?",)],
    "fit_all": [()], "update_display": [()],
    "fit_shapes": [(["a", "?"],), ([],), (["?", ""],), (["pl", "m"],)],
    "set_projection": [(d,) for d in ViewDirection],
    "set_projection_type": [(ProjectionType.ORTHOGRAPHIC,), (ProjectionType.PERSPECTIVE,)],
    "set_display_mode": [(m,) for m in DisplayMode],
    "set_background_color": [((0.1, 0.2, 0.3),), ((NAN, -1, HUGE),)],
    "set_background_gradient": [((0, 0, 0), (1, 1, 1)), ((NAN, 0, 0), (INF, 0, 0), GradientFillMethod.CORNER3)],
    "set_global_transparency": [(0.5,), (NAN,), (-5.0,), (HUGE,), (0.0,)],
    "set_antialiasing": [(4,), (-1,), (INT_MAX,), (INT_MIN,), (0,)], "get_antialiasing": [()],
    "get_all_shapes": [()], "get_shape_info": [("a",), ("?",)], "get_shape_count": [()],
    "set_shape_visibility": [("a", False), ("a", True), ("?", True)], "is_shape_visible": [("a",), ("?",)],
    "set_selection_mode": [(m,) for m in SelectionMode], "set_selection_enabled": [(False,), (True,)],
    "select_shapes": [(["a", "?"],), ([],)], "select_shape": [("a",), ("?",)], "clear_selection": [()],
    "get_selection_mode": [()], "is_selection_enabled": [()],
    "get_selected_shapes": [()], "get_selected_face_shapes": [()], "get_selected_shape_ids": [()],
    "save_image": lambda env: image_paths(env),
    "set_snap_increments": [(0.5, 15.0), (0.0, -1.0), (NAN, INF), (1e-300, HUGE)], "get_snap_increments": [()],
    "set_motion_detail": [(MotionDetail(20.0, 8.0, 0, 0),), (MotionDetail(NAN, 16.0),), (MotionDetail(40.0, INF),),
                          (MotionDetail(-HUGE, -1.0, INT_MIN, INT_MAX),), (MotionDetail(),)],
    "get_motion_detail": [()],
    "show_shape_gizmo": [("a", 0, 0, 0, 0, 0, 0), ("?", HUGE, -HUGE, 1e12, 720, -1e9, 0)],
    "hide_shape_gizmo": [()],
    "set_polyline_drawing": [(True,), (False,), (True,)],
    "set_polyline_edit": [("p", [(0, 0, 0), (1, 0, 0)], True), ("p", [], False), ("q", [], True),
                          ("q", [(HUGE, 0, 0), (-HUGE, 0, 0)], True), ("q", [], False)],
    "is_drawing_polyline": [()], "is_editing_polyline": [()], "get_shape_gizmo_id": [()],
    "get_polyline_points": [()],
    "world_to_widget": [((0, 0, 0),), ((NAN, INF, -INF),), ((HUGE, -HUGE, HUGE),)],
    "widget_to_world": [(10, 10), (NAN, INF), (HUGE, -HUGE)],
    "_project_to_widget": [((0, 0, 0),), ((NAN, 0, 0),), ((HUGE, 0, 0),)],
    "on_all_cleared": [()], "erase_shape": [("a",), ("?",), ("",)], "erase_all": [()],
    "eventFilter": [(QObject(), QEvent(QEvent.Type.Move))],
    "moveEvent": [(QMoveEvent(QPoint(1, 1), QPoint(0, 0)),)],
    "keyReleaseEvent": [(QKeyEvent(QEvent.Type.KeyRelease, Qt.Key.Key_Control, Qt.KeyboardModifier.NoModifier),)],
    **WIDGET_EVENTS,
}

PLENART = {
    "display_shape": lambda env: [(env.box, "a"), (Shape(), ""), (env.box, "b", (NAN, 0, 1), False, -INF)],
    "set_grid_visible": [(True,), (False,), (True,)], "set_snap_enabled": [(True,), (False,)],
    "set_antialiasing": [(4,), (-1,), (INT_MAX,), (0,)], "get_antialiasing": [()],
    "save_image": lambda env: image_paths(env),
    "set_grid_spacing": [(2.0,), (0.0,), (-1.0,), (NAN,), (INF,), (1e-300,), (HUGE,)],
    "is_grid_visible": [()], "is_snap_enabled": [()], "get_grid_spacing": [()], "get_view": [()],
    "set_drawing_tool": [(t,) for t in DrawingTool] + [(DrawingTool.POLYLINE,)],
    "get_polyline_points": [()],
    "confirm_polyline": [(False, False), (True, True)], "cancel_polyline": [()],
    "set_selection_mode": [(m,) for m in SelectionMode],
    "select_shapes": [(["a", "?"],), ([],)], "set_shape_visibility": [("a", False), ("?", True)],
    "widget_to_plane": [(10, 10), (NAN, INF), (HUGE, -HUGE)],
    "plane_to_widget": [(1, 2), (NAN, INF), (HUGE, -HUGE)],
    "_build_overlay_lines": [(0.0, 0.0), (NAN, INF), (HUGE, -HUGE)],
    "fit_all": [()], "update_display": [()], "erase_shape": [("a",), ("?",)], "erase_all": [()],
    "leaveEvent": [(QEvent(QEvent.Type.Leave),)],
    "event": [(QEvent(QEvent.Type.Leave),), (QEvent(QEvent.Type.ShortcutOverride),),
              (QKeyEvent(QEvent.Type.ShortcutOverride, Qt.Key.Key_Escape, Qt.KeyboardModifier.NoModifier),)],
    **WIDGET_EVENTS,
}

OVERLAY = {
    "update_info": [(["X: 1.00", "Y: 2.00"], 10, 10), ([], INT_MAX, INT_MIN), (["a" * 10000], -5, -5)],
    "lines": [()], "clear": [()], "paintEvent": [(QPaintEvent(QRect(0, 0, 10, 10)),)],
}

GYRELL = {
    "show": [((0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)), ((0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0)),
             ((HUGE, 0, 0), (1, 0, 0), (1, 0, 0), (0, 0, 1)), ((0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1))],
    "move": [((1, 2, 3),), ((-HUGE, HUGE, 0),), ((0, 0, 0),)],
    "set_orientation": [((0, 1, 0), (-1, 0, 0), (0, 0, 1)), ((0, 0, 0), (0, 0, 0), (0, 0, 0))],
    "reset_orientation": [()], "reset_frame": [(), ((5, 5, 5),)], "refresh": [()],
    "set_z_layer": [(Z_LAYER_TOP,), (12345,), (INT_MIN,)],
    "set_device_pixel_ratio": [(2.0,), (0.0,), (-1.0,), (NAN,), (HUGE,), (1.0,)], "device_pixel_ratio": [()],
    "set_snap_increments": [(0.5, 15.0), (0.0, -1.0), (NAN, INF), (1e-300, HUGE)],
    "set_snapping": [(True,), (False,)],
    "handle_hover": [(10, 10), (INT_MAX, INT_MIN)], "handle_press": [(10, 10), (INT_MIN, INT_MAX)],
    "set_typed_text": [("12.5",), ("-",), ("1.2.3",), ("1e308",), ("nan",), ("9" * 400,), ("",)],
    "typed_value": [()],
    "handle_drag": [(20, 20), (INT_MAX, INT_MAX)], "handle_release": [()], "cancel_drag": [()],
    "clear_rotation_arc": [()], "hide": [()],
}

VIEW_SERVICE = {
    "must_be_resized": [()], "redraw": [()], "setup_initial_view": [()],
    "display_shape": lambda env: [(env.box, "s"), (Shape(), "n"), (env.box, "", (NAN, 0, 0), False, -1.0)],
    "display_plane": [("pl", (0, 0, 0), (0, 0, 1)), ("bad", (NAN, 0, 0), (0, 0, 0)), ("far", (HUGE, 0, 0), (1, 1, 1))],
    "fit_all": [()], "update_plane_display_sizes": [()],
    "get_shape_info": [("s",), ("?",)], "get_all_shapes": [()], "get_shape_count": [()],
    "is_shape_visible": [("s",), ("?",)], "set_shape_visibility": [("s", False, False), ("?", True)],
    "select_shapes": [(["s", "?"],), ([],)],
    "get_shape_id_for_ais_shape": lambda env: [(None,), (env.foreign_object,)],
    "get_plane_ais": [("pl",), ("?",)], "get_context": [()],
    "set_projection": [(d,) for d in ViewDirection],
    "set_projection_type": [(ProjectionType.ORTHOGRAPHIC,), (ProjectionType.PERSPECTIVE,)],
    "set_display_mode": [(m,) for m in DisplayMode],
    "set_background_color": [((1, 1, 1),), ((NAN, INF, -1),)],
    "set_background_gradient": [((0, 0, 0), (1, 1, 1), GradientFillMethod.VERTICAL),
                                ((NAN, 0, 0), (0, 0, 0), GradientFillMethod.ELLIPTICAL)],
    "set_global_transparency": [(0.3,), (NAN, False), (HUGE,)],
    "start_rotation": [(10, 10), (INT_MIN, INT_MAX)], "rotate": [(50, 10), (INT_MAX, INT_MIN)],
    "pan": [(10, 10), (INT_MAX, INT_MAX)], "zoom": [(2.0,), (0.0,), (-1.0,), (NAN,), (HUGE,)],
    "zoom_at": [(1.5, 10, 10), (0.0, 0, 0), (NAN, 5, 5), (HUGE, INT_MAX, INT_MIN), (0.5, INT_MIN, INT_MAX)],
    "turn": [(0.5,), (NAN,), (INF,), (-HUGE,)],
    "erase_shape": [("s",), ("?", False)], "erase_plane": [("pl",), ("?",)], "erase_all": [()],
}

SELECTION_SERVICE = {
    "configure_selection_colors": [()],
    "set_mode": [(m,) for m in SelectionMode], "get_mode": [()],
    "set_enabled": [(False,), (True,)], "is_enabled": [()],
    "move_to": lambda env: [(10, 10, env.view), (INT_MAX, INT_MIN, env.view, False), (10, 10, None)],
    "get_hovered_shape_id": lambda env: [(env.view_service,)],
    "select": lambda env: [(10, 10, env.view), (INT_MIN, INT_MAX, env.view, False), (10, 10, None)],
    "get_selected_shapes": [()], "get_selected_subshapes": [()],
    "set_shape_selection_priority": lambda env: [(None, 5), (env.foreign_object, INT_MAX)],
    "exclude_from_selection": lambda env: [(None,), (env.foreign_object,)],
    "remove_excluded": lambda env: [(None,), (env.foreign_object,)],
    "clear_excluded": [()], "clear": [()],
    "set_highlight_colors": [((1, 0, 0), (0, 1, 0)), ((NAN, 0, 0), (INF, -1, HUGE))],
}

SKETCH_SERVICE = {
    "up_vector_for_normal": [(0, 0, 1), (0, 0, 0), (NAN, INF, -INF), (HUGE, HUGE, 0)],
    "plane_local_axes": [(XY,), (BAD_PLANE,)],
    "screen_to_plane_coords": lambda env: [(env.view, XY, 10, 10), (env.view, BAD_PLANE, INT_MAX, INT_MIN),
                                           (None, XY, 0, 0)],
    "create_line_on_plane": [(XY, (0, 0), (1, 1)), (XY, (0, 0), (0, 0)), (BAD_PLANE, (NAN, 0), (HUGE, -HUGE))],
    "create_arc_on_plane": [(XY, (0, 0), (1, 1), (2, 0)), (XY, (0, 0), (1, 0), (2, 0)),
                            (XY, (0, 0), (0, 0), (0, 0)), (BAD_PLANE, (NAN, 0), (0, 0), (1, 1))],
    "create_polyline_on_plane": [(XY, [(0, 0), (1, 0), (1, 1)], True, True), (XY, [],), (XY, [(0, 0), (0, 0)], True),
                                 (BAD_PLANE, [(NAN, INF), (0, 0)], False, True)],
    "create_rectangle_on_plane": [(XY, 0, 0, 5, 3, True), (XY, 0, 0, 0, 0), (XY, 0, 0, -5, NAN),
                                  (BAD_PLANE, 0, 0, 1, 1, True)],
    "create_circle_on_plane": [(XY, 0, 0, 5, True), (XY, 0, 0, 0), (XY, 0, 0, -1, True), (XY, NAN, 0, INF),
                               (BAD_PLANE, 0, 0, 1)],
}

GRID_SERVICE = {
    "create_minor_grid": [(XY, 10.0), (XY, 1e-300), (XY, 0.0), (XY, NAN, INF), (BAD_PLANE, 10.0), (XY, 10.0, -5.0)],
    "create_major_grid": [(XY, 10.0), (XY, 1e-300, 5, 500.0), (XY, 10.0, 0), (XY, 10.0, -3, NAN),
                          (BAD_PLANE, 10.0)],
    "snap_point": [(3.3, 4.6, 1.0), (1.0, 1.0, 0.0), (NAN, INF, 1.0), (HUGE, -HUGE, 1e-300), (1.0, 1.0, -2.0)],
}

GEOMETRY_MANAGER = {
    "add_box": [(1, 2, 3), (0, 0, 0), (-1, 2, 3), (NAN, 1, 1), (HUGE, HUGE, HUGE, None, "huge")],
    "add_cylinder": [(1, 2, (1, 0, 0), "cyl"), (1, 2, None, "cyl"), (0, 1), (INF, 1)],
    "add_sphere": [(2,), (-2,), (NAN,)],
    "add_plane": [((0, 0, 0), (0, 0, 1), "plane"), ((0, 0, 0), (0, 0, 0)), ((NAN, 0, 0), (INF, 0, 0))],
    "add_polyline": [([(0, 0, 0), (1, 1, 1)], None, "poly"), ([],), ([(0, 0, 0)],), ([(0, 0, 0), (0, 0, 0)],),
                     ([(NAN, 0, 0), (INF, 1, 1)],)],
    "add_shape": lambda env: [(env.box, ShapeType.BOX, None, "shape"), (Shape(), ShapeType.OTHER),
                              (env.box, ShapeType.PLANE)],
    "set_placement": [("cyl", (1, 2, 3), (10, 20, 30)), ("cyl", (NAN, 0, 0), (INF, 0, 0)), ("?", (0, 0, 0), (0, 0, 0)),
                      ("cyl", (HUGE, -HUGE, 0), (1e9, -1e9, 0))],
    "get_placement": [("cyl",), ("?",)],
    "move_by": [("cyl", (1, 2, 3)), ("cyl", (NAN, 0, 0)), ("cyl", (HUGE, -HUGE, HUGE)), ("?", (0, 0, 0))],
    "rotate_about": [("cyl", (0, 0, 0), (0, 0, 90)), ("cyl", (NAN, INF, 0), (0, 0, 0)),
                     ("cyl", (HUGE, -HUGE, 0), (1e9, -1e9, 0)), ("cyl", (0, 0, 0), (NAN, 0, 0)),
                     ("?", (0, 0, 0), (0, 0, 0))],
    "get_center": [("cyl",), ("poly",), ("?",)],
    "product_trees": [()], "product_tree_of": [("cyl",), ("?",), ("",)],
    "set_polyline_points": [("poly", [(0, 0, 0), (5, 5, 5)]), ("poly", []), ("poly", [(NAN, 0, 0), (0, 0, 0)]),
                            ("cyl", [(0, 0, 0), (1, 0, 0)]), ("?", [(0, 0, 0), (1, 0, 0)])],
    "get_polyline_points": [("poly",), ("cyl",), ("?",)],
    "get_shape": [("cyl",), ("?",)], "shape_ids": [()], "remove_shape": [("cyl",), ("?",)], "clear": [()],
    "import_file": lambda env: [(env.garbage_step,), (env.tmp,), (os.path.join(env.tmp, "missing.brep"),),
                                (os.path.join(env.tmp, "part.unknown"),), ("",), (env.garbage_step, lambda f: True)],
}

# Calls that read or write a file: a live object may also refuse them with OSError (missing, unreadable or
# unwritable files).
FILE_READERS = {"import_file", "start", "save_image"}

FILE_IMPORT = {
    "start": lambda env: [(env.garbage_step,), ("",), (os.path.join(env.tmp, "missing.step"),)],
    "cancel": [()], "is_running": [()], "path": [()],
}

SKETCH_MANAGER = {
    "create_line": [((0, 0), (1, 1)), ((0, 0), (0, 0)), ((NAN, 0), (INF, HUGE))],
    "create_rectangle": [(0, 0, 5, 3), (0, 0, 0, 0), (0, 0, -1, NAN)],
    "create_circle": [(0, 0, 5), (0, 0, 0), (NAN, 0, -1)],
    "create_arc": [((0, 0), (1, 1), (2, 0)), ((0, 0), (1, 0), (2, 0)), ((NAN, 0), (0, 0), (INF, 0))],
    "create_sketch_polyline": [([(0, 0), (1, 0), (1, 1)], True, True), ([],), ([(NAN, 0), (0, 0)], False, True)],
    "get_shape": [("rect_2",), ("?",)],
    "update_shape": [("rect_2", RectangleProperties(1, 1, 2, 2)), ("rect_2", CircleProperties(0, 0, 1)),
                     ("rect_2", RectangleProperties(NAN, 0, -1, INF)), ("rect_2", None), ("?", LineProperties())],
    "plane": [()], "shape_ids": [()], "replay": [()], "remove_shape": [("rect_2",), ("?",)], "clear": [()],
}

RECORD_VALUES = {
    "PlaneProperties": [PlaneProperties(), BAD_PLANE],
    "LineProperties": [LineProperties((0, 0), (1, 1)), LineProperties((NAN, INF), (-HUGE, HUGE))],
    "ArcProperties": [ArcProperties((0, 0), (1, 1), (2, 0)), ArcProperties((NAN, 0), (0, 0), (0, INF))],
    "SketchPolylineProperties": [SketchPolylineProperties([(0, 0), (1, 1)], True, False),
                                 SketchPolylineProperties([(NAN, INF)] * 3)],
    "RectangleProperties": [RectangleProperties(0, 0, 1, 1, True), RectangleProperties(NAN, INF, -1, -HUGE)],
    "CircleProperties": [CircleProperties(0, 0, 1), CircleProperties(NAN, 0, -INF, True)],
    "ProductNode": [ProductNode(), ProductNode("\0" * 300, ProductNodeKind.ASSEMBLY,
                                               [ProductNode("p", shape_id="p"),
                                                ProductNode(kind=ProductNodeKind.ASSEMBLY)])],
    "ProductTree": [ProductTree(), ProductTree("", ProductNode("a", ProductNodeKind.ASSEMBLY))],
    "MotionDetail": [MotionDetail(), MotionDetail(NAN, INF, INT_MIN, INT_MAX)],
}
RECORD_METHODS = {"__init__", "__eq__", "__ne__", "__repr__"}

PRODUCT_NODE = {"shape_ids": [()], "part_count": [()], "path_to": [("p",), ("?",), ("",)]}

SHAPE = {
    "is_null": [()], "to_brep": [()], "shape_type": [()], "bounding_box": [(), (True,), (False,)],
    "from_brep": [("",), ("not BRep at all",), ("CASCADE Topology V1, (c) Matra-Datavision\nLocations 3\n1\n",),
                  ("CASCADE Topology V3, (c) Open Cascade\n" + "9" * 5000,)],
    "__copy__": [()], "__deepcopy__": [({},)], "__eq__": lambda env: [(env.box,), (Shape(),)],
    "__ne__": lambda env: [(env.box,)], "__hash__": [()], "__repr__": [()],
    "is_partner": lambda env: [(env.box,), (Shape(),)],
}

HANDLES = {
    "is_null": [()], "has_window": [()], "type_name": [()], "shape": [()],
    "__eq__": lambda env: [(None,)], "__ne__": lambda env: [(None,)], "__hash__": [()],
}

HOST_SERVICES = {
    "standard": [()], "has_view_service": [()], "has_selection_service": [()], "has_sketch_service": [()],
    "has_sketch_grid_service": [()],
    "set_view_service": [(None,), (lambda view, viewer, context: None,)],
    "set_selection_service": [(None,), (lambda context: StandardSelectionService(None),)],
    "set_sketch_service": [(None,), (lambda: None,)],
    "set_sketch_grid_service": [(None,), (lambda sketch_service: StandardSketchGridService(None),)],
}

# The bindings each table stands for, by stub class (None: the module's functions). Interfaces are called through
# their standard implementation, which carries the same C++ calls.
COVERED = {
    ("morvela.widgets.vistora", "Vistora"): set(VISTORA) | {"__init__"},
    ("morvela.widgets.vistora", None): {"_euler_xyz_to_frame", "_frame_to_euler_xyz"},
    ("morvela.widgets.plenart", "Plenart"): set(PLENART) | {"__init__"},
    ("morvela.widgets.plenart", "SketchOverlayWidget"): set(OVERLAY) | {"__init__"},
    ("morvela.widgets.gyrell", "Gyrell"): set(GYRELL) | {"__init__"},
    ("morvela.host", None): {"register_meta_types", "cad_file_patterns", "cad_format_for_path"},
    ("morvela.host", "FileImport"): set(FILE_IMPORT) | {"__init__"},
    ("morvela.host", "ViewService"): set(VIEW_SERVICE) | {"__init__"},
    ("morvela.host", "StandardViewService"): set(VIEW_SERVICE) | {"__init__"},
    ("morvela.host", "SelectionService"): set(SELECTION_SERVICE) - {"set_highlight_colors"} | {"__init__"},
    ("morvela.host", "StandardSelectionService"): set(SELECTION_SERVICE) | {"__init__"},
    ("morvela.host", "SketchService"): set(SKETCH_SERVICE) | {"__init__"},
    ("morvela.host", "StandardSketchService"): set(SKETCH_SERVICE) | {"__init__"},
    ("morvela.host", "SketchGridService"): set(GRID_SERVICE) | {"__init__"},
    ("morvela.host", "StandardSketchGridService"): set(GRID_SERVICE) | {"__init__"},
    ("morvela.host", "GeometryManager"): {"__init__", "get_shape", "shape_ids", "remove_shape", "clear"},
    ("morvela.host", "InMemoryGeometryManager"): set(GEOMETRY_MANAGER) | {"__init__"},
    ("morvela.host", "SketchManager"): set(SKETCH_MANAGER) - {"plane", "shape_ids", "replay", "remove_shape",
                                                              "clear"} | {"__init__"},
    ("morvela.host", "InMemorySketchManager"): set(SKETCH_MANAGER) | {"__init__"},
    ("morvela.host", "Shape"): set(SHAPE) | {"__init__"},
    ("morvela.host", "InteractiveContext"): {"__init__", "is_null", "__eq__", "__ne__", "__hash__"},
    ("morvela.host", "View"): {"__init__", "is_null", "has_window", "__eq__", "__ne__", "__hash__"},
    ("morvela.host", "Viewer"): {"__init__", "is_null", "__eq__", "__ne__", "__hash__"},
    ("morvela.host", "InteractiveObject"): {"__init__", "is_null", "type_name", "shape", "__eq__", "__ne__",
                                            "__hash__"},
    ("morvela.host", "HostServices"): set(HOST_SERVICES) | {"__init__"},
    ("morvela.host", "ManagedShape"): {"__init__", "__repr__"},
    ("morvela.host", "ShapeInfo"): {"__init__"},
    **{("morvela.host", name): RECORD_METHODS for name in RECORD_VALUES},
    ("morvela.host", "ProductNode"): RECORD_METHODS | set(PRODUCT_NODE),
}


def stub_bindings(module_name):
    """(class or None, name) of every function and method the module's type stub lists."""
    module = importlib.import_module(module_name)
    stub = os.path.join(os.path.dirname(module.__file__), module_name.rsplit(".", 1)[-1] + ".pyi")
    with open(stub, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    found = set()
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            found.add((None, node.name))
        elif isinstance(node, ast.ClassDef):
            found.update((node.name, n.name) for n in node.body if isinstance(n, ast.FunctionDef))
    return found


@pytest.mark.parametrize("module_name", ["morvela.host", "morvela.widgets.gyrell", "morvela.widgets.vistora",
                                         "morvela.widgets.plenart"])
def test_the_tables_cover_every_binding(module_name):
    bound = stub_bindings(module_name)
    covered = {(cls, name) for (module, cls), names in COVERED.items() if module == module_name for name in names}
    assert bound - covered == set(), "bindings no table calls"
    assert covered - bound == set(), "table entries the module does not bind"


# ---- Running a table ------------------------------------------------------------------------------------------

class Env:
    """What the tables' argument factories draw on."""

    def __init__(self, **items):
        self.__dict__.update(items)


def run_table(obj, table, env, deleted=False, only=None):
    """Calls every entry of the table on obj; answers the failures as text. A deleted object must refuse every call
    with RuntimeError; a live one may return or raise RuntimeError or ValueError."""
    failures = []
    for name, entry in table.items():
        if only is not None and name not in only:
            continue
        for args in (entry(env) if callable(entry) else entry):
            try:
                getattr(obj, name)(*args)
                if deleted:
                    failures.append(f"{name}{args!r} ran on a deleted object")
            except RuntimeError:
                pass
            except ValueError as error:
                if deleted:
                    failures.append(f"{name}{args!r} raised ValueError on a deleted object: {error}")
            except OSError as error:
                if deleted or name not in FILE_READERS:
                    failures.append(f"{name}{args!r} raised {type(error).__name__}: {error}")
            except Exception as error:  # noqa: BLE001 - any other type is the failure being looked for
                failures.append(f"{name}{args!r} raised {type(error).__name__}: {error}")
        QApplication.processEvents()
    return failures


def read_attributes(obj, names, deleted=False):
    failures = []
    for name in names:
        try:
            getattr(obj, name)
            if deleted:
                failures.append(f"{name} read on a deleted object")
        except RuntimeError:
            pass
        except Exception as error:  # noqa: BLE001
            failures.append(f"reading {name} raised {type(error).__name__}: {error}")
    return failures


@pytest.fixture
def env(qapp, host_window):
    """A shown viewer with a box, its handles and services, and an object that belongs to no view service."""
    window, layout = host_window
    box = Shape.from_brep(_box_brep())
    viewer = Vistora()
    show_in(window, layout, viewer)
    foreign = InMemoryGeometryManager()
    foreign.add_box(1, 1, 1, shape_id="x")
    other = Vistora()
    other.on_shape_created("x", foreign.get_shape("x"))
    tmp = tempfile.mkdtemp()
    garbage_step = os.path.join(tmp, "garbage.step")
    with open(garbage_step, "w", encoding="ascii") as f:
        f.write("ISO-10303-21;\nnot a step file at all\nEND-ISO-10303-21;\n")
    yield Env(window=window, layout=layout, box=box, viewer=viewer, view=viewer.get_view(),
              view_service=viewer.get_view_service(), foreign_object=other.get_shape_info("x").ais_shape,
              tmp=tmp, garbage_step=garbage_step)
    shutil.rmtree(tmp, ignore_errors=True)


def _box_brep():
    manager = InMemoryGeometryManager()
    manager.add_box(10, 20, 30, shape_id="b")
    return manager.get_shape("b").shape.to_brep()


# ---- The widgets --------------------------------------------------------------------------------------------

def _vistora_in_state(state, env):
    if state == "before its first show":
        return Vistora()
    if state == "without services":
        widget = Vistora(services=HostServices())
        env.layout.addWidget(widget)
        return widget
    if state == "shown and bound":
        return env.viewer
    raise AssertionError(state)


@pytest.mark.parametrize("state", ["before its first show", "without services", "shown and bound"])
def test_every_vistora_call_returns_or_raises(env, state):
    widget = _vistora_in_state(state, env)
    failures = run_table(widget, VISTORA, env)
    failures += read_attributes(widget, ["_gizmo", "_shape_gizmo_id", "_polyline_drawing", "_polyline_edit_mode",
                                         "_polyline_points"])
    assert failures == []


def test_the_project_call_that_aborted_now_raises(env):
    widget = Vistora()
    with pytest.raises(RuntimeError, match="no window"):
        widget._project_to_widget((0, 0, 0))
    assert widget.world_to_widget((0, 0, 0)) is None, "the public conversion answers None instead"


def test_every_vistora_call_on_a_deleted_widget_raises_runtime_error(env):
    widget = Vistora()
    services = [widget.get_view_service(), widget.get_selection_service()]
    gizmo = widget._gizmo
    sip.delete(widget)
    QApplication.processEvents()
    failures = run_table(widget, VISTORA, env, deleted=True)
    failures += read_attributes(widget, ["_gizmo", "_shape_gizmo_id", "_polyline_points"], deleted=True)
    # What it handed out dies with it: services and gizmo refuse calls rather than touch freed memory.
    failures += run_table(services[0], VIEW_SERVICE, env, deleted=True)
    failures += run_table(services[1], SELECTION_SERVICE, env, deleted=True)
    failures += run_table(gizmo, GYRELL, env, deleted=True)
    assert failures == []


def _plenart_in_state(state, env):
    manager = InMemorySketchManager(XY)
    if state == "before its first show":
        widget = Plenart("p", XY, manager)
    elif state == "without services":
        widget = Plenart("p", XY, manager, services=HostServices())
        show_in(env.window, env.layout, widget, bound=False)
    elif state == "without a sketch service":
        services = HostServices.standard()
        services.set_sketch_service(None)
        widget = Plenart("p", XY, manager, services=services)
        show_in(env.window, env.layout, widget, bound=False)
    elif state == "shown and bound":
        widget = Plenart("p", XY, manager)
        show_in(env.window, env.layout, widget)
    elif state == "on a plane with no normal":
        widget = Plenart("p", BAD_PLANE, InMemorySketchManager(BAD_PLANE))
        show_in(env.window, env.layout, widget, bound=False)
    elif state == "after its manager was deleted":
        widget = Plenart("p", XY, manager)
        show_in(env.window, env.layout, widget)
        sip.delete(manager)
    else:
        raise AssertionError(state)
    widget.keep = manager
    return widget


@pytest.mark.parametrize("state", ["before its first show", "without services", "without a sketch service",
                                   "shown and bound", "on a plane with no normal", "after its manager was deleted"])
def test_every_plenart_call_returns_or_raises(env, state):
    widget = _plenart_in_state(state, env)
    failures = run_table(widget, PLENART, env)
    failures += read_attributes(widget, ["_overlay", "_view_service", "_selection_service", "active_tool",
                                         "plane_id", "plane_props", "sketch_manager"])
    failures += run_table(widget._overlay, OVERLAY, env)
    assert failures == []


def test_every_plenart_call_on_a_deleted_widget_raises_runtime_error(env):
    widget = Plenart("p", XY, InMemorySketchManager(XY))
    show_in(env.window, env.layout, widget)
    overlay, view_service, selection_service = widget._overlay, widget._view_service, widget._selection_service
    sip.delete(widget)
    QApplication.processEvents()
    failures = run_table(widget, PLENART, env, deleted=True)
    failures += read_attributes(widget, ["_overlay", "_view_service", "plane_props", "sketch_manager"], deleted=True)
    failures += run_table(overlay, OVERLAY, env, deleted=True)
    failures += run_table(view_service, VIEW_SERVICE, env, deleted=True)
    failures += run_table(selection_service, SELECTION_SERVICE, env, deleted=True)
    assert failures == []


@pytest.mark.parametrize("state", ["with no context or view", "on a view without a window", "on a bound view"])
def test_every_gyrell_call_returns_or_raises(env, state):
    if state == "with no context or view":
        gizmo = Gyrell(None, None)
    elif state == "on a view without a window":
        unbound = Vistora()
        gizmo = Gyrell(unbound.get_context(), unbound.get_view(), unbound)
    else:
        gizmo = Gyrell(env.viewer.get_context(), env.viewer.get_view())
    failures = run_table(gizmo, GYRELL, env)
    failures += read_attributes(gizmo, ["origin", "x_dir", "y_dir", "z_dir", "is_visible", "is_dragging_axis",
                                        "is_dragging_ring", "drag_offset", "drag_start_x", "drag_start_y"])
    assert failures == []


def test_module_functions_of_the_viewer_return_or_raise(env):
    table = {"_euler_xyz_to_frame": [(0, 0, 0), (NAN, INF, -INF), (HUGE, -HUGE, 1e-300)],
             "_frame_to_euler_xyz": [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((0, 0, 0), (0, 0, 0), (0, 0, 0)),
                                     ((NAN, 0, 0), (0, INF, 0), (0, 0, -HUGE))]}
    functions = Env(_euler_xyz_to_frame=_euler_xyz_to_frame, _frame_to_euler_xyz=_frame_to_euler_xyz)
    assert run_table(functions, table, env) == []


# ---- The host module ----------------------------------------------------------------------------------------

@pytest.mark.parametrize("state", ["on null handles", "on a view without a window", "on a bound view"])
def test_every_standard_service_call_returns_or_raises(env, state):
    if state == "on null handles":
        view = viewer = context = None
    elif state == "on a view without a window":
        unbound = Vistora()
        env.keep = unbound
        view, viewer, context = unbound.get_view(), unbound.get_viewer(), unbound.get_context()
    else:
        view, viewer, context = env.viewer.get_view(), env.viewer.get_viewer(), env.viewer.get_context()
    view_service = StandardViewService(view, viewer, context)
    selection_service = StandardSelectionService(context)
    sketch_service = StandardSketchService()
    failures = run_table(view_service, VIEW_SERVICE, env)
    failures += run_table(selection_service, SELECTION_SERVICE, env)
    failures += run_table(sketch_service, SKETCH_SERVICE, env)
    failures += run_table(StandardSketchGridService(sketch_service), GRID_SERVICE, env)
    failures += run_table(StandardSketchGridService(None), GRID_SERVICE, env)
    # The interfaces' methods call the same C++ through the interface.
    for interface, implementation, table in ((ViewService, view_service, VIEW_SERVICE),
                                             (SelectionService, selection_service, SELECTION_SERVICE),
                                             (SketchService, sketch_service, SKETCH_SERVICE),
                                             (SketchGridService, StandardSketchGridService(None), GRID_SERVICE)):
        for name in table:
            if hasattr(interface, name):
                call = functools.partial(getattr(interface, name), implementation)
                failures += run_table(Env(call=call), {"call": table[name]}, env)
    assert failures == []


def test_every_manager_call_returns_or_raises(env):
    geometry = InMemoryGeometryManager()
    geometry.shape_created.connect(env.viewer.on_shape_created)
    geometry.shape_updated.connect(env.viewer.on_shape_updated)
    sketch = InMemorySketchManager(XY)
    failures = run_table(geometry, GEOMETRY_MANAGER, env)
    failures += run_table(sketch, SKETCH_MANAGER, env)
    failures += run_table(InMemorySketchManager(BAD_PLANE), SKETCH_MANAGER, env)
    failures += run_table(FileImport(geometry), FILE_IMPORT, env)
    failures += run_table(FileImport(None), FILE_IMPORT, env)
    failures += run_table(Env(call=cad_file_patterns), {"call": [()]}, env)
    paths = [("part.STEP",), ("",), ("\0" * 300,), (env.tmp,), (os.path.join(env.tmp, ".igs"),)]
    failures += run_table(Env(call=cad_format_for_path), {"call": paths}, env)
    for interface, implementation, table in ((GeometryManager, InMemoryGeometryManager(), GEOMETRY_MANAGER),
                                             (SketchManager, InMemorySketchManager(XY), SKETCH_MANAGER)):
        for name in table:
            if hasattr(interface, name) and not hasattr(QObject, name):
                call = functools.partial(getattr(interface, name), implementation)
                failures += run_table(Env(call=call), {"call": table[name]}, env)
    assert failures == []


def test_every_value_and_handle_call_returns_or_raises(env):
    failures = run_table(env.box, SHAPE, env) + run_table(Shape(), SHAPE, env)
    handles = [env.viewer.get_context(), env.viewer.get_view(), env.viewer.get_viewer(), env.foreign_object]
    gone = Vistora()
    handles += [gone.get_context(), gone.get_view(), gone.get_viewer()]
    sip.delete(gone)  # the handles keep the OCC objects alive
    for handle in handles:
        failures += run_table(handle, {name: args for name, args in HANDLES.items() if hasattr(handle, name)}, env)
    failures += run_table(HostServices(), HOST_SERVICES, env)
    for name, values in RECORD_VALUES.items():
        for value in values:
            for call in (repr, copy.copy, copy.deepcopy, lambda v: pickle.loads(pickle.dumps(v)),
                         lambda v: v == values[0], lambda v: v != values[-1]):
                try:
                    call(value)
                except ALLOWED:
                    pass
                except Exception as error:  # noqa: BLE001
                    failures.append(f"{name}: {type(error).__name__}: {error}")
    for node in RECORD_VALUES["ProductNode"] + [tree.root for tree in RECORD_VALUES["ProductTree"]]:
        failures += run_table(node, PRODUCT_NODE, env)
    for managed in (ManagedShape(), ManagedShape("x", ShapeType.PLANE, Shape(), (NAN, 0, 0), BAD_PLANE, "")):
        failures += run_table(Env(r=lambda m=managed: repr(m), c=lambda m=managed: copy.deepcopy(m)),
                              {"r": [()], "c": [()]}, env)
    ShapeInfo(None)
    ShapeInfo(env.foreign_object)
    assert failures == []


def test_constructors_with_unusable_arguments_return_or_raise(env):
    failures = []
    calls = [
        lambda: Vistora(services=HostServices()),
        lambda: Plenart("", BAD_PLANE, None),
        lambda: Plenart("p", XY, InMemorySketchManager(XY), services=HostServices()),
        lambda: SketchOverlayWidget(None),
        lambda: Gyrell(None, None),
        lambda: StandardViewService(None, None, None),
        lambda: StandardSelectionService(None),
        lambda: StandardSketchService(),
        lambda: StandardSketchGridService(None),
        lambda: InMemorySketchManager(BAD_PLANE),
        lambda: InMemoryGeometryManager(None),
        lambda: HostServices.standard(),
        lambda: ManagedShape("x", ShapeType.OTHER, Shape(), None, None, None),
        lambda: PlaneProperties(NAN, INF, -INF, HUGE, -HUGE, 0),
        lambda: MotionDetail(NAN, -INF, INT_MIN, INT_MAX),
        lambda: Shape(Shape()),
    ]
    for call in calls:
        try:
            call()
        except ALLOWED:
            pass
        except Exception as error:  # noqa: BLE001
            failures.append(f"{type(error).__name__}: {error}")
    assert failures == []


def test_a_failing_service_factory_fails_construction_with_runtime_error():
    services = HostServices.standard()

    def broken(view, viewer, context):
        raise KeyError("no view service today")

    services.set_view_service(broken)
    with pytest.raises(RuntimeError, match="view_service factory raised"):
        Vistora(services=services)


def test_failures_carry_their_kind_and_text(env):
    # An argument OCC refuses is a ValueError naming OCC's failure, whichever module bound the call.
    gizmo = Gyrell(env.viewer.get_context(), env.viewer.get_view())
    gizmo.show((0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1))
    with pytest.raises(ValueError, match="Standard_OutOfRange: .*Layer"):
        gizmo.set_z_layer(12345)
    gizmo.set_z_layer(Z_LAYER_TOP)
    # Another OCC failure is a RuntimeError with OCC's class and text: a view of another viewer cannot be picked in.
    other = Vistora()
    show_in(env.window, env.layout, other)
    with pytest.raises(RuntimeError, match="Standard_ProgramError: .*MoveTo"):
        StandardSelectionService(env.viewer.get_context()).move_to(10, 10, other.get_view())
    with pytest.raises(ValueError, match="not BRep text"):
        Shape.from_brep("no header here")
