"""The installed distribution as Python's tooling sees it: morvela-<version>.dist-info beside the package, its
version the CMake project's and morvela.__version__, its metadata, and a RECORD that matches the files."""

import base64
import hashlib
import json
import os
import re
import subprocess
import sys

import pytest

import morvela


def _project_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.MULTILINE)
    assert match, "CMakeCache.txt has no CMAKE_PROJECT_VERSION"
    return match.group(1)


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """(site directory, project version) of the python component installed into a fresh prefix."""
    build = os.environ.get("MORVELA_BUILD_DIR")
    if not build:
        pytest.skip("MORVELA_BUILD_DIR names the build tree to install from (CTest sets it)")
    prefix = tmp_path_factory.mktemp("dist") / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix), "--component", "python"], check=True,
                   capture_output=True)
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "dist-packages"
    return site, _project_version(build)


def _run(site, code, *args):
    """Runs python code with only the installed site on the path; returns its stdout."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(site)
    result = subprocess.run([sys.executable, *(["-c", code] if code else []), *args], capture_output=True, text=True,
                            env=env, cwd=site.parent, timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_build_tree_version_is_the_project_version():
    build = os.environ.get("MORVELA_BUILD_DIR")
    if not build:
        pytest.skip("MORVELA_BUILD_DIR names the build tree (CTest sets it)")
    assert morvela.__version__ == _project_version(build)


def test_one_dist_info_of_the_project_version_sits_beside_the_package(installed):
    site, version = installed
    assert sorted(p.name for p in site.glob("*.dist-info")) == [f"morvela-{version}.dist-info"]
    dist_info = site / f"morvela-{version}.dist-info"
    assert sorted(p.name for p in dist_info.iterdir()) == ["INSTALLER", "METADATA", "RECORD"]


def test_importlib_metadata_knows_version_name_summary_and_requirement(installed):
    site, version = installed
    out = _run(site, "import importlib.metadata as md, json, morvela\n"
                     "m = md.metadata('morvela')\n"
                     "print(json.dumps({'version': md.version('morvela'), 'module': morvela.__version__,\n"
                     "    'name': m['Name'], 'summary': m['Summary'], 'metadata': m['Metadata-Version'],\n"
                     "    'requires': md.requires('morvela'), 'file': morvela.__file__}))\n")
    info = json.loads(out)
    assert info["version"] == info["module"] == version
    assert info["file"].startswith(str(site)), "the installed package, not the build tree's, was imported"
    assert info["name"] == "morvela"
    assert "OpenCASCADE" in info["summary"] and "widgets" in info["summary"], info["summary"]
    assert info["metadata"] == "2.1"
    assert info["requires"] == ["PyQt6"]


def test_record_lists_every_installed_file_with_its_hash(installed):
    site, version = installed
    listed = {}
    with open(site / f"morvela-{version}.dist-info" / "RECORD", encoding="utf-8") as f:
        for line in f.read().splitlines():
            path, digest, size = line.split(",")
            listed[path] = (digest, size)

    on_disk = {str(p.relative_to(site)) for p in (site / "morvela").rglob("*")
               if p.is_file() and "__pycache__" not in p.parts}
    package_entries = {p for p in listed if p.startswith("morvela/")}
    assert package_entries == on_disk
    assert {"morvela/__init__.py", "morvela/_version.py", "morvela/host.pyi"} <= package_entries
    assert any(re.fullmatch(r"morvela/widgets/vistora\.cpython-.*\.so", p) for p in package_entries)
    assert listed[f"morvela-{version}.dist-info/RECORD"] == ("", "")
    for path, (digest, size) in listed.items():
        if path.endswith("/RECORD"):
            continue
        data = (site / path).read_bytes()
        expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert (digest, size) == (f"sha256={expected}", str(len(data))), path


def test_pip_shows_the_package(installed):
    site, version = installed
    if subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode != 0:
        pytest.skip(f"{sys.executable} has no pip")
    fields = dict(line.split(": ", 1) for line in _run(site, None, "-m", "pip", "show", "morvela").splitlines()
                  if ": " in line)
    assert fields["Name"] == "morvela"
    assert fields["Version"] == version
    assert fields["Requires"] == "PyQt6"
    assert fields["Location"] == str(site)
