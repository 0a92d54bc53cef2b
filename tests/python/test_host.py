"""morvela.host as a Python host uses it: enums, value records, shapes in BRep text, the in-memory managers and
their signals, sketch managers written in Python, and argument type checks."""

import copy
import glob
import os
import pickle
import re
import time

import pytest

from morvela import host
from helpers import PythonSketchManager
from morvela.host import (ArcProperties, CircleProperties, InMemoryGeometryManager, InMemorySketchManager,
                          LineProperties, ManagedShape, PlaneProperties, RectangleProperties, Shape, ShapeType,
                          SketchManager, SketchPolylineProperties)


# ---- Enums ---------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("enum, members", [
    (host.ShapeType, ["PLANE", "LINE", "ARC", "CIRCLE", "RECTANGLE", "SKETCH_POLYLINE"]),
    (host.SelectionMode, ["VOLUME", "SURFACE", "EDGE", "VERTEX"]),
    (host.DisplayMode, ["SHADED", "BOTH"]),
    (host.ProjectionType, ["PERSPECTIVE", "ORTHOGRAPHIC"]),
    (host.DrawingTool, ["SELECT", "MOVE", "LINE", "RECTANGLE", "CIRCLE", "ARC", "POLYLINE"]),
    (host.ViewDirection, ["FRONT", "TOP", "ISOMETRIC"]),
])
def test_enums_name_the_members_the_widgets_use(enum, members):
    for name in members:
        member = getattr(enum, name)
        assert member is enum[name]
        assert member.name == name
    assert len({getattr(enum, name) for name in members}) == len(members)


# ---- Records -------------------------------------------------------------------------------------------------

def test_plane_properties_defaults_keywords_equality_and_copies():
    plane = PlaneProperties()
    assert (plane.origin_x, plane.origin_y, plane.origin_z, plane.normal_x, plane.normal_y, plane.normal_z) == \
        (0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
    raised = PlaneProperties(origin_z=5, normal_x=1.0, normal_z=0.0)
    assert raised == PlaneProperties(0, 0, 5, 1, 0, 0)
    assert raised != plane
    for duplicate in (copy.copy(raised), copy.deepcopy(raised), pickle.loads(pickle.dumps(raised))):
        assert duplicate == raised and duplicate is not raised
    duplicate = copy.copy(raised)
    duplicate.origin_z = 7.5
    assert raised.origin_z == 5.0, "a copy is independent of its original"
    assert "origin_z=5" in repr(raised)


@pytest.mark.parametrize("record, fields", [
    (LineProperties(p1=(1, 2), p2=(3.5, -4)), {"p1": (1.0, 2.0), "p2": (3.5, -4.0)}),
    (ArcProperties(start=(0, 0), mid=(1, 1), end=(2, 0)), {"start": (0.0, 0.0), "mid": (1.0, 1.0), "end": (2.0, 0.0)}),
    (SketchPolylineProperties(points_uv=[(0, 0), (1, 0), (1, 1)], closed=True),
     {"points_uv": [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)], "closed": True, "filled": False}),
    (RectangleProperties(local_u=1, local_v=2, width=3, height=4, filled=True),
     {"local_u": 1.0, "local_v": 2.0, "width": 3.0, "height": 4.0, "filled": True}),
    (CircleProperties(local_u=-1, local_v=2, radius=5),
     {"local_u": -1.0, "local_v": 2.0, "radius": 5.0, "filled": False}),
])
def test_sketch_records_hold_plane_points_as_tuples_and_copy_as_values(record, fields):
    for name, value in fields.items():
        assert getattr(record, name) == value, name
    for duplicate in (copy.copy(record), copy.deepcopy(record), pickle.loads(pickle.dumps(record))):
        assert type(duplicate) is type(record)
        assert duplicate == record
        for name, value in fields.items():
            assert getattr(duplicate, name) == value, name
    moved = copy.copy(record)
    first = next(iter(fields))
    setattr(moved, first, [(9, 9)] if first == "points_uv" else (9, 9) if isinstance(fields[first], tuple) else 9)
    assert moved != record
    assert getattr(record, first) == fields[first], "changing the copy left the original alone"


