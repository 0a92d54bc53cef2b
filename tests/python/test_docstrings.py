"""help() in Python reads the C++ headers' //! comments: the build copies them into the bindings' docstrings.
A walk over the modules finds every public name they define without a docstring beyond its signature, every
signal its class's docstring does not list with its arguments, and every constructor help() does not show."""

import ast
import enum
import importlib
import inspect
import os
import pydoc
import re
import types

import pytest
from PyQt6 import sip

MODULES = ["morvela.host", "morvela.widgets.gyrell", "morvela.widgets.vistora", "morvela.widgets.plenart"]

CASES = [
    ("morvela.widgets.vistora", "Vistora", "show_shape_gizmo", "XYZ Euler angles in degrees"),
    ("morvela.widgets.vistora", "Vistora", None, "logical widget pixels"),
    ("morvela.widgets.gyrell", "Gyrell", "set_snap_increments", "Refuses zero, negative or non-finite values"),
    ("morvela.widgets.plenart", "Plenart", "set_grid_spacing", "ignores spacing <= 0"),
    ("morvela.host", "InMemoryGeometryManager", "import_file", "raises OSError"),
    ("morvela.host", "InMemoryGeometryManager", "rotate_about", "the turn from its old rotation to the new one"),
    ("morvela.host", "InMemoryGeometryManager", "product_tree_of", "or None"),
    ("morvela.host", "ProductNode", "path_to", "indices of the children"),
    # A pronoun "none" stays a word; only the value becomes None.
    ("morvela.host", "ProductNode", None, "(an instance's own name where the product has none)"),
    ("morvela.widgets.vistora", "Vistora", "fit_shapes", "unknown IDs are ignored; none known does nothing"),
]


@pytest.mark.parametrize("module, cls, member, text", CASES)
def test_docstring_carries_the_header_comment_after_the_signature(module, cls, member, text):
    owner = getattr(importlib.import_module(module), cls)
    doc = (getattr(owner, member) if member else owner).__doc__ or ""
    assert text in doc, doc
    if member:
        assert doc.startswith(member + "("), "the signature comes first"
        assert "@ref" not in doc and "std::" not in doc


# ---- The walk ----------------------------------------------------------------------------------------------

def _text_beyond_signatures(doc, name):
    """The docstring without the signature lines sip writes for name (one per overload)."""
    signature = re.compile(rf"^{re.escape(name)}\(.*\)(\s*->.*)?$")
    lines = [line for line in (doc or "").splitlines() if line.strip() and not signature.match(line.strip())]
    return " ".join(lines).strip()


def _described(doc, name):
    # A few words at least: a docstring that only restates the name says nothing.
    return len(re.findall(r"[A-Za-z]{2,}", _text_beyond_signatures(doc, name))) >= 3


def _qt_names(cls):
    """Names cls has from PyQt6 (QObject, QWidget, ...): Qt documents those."""
    names = set()
    for base in cls.__mro__[1:]:
        if base.__module__.startswith("PyQt6"):
            names.update(dir(base))
    return names


def _own_members(cls):
    """(name, raw attribute) of each public member cls defines itself, Qt's inherited names left out."""
    qt = _qt_names(cls)
    return [(name, value) for name, value in vars(cls).items() if not name.startswith("_") and name not in qt]


def _signal_doc(instances, cls, name):
    """A signal's docstring lives on its bound form: bind it to an instance of cls (or of a subclass)."""
    for instance in instances:
        if isinstance(instance, cls):
            return getattr(instance, name).__doc__
    raise AssertionError(f"no instance of {cls.__name__} to read the signal {name} from")


