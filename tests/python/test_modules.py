"""The package as a Python host loads it: import paths, one exported symbol per extension module, the module
constants under their exact names, and the type stubs beside the modules."""

import ast
import builtins
import importlib
import os
import subprocess
import sys

import pytest

MODULES = {
    "morvela.host": "host",
    "morvela.widgets.gyrell": "gyrell",
    "morvela.widgets.vistora": "vistora",
    "morvela.widgets.plenart": "plenart",
}


@pytest.mark.parametrize("path", sorted(MODULES))
def test_module_imports_under_its_package_path(path):
    module = importlib.import_module(path)
    assert module.__name__ == path
    assert os.path.basename(module.__file__).startswith(MODULES[path] + ".cpython-"), module.__file__


@pytest.mark.parametrize("path", sorted(MODULES))
def test_extension_exports_only_its_initialiser(path):
    module = importlib.import_module(path)
    out = subprocess.run(["nm", "-D", "--defined-only", module.__file__], check=True, capture_output=True,
                         text=True).stdout
    symbols = [line.split()[-1] for line in out.splitlines() if line.strip()]
    assert symbols == ["PyInit_" + MODULES[path]]


@pytest.mark.parametrize("path", sorted(MODULES))
def test_libraries_resolve_without_a_library_path(path):
    module = importlib.import_module(path)
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    out = subprocess.run(["ldd", module.__file__], check=True, capture_output=True, text=True, env=env).stdout
    assert "not found" not in out, out
    assert "libmorvela_host" in out


def test_loading_vistora_loads_the_gizmo_class():
    script = ("import sys\n"
              "import morvela.widgets.vistora as v\n"
              "g = sys.modules.get('morvela.widgets.gyrell')\n"
              "print(g is not None and hasattr(g, 'Gyrell'), 'morvela.host' in sys.modules)\n")
    out = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    assert out.split() == ["True", "True"]


def test_installed_package_loads_without_the_build_tree(tmp_path):
    build = os.environ.get("MORVELA_BUILD_DIR")
    if not build:
        pytest.skip("MORVELA_BUILD_DIR names the build tree to install from (CTest sets it)")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix), "--component", "python"], check=True,
                   capture_output=True)
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "dist-packages"
    libs = sorted(p.name for p in (site / "morvela" / "_libs").iterdir() if not p.is_symlink())
    assert [name.split(".so")[0] for name in libs] == ["libmorvela_gyrell", "libmorvela_host", "libmorvela_plenart",
                                                        "libmorvela_vistora"]
    stubs = sorted(str(p.relative_to(site)) for p in site.rglob("*.pyi"))
    assert stubs == ["morvela/host.pyi", "morvela/widgets/gyrell.pyi", "morvela/widgets/plenart.pyi",
                     "morvela/widgets/vistora.pyi"]

    script = ("import morvela.host, morvela.widgets.gyrell, morvela.widgets.vistora, morvela.widgets.plenart\n"
              "from PyQt6.QtWidgets import QApplication\n"
              "app = QApplication([])\n"
              "from morvela.host import InMemorySketchManager, PlaneProperties\n"
              "viewer = morvela.widgets.vistora.Vistora()\n"
              "sketch = morvela.widgets.plenart.Plenart('p', PlaneProperties(), InMemorySketchManager(PlaneProperties()))\n"
              "for m in ('host', 'widgets.gyrell', 'widgets.vistora', 'widgets.plenart'):\n"
              "    print(__import__('morvela.' + m, fromlist=['_']).__file__)\n")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(site)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, cwd=tmp_path,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    files = result.stdout.split()
    assert len(files) == 4 and all(f.startswith(str(site)) for f in files), files
    for f in files:
        ldd = subprocess.run(["ldd", f], capture_output=True, text=True, env=env).stdout
        morvela_libs = [line for line in ldd.splitlines() if "libmorvela_" in line]
        assert morvela_libs and all(str(site / "morvela") in line for line in morvela_libs), ldd


GYRELL_CONSTANTS = {
    "_TRIHEDRON_SCREEN_PX": 110,
    "_TRIHEDRON_PICK_PX": 18,
    "_RING_RADIUS_RATIO": 0.6,
    "_ROTATION_DEG_PER_PX": 0.5,
    "_PLANE_U_COLOR": (1.0, 0.55, 0.0),
    "_PLANE_V_COLOR": (0.0, 0.75, 0.75),
    "_PLANE_N_COLOR": (0.65, 0.65, 0.65),
    "_PLANE_U_HOVER": (1.0, 0.9, 0.0),
    "_PLANE_V_HOVER": (0.0, 1.0, 1.0),
    "_PLANE_N_HOVER": (1.0, 1.0, 1.0),
    "_AXIS_WIDTH_NORMAL": 3.0,
    "_AXIS_WIDTH_HOVER": 5.0,
    "_RING_WIDTH_NORMAL": 2.0,
    "_RING_WIDTH_HOVER": 4.0,
}

