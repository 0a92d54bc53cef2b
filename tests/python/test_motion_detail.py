"""The viewer's motion detail from Python: MotionDetail as a value record (keywords, fields, equality, repr, copies),
Vistora.set_motion_detail and get_motion_detail reading back what was set, and settings the viewer cannot use
raising ValueError with the reason while the settings in use stay."""

import copy
import math
import pickle

import pytest

from morvela.host import MotionDetail
from morvela.widgets.vistora import Vistora

FIELDS = ("frame_budget_ms", "largest_culled_px", "smallest_scene", "still_delay_ms")
# A detail unlike the defaults in every field, so that "kept" and "reset to the defaults" read differently.
CHANGED = MotionDetail(frame_budget_ms=12.5, largest_culled_px=7.25, smallest_scene=3, still_delay_ms=80)


@pytest.fixture
def widget(host_window):
    """A viewer inside the host window (deleted with it)."""
    window, _ = host_window
    return Vistora(window)


def fields(detail):
    return tuple(getattr(detail, name) for name in FIELDS)


# ---- The record ------------------------------------------------------------------------------------------------

def test_keywords_and_positions_build_the_same_record():
    by_keyword = MotionDetail(still_delay_ms=80, smallest_scene=3, largest_culled_px=7.25, frame_budget_ms=12.5)
    assert fields(by_keyword) == (12.5, 7.25, 3, 80)
    assert fields(MotionDetail(12.5, 7.25, 3, 80)) == (12.5, 7.25, 3, 80)
    assert by_keyword == CHANGED
    assert isinstance(by_keyword.smallest_scene, int) and isinstance(by_keyword.still_delay_ms, int)


def test_a_keyword_left_out_keeps_its_default():
    default = MotionDetail()
    for name, value in zip(FIELDS, fields(CHANGED)):
        detail = MotionDetail(**{name: value})
        assert getattr(detail, name) == value
        assert [getattr(detail, other) for other in FIELDS if other != name] == \
               [getattr(default, other) for other in FIELDS if other != name]


def test_fields_can_be_assigned():
    detail = MotionDetail()
    for name, value in zip(FIELDS, fields(CHANGED)):
        setattr(detail, name, value)
    assert detail == CHANGED


def test_records_are_equal_exactly_when_every_field_is():
    assert MotionDetail() == MotionDetail()
    assert not MotionDetail() != MotionDetail()
    for name, value in zip(FIELDS, fields(CHANGED)):
        changed = MotionDetail(**{name: value})
        assert changed != MotionDetail(), name
        assert not changed == MotionDetail(), name
    assert MotionDetail(frame_budget_ms=math.nan) != MotionDetail(frame_budget_ms=math.nan)  # as C++ compares


def test_repr_names_every_field_and_rebuilds_the_record():
    text = repr(CHANGED)
    assert text == ("MotionDetail(frame_budget_ms=12.5, largest_culled_px=7.25, smallest_scene=3, "
                    "still_delay_ms=80)")
    assert eval(text, {"MotionDetail": MotionDetail}) == CHANGED  # noqa: S307
    assert eval(repr(MotionDetail()), {"MotionDetail": MotionDetail}) == MotionDetail()  # noqa: S307


def test_copies_are_equal_and_independent():
    for made in (copy.copy(CHANGED), copy.deepcopy(CHANGED), pickle.loads(pickle.dumps(CHANGED)),
                 MotionDetail(CHANGED)):
        assert type(made) is MotionDetail
        assert made == CHANGED
        made.smallest_scene += 1
        assert made != CHANGED
        assert CHANGED.smallest_scene == 3


# ---- The viewer ------------------------------------------------------------------------------------------------

def test_the_viewer_starts_with_the_records_defaults(widget):
    # The record's Python defaults are the C++ ones the viewer starts with.
    assert widget.get_motion_detail() == MotionDetail()


def test_the_defaults_round_trip(widget):
    start = widget.get_motion_detail()
    widget.set_motion_detail(start)
    assert widget.get_motion_detail() == start
    widget.set_motion_detail(MotionDetail())
    assert widget.get_motion_detail() == MotionDetail()


def test_a_changed_detail_is_read_back(widget):
    widget.set_motion_detail(CHANGED)
    assert widget.get_motion_detail() == CHANGED
    assert fields(widget.get_motion_detail()) == (12.5, 7.25, 3, 80)
    widget.set_motion_detail(MotionDetail())
    assert widget.get_motion_detail() == MotionDetail()


def test_the_detail_read_is_a_copy(widget):
    widget.set_motion_detail(CHANGED)
    read = widget.get_motion_detail()
    read.frame_budget_ms = 99.0
    assert widget.get_motion_detail() == CHANGED
    given = MotionDetail(CHANGED)
    widget.set_motion_detail(given)
    given.still_delay_ms = 1
    assert widget.get_motion_detail() == CHANGED


@pytest.mark.parametrize("name, value", [
    ("frame_budget_ms", 0.0), ("largest_culled_px", 4096.0), ("largest_culled_px", 1e-9), ("smallest_scene", 0),
    ("smallest_scene", 2**31 - 1), ("still_delay_ms", 0), ("still_delay_ms", 60000),
])
def test_the_limits_are_taken(widget, name, value):
    detail = MotionDetail(CHANGED)
    setattr(detail, name, value)
    widget.set_motion_detail(detail)
    assert getattr(widget.get_motion_detail(), name) == value
    assert widget.get_motion_detail() == detail


@pytest.mark.parametrize("name, value, reason", [
    ("frame_budget_ms", -0.001, "frame budget"), ("frame_budget_ms", math.nan, "frame budget"),
    ("frame_budget_ms", math.inf, "frame budget"), ("frame_budget_ms", -math.inf, "frame budget"),
    ("largest_culled_px", 0.0, "largest culled size"), ("largest_culled_px", -1.0, "largest culled size"),
    ("largest_culled_px", math.nan, "largest culled size"), ("largest_culled_px", 4096.5, "largest culled size"),
    ("largest_culled_px", math.inf, "largest culled size"),
    ("smallest_scene", -1, "smallest scene"), ("smallest_scene", -2**31, "smallest scene"),
    ("still_delay_ms", -1, "still delay"), ("still_delay_ms", 60001, "still delay"),
    ("still_delay_ms", 2**31 - 1, "still delay"),
])
def test_a_refused_detail_raises_value_error_and_keeps_the_old_one(widget, name, value, reason):
    widget.set_motion_detail(CHANGED)
    refused = MotionDetail(CHANGED)
    setattr(refused, name, value)
    with pytest.raises(ValueError, match=reason):
        widget.set_motion_detail(refused)
    assert widget.get_motion_detail() == CHANGED


def test_a_refused_detail_on_a_fresh_viewer_keeps_the_defaults(widget):
    with pytest.raises(ValueError, match="still delay must be 0 to 60000 milliseconds"):
        widget.set_motion_detail(MotionDetail(still_delay_ms=-5))
    assert widget.get_motion_detail() == MotionDetail()


def test_only_a_motion_detail_is_taken(widget):
    with pytest.raises(TypeError):
        widget.set_motion_detail((40.0, 16.0, 500, 150))
    with pytest.raises(TypeError):
        widget.set_motion_detail(None)
    assert widget.get_motion_detail() == MotionDetail()
