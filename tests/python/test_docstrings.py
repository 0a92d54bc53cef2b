"""help() in Python reads the C++ headers' //! comments: the build copies them into the bindings' docstrings."""

import importlib

import pytest

CASES = [
    ("morvela.widgets.vistora", "Vistora", "show_shape_gizmo", "XYZ Euler angles in degrees"),
    ("morvela.widgets.vistora", "Vistora", None, "logical widget pixels"),
    ("morvela.widgets.gyrell", "Gyrell", "set_snap_increments", "Refuses zero, negative or non-finite values"),
    ("morvela.widgets.plenart", "Plenart", "set_grid_spacing", "ignores spacing <= 0"),
    ("morvela.host", "InMemoryGeometryManager", "import_file", "throws FileImportError"),
]


@pytest.mark.parametrize("module, cls, member, text", CASES)
def test_docstring_carries_the_header_comment_after_the_signature(module, cls, member, text):
    owner = getattr(importlib.import_module(module), cls)
    doc = (getattr(owner, member) if member else owner).__doc__ or ""
    assert text in doc, doc
    if member:
        assert doc.startswith(member + "("), "the signature comes first"
        assert "@ref" not in doc and "std::" not in doc
