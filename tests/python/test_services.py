"""A Python host supplying its own services through HostServices: factories called with the widget's OCC objects,
Python implementations called with the widgets' keywords, ownership passing to the widget, and failures."""

import gc

import pytest
from PyQt6 import sip
from PyQt6.QtCore import QPoint

from helpers import PythonSketchManager, click, move_with, show_in
from morvela.host import (DrawingTool, HostServices, InMemoryGeometryManager, InteractiveContext, PlaneProperties,
                          SelectionMode, SketchGridService, StandardSketchGridService, StandardSketchService,
                          StandardViewService, View, Viewer)
from morvela.widgets.plenart import Plenart, _GRID_MAJOR_ID, _GRID_MINOR_ID
from morvela.widgets.vistora import Vistora


class RecordingViewService(StandardViewService):
    """The standard view service, with display_shape taking everything but the shape by keyword only."""

    def __init__(self, view, viewer, context):
        super().__init__(view, viewer, context)
        self.displayed = []

    def display_shape(self, shape, *, shape_id, color=None, update=True, **extra):
        self.displayed.append((shape_id, color, update, extra))
        return super().display_shape(shape, shape_id, color, update, extra.get("width"))


class RecordingGridService(SketchGridService):
    """A grid service written against the interface, keyword-only where the sketch widget uses keywords."""

    def __init__(self, sketch_service):
        super().__init__()
        self.sketch_service = sketch_service
        self.standard = StandardSketchGridService()
        self.calls = []

    def create_minor_grid(self, plane, spacing, *, extent):
        self.calls.append(("minor", spacing, extent))
        return self.standard.create_minor_grid(plane, spacing, extent)

    def create_major_grid(self, plane, spacing, *, major_factor, extent):
        self.calls.append(("major", spacing, major_factor, extent))
        return self.standard.create_major_grid(plane, spacing, major_factor, extent)

    def snap_point(self, u, v, spacing):
        return (round(u / spacing) * spacing, round(v / spacing) * spacing)


class RecordingSketchService(StandardSketchService):
    def __init__(self):
        super().__init__()
        self.rectangles = []

    def create_rectangle_on_plane(self, plane, u, v, width, height, *, filled=False):
        self.rectangles.append((width > 0 and height > 0, filled))
        return super().create_rectangle_on_plane(plane, u, v, width, height, filled)


def test_viewer_builds_a_python_view_service_with_its_own_objects(host_window):
    window, layout = host_window
    made = []

    def factory(view, viewer, context):
        made.append((view, viewer, context))
        return RecordingViewService(view, viewer, context)

    services = HostServices.standard()
    services.set_view_service(factory)
    widget = Vistora(window, services)
    show_in(window, layout, widget)

    (view, viewer, context), = made
    assert isinstance(view, View) and isinstance(viewer, Viewer) and isinstance(context, InteractiveContext)
    assert (view, viewer, context) == (widget.get_view(), widget.get_viewer(), widget.get_context())
    service = widget.get_view_service()
    assert isinstance(service, RecordingViewService), "the widget hands back the host's own Python object"

    manager = InMemoryGeometryManager(widget)
    manager.shape_created.connect(widget.on_shape_created)
    box = manager.add_box(10, 10, 10, color=(1, 0, 0))
    ((shape_id, color, update, extra),) = [d for d in service.displayed if d[0] == box]
    assert (color, type(update), extra) == ((1.0, 0.0, 0.0), bool, {}), \
        "the viewer passes colour and update by keyword, and no width"
    assert widget.get_shape_info(box) is not None, "the standard part of the service really displays it"
    widget.fit_all()

    sip.delete(widget)
    gc.collect()
    assert sip.isdeleted(service), "the widget owned the service and deleted it with itself"


def test_sketch_calls_python_grid_and_sketch_services_with_keywords(host_window):
    window, layout = host_window
    grids = []
    services = HostServices.standard()
    services.set_sketch_service(RecordingSketchService)
    services.set_sketch_grid_service(lambda sketch_service: grids.append(RecordingGridService(sketch_service))
                                     or grids[-1])
    sketch = Plenart("xy", PlaneProperties(), PythonSketchManager(PlaneProperties()), window, services)
    show_in(window, layout, sketch)

    (grid,) = grids
    assert isinstance(grid.sketch_service, RecordingSketchService), "the grid factory gets the widget's sketch service"
    sketch.set_grid_spacing(20.0)
    # A view within the grid's 500 units of the origin (a wider one gets a grid grown to reach its edges).
    sketch._view_service.zoom(2.0)
    sketch.set_grid_visible(True)
    assert ("minor", 20.0, 500.0) in grid.calls and ("major", 20.0, 5, 500.0) in grid.calls
    assert sketch._view_service.get_shape_info(_GRID_MINOR_ID) is not None
    assert sketch._view_service.get_shape_info(_GRID_MAJOR_ID) is not None

    sketch.set_drawing_tool(DrawingTool.RECTANGLE)
    click(sketch, QPoint(300, 200))
    move_with(sketch, QPoint(380, 260))
    assert (True, False) in grid.sketch_service.rectangles, "the preview asks for an unfilled rectangle by keyword"


def test_absent_services_leave_the_widgets_working(host_window):
    window, layout = host_window
    services = HostServices.standard()
    services.set_selection_service(None)
    services.set_view_service(lambda view, viewer, context: None)
    assert not services.has_selection_service() and services.has_view_service()
    widget = Vistora(window, services)
    show_in(window, layout, widget, bound=False)
    assert widget.get_selection_service() is None and widget.get_view_service() is None
    assert widget.get_selection_mode() is SelectionMode.VOLUME and widget.get_shape_count() == 0
    click(widget, QPoint(100, 100))


@pytest.mark.parametrize("factory, message, printed", [
    (lambda view, viewer, context: 42,
     "the view_service factory must return a ViewService or None, not 'int'", None),
    (lambda view, viewer, context: 1 / 0, "the view_service factory raised an exception", "ZeroDivisionError"),
    (lambda: None, "the view_service factory raised an exception", "TypeError"),
])
def test_a_failing_factory_fails_the_construction(qapp, capfd, factory, message, printed):
    services = HostServices.standard()
    services.set_view_service(factory)
    with pytest.raises(RuntimeError) as error:
        Vistora(None, services)
    assert str(error.value) == message
    if printed:
        assert printed in capfd.readouterr().err, "the factory's own error is printed"


@pytest.mark.parametrize("call", [
    lambda s: s.set_view_service("not callable"),
    lambda s: s.set_selection_service(3),
    lambda s: s.set_sketch_service(),
])
def test_factories_must_be_callable_or_none(call):
    with pytest.raises(TypeError):
        call(HostServices())
