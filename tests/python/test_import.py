"""Importing CAD files from Python: InMemoryGeometryManager.import_file and FileImport, on files written by OCC's own
writers (the build's write_cad_samples tool): product names, instances, colours and places; the errors of bad files;
progress and cancel; paths as str or os.PathLike; readers that print nothing."""

import concurrent.futures
import errno
import math
import os
import pathlib
import subprocess
import sys

import pytest
from PyQt6.QtTest import QSignalSpy

from helpers import wait_until
from morvela.host import (CadFormat, FileImport, InMemoryGeometryManager, ShapeType, cad_file_patterns,
                          cad_format_for_path)

BRACKET = (40.0, 20.0, 10.0)        # box sides, as the tool writes them
BRACKET_COLOR = (0.80, 0.25, 0.10)
PIN_COLOR = (0.10, 0.35, 0.85)
PART_OFFSET = (5.0, 6.0, 7.0)        # where the BREP and IGES brackets sit


@pytest.fixture
def samples(tmp_path):
    build = os.environ.get("MORVELA_BUILD_DIR")
    tool = os.path.join(build or "", "bin", "write_cad_samples")
    if not build or not os.path.exists(tool):
        pytest.skip("MORVELA_BUILD_DIR names the build tree with write_cad_samples (CTest sets it)")
    subprocess.run([tool, str(tmp_path)], check=True, capture_output=True, timeout=120)
    return tmp_path


@pytest.fixture
def manager(qapp):
    m = InMemoryGeometryManager()
    m.add_box(1, 2, 3, shape_id="existing")
    created = []
    m.shape_created.connect(lambda shape_id, _shape: created.append(shape_id))
    m.created = created
    return m


def assert_close(actual, expected, tol, what):
    assert actual is not None, f"{what}: none"
    assert all(math.isclose(a, e, abs_tol=tol) for a, e in zip(actual, expected)), f"{what}: {actual} != {expected}"


def test_step_assembly_gives_named_coloured_placed_instances_that_share_geometry(manager, samples):
    ids = manager.import_file(str(samples / "assembly.step"))

    assert ids == ["Bracket", "Bracket_2", "Pin"]
    assert manager.created == ids
    assert manager.shape_ids() == ["existing"] + ids
    shapes = {i: manager.get_shape(i) for i in ids}
    assert all(s.shape_type is ShapeType.OTHER for s in shapes.values())
    assert_close(shapes["Bracket"].color, BRACKET_COLOR, 1e-3, "bracket colour")
    assert_close(shapes["Bracket_2"].color, BRACKET_COLOR, 1e-3, "second bracket colour")
    assert_close(shapes["Pin"].color, PIN_COLOR, 1e-3, "pin colour")

    # The first bracket sits at (-80, 0, 0) unturned; the second at (60, 10, 5) turned 90 degrees about z, so its
    # 40 x 20 footprint lies along y, reaching back in x by its depth.
    assert_close(shapes["Bracket"].shape.bounding_box(), (-80, 0, 0, -40, 20, 10), 1e-4, "first bracket")
    assert_close(shapes["Bracket_2"].shape.bounding_box(), (40, 10, 5, 60, 50, 15), 1e-4, "second bracket")
    assert_close(manager.get_placement("Bracket_2")[0], (60, 10, 5), 1e-6, "second bracket's placement")
    assert_close(manager.get_placement("Bracket_2")[1], (0, 0, 90), 1e-6, "second bracket's angles")
    assert shapes["Bracket"].shape.is_partner(shapes["Bracket_2"].shape), "instances of a part share geometry"
    assert not shapes["Bracket"].shape.is_partner(shapes["Pin"].shape)


def test_brep_and_iges_parts_keep_their_geometry(manager, samples):
    x, y, z = PART_OFFSET
    expected_box = (x, y, z, x + BRACKET[0], y + BRACKET[1], z + BRACKET[2])

    (brep,) = manager.import_file(str(samples / "part.brep"))
    assert brep == "part"
    assert manager.get_shape(brep).color is None
    assert_close(manager.get_shape(brep).shape.bounding_box(), expected_box, 1e-4, "BREP part")

    (iges,) = manager.import_file(str(samples / "part.iges"))
    assert iges == "Bracket"
    assert_close(manager.get_shape(iges).color, BRACKET_COLOR, 1e-3, "IGES colour")
    assert_close(manager.get_shape(iges).shape.bounding_box(), expected_box, 1e-4, "IGES part")


