"""Products from Python: the product tree records, the trees an import keeps (structure, shape IDs, the signal as
parts go), moving and turning shapes through the geometry manager, and framing groups of IDs in the viewer."""

import copy
import math
import os
import pickle
import subprocess

import pytest
from PyQt6.QtTest import QSignalSpy
from PyQt6.QtWidgets import QApplication

from helpers import wait_until
from morvela.host import FileImport, InMemoryGeometryManager, ProductNode, ProductNodeKind, ProductTree

ASSEMBLY, PART = ProductNodeKind.ASSEMBLY, ProductNodeKind.PART


def part(name, shape_id):
    return ProductNode(name=name, kind=PART, shape_id=shape_id)


def sample_tree():
    """file -> [Top -> [Sub -> [a, b], c], d], built by hand."""
    sub = ProductNode("Sub", ASSEMBLY, [part("A", "a"), part("B", "b")])
    top = ProductNode("Top", ASSEMBLY, [sub, part("C", "c")])
    return ProductTree("/models/file.step", ProductNode("file", ASSEMBLY, [top, part("D", "d")]))


# ---- Records -------------------------------------------------------------------------------------------------

def test_node_kinds_are_an_enum():
    assert ProductNodeKind["ASSEMBLY"] is ASSEMBLY and ProductNodeKind["PART"] is PART
    assert ASSEMBLY != PART and {m.name for m in ProductNodeKind} == {"ASSEMBLY", "PART"}


def test_a_node_is_built_with_keywords_and_its_children_are_a_list():
    default = ProductNode()
    assert (default.name, default.kind, default.children, default.shape_id) == ("", PART, [], "")
    node = ProductNode(name="Sub", kind=ASSEMBLY, children=(part("A", "a"), part("B", "b")))
    assert isinstance(node.children, list)
    assert [c.name for c in node.children] == ["A", "B"]
    assert all(isinstance(c, ProductNode) and c.kind is PART for c in node.children)
    assert node.children[1].shape_id == "b"

    # The children are copies: a changed child reaches the node only by assigning the list back.
    children = node.children
    children[0].name = "changed"
    assert node.children[0].name == "A"
    node.children = children + [part("E", "e")]
    assert [c.name for c in node.children] == ["changed", "B", "E"]
    with pytest.raises(TypeError):
        node.children = ["not a node"]
    with pytest.raises(TypeError):
        ProductNode(kind="ASSEMBLY")


def test_a_node_answers_its_parts_and_the_way_down_to_one():
    root = sample_tree().root
    assert root.shape_ids() == ["a", "b", "c", "d"], "the file's order, depth first"
    assert root.part_count() == 4
    assert root.children[0].shape_ids() == ["a", "b", "c"] and root.children[0].part_count() == 3
    assert root.path_to("a") == [0, 0, 0]
    assert root.path_to("b") == [0, 0, 1]
    assert root.path_to("c") == [0, 1]
    assert root.path_to("d") == [1]
    assert root.path_to("unknown") is None and root.path_to("") is None

    leaf = part("D", "d")
    assert leaf.shape_ids() == ["d"] and leaf.part_count() == 1
    assert leaf.path_to("d") == [] and leaf.path_to("a") is None
    assert ProductNode("empty", ASSEMBLY).part_count() == 0 and ProductNode("empty", ASSEMBLY).shape_ids() == []