def test_managed_shape_carries_shape_colour_properties_and_parent():
    box = InMemoryGeometryManager()
    shape = box.get_shape(box.add_box(1, 2, 3)).shape
    managed = ManagedShape(shape_id="s1", shape_type=ShapeType.RECTANGLE, shape=shape, color=(1, 0, 0),
                           properties=RectangleProperties(width=2, height=3), parent_id=None)
    assert managed.shape_id == "s1"
    assert managed.shape_type is ShapeType.RECTANGLE
    assert managed.shape == shape
    assert managed.color == (1.0, 0.0, 0.0)
    assert managed.properties == RectangleProperties(width=2, height=3)
    assert managed.parent_id is None
    assert repr(managed) == "<ManagedShape 's1'>"
    managed.parent_id = "plane_1"
    managed.color = None
    managed.properties = PlaneProperties(origin_z=2)
    assert (managed.parent_id, managed.color, managed.properties) == ("plane_1", None, PlaneProperties(origin_z=2))
    managed.properties = None
    assert managed.properties is None

    empty = ManagedShape()
    assert empty.shape.is_null() and empty.shape_type is ShapeType.OTHER and empty.properties is None

    duplicate = copy.deepcopy(managed)
    assert duplicate.shape_id == "s1" and duplicate.shape == shape and duplicate.parent_id == "plane_1"
    with pytest.raises(TypeError):
        managed.properties = (1, 2)
    with pytest.raises(TypeError):
        managed.shape = "not a shape"


# ---- Shapes --------------------------------------------------------------------------------------------------

def test_shapes_travel_as_brep_text():
    manager = InMemoryGeometryManager()
    box = manager.get_shape(manager.add_box(1, 2, 3)).shape
    assert not box.is_null() and box.shape_type() == "SOLID"
    text = box.to_brep()
    assert text.lstrip().startswith("CASCADE Topology")
    again = Shape.from_brep(text)
    assert again.shape_type() == "SOLID"
    assert again.bounding_box() == pytest.approx(box.bounding_box(), abs=1e-6)
    assert again.bounding_box()[3:] == pytest.approx((1, 2, 3), abs=1e-5)

    null = Shape()
    assert null.is_null() and null.shape_type() is None and null.bounding_box() is None
    assert Shape.from_brep(null.to_brep()).is_null()
    assert copy.copy(box) == box and hash(copy.copy(box)) == hash(box)
    assert repr(box) == "<Shape SOLID>" and repr(null) == "<Shape null>"


OCC_SAMPLE_PARTS = "/usr/share/opencascade/data/occ"


def largest_sample_part():
    """The largest of OCC's sample BREP parts (Debian's occt-misc), its text read."""
    parts = sorted(glob.glob(os.path.join(OCC_SAMPLE_PARTS, "*.brep")), key=os.path.getsize)
    if not parts:
        pytest.skip(f"no OCC sample parts in {OCC_SAMPLE_PARTS} (Debian's occt-misc)")
    with open(parts[-1], encoding="ascii", errors="replace") as f:
        return parts[-1], f.read()


def largest_mesh_deflection(brep_text):
    """The largest deflection of the face meshes a BREP text carries (each mesh's first line: nodes, triangles,
    whether it has UV nodes, deflection), or None when it carries none."""
    start = brep_text.find("\nTriangulations ")
    found = [float(m.group(1)) for m in re.finditer(r"^\d+ \d+ [01] (\S+)$", brep_text[start:], re.M)] \
        if start >= 0 else []
    return max(found, default=None)


def test_a_quick_box_holds_the_exact_box_of_a_large_part_within_the_mesh_deflection():
    path, text = largest_sample_part()
    part = Shape.from_brep(text)
    deflection = largest_mesh_deflection(text)
    assert deflection is not None, f"{path} carries its mesh, which the quick box reads"

    quick_seconds = []
    for _ in range(3):
        start = time.perf_counter()
        quick = part.bounding_box()
        quick_seconds.append(time.perf_counter() - start)
    start = time.perf_counter()
    exact = part.bounding_box(optimal=True)
    exact_seconds = time.perf_counter() - start

    assert min(quick_seconds) < 0.1 and min(quick_seconds) * 20 < exact_seconds, \
        f"quick {min(quick_seconds):.4f} s, exact {exact_seconds:.3f} s"
    grown = [exact[i] - quick[i] for i in range(3)] + [quick[i] - exact[i] for i in range(3, 6)]
    assert all(-1e-7 <= g <= deflection + 1e-3 for g in grown), \
        f"the quick box {quick} holds the exact one {exact}, at most {deflection} (the mesh's deflection) larger"
    assert part.bounding_box(False) == quick and part.bounding_box(optimal=False) == quick