def undocumented(modules, instances):
    """Every public name of the modules without a docstring beyond its signature, as 'module.Class.name'."""
    from PyQt6.QtCore import pyqtSignal

    missing = []
    for module in modules:
        for name, value in vars(module).items():
            if name.startswith("_") or inspect.ismodule(value):
                continue
            where = f"{module.__name__}.{name}"
            if inspect.isclass(value) and issubclass(value, enum.Enum):
                doc = value.__doc__ or ""
                if not _described(doc, name) or doc.startswith("An enumeration"):
                    missing.append(where)
                # Each value is explained in the enum's docstring.
                missing += [f"{where}.{member}" for member in value.__members__
                            if not re.search(rf"\b{member}\b", doc)]
            elif inspect.isclass(value):
                class_doc = value.__doc__ or ""
                if not _described(class_doc, name):
                    missing.append(where)
                for member, raw in _own_members(value):
                    if isinstance(raw, pyqtSignal):
                        doc = _signal_doc(instances, value, member)
                    elif type(raw).__name__ == "variabledescriptor":
                        # sip keeps no docstring for an attribute: the class's docstring names it.
                        if not re.search(rf"\b{member}\b", _text_beyond_signatures(class_doc, name)):
                            missing.append(f"{where}.{member}")
                        continue
                    elif callable(getattr(value, member)):  # sip's method descriptors are not callable
                        doc = getattr(value, member).__doc__
                    else:
                        continue
                    if not _described(doc, member):
                        missing.append(f"{where}.{member}")
            elif callable(value) and not _described(value.__doc__, name):
                missing.append(where)
    return missing


@pytest.fixture
def instances(qapp, host_window):
    """An instance of every class of the modules that declares signals (their docstrings are read bound)."""
    from morvela.host import FileImport, InMemoryGeometryManager, InMemorySketchManager, PlaneProperties
    from morvela.widgets.gyrell import Gyrell
    from morvela.widgets.plenart import Plenart
    from morvela.widgets.vistora import Vistora

    viewer = Vistora()
    geometry = InMemoryGeometryManager(viewer)
    sketch = InMemorySketchManager(PlaneProperties())
    made = [viewer, geometry, sketch, FileImport(geometry), Plenart("p", PlaneProperties(), sketch),
            Gyrell(viewer.get_context(), viewer.get_view())]
    yield made
    for instance in made:
        if isinstance(instance, Gyrell):
            del instance
        elif not sip.isdeleted(instance) and instance.parent() is None:
            instance.deleteLater()
    qapp.processEvents()


def test_every_public_name_has_a_docstring_beyond_its_signature(instances):
    modules = [importlib.import_module(name) for name in MODULES]
    assert undocumented(modules, instances) == []


def test_the_walk_finds_a_name_without_a_docstring(instances):
    # The walk judges what the bindings answer: a name whose docstring is only its signature, an enum whose
    # docstring leaves out a value and a record whose docstring leaves out a field are found.
    from morvela.host import DisplayMode, PlaneProperties, Shape

    saved = DisplayMode.__doc__
    try:
        DisplayMode.__doc__ = "How shapes are drawn: SHADED or WIREFRAME."
        missing = undocumented([importlib.import_module("morvela.host")], instances)
    finally:
        DisplayMode.__doc__ = saved
    assert "morvela.host.DisplayMode.BOTH" in missing
    assert "morvela.host.DisplayMode.SHADED" not in missing

    def bare(x):
        pass
    bare.__doc__ = "bare(x)"
    fake = types.SimpleNamespace(__name__="fake", bare=bare, Shape=Shape, PlaneProperties=PlaneProperties)
    assert undocumented([fake], instances) == ["fake.bare"]


# ---- Signals and constructors: what help() shows for a class and for an instance ------------------------------

def _signals(cls):
    """The public signals of cls that are not Qt's own (its own and those of its bases in our modules)."""
    from PyQt6.QtCore import pyqtSignal

    qt = _qt_names(cls)
    return sorted({name for klass in cls.__mro__ for name, value in vars(klass).items()
                   if not name.startswith("_") and name not in qt and isinstance(value, pyqtSignal)})


def _arguments(text):
    """The argument names of a signature's argument list 'a: T, b: List[U]' (commas inside brackets kept)."""
    names, depth, current = [], 0, ""
    for char in text + ",":
        depth += {"[": 1, "]": -1, "(": 1, ")": -1}.get(char, 0)
        if char == "," and depth == 0:
            if current.strip():
                names.append(current.split(":")[0].split("=")[0].strip())
            current = ""
        else:
            current += char
    return names


def signal_entries(doc):
    """{signal: (argument names, text)} of the signal list in a class's docstring."""
    lines = (doc or "").splitlines()
    if not any(line.startswith("Signals") for line in lines):
        return {}
    start = next(i for i, line in enumerate(lines) if line.startswith("Signals"))
    entries = {}
    for line in lines[start + 1:]:
        match = re.match(r"^(\w+)\((.*?)\)(?::\s*(.*))?$", line)
        if not match:
            break
        entries[match.group(1)] = (_arguments(match.group(2)), match.group(3) or "")
    return entries