def test_nodes_and_trees_compare_by_value_and_copy_as_values():
    tree = sample_tree()
    for duplicate in (copy.copy(tree), copy.deepcopy(tree), pickle.loads(pickle.dumps(tree)), ProductTree(tree)):
        assert type(duplicate) is ProductTree
        assert duplicate == tree and not (duplicate != tree) and duplicate is not tree
        assert duplicate.root.shape_ids() == ["a", "b", "c", "d"]
    for duplicate in (copy.deepcopy(tree.root), pickle.loads(pickle.dumps(tree.root))):
        assert duplicate == tree.root and duplicate.path_to("b") == [0, 0, 1]

    # A difference anywhere in the tree, however deep, makes it another value.
    deep = copy.deepcopy(tree)
    top = deep.root.children[0]
    sub = top.children[0]
    sub.children = [sub.children[0], part("B", "other")]
    top.children = [sub, top.children[1]]
    deep.root.children = [top, deep.root.children[1]]
    assert deep != tree and deep.root.path_to("other") == [0, 0, 1]
    assert tree.root.path_to("other") is None, "changing the copy left the original alone"
    assert ProductTree("/other.step", tree.root) != tree
    assert part("D", "d") != ProductNode("D", ASSEMBLY, shape_id="d"), "the kind counts"
    assert part("D", "d") != part("D", "x") and part("D", "d") != part("X", "d")


def test_a_trees_root_is_its_own_node():
    tree = sample_tree()
    tree.root.name = "renamed"
    assert tree.root.name == "renamed", "the root is the tree's node, not a copy"
    tree.root = part("Only", "only")
    assert tree.root.shape_ids() == ["only"] and tree.path == "/models/file.step"


def test_records_read_as_one_line():
    tree = sample_tree()
    assert repr(tree) == "<ProductTree '/models/file.step', 4 parts>"
    assert repr(tree.root) == "<ProductNode ASSEMBLY 'file', 2 children, 4 parts>"
    assert repr(tree.root.children[0].children[0]) == "<ProductNode ASSEMBLY 'Sub', 2 children, 2 parts>"
    assert repr(ProductNode("Top", ASSEMBLY, [part("A", "a")])) == "<ProductNode ASSEMBLY 'Top', 1 child, 1 part>"
    assert repr(ProductTree("x.brep", part("x", "x"))) == "<ProductTree 'x.brep', 1 part>"
    assert repr(part("Pin", "Pin_2")) == "<ProductNode PART 'Pin' shape_id='Pin_2'>"


@pytest.fixture
def manager(qapp, recorder):
    """A geometry manager whose shape_updated and product_trees_changed emissions are recorded (manager.events)."""
    m = InMemoryGeometryManager()
    m.events = recorder(m, "shape_updated", "product_trees_changed")
    return m


# ---- The trees an import keeps --------------------------------------------------------------------------------

@pytest.fixture
def samples(tmp_path):
    build = os.environ.get("MORVELA_BUILD_DIR")
    tool = os.path.join(build or "", "bin", "write_cad_samples")
    if not build or not os.path.exists(tool):
        pytest.skip("MORVELA_BUILD_DIR names the build tree with write_cad_samples (CTest sets it)")
    subprocess.run([tool, str(tmp_path)], check=True, capture_output=True, timeout=120)
    return tmp_path


def assembly_tree(path, bracket_ids, pin_id):
    """The tree of the tool's assembly.step: the file holds the assembly "Product", which holds two instances of
    the "Bracket" part and one of the "Pin"."""
    parts = [part("Bracket", bracket_ids[0]), part("Bracket", bracket_ids[1]), part("Pin", pin_id)]
    return ProductTree(path, ProductNode("assembly.step", ASSEMBLY, [ProductNode("Product", ASSEMBLY, parts)]))


def settle(manager):
    """Lets the turn of the event loop end, so that the manager's coalesced signal is delivered."""
    QApplication.processEvents()
    QApplication.processEvents()
    return len(manager.events.of("product_trees_changed"))


