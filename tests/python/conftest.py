"""Fixtures of the Python module tests: one QApplication for the session and a host window with a layout."""

import gc
import os
import sys

import pytest
from PyQt6 import sip
from PyQt6.QtWidgets import QApplication, QVBoxLayout, QWidget

import morvela
from helpers import SignalRecorder, show_in


def pytest_report_header(config):
    return f"morvela package: {os.path.dirname(morvela.__file__)}"


@pytest.fixture(scope="session")
def qapp():
    app = QApplication.instance() or QApplication(sys.argv[:1])
    yield app


@pytest.fixture
def host_window(qapp):
    """A top-level host window with a vertical layout; deleted (with everything in it) after the test."""
    window = QWidget()
    window.setWindowTitle("morvela python test")
    layout = QVBoxLayout(window)
    layout.setContentsMargins(0, 0, 0, 0)
    yield window, layout
    if not sip.isdeleted(window):
        window.close()
        sip.delete(window)
    qapp.processEvents()
    gc.collect()


@pytest.fixture
def recorder():
    """SignalRecorder(obj, *signal_names): records each emission as (name, *args)."""
    return SignalRecorder


@pytest.fixture
def viewer(host_window):
    """A Vistora shown in the host window's layout, its view bound, with a geometry manager connected to its four
    handlers and a 100-unit box from the origin framed by the camera."""
    from morvela.host import InMemoryGeometryManager
    from morvela.widgets.vistora import Vistora

    window, layout = host_window
    widget = Vistora()
    show_in(window, layout, widget)
    manager = InMemoryGeometryManager(widget)
    manager.shape_created.connect(widget.on_shape_created)
    manager.shape_updated.connect(widget.on_shape_updated)
    manager.shape_removed.connect(widget.on_shape_removed)
    manager.all_cleared.connect(widget.on_all_cleared)
    widget.manager = manager
    widget.box_id = manager.add_box(100, 100, 100, shape_id="box")
    widget.fit_all()
    yield widget