def undocumented_signals(modules, instances):
    """'module.Class.signal' for every signal whose class's docstring does not list it with its arguments (as many
    as the signal carries, named as its bound docstring names them) and a text of its own."""
    missing = []
    for module in modules:
        for name, cls in vars(module).items():
            if name.startswith("_") or not inspect.isclass(cls) or issubclass(cls, enum.Enum):
                continue
            entries = signal_entries(cls.__doc__)
            for signal in _signals(cls):
                where = f"{module.__name__}.{name}.{signal}"
                cpp_types = re.search(r"\(?([^()]*)\)$", getattr(cls, signal).signatures[0]).group(1)
                count = len(re.findall(r"(?:[^,<]|<[^>]*>)+", cpp_types))
                bound = _signal_doc(instances, cls, signal) if any(isinstance(i, cls) for i in instances) else None
                bound_names = _arguments(re.match(rf"{signal}\((.*?)\)", bound or f"{signal}()").group(1))
                arguments, text = entries.get(signal, (None, ""))
                if (arguments is None or len(arguments) != count
                        or (bound is not None and [a for a in bound_names if a != "self"] != arguments)
                        or len(re.findall(r"[A-Za-z]{2,}", text)) < 3):
                    missing.append(where)
    return missing


def test_every_signal_is_listed_with_its_arguments_in_its_class_docstring(instances):
    modules = [importlib.import_module(name) for name in MODULES]
    assert undocumented_signals(modules, instances) == []
    # A class inherits its bases' signals, and lists them too.
    from morvela.host import InMemoryGeometryManager
    assert set(signal_entries(InMemoryGeometryManager.__doc__)) == {
        "shape_created", "shape_updated", "shape_removed", "all_cleared", "product_trees_changed"}


def test_help_shows_each_signal_for_the_class_and_for_an_instance(instances):
    from morvela.widgets.vistora import Vistora

    viewer = next(i for i in instances if isinstance(i, Vistora))
    entry = "shape_gizmo_translated(shape_id: str, x: float, y: float, z: float): An arrow drag"
    for subject in (Vistora, viewer):
        text = pydoc.render_doc(subject, renderer=pydoc.plaintext)
        assert entry in text, f"help({subject!r}) does not show the signal"
        assert "Vistora(parent: " in text, f"help({subject!r}) does not show the constructor's arguments"


def test_the_signal_walk_finds_a_signal_without_its_entry(instances):
    from PyQt6.QtCore import QObject, pyqtSignal

    class Pinger(QObject):
        """Pings.

        Signals (connect them on an instance: obj.signal.connect(slot)):
        pinged(count: int): Told each time a ping went out.
        """
        pinged = pyqtSignal(int)
        ponged = pyqtSignal(str, int)
        echoed = pyqtSignal(str)

    Pinger.__doc__ = inspect.cleandoc(Pinger.__doc__) + "\nechoed(text: str, count: int): Two arguments for one."
    fake = types.SimpleNamespace(__name__="fake", Pinger=Pinger)
    assert undocumented_signals([fake], instances) == ["fake.Pinger.echoed", "fake.Pinger.ponged"]


def _stub_constructors(module_name):
    """{class: [argument names of each __init__ overload]} from the module's type stub."""
    module = importlib.import_module(module_name)
    stub = os.path.join(os.path.dirname(module.__file__), module_name.rsplit(".", 1)[-1] + ".pyi")
    with open(stub, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    constructors = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            overloads = [[a.arg for a in n.args.args[1:]] for n in node.body
                         if isinstance(n, ast.FunctionDef) and n.name == "__init__"]
            if overloads:
                constructors[node.name] = overloads
    return constructors


@pytest.mark.parametrize("module_name", MODULES)
def test_every_constructor_is_documented_with_its_arguments(module_name):
    module = importlib.import_module(module_name)
    constructors = _stub_constructors(module_name)
    assert constructors, "the stub lists constructors"
    missing = []
    for name, overloads in constructors.items():
        doc = getattr(module, name).__doc__ or ""
        documented = [_arguments(m.group(1)) for m in re.finditer(rf"^{name}\((.*)\)$", doc, re.M)]
        missing += [f"{name}({', '.join(arguments)})" for arguments in overloads if arguments not in documented]
    assert missing == [], "constructors help() does not show"