def test_an_import_keeps_the_files_tree_with_the_shape_ids(manager, samples):
    existing = manager.add_box(1, 2, 3, shape_id="existing")
    step = str(samples / "assembly.step")
    ids = manager.import_file(step)
    assert ids == ["Bracket", "Bracket_2", "Pin"]

    # The trees answer at once; the signal comes once the turn of the event loop ends.
    (tree,) = manager.product_trees()
    assert manager.events.of("product_trees_changed") == []
    assert settle(manager) == 1
    assert tree == assembly_tree(step, ["Bracket", "Bracket_2"], "Pin")
    assert isinstance(tree.root.children, list) and tree.root.children[0].kind is ASSEMBLY
    assert tree.root.shape_ids() == ids and tree.root.part_count() == 3
    assert tree.root.path_to("Bracket_2") == [0, 1] and tree.root.path_to("Pin") == [0, 2]
    for shape_id in ids:
        assert manager.product_tree_of(shape_id) == tree
    assert manager.product_tree_of(existing) is None, "a shape added by hand belongs to no file"
    assert manager.product_tree_of("unknown") is None

    # Each file its own tree, in import order; a second import of a file is a tree of its own with its own IDs.
    brep = str(samples / "part.brep")
    assert manager.import_file(brep) == ["part"]
    again = manager.import_file(step)
    assert again == ["Bracket_3", "Bracket_4", "Pin_2"]
    assert settle(manager) == 2, "the two imports of one turn are one signal"
    trees = manager.product_trees()
    assert [t.path for t in trees] == [step, brep, step]
    assert trees[0] == tree
    assert trees[1] == ProductTree(brep, ProductNode("part.brep", ASSEMBLY, [part("part", "part")]))
    assert trees[2] == assembly_tree(step, ["Bracket_3", "Bracket_4"], "Pin_2")
    assert manager.product_tree_of("Pin_2") == trees[2] and manager.product_tree_of("part") == trees[1]


def test_trees_lose_removed_parts_and_go_with_their_last(manager, samples):
    manager.add_box(1, 1, 1, shape_id="existing")
    step = str(samples / "assembly.step")
    manager.import_file(step)
    assert settle(manager) == 1

    assert manager.remove_shape("existing")
    assert settle(manager) == 1, "a shape of no tree changes no tree"
    assert manager.remove_shape("Pin")
    assert settle(manager) == 2
    assert manager.product_trees() == [ProductTree(step, ProductNode("assembly.step", ASSEMBLY, [
        ProductNode("Product", ASSEMBLY, [part("Bracket", "Bracket"), part("Bracket", "Bracket_2")])]))]
    assert manager.product_tree_of("Pin") is None
    assert manager.product_tree_of("Bracket").root.shape_ids() == ["Bracket", "Bracket_2"]

    assert manager.remove_shape("Bracket") and manager.remove_shape("Bracket_2")
    assert manager.product_trees() == [], "a tree without parts is dropped"
    assert settle(manager) == 3, "one signal for the turn"

    manager.import_file(step)
    manager.import_file(str(samples / "part.brep"))
    assert settle(manager) == 4
    manager.clear()
    assert manager.product_trees() == [] and manager.product_tree_of("part") is None
    assert settle(manager) == 5
    manager.clear()
    assert settle(manager) == 5, "clearing a manager without trees drops none"


def test_a_background_import_keeps_the_tree_too(manager, samples):
    importer = FileImport(manager)
    finished = QSignalSpy(importer.finished)
    step = str(samples / "assembly.step")
    assert importer.start(step)
    assert wait_until(lambda: len(finished) == 1, timeout=30.0)
    assert manager.product_trees() == [assembly_tree(step, ["Bracket", "Bracket_2"], "Pin")]
    assert wait_until(lambda: len(manager.events.of("product_trees_changed")) == 1)


# ---- Moving and turning shapes -------------------------------------------------------------------------------

def close(actual, expected, tol=1e-6):
    return actual is not None and all(math.isclose(a, e, abs_tol=tol) for a, e in zip(actual, expected))