def test_a_quick_box_of_a_displayed_shape_holds_its_exact_box(viewer):
    # The viewer meshed the sphere it shows; the mesh's nodes lie on the sphere, its triangles inside it: the quick
    # box, read from the mesh, is grown by the deflection to hold the sphere all the same.
    shape = viewer.manager.get_shape(viewer.manager.add_sphere(50)).shape
    viewer.fit_all()
    quick, exact = shape.bounding_box(), shape.bounding_box(optimal=True)
    assert exact == pytest.approx((-50, -50, -50, 50, 50, 50), abs=1e-6)
    grown = [exact[i] - quick[i] for i in range(3)] + [quick[i] - exact[i] for i in range(3, 6)]
    assert all(0 <= g <= 1.5 for g in grown), f"{quick} around {exact}: at most 1 % of the model's extent larger"
    # A shape without a mesh: boxes of its edges, grown by its tolerance only.
    plain = InMemoryGeometryManager()
    unmeshed = plain.get_shape(plain.add_box(10, 20, 30)).shape
    assert unmeshed.bounding_box() == pytest.approx(unmeshed.bounding_box(optimal=True), abs=1e-5)


@pytest.mark.parametrize("text", ["", "not brep at all", "CASCADE Topology V1, (c) Matra-Datavision\nLocations x"])
def test_unreadable_brep_text_raises_value_error(text):
    if text.startswith("CASCADE"):
        try:
            shape = Shape.from_brep(text)
        except ValueError:
            return
        assert shape.is_null(), "a damaged file reads as no shape or raises ValueError"
    else:
        with pytest.raises(ValueError):
            Shape.from_brep(text)


# ---- The in-memory geometry manager --------------------------------------------------------------------------