PLENART_CONSTANTS = {
    "_ORIGIN_AXIS_LENGTH": 50.0,
    "_PREVIEW_SHAPE_ID": "__sketch_preview__",
    "_PREVIEW_COLOR": (0.2, 0.6, 1.0),
    "_GRID_MINOR_ID": "__sketch_grid_minor__",
    "_GRID_MAJOR_ID": "__sketch_grid_major__",
    "_GRID_MINOR_COLOR": (0.78, 0.78, 0.78),
    "_GRID_MAJOR_COLOR": (0.55, 0.55, 0.55),
    "_GRID_EXTENT": 500.0,
    "_GRID_MAJOR_FACTOR": 5,
    "_SKETCH_LINE_WIDTH": 2.0,
    "_VERTEX_MARKER_PREFIX": "__vmarker_",
    "_VERTEX_MARKER_COLOR": (1.0, 0.85, 0.0),
}


@pytest.mark.parametrize("path, constants", [
    ("morvela.widgets.gyrell", GYRELL_CONSTANTS),
    ("morvela.widgets.plenart", PLENART_CONSTANTS),
    ("morvela.widgets.vistora", {"_VERTEX_PICK_PX": 18}),
])
def test_module_constants_carry_their_exact_names_and_values(path, constants):
    module = importlib.import_module(path)
    for name, expected in constants.items():
        value = getattr(module, name)
        assert value == expected, name
        assert type(value) is type(expected), name


def test_wire_shape_types_is_an_immutable_set_of_shape_types():
    from morvela.host import ShapeType
    from morvela.widgets import plenart
    assert plenart._WIRE_SHAPE_TYPES == frozenset({ShapeType.LINE, ShapeType.ARC, ShapeType.SKETCH_POLYLINE})
    assert isinstance(plenart._WIRE_SHAPE_TYPES, frozenset)


def test_class_constants():
    from morvela.widgets.plenart import SketchOverlayWidget
    from morvela.widgets.vistora import Vistora
    assert (SketchOverlayWidget._PADDING, SketchOverlayWidget._OFFSET_X, SketchOverlayWidget._OFFSET_Y) == (5, 16, -6)
    assert Vistora._HINTS_FIRST == ("Left-click              Place first point\n"
                                    "Double-click            Finish polyline\n"
                                    "Esc                     Cancel")
    assert Vistora._HINTS_NORMAL.splitlines()[0] == "Drag X/Y/Z arrow        Move along axis"
    assert Vistora._HINTS_EDIT_SELECT.splitlines()[0] == "Click vertex            Select to move"
    assert Vistora._HINTS_EDIT_MOVE.splitlines()[-1] == "Esc                     Cancel"


@pytest.mark.parametrize("path, names", [
    ("morvela.host", ["class Shape", "class SketchManager", "class PlaneProperties", "def from_brep"]),
    ("morvela.widgets.gyrell", ["class Gyrell", "_TRIHEDRON_SCREEN_PX: int", "hover_changed"]),
    ("morvela.widgets.vistora", ["class Vistora", "def _euler_xyz_to_frame", "_VERTEX_PICK_PX: int",
                                 "shape_gizmo_translated"]),
    ("morvela.widgets.plenart", ["class Plenart", "class SketchOverlayWidget", "_WIRE_SHAPE_TYPES",
                                 "def confirm_polyline"]),
])
def test_type_stubs_sit_beside_the_modules(path, names):
    module = importlib.import_module(path)
    stub = os.path.join(os.path.dirname(module.__file__), path.rsplit(".", 1)[-1] + ".pyi")
    with open(stub, encoding="utf-8") as f:
        text = f.read()
    for name in names:
        assert name in text, f"{name} missing from {stub}"
    compile(text, stub, "exec")  # the stub is valid Python


def _names_a_stub_leaves_undefined(text, modules):
    """Names the stub uses but neither defines nor imports, and attributes of our modules that do not exist."""
    tree = ast.parse(text, type_comments=True)
    defined = set(dir(builtins))
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            defined.add(node.name)
        elif isinstance(node, ast.Assign):
            defined.update(t.id for t in node.targets if isinstance(t, ast.Name))
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            defined.add(node.target.id)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            defined.update((a.asname or a.name).split(".")[0] for a in node.names)
    expressions = [tree]
    for node in ast.walk(tree):
        comment = getattr(node, "type_comment", None)
        if comment:
            expressions.append(ast.parse(comment, mode="eval"))
        if isinstance(node, ast.Constant) and isinstance(node.value, str) and node.value.isidentifier():
            expressions.append(ast.parse(node.value, mode="eval"))  # a quoted forward reference
    missing = set()
    for expression in expressions:
        for node in ast.walk(expression):
            if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load) and node.id not in defined:
                missing.add(node.id)
            if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and node.value.id in modules:
                if not hasattr(modules[node.value.id], node.attr):
                    missing.add(f"{node.value.id}.{node.attr}")
    return missing


@pytest.mark.parametrize("path", sorted(MODULES))
def test_type_stubs_name_only_what_exists(path):
    module = importlib.import_module(path)
    stub = os.path.join(os.path.dirname(module.__file__), path.rsplit(".", 1)[-1] + ".pyi")
    with open(stub, encoding="utf-8") as f:
        text = f.read()
    ours = {"host": importlib.import_module("morvela.host"), "gyrell": importlib.import_module("morvela.widgets.gyrell")}
    assert _names_a_stub_leaves_undefined(text, ours) == set()