def test_move_by_adds_to_the_translation_and_keeps_the_rotation(manager):
    box = manager.add_box(10, 20, 30)
    assert manager.set_placement(box, (1, 2, 3), (0, 0, 90))
    assert manager.move_by(box, (10, -5, 0.5))
    assert manager.move_by(box, (0, 0, 1))
    translation, angles = manager.get_placement(box)
    assert close(translation, (11, -3, 4.5)) and close(angles, (0, 0, 90))
    # The shape itself moved with the placement: the box turned 90 degrees about z spans x in [-20, 0] before the move.
    assert close(manager.get_shape(box).shape.bounding_box(), (-9, -3, 4.5, 11, 7, 34.5), 1e-5)
    assert [e[0] for e in manager.events.of("shape_updated")] == [box, box, box]

    assert not manager.move_by("unknown", (1, 0, 0))
    assert not manager.move_by(box, (math.nan, 0, 0)) and not manager.move_by(box, (0, math.inf, 0))
    assert close(manager.get_placement(box)[0], (11, -3, 4.5)), "a refused move leaves the shape where it was"
    assert len(manager.events.of("shape_updated")) == 3
    with pytest.raises(TypeError):
        manager.move_by(box, (1, 2))


def test_get_center_is_the_middle_of_the_shape_where_it_is_placed(manager):
    box = manager.add_box(10, 20, 30)
    assert close(manager.get_center(box), (5, 10, 15))
    assert manager.move_by(box, (100, 0, 0))
    assert close(manager.get_center(box), (105, 10, 15))
    assert manager.set_placement(box, (0, 0, 0), (0, 0, 90))
    assert close(manager.get_center(box), (-10, 5, 15)), "turned about z with the shape"
    sphere = manager.add_sphere(4)
    assert close(manager.get_center(sphere), (0, 0, 0), 1e-5)
    polyline = manager.add_polyline([(0, 0, 0), (4, 0, 0), (4, 2, 6)])
    assert close(manager.get_center(polyline), (2, 1, 3), 1e-5)
    assert manager.set_polyline_points(polyline, [(10, 10, 10), (20, 30, 10)])
    assert close(manager.get_center(polyline), (15, 20, 10), 1e-5), "new points, new centre"
    assert manager.get_center("unknown") is None


def test_rotate_about_the_centre_keeps_the_centre(manager):
    box = manager.add_box(10, 20, 30)
    centre = manager.get_center(box)
    assert manager.rotate_about(box, centre, (0, 0, 90))

    translation, angles = manager.get_placement(box)
    assert close(angles, (0, 0, 90))
    # The origin corner turned about the centre: c + Rz(90) (0 - c) = (5, 10, 15) + (10, -5, -15).
    assert close(translation, (15, 5, 0))
    assert close(manager.get_center(box), centre)
    assert close(manager.get_shape(box).shape.bounding_box(), (-5, 5, 0, 15, 15, 30), 1e-5), "10 x 20 now lies 20 x 10"
    assert manager.events.of("shape_updated")[-1][0] == box

    # The angles are where the rotation ends up, not a step: turning on to 180 degrees adds another 90.
    assert manager.rotate_about(box, centre, (0, 0, 180))
    assert close(manager.get_center(box), centre)
    assert close(manager.get_shape(box).shape.bounding_box(), (0, 0, 0, 10, 20, 30), 1e-5), "half a turn: same box"
    assert close(manager.get_placement(box)[0], (10, 20, 0))


def test_rotate_about_another_pivot_carries_the_shape_round_it(manager):
    box = manager.add_box(10, 20, 30)
    assert manager.move_by(box, (100, 0, 0))
    assert manager.rotate_about(box, (0, 0, 0), (0, 0, 90))
    assert close(manager.get_placement(box)[0], (0, 100, 0)), "the translation turned about the pivot"
    assert close(manager.get_center(box), (-10, 105, 15))

    assert manager.rotate_about(box, (0, 0, 50), (90, 0, 90))
    assert close(manager.get_placement(box)[1], (90, 0, 90))
    # The step from (0, 0, 90) to (90, 0, 90) is Rz90 Rx90 Rz-90, a quarter turn about y, here about (0, 0, 50):
    # the centre's offset from the pivot, (-10, 105, -35), goes to (-35, 105, 10).
    assert close(manager.get_center(box), (-35, 105, 60))

    before = manager.get_placement(box)
    assert not manager.rotate_about("unknown", (0, 0, 0), (0, 0, 90))
    assert not manager.rotate_about(box, (math.nan, 0, 0), (0, 0, 90))
    assert not manager.rotate_about(box, (0, 0, 0), (0, math.inf, 0))
    assert manager.get_placement(box) == before, "a refused turn leaves the shape as it was"