def test_geometry_manager_adds_places_and_removes_shapes_with_signals(qapp, recorder):
    manager = InMemoryGeometryManager()
    events = recorder(manager, "shape_created", "shape_updated", "shape_removed", "all_cleared")

    box = manager.add_box(10, 20, 30, color=(0.2, 0.4, 0.6))
    cylinder = manager.add_cylinder(5, 10, shape_id="cyl")
    sphere = manager.add_sphere(3)
    plane = manager.add_plane((0, 0, 0), (0, 0, 1))
    polyline = manager.add_polyline([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    assert cylinder == "cyl"
    assert manager.add_box(-1, 1, 1) is None, "an unusable size adds nothing"
    assert manager.add_box(1, 1, 1, shape_id="cyl") is None, "an ID in use is refused"
    assert manager.shape_ids() == [box, "cyl", sphere, plane, polyline]

    created = events.of("shape_created")
    assert [c[0] for c in created] == manager.shape_ids()
    shape_id, managed = created[0]
    assert isinstance(shape_id, str) and isinstance(managed, ManagedShape)
    assert managed.shape_type is ShapeType.BOX and managed.color == pytest.approx((0.2, 0.4, 0.6))
    assert manager.get_shape(plane).properties == PlaneProperties()
    assert manager.get_shape("nope") is None

    assert manager.set_placement(box, (100, 0, 0), (0, 0, 90))
    translation, angles = manager.get_placement(box)
    assert translation == (100.0, 0.0, 0.0) and angles == pytest.approx((0.0, 0.0, 90.0))
    xmin, ymin, _, xmax, ymax, _ = manager.get_shape(box).shape.bounding_box()
    assert (xmin, xmax, ymin, ymax) == pytest.approx((80, 100, 0, 10), abs=1e-5), "rotated about Z, then moved"
    assert events.of("shape_updated")[-1][0] == box
    assert manager.get_placement("nope") is None

    assert manager.get_polyline_points(polyline) == [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0)]
    assert manager.get_polyline_points(box) is None
    assert manager.set_polyline_points(polyline, [(0, 0, 0), (0, 0, 5)])
    assert manager.get_polyline_points(polyline) == [(0.0, 0.0, 0.0), (0.0, 0.0, 5.0)]

    assert manager.remove_shape(sphere) and not manager.remove_shape(sphere)
    assert events.of("shape_removed") == [(sphere,)]
    manager.clear()
    assert manager.shape_ids() == [] and events.of("all_cleared") == [()]


def test_geometry_manager_adds_a_shape_from_brep():
    manager = InMemoryGeometryManager()
    source = InMemoryGeometryManager()
    shape = Shape.from_brep(source.get_shape(source.add_sphere(2)).shape.to_brep())
    shape_id = manager.add_shape(shape, ShapeType.OTHER, color=None, shape_id="imported")
    assert shape_id == "imported"
    assert manager.get_shape("imported").shape.bounding_box() == pytest.approx((-2, -2, -2, 2, 2, 2), abs=1e-5)


# ---- Sketch managers -----------------------------------------------------------------------------------------

def test_in_memory_sketch_manager_builds_records_and_geometry(qapp, recorder):
    manager = InMemorySketchManager(PlaneProperties(origin_z=10))
    assert manager.plane() == PlaneProperties(origin_z=10)
    events = recorder(manager, "shape_created", "shape_updated", "shape_removed", "all_cleared")
    rect = manager.create_rectangle(0, 0, 4, 2)
    line = manager.create_line((0, 0), (3, 4))
    circle = manager.create_circle(1, 1, 2)
    arc = manager.create_arc((0, 0), (1, 1), (2, 0))
    poly = manager.create_sketch_polyline([(0, 0), (1, 0), (1, 1)], closed=True, filled=True)
    assert manager.shape_ids() == [rect, line, circle, arc, poly]
    assert [c[0] for c in events.of("shape_created")] == manager.shape_ids()

    assert manager.get_shape(rect).properties == RectangleProperties(0, 0, 4, 2)
    assert manager.get_shape(line).properties == LineProperties((0, 0), (3, 4))
    assert manager.get_shape(poly).properties == SketchPolylineProperties([(0, 0), (1, 0), (1, 1)], True, True)
    zmin, zmax = manager.get_shape(rect).shape.bounding_box()[2::3]
    assert zmin == pytest.approx(10, abs=1e-5) and zmax == pytest.approx(10, abs=1e-5), "drawn on the plane"

    moved = copy.copy(manager.get_shape(line).properties)
    moved.p2 = (6, 8)
    assert manager.update_shape(line, moved)
    assert manager.get_shape(line).properties.p2 == (6.0, 8.0)
    assert events.of("shape_updated")[-1][0] == line
    assert not manager.update_shape(line, CircleProperties(radius=1)), "a record of another kind is refused"
    assert not manager.update_shape("nope", moved)

    assert manager.remove_shape(arc)
    manager.clear()
    assert events.of("shape_removed") == [(arc,)] and events.of("all_cleared") == [()]


def test_sketch_manager_is_abstract_until_python_implements_it(qapp):
    with pytest.raises(TypeError):
        SketchManager()
    manager = PythonSketchManager(PlaneProperties())
    created = []
    manager.shape_created.connect(lambda shape_id, managed: created.append((shape_id, managed.shape_type)))
    assert manager.create_line((0, 0), (1, 1)) == "py_1"
    assert created == [("py_1", ShapeType.LINE)]
    assert isinstance(manager, host.SketchManager) and manager.get_shape("py_1").shape_type is ShapeType.LINE


# ---- Services ------------------------------------------------------------------------------------------------

def test_host_services_factory_and_standard_sketch_services():
    standard = host.HostServices.standard()
    assert standard.has_view_service() and standard.has_selection_service()
    assert standard.has_sketch_service() and standard.has_sketch_grid_service()
    none = host.HostServices()
    assert not (none.has_view_service() or none.has_selection_service() or none.has_sketch_service()
                or none.has_sketch_grid_service())

    sketch = host.StandardSketchService()
    u_axis, v_axis = sketch.plane_local_axes(PlaneProperties())
    assert len(u_axis) == 3 and len(v_axis) == 3
    normal = (u_axis[1] * v_axis[2] - u_axis[2] * v_axis[1], u_axis[2] * v_axis[0] - u_axis[0] * v_axis[2],
              u_axis[0] * v_axis[1] - u_axis[1] * v_axis[0])
    assert normal == pytest.approx((0, 0, 1)), "u x v is the plane's normal"
    grid = host.StandardSketchGridService(sketch)
    assert grid.snap_point(12.4, -7.6, 5) == pytest.approx((10, -10))
    assert not grid.create_minor_grid(PlaneProperties(), 10, extent=50).is_null()
    assert sketch.screen_to_plane_coords(None, PlaneProperties(), 1, 1) is None, "no view, no point"


# ---- Argument types ------------------------------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda: PlaneProperties(origin_x="1"),
    lambda: LineProperties(p1=(1, 2, 3)),
    lambda: LineProperties(p1="ab"),
    lambda: ArcProperties(start=(0, "x")),
    lambda: SketchPolylineProperties(points_uv=[(0, 0), 5]),
    lambda: RectangleProperties(width=None),
    lambda: InMemoryGeometryManager().add_box("1", 2, 3),
    lambda: InMemoryGeometryManager().add_box(1, 2, 3, color=(1, 2)),
    lambda: InMemoryGeometryManager().add_polyline([(0, 0), (1, 1)]),
    lambda: InMemoryGeometryManager().set_placement("a", (0, 0, 0), "xyz"),
    lambda: InMemorySketchManager("plane"),
    lambda: Shape.from_brep(42),
    lambda: ManagedShape(shape_type="LINE"),
])
def test_wrong_argument_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call()