@pytest.mark.parametrize("name, content, error, reason", [
    ("missing.step", None, FileNotFoundError, "no such file"),
    ("folder.stp", "dir", IsADirectoryError, "directory"),
    ("empty.step", b"", ValueError, "empty"),
    ("garbage.step", b"x" * 3000, ValueError, "STEP file"),
    ("garbage.stp", b"ISO-10303-21;\nnot step at all\nEND-ISO-10303-21;\n", ValueError, "not a readable STEP file"),
    ("garbage.iges", b"z" * 800, ValueError, "not a readable IGES file"),
    ("model.obj", b"v 0 0 0\n", ValueError, "unknown file format"),
    ("truncated.step", "truncated", ValueError, "not a complete STEP file"),
], ids=lambda value: value if isinstance(value, str) and len(value) < 20 else None)
def test_bad_files_raise_naming_the_file_and_add_nothing(manager, samples, name, content, error, reason):
    path = samples / name
    if content == "dir":
        path.mkdir()
    elif content == "truncated":
        data = (samples / "assembly.step").read_bytes()
        path.write_bytes(data[: len(data) // 2])
    elif content is not None:
        path.write_bytes(content)

    with pytest.raises(error) as raised:
        manager.import_file(str(path))

    assert str(path) in str(raised.value) and reason in str(raised.value)
    if issubclass(error, OSError):
        assert raised.value.filename == str(path)
        assert raised.value.errno in (errno.ENOENT, errno.EISDIR)
    assert manager.shape_ids() == ["existing"] and manager.created == []


def test_progress_reports_and_cancels(manager, samples):
    step = str(samples / "assembly.step")
    seen = []
    manager.import_file(step, lambda fraction: seen.append(fraction))
    assert seen[0] == 0.0 and seen[-1] == 1.0 and seen == sorted(seen)
    manager.clear()
    manager.created.clear()

    reports = []
    with pytest.raises(concurrent.futures.CancelledError, match="cancelled"):
        manager.import_file(step, lambda fraction: reports.append(fraction) or len(reports) < 3)
    assert len(reports) == 3, "the read stopped at the report that asked"

    class HostGaveUp(Exception):
        pass

    def give_up(_fraction):
        raise HostGaveUp()

    with pytest.raises(HostGaveUp):
        manager.import_file(step, give_up)
    with pytest.raises(TypeError):
        manager.import_file(step, 42)
    assert manager.shape_ids() == [] and manager.created == []


def test_file_import_reads_in_the_background_and_adds_when_done(manager, samples):
    importer = FileImport(manager)
    finished = QSignalSpy(importer.finished)
    cancelled = QSignalSpy(importer.cancelled)
    failed = QSignalSpy(importer.failed)
    progress = QSignalSpy(importer.progress_changed)
    step = str(samples / "assembly.step")

    assert importer.start(step) and importer.is_running()
    assert not importer.start(step), "one read at a time"
    assert manager.created == [], "nothing is added before the read is done"
    assert wait_until(lambda: len(finished) == 1, timeout=30.0)
    assert list(finished[0]) == [step, ["Bracket", "Bracket_2", "Pin"]]
    assert manager.created == ["Bracket", "Bracket_2", "Pin"]
    assert len(progress) >= 2 and progress[len(progress) - 1][0] == 1.0

    assert importer.start(step)
    importer.cancel()
    assert wait_until(lambda: len(cancelled) == 1, timeout=30.0)
    missing = str(samples / "missing.brep")
    assert importer.start(missing)
    assert wait_until(lambda: len(failed) == 1, timeout=30.0)
    assert failed[0][0] == missing and missing in failed[0][1] and "no such file" in failed[0][1]
    assert len(manager.created) == 3 and len(finished) == 1


def test_the_formats_a_dialog_offers():
    assert cad_file_patterns() == ["*.brep", "*.brp", "*.step", "*.stp", "*.iges", "*.igs"]


# ---- Paths: str and os.PathLike --------------------------------------------------------------------------------

class HostPath:
    """A host's own path type: os.PathLike through __fspath__ only."""

    def __init__(self, path):
        self.path = None if path is None else str(path)

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("as_path", [str, lambda p: p, HostPath], ids=["str", "pathlib", "PathLike"])
def test_import_file_takes_a_str_or_a_path_object(manager, samples, as_path):
    assert manager.import_file(as_path(samples / "part.brep")) == ["part"]
    with pytest.raises(FileNotFoundError) as raised:
        manager.import_file(as_path(samples / "missing.step"))
    assert raised.value.filename == str(samples / "missing.step")


@pytest.mark.parametrize("path", [None, 42, b"part.brep", ["part.brep"], HostPath(None)])
def test_import_file_refuses_what_is_not_a_path_with_type_error(manager, path):
    with pytest.raises(TypeError):
        manager.import_file(path)
    assert manager.shape_ids() == ["existing"] and manager.created == []


def test_file_import_starts_on_a_path_object_and_refuses_none(manager, samples):
    importer = FileImport(manager)
    finished = QSignalSpy(importer.finished)
    assert importer.start(samples / "part.iges")
    assert wait_until(lambda: len(finished) == 1, timeout=30.0)
    assert list(finished[0]) == [str(samples / "part.iges"), ["Bracket"]]
    for path in (None, 3.5, b"part.iges"):
        with pytest.raises(TypeError):
            importer.start(path)
    assert not importer.is_running()


def test_the_format_of_a_path_comes_from_its_suffix(tmp_path):
    assert cad_format_for_path("a/b/model.STP") is CadFormat.STEP
    assert cad_format_for_path(pathlib.Path("part.brp")) is CadFormat.BREP
    assert cad_format_for_path(HostPath(tmp_path / "part.Iges")) is CadFormat.IGES
    assert cad_format_for_path(tmp_path / "notes.txt") is None
    assert cad_format_for_path("step") is None, "a name without a suffix"
    with pytest.raises(TypeError):
        cad_format_for_path(None)


# ---- Quiet readers ---------------------------------------------------------------------------------------------

def test_reading_iges_and_step_prints_nothing_on_standard_output(samples):
    # OCC's readers report to its messenger, which prints by default; the standard host hands those messages to
    # Qt's logging instead. A separate interpreter: pytest would capture what this one prints.
    code = ("import sys; from morvela.host import InMemoryGeometryManager; m = InMemoryGeometryManager(); "
            "ids = m.import_file(sys.argv[1]) + m.import_file(sys.argv[2]); "
            "sys.stderr.write(repr(sorted(ids)))")
    result = subprocess.run([sys.executable, "-c", code, str(samples / "part.iges"), str(samples / "assembly.step")],
                            capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    assert result.returncode == 0, result.stderr
    assert "['Bracket', 'Bracket_2', 'Bracket_3', 'Pin']" in result.stderr, "both files were read"
    assert result.stdout == ""