# ---- Framing groups of IDs -----------------------------------------------------------------------------------

PROBES = [(0, 0, 0), (100, 0, 0), (0, 100, 0), (0, 0, 100), (37, -12, 55), (2000, 500, -300)]


def camera_probe(viewer):
    """Where the view draws a few fixed world points: the same camera draws them at the same pixels."""
    pixels = [viewer.world_to_widget(p) for p in PROBES]
    assert all(p is not None for p in pixels)
    return [(p.x(), p.y()) for p in pixels]


def projected_box(viewer, shape_id):
    """(xmin, ymin, xmax, ymax) in widget pixels of the corners of a shape's world bounding box."""
    x0, y0, z0, x1, y1, z1 = viewer.manager.get_shape(shape_id).shape.bounding_box()
    pixels = [viewer.world_to_widget((x, y, z)) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    assert all(p is not None for p in pixels)
    xs, ys = [p.x() for p in pixels], [p.y() for p in pixels]
    return min(xs), min(ys), max(xs), max(ys)


def inside_view(viewer, box):
    xmin, ymin, xmax, ymax = box
    return 0 <= xmin and xmax <= viewer.width() and 0 <= ymin and ymax <= viewer.height()


def share_of_view(viewer, box):
    xmin, ymin, xmax, ymax = box
    return max((xmax - xmin) / viewer.width(), (ymax - ymin) / viewer.height())


@pytest.fixture
def far_box(viewer):
    """A 10-unit box far from the fixture's 100-unit box, which the fitted camera shows tiny, if at all."""
    far = viewer.manager.add_box(10, 10, 10, shape_id="far")
    assert viewer.manager.set_placement(far, (2000, 500, -300), (0, 0, 0))
    viewer.fit_all()
    return far


def test_fit_shapes_without_a_known_id_leaves_the_camera_alone(viewer, far_box):
    before = camera_probe(viewer)
    viewer.fit_shapes([])
    assert camera_probe(viewer) == before
    viewer.fit_shapes(["unknown", ""])
    assert camera_probe(viewer) == before


def test_fit_shapes_frames_the_shapes_of_the_ids(viewer, far_box):
    assert share_of_view(viewer, projected_box(viewer, far_box)) < 0.1, "the whole scene shows the far box small"

    viewer.fit_shapes([far_box])
    framed = projected_box(viewer, far_box)
    assert inside_view(viewer, framed), framed
    assert share_of_view(viewer, framed) > 0.5, framed
    assert not inside_view(viewer, projected_box(viewer, "box")), "the other box is out of the frame"
    after = camera_probe(viewer)

    # Unknown IDs among known ones are passed over: the same frame as the known ones alone.
    viewer.fit_all()
    viewer.fit_shapes(["unknown", far_box, ""])
    assert camera_probe(viewer) == [pytest.approx(p, abs=0.5) for p in after]

    viewer.fit_shapes(["box", far_box])
    both = [projected_box(viewer, "box"), projected_box(viewer, far_box)]
    assert all(inside_view(viewer, b) for b in both), both


def test_fit_shapes_centres_a_plane_on_its_origin(viewer):
    plane = viewer.manager.add_plane((500, -200, 40), (0, 0, 1))
    viewer.fit_shapes([plane])
    centre = viewer.world_to_widget((500, -200, 40))
    assert centre is not None
    assert centre.x() == pytest.approx(viewer.width() / 2, abs=2)
    assert centre.y() == pytest.approx(viewer.height() / 2, abs=2)
