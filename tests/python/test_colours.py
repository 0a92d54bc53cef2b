"""Colours a Python host hands over: each channel a finite number from 0 to 1. The operations that take one refuse
anything else with a ValueError naming the colour, and nothing changes: no shape is added or displayed, the
background and the highlight colours stay as they were."""

import pytest
from PyQt6.QtCore import QPoint
from PyQt6.QtWidgets import QApplication

from helpers import show_in
from morvela.host import (GradientFillMethod, InMemoryGeometryManager, InMemorySketchManager, PlaneProperties, Shape,
                          ShapeType, StandardSelectionService)
from morvela.widgets.plenart import Plenart

NAN = float("nan")
INF = float("inf")
BAD = [(2, -1, 0.5), (NAN, 0, 0), (0, INF, 0), (0, 0, -INF), (0, 0, -0.1), (1.0000001, 0, 0), [0.5, 0.5, 7]]
MESSAGE = "colour ({}): each channel must be a finite number from 0 to 1"


def named(colour):
    """The colour as the message names it: Python's shortest form of each channel, without a trailing '.0'."""
    return ", ".join(repr(float(c)).removesuffix(".0") for c in colour)


def a_box():
    manager = InMemoryGeometryManager()
    return manager.get_shape(manager.add_box(10, 20, 30)).shape


ADDS = {
    "add_box": lambda model, colour: model.add_box(1, 2, 3, color=colour),
    "add_cylinder": lambda model, colour: model.add_cylinder(1, 2, colour),
    "add_sphere": lambda model, colour: model.add_sphere(1, color=colour, shape_id="ball"),
    "add_polyline": lambda model, colour: model.add_polyline([(0, 0, 0), (1, 1, 1)], colour),
    "add_shape": lambda model, colour: model.add_shape(a_box(), ShapeType.OTHER, colour),
}


@pytest.fixture
def model(qapp):
    manager = InMemoryGeometryManager()
    manager.created = []
    manager.shape_created.connect(lambda shape_id, _shape: manager.created.append(shape_id))
    return manager


def test_the_message_names_the_colour_as_the_host_wrote_it(model):
    with pytest.raises(ValueError) as caught:
        model.add_box(1, 1, 1, color=(2, -1, 0.5))
    assert str(caught.value) == "colour (2, -1, 0.5): each channel must be a finite number from 0 to 1"


@pytest.mark.parametrize("colour", BAD)
@pytest.mark.parametrize("add", sorted(ADDS))
def test_the_model_refuses_a_colour_outside_zero_to_one_and_adds_nothing(model, add, colour):
    with pytest.raises(ValueError) as caught:
        ADDS[add](model, colour)
    assert str(caught.value) == MESSAGE.format(named(colour))
    assert model.shape_ids() == [] and model.created == []


@pytest.mark.parametrize("add", sorted(ADDS))
def test_the_limits_and_none_are_colours(model, add):
    for colour in ((0, 0, 0), (1, 1, 1), (0.25, 1, 0), None):
        shape_id = ADDS[add](model, colour)
        assert shape_id is not None
        expected = None if colour is None else tuple(float(c) for c in colour)
        assert model.get_shape(shape_id).color == expected
        model.remove_shape(shape_id)
    with pytest.raises(TypeError):
        ADDS[add](model, "red")


def background_pixel(viewer):
    viewer.update_display()
    QApplication.processEvents()
    corner = viewer.mapTo(viewer.window(), QPoint(3, 3))
    colour = viewer.window().screen().grabWindow(viewer.window().winId()).toImage().pixelColor(corner)
    return colour.red(), colour.green(), colour.blue()


def test_background_colours_outside_zero_to_one_are_refused_and_the_background_stays(viewer):
    viewer.set_background_color((1, 1, 1))
    white = background_pixel(viewer)
    for colour in BAD:
        for call in (lambda: viewer.set_background_color(colour),
                     lambda: viewer.set_background_gradient((0, 0, 0), colour),
                     lambda: viewer.set_background_gradient(colour, (0, 0, 0), GradientFillMethod.HORIZONTAL)):
            with pytest.raises(ValueError, match=r"colour \(.*\): each channel must be a finite number from 0 to 1"):
                call()
    assert background_pixel(viewer) == white, "the background changed"
    viewer.set_background_gradient((0, 0, 0), (0, 0, 0))
    assert background_pixel(viewer) == (0, 0, 0), "a colour inside the range is taken"


def test_displaying_with_a_colour_outside_zero_to_one_shows_nothing(viewer, host_window):
    window, layout = host_window
    sketch = Plenart("xy", PlaneProperties(), InMemorySketchManager(PlaneProperties()))
    show_in(window, layout, sketch)
    for widget, service in ((viewer, viewer.get_view_service()), (sketch, sketch._view_service)):
        count = service.get_shape_count()
        with pytest.raises(ValueError, match=r"colour \(1\.5, 0, 0\)"):
            widget.display_shape(a_box(), "bad", (1.5, 0, 0))
        assert service.get_shape_info("bad") is None and service.get_shape_count() == count
        assert widget.display_shape(a_box(), "good", (1, 0, 0)) == "good"
        assert service.get_shape_count() == count + 1


def test_highlight_colours_outside_zero_to_one_are_refused(viewer):
    selection = viewer.get_selection_service()
    assert isinstance(selection, StandardSelectionService)
    selection.set_highlight_colors((1, 0, 0), (0, 1, 0))
    for selected, hovered in (((1, 0, 0), (0, NAN, 0)), ((-1, 0, 0), (0, 1, 0))):
        with pytest.raises(ValueError, match="each channel must be a finite number from 0 to 1"):
            selection.set_highlight_colors(selected, hovered)

