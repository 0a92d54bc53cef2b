// Mouse input of the gizmo: screen-space picking of tips and rings, mapping mouse motion to a distance
// or an angle, live rotation of the frame, and the drag signals.
#include <gyrell/gyrell.h>

#include "gyrell_internal.h"

#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <limits>

namespace morvela {

using namespace gyrell_detail;

// Projects the tip of each arm (origin plus the last drawn arm length along its drawn direction)
// to the screen and returns the first frame direction whose tip lies within the pick radius,
// checked in X, Y, Z order. A view conversion that fails is logged and reported as no hit.
std::optional<Vec3> Gyrell::_pick_axis_screen(int sx, int sy) const {
    if (_view.IsNull() || _trihedron.IsNull()) {
        return std::nullopt;
    }
    const double len = _trihedron_len_world;
    // The pick radius is in logical pixels and the projected points are in view pixels. For
    // example, 18 at a ratio of 2 reaches 36 view pixels.
    const double reach = TRIHEDRON_PICK_PX * device_pixel_ratio();  // view pixels
    std::optional<Vec3> hit;
    const auto failure = failure_of([&] {
        for (const Vec3* d : {&_x_dir, &_y_dir, &_z_dir}) {
            if (pixel_distance(project(_view, _origin + len * drawn_direction(*d)), QPointF(sx, sy)) <= reach) {
                hit = *d;
                return;
            }
        }
    });
    if (failure) {
        qCDebug(lcGyrell).noquote() << "_pick_axis_screen: view conversion failed\n" + *failure;
        return std::nullopt;
    }
    return hit;
}

// Samples each quarter ring and keeps the sample nearest the cursor. The first ring whose nearest
// sample is within reach returns the axis it turns about, not the two directions it spans.
std::optional<Vec3> Gyrell::_pick_ring_screen(int sx, int sy) const {
    if (_view.IsNull() || _trihedron.IsNull()) {
        return std::nullopt;
    }
    const double r = _trihedron_len_world * RING_RADIUS_RATIO;
    const double reach = TRIHEDRON_PICK_PX * device_pixel_ratio();  // view pixels
    constexpr int n_samples = 24;
    struct Ring {
        const Vec3& a;
        const Vec3& b;
        const Vec3& axis;
    };
    // Each ring runs from a to b and turns about axis. The order XY, YZ, XZ decides which ring
    // wins where two rings overlap on screen.
    const Ring rings[] = {{_x_dir, _y_dir, _z_dir}, {_y_dir, _z_dir, _x_dir}, {_x_dir, _z_dir, _y_dir}};
    std::optional<Vec3> hit;
    const auto failure = failure_of([&] {
        for (const Ring& ring : rings) {
            const Vec3 a = drawn_direction(ring.a);
            const Vec3 b = drawn_direction(ring.b);
            double best = std::numeric_limits<double>::infinity();
            for (int i = 0; i <= n_samples; ++i) {
                // Steps of 90/24 = 3.75 degrees, and i runs to 24 inclusive, so both ends of the
                // quarter circle are sampled (25 points).
                const double theta = (M_PI / 2.0) * i / n_samples;
                const Vec3 p = _origin + r * (std::cos(theta) * a + std::sin(theta) * b);
                best = std::min(best, pixel_distance(project(_view, p), QPointF(sx, sy)));
            }
            if (best <= reach) {
                hit = ring.axis;
                return;
            }
        }
    });
    if (failure) {
        qCDebug(lcGyrell).noquote() << "_pick_ring_screen: view conversion failed\n" + *failure;
        return std::nullopt;
    }
    return hit;
}

// Returns a signed distance in world units: the mouse displacement projected onto the arm's
// on-screen unit direction, times world units per view pixel. With no view, no drag axis, or a
// failed conversion, it falls back to the horizontal motion alone.
double Gyrell::_project_drag_onto_axis(int mouse_dx, int mouse_dy) const {
    const double scale = _compute_view_scale();
    if (_view.IsNull() || !_drag_axis) {
        return mouse_dx * scale;
    }
    double pixels = mouse_dx;
    const auto failure = failure_of([&] {
        const std::optional<QPointF> o = project(_view, _origin);
        const std::optional<QPointF> t = project(_view, _origin + _trihedron_len_world * drawn_direction(*_drag_axis));
        if (const std::optional<ScreenDirection> axis = screen_direction(o, t)) {
            // An arm shorter than 0.001 pixels on screen points at the viewer and has no usable
            // screen direction, so dx is used. For example, ux=1, uy=0, dx=10, dy=5 gives 10
            // pixels.
            pixels = axis->length < 0.001 ? mouse_dx : mouse_dx * axis->ux + mouse_dy * axis->uy;
        }
    });
    return (failure ? mouse_dx : pixels) * scale;
}

// Returns the angle in degrees: the displacement along the screen tangent of the ring, divided by
// that tangent's screen length. That length is the ring radius in pixels, so the quotient is in
// radians. For example, 30 pixels along a 60-pixel tangent gives 0.5 rad, about 28.6 degrees.
double Gyrell::_project_drag_onto_ring(int mouse_dx, int mouse_dy) const {
    // For example, dx = 20 view pixels at a ratio of 2 is 10 logical pixels, which gives 5
    // degrees.
    const double fallback = mouse_dx * ROTATION_DEG_PER_PX / device_pixel_ratio();  // per logical pixel
    if (_view.IsNull() || !_drag_ring_axis) {
        return fallback;
    }
    const Vec3 n = *_drag_ring_axis;
    const double r = _trihedron_len_world * RING_RADIUS_RATIO;

    std::optional<Vec3> s;
    // Takes the first saved pre-drag direction that is not within about 25.8 degrees of the axis
    // (|dot| < 0.9). Its tangent then has a usable length, and it stays fixed while the live frame
    // turns.
    for (const std::optional<Vec3>* pre : {&_pre_drag_x, &_pre_drag_y, &_pre_drag_z}) {
        if (*pre && std::abs(dot(**pre, n)) < 0.9) {
            s = **pre;
            break;
        }
    }
    if (!s) {
        return fallback;
    }
    Vec3 t = cross(n, *s);  // where a positive, right-handed rotation about n moves s
    const double t_len = length(t);
    if (t_len < 1e-10) {
        return fallback;
    }
    t = (1.0 / t_len) * t;

    double angle = fallback;
    const auto failure = failure_of([&] {
        const std::optional<ScreenDirection> tangent =
            screen_direction(project(_view, _origin), project(_view, _origin + r * t));
        if (!tangent || tangent->length < 0.001) {
            return;
        }
        const double pixels = mouse_dx * tangent->ux + mouse_dy * tangent->uy;
        angle = pixels / tangent->length * 180.0 / M_PI;
    });
    return failure ? fallback : angle;
}

void Gyrell::_apply_trisystem_rotation(double angle_deg) {
    if (!_pre_drag_x || !_drag_ring_axis) {
        return;
    }
    // Rotate the saved pre-drag frame by the total angle, so no error accumulates over a drag. A frame
    // with a zero direction cannot be rotated; it is left as it is and the redraw below reports it.
    const auto failure = failure_of([&] {
        gp_Trsf trsf;
        trsf.SetRotation(gp_Ax1(to_pnt(_origin), to_dir(*_drag_ring_axis)), angle_deg * M_PI / 180.0);
        const std::pair<const std::optional<Vec3>*, Vec3*> pairs[] = {
            {&_pre_drag_x, &_x_dir}, {&_pre_drag_y, &_y_dir}, {&_pre_drag_z, &_z_dir}};
        // Directions with no saved value keep their current value. Nothing is assigned until all
        // three are computed, so a failing conversion leaves the whole frame unchanged.
        Vec3 rotated[3] = {_x_dir, _y_dir, _z_dir};
        for (int i = 0; i < 3; ++i) {
            if (*pairs[i].first) {
                rotated[i] = to_vec(to_dir(**pairs[i].first).Transformed(trsf));
            }
        }
        _x_dir = rotated[0];
        _y_dir = rotated[1];
        _z_dir = rotated[2];
    });
    if (failure) {
        qCWarning(lcGyrell).noquote() << "_apply_trisystem_rotation: degenerate frame, not rotated:" << *failure;
    }
    // Redraws even after a failure, so the picture matches the stored frame.
    _update_trihedron();
}

bool Gyrell::handle_press(int sx, int sy) {
    if (!_is_visible) {
        return false;
    }
    // A press during a drag means the drag's release was lost (a grab taken elsewhere, synthetic input). That drag
    // is cancelled first: two drags at once would commit one on release and leave the other live, turning the
    // frame with no button held.
    cancel_drag();
    // Arrows are tried before rings, so a press near both starts a translation.
    if (const std::optional<Vec3> axis = _pick_axis_screen(sx, sy)) {
        _apply_hover(std::nullopt);
        _drag_axis = axis;
        _drag_start_x = sx;
        _drag_start_y = sy;
        _drag_last_x = sx;
        _drag_last_y = sy;
        // Clears any text typed during an earlier drag, so the new drag starts from the pointer.
        _end_precise_input();
        _drag_current_offset = 0.0;
        emit axis_drag_started(*axis);
        return true;
    }
    const std::optional<Vec3> ring_axis = _pick_ring_screen(sx, sy);
    if (!ring_axis) {
        return false;
    }
    _apply_hover(std::nullopt);
    _drag_ring_axis = ring_axis;
    _drag_start_x = sx;
    _drag_start_y = sy;
    _drag_last_x = sx;
    _drag_last_y = sy;
    _end_precise_input();
    // The saved frame is what each rotation step starts from and what cancel_drag restores.
    _pre_drag_x = _x_dir;
    _pre_drag_y = _y_dir;
    _pre_drag_z = _z_dir;
    // ring_axis is a copy of one of the live directions, so exact equality finds it; anything else
    // is named Y.
    _drag_ring_name = *ring_axis == _z_dir   ? QStringLiteral("Z")
                      : *ring_axis == _x_dir ? QStringLiteral("X")
                                             : QStringLiteral("Y");
    emit ring_drag_started(_drag_ring_name);
    return true;
}

// Emits hover_changed only when the tag differs from the one before.
std::optional<QString> Gyrell::handle_hover(int sx, int sy) {
    const std::optional<QString> tag = _get_hover_tag(sx, sy);
    const std::optional<QString> old = _hovered;
    _apply_hover(tag);
    if (tag != old) {
        emit hover_changed(tag);
    }
    return tag;
}

void Gyrell::handle_drag(int sx, int sy) {
    _drag_last_x = sx;
    _drag_last_y = sy;
    _update_drag();
}

// Works from the total displacement since the press, not from the last step, so snapping and typed
// values always apply to the whole drag.
void Gyrell::_update_drag() {
    // In doubles: the difference of two ints may not fit an int.
    const int dx = to_pixel_coordinate(double(_drag_last_x) - _drag_start_x);
    const int dy = to_pixel_coordinate(double(_drag_last_y) - _drag_start_y);
    if (_drag_axis) {
        const double offset = _drag_value(_project_drag_onto_axis(dx, dy), _snap_translation);
        _drag_current_offset = offset;
        const Vec3 preview = _origin + offset * drawn_direction(*_drag_axis);  // the offset is a distance
        emit axis_drag_updated(offset, preview);
    } else if (_drag_ring_axis) {
        const double angle = _drag_value(_project_drag_onto_ring(dx, dy), _snap_rotation_deg);
        _apply_trisystem_rotation(angle);
        _update_rotation_arc(angle);
        emit ring_drag_updated(_drag_ring_name, angle);
    }
}

void Gyrell::handle_release() {
    // A typed text that is not one number commits nothing.
    if (!_typed_text.isEmpty() && !typed_value()) {
        cancel_drag();
        return;
    }
    _end_precise_input();
    if (_drag_axis) {
        // The new origin comes from the last previewed offset; _origin itself is not moved.
        const Vec3 new_origin = _origin + _drag_current_offset * drawn_direction(*_drag_axis);
        _drag_axis.reset();
        _drag_current_offset = 0.0;
        emit axis_drag_committed(new_origin);
    } else if (_drag_ring_axis) {
        // The turned frame is copied before the drag state is cleared, and the copies are what the
        // signal carries.
        const Vec3 x = _x_dir;
        const Vec3 y = _y_dir;
        const Vec3 z = _z_dir;
        _drag_ring_axis.reset();
        _pre_drag_x.reset();
        _pre_drag_y.reset();
        _pre_drag_z.reset();
        clear_rotation_arc();
        emit ring_drag_committed(x, y, z);
    }
}

// A ring drag restores the frame only when all three pre-drag directions were saved. Then it
// redraws and emits drag_cancelled, as an axis drag does.
void Gyrell::cancel_drag() {
    _end_precise_input();
    if (_drag_ring_axis) {
        if (_pre_drag_x && _pre_drag_y && _pre_drag_z) {
            _x_dir = *_pre_drag_x;
            _y_dir = *_pre_drag_y;
            _z_dir = *_pre_drag_z;
        }
        _drag_ring_axis.reset();
        _pre_drag_x.reset();
        _pre_drag_y.reset();
        _pre_drag_z.reset();
        clear_rotation_arc();
        _update_trihedron();
        emit drag_cancelled();
    } else if (_drag_axis) {
        _drag_axis.reset();
        _drag_current_offset = 0.0;
        emit drag_cancelled();
    }
}

}  // namespace morvela
