// Random input for the gizmo on its own view: its public operations with ordinary, extreme and non-finite frames,
// pointer operations at pixels near its tips and rings and at the ends of int, and camera changes between them.
#include "random_input.h"

#include <gyrell/gyrell.h>

#include <host/pixels.h>
#include <host/transient.h>

#include "occ_view.h"

#include <AIS_ListOfInteractive.hxx>
#include <AIS_Shape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Graphic3d_Camera.hxx>
#include <Graphic3d_ZLayerId.hxx>

#include <cmath>
#include <limits>

namespace morvela::fuzz {
namespace {

// Drives a Gyrell gizmo on an offscreen view that holds one box, choosing at random each step
// between a pointer action, a camera change followed by a refresh, and a direct public call.
// Pointer positions come from hot_spots, which projects the gizmo's arrow tips and ring midpoints
// into pixels, so half the pointer actions land on or one pixel off a hit area. check counts the
// transient presentations the context holds and tests invariants tied to hiding and dragging.
// probe_gizmo resets the gizmo, shows it at the camera centre and walks out along each projected
// axis until a hover names that arrow, then presses and drags to confirm the arrow moves. Actions
// built from values outside the ordinary range are marked fault_prone before they run.
constexpr int PROBE_FIRST_PX = 4;   // where the walk out along an arrow starts, from the origin
constexpr int PROBE_LAST_PX = 160;  // beyond the tip at any ratio the view gives
constexpr int PROBE_STEP_PX = 2;
constexpr int PROBE_DRAG_PX = 25;

QString text_of(const Vec3& v) { return QStringLiteral("(%1, %2, %3)").arg(v.x).arg(v.y).arg(v.z); }

// Seventeen significant digits let each double be read back to the same value, unlike text_of,
// which keeps the default precision of QString::arg and is only for action labels.
QString exact_text_of(const gp_XYZ& v) {
    return QStringLiteral("(%1, %2, %3)").arg(v.X(), 0, 'g', 17).arg(v.Y(), 0, 'g', 17).arg(v.Z(), 0, 'g', 17);
}

// Enough of the camera to set it up again in a fixed case.
QString camera_text(const Handle(V3d_View)& view) {
    const Handle(Graphic3d_Camera)& camera = view->Camera();
    return QStringLiteral("camera %1, eye %2, centre %3, up %4, scale %5, fovy %6")
        .arg(camera->IsOrthographic() ? QStringLiteral("orthographic") : QStringLiteral("perspective"))
        .arg(exact_text_of(camera->Eye().XYZ()), exact_text_of(camera->Center().XYZ()),
             exact_text_of(camera->Up().XYZ()))
        .arg(camera->Scale(), 0, 'g', 17)
        .arg(camera->FOVy());
}

class GyrellDriver : public Driver {
public:
    // Sets up a shaded 20-unit box centred on the origin, an axonometric projection and a fit with
    // a 0.2 margin, then redraws so the view is drawn before any pointer action. It also hooks
    // four of the gizmo's signals to counters under the given labels.
    explicit GyrellDriver(std::uint64_t seed) : Driver("gyrell", seed), gizmo_(view_.context(), view_.view()) {
        // The arguments are display mode AIS_Shaded, selection mode 0 and no immediate viewer
        // update; the Redraw below draws it.
        view_.context()->Display(new AIS_Shape(BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, -10), 20, 20, 20).Shape()),
                                 AIS_Shaded, 0, false);
        view_.view()->SetProj(V3d_XposYnegZpos);
        view_.view()->FitAll(0.2, false);
        view_.view()->Redraw();
        count(&gizmo_, &Gyrell::axis_drag_committed, QStringLiteral("axis drags"));
        count(&gizmo_, &Gyrell::ring_drag_committed, QStringLiteral("ring drags"));
        count(&gizmo_, &Gyrell::drag_cancelled, QStringLiteral("cancelled drags"));
        count(&gizmo_, &Gyrell::hover_changed, QStringLiteral("hover changes"));
    }

protected:
    // Rolls 0–54 give pointer actions (55%), 55–64 camera changes (10%) and 65–99 direct calls
    // (35%).
    void step() override {
        const int roll = rng.integer(0, 99);
        if (roll < 55) {
            pointer();
        } else if (roll < 65) {
            camera();
        } else {
            call();
        }
    }

    // Every object tagged as transient counts, whether displayed or erased. With the gizmo hidden
    // there must be none, the two kinds of drag must never be active together, and the count may
    // not exceed 7, or 8 during a ring drag. For example, 8 objects pass during a ring drag and
    // fail at any other time.
    std::optional<QString> check() override {
        AIS_ListOfInteractive objects;
        view_.context()->DisplayedObjects(objects);
        AIS_ListOfInteractive erased;
        view_.context()->ErasedObjects(erased);
        // Erased objects stay in the context, so a hide that only erased the gizmo's parts would
        // still fail the first test.
        objects.Append(erased);
        int transient = 0;
        for (const Handle(AIS_InteractiveObject)& object : objects) transient += is_transient(object) ? 1 : 0;
        if (!gizmo_.is_visible() && transient > 0) {
            return QStringLiteral("%1 gizmo objects remain after hide").arg(transient);
        }
        if (gizmo_.is_dragging_axis() && gizmo_.is_dragging_ring()) {
            return QStringLiteral("an axis drag and a ring drag at once");
        }
        const int limit = gizmo_.is_dragging_ring() ? 8 : 7;  // the rotation outline only during a ring drag
        if (transient > limit) return QStringLiteral("%1 gizmo objects, at most %2 expected").arg(transient).arg(limit);
        return std::nullopt;
    }

    bool has_probe() const override { return true; }
    // The probe itself is the free function probe_gizmo, which is given this driver's gizmo and
    // view.
    std::optional<QString> probe() override { return probe_gizmo(gizmo_, view_.view()); }

private:
    //! Marks the action about to run as one that may leave the gizmo broken when the value is not an ordinary one.
    void fault_prone_unless(bool ordinary) {
        if (!ordinary) fault_prone();
    }

    // True only when every coordinate is finite and below 1e6 in magnitude. For example, (1e6, 0,
    // 0) and (NaN, 0, 0) are both not ordinary.
    static bool ordinary(const Vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::abs(v.x) < 1e6 &&
               std::abs(v.y) < 1e6 && std::abs(v.z) < 1e6;
    }

    // Three times in four the origin lies in the cube from -15 to 15. Otherwise it is built from
    // three rng.number values, and the action is marked fault-prone only if that origin fails
    // ordinary().
    Vec3 random_origin() {
        if (rng.chance(0.75)) return Vec3{rng.ordinary(-15, 15), rng.ordinary(-15, 15), rng.ordinary(-15, 15)};
        const Vec3 origin{rng.number(), rng.number(), rng.number()};
        fault_prone_unless(ordinary(origin));
        return origin;
    }

    //! The world axes, a turned unit frame, or three random (possibly degenerate or non-finite) directions.
    std::array<Vec3, 3> random_frame() {
        // Rolls 0–3 give the world axes (40%), 4–7 a frame turned about Z (40%) and 8–9 random
        // vectors (20%). The random case is marked fault-prone whatever values it draws.
        const int roll = rng.integer(0, 9);
        if (roll < 4) return {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        if (roll < 8) {
            const double a = rng.ordinary(-M_PI, M_PI);
            // The first two vectors stay orthonormal and form a right-handed frame with +Z. For
            // example, a = π/2 gives x = (0, 1, 0) and y = (-1, 0, 0).
            return {Vec3{std::cos(a), std::sin(a), 0}, Vec3{-std::sin(a), std::cos(a), 0}, Vec3{0, 0, 1}};
        }
        fault_prone();
        return {Vec3{rng.number(1), rng.number(1), rng.number(1)}, Vec3{rng.number(1), rng.number(1), rng.number(1)},
                Vec3{rng.number(1), rng.number(1), rng.number(1)}};
    }

    //! The tips and ring middles of the gizmo as drawn, where presses and hovers find something.
    std::vector<QPoint> hot_spots() const {
        // The view centre is always the first spot, so the list passed to rng.pick is never empty.
        std::vector<QPoint> spots{QPoint(view_.width() / 2, view_.height() / 2)};
        double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, vx = 0, vy = 0, vz = 0;
        // Pixels (0, 0) and (1, 0) are converted to world points one pixel apart. Their distance
        // is the world length of one pixel at this projection; at 0.05 units per pixel, len is
        // 0.05 · TRIHEDRON_SCREEN_PX.
        view_.view()->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
        view_.view()->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
        const double len = Gyrell::TRIHEDRON_SCREEN_PX * std::hypot(x1 - x0, y1 - y0, z1 - z0);
        const Vec3& o = gizmo_.origin();
        const Vec3 dirs[] = {gizmo_.x_dir(), gizmo_.y_dir(), gizmo_.z_dir()};
        // With orthonormal a and b, |a + b| = √2, so o + r(a + b) lies at len · RING_RADIUS_RATIO
        // from the origin. That puts it on the ring, halfway between the two axes at 45°.
        const double r = len * Gyrell::RING_RADIUS_RATIO * std::cos(M_PI / 4);
        for (int i = 0; i < 3; ++i) {
            const Vec3& a = dirs[i];
            // Ring i lies in the plane of axes i and (i + 1) mod 3: x-y, then y-z, then z-x.
            const Vec3& b = dirs[(i + 1) % 3];
            for (const Vec3& p : {Vec3{o.x + len * a.x, o.y + len * a.y, o.z + len * a.z},
                                  Vec3{o.x + r * (a.x + b.x), o.y + r * (a.y + b.y), o.z + r * (a.z + b.z)}}) {
                // Points for which project_to_view gives no pixel are skipped.
                if (const auto pixel = project_to_view(view_.view(), p)) spots.push_back(to_pixel(*pixel));
            }
        }
        return spots;
    }

    // With a roll of 0–9, hovers take 0–2, presses 3–4, drags 5–7, release 8 and cancel_drag 9.
    void pointer() {
        const std::vector<QPoint> spots = hot_spots();
        // Half the pointer actions land right on a hit area (or one pixel off), the rest anywhere.
        const QPoint at = rng.chance(0.5) ? nudged(rng.pick(spots), rng.integer(-1, 1), rng.integer(-1, 1))
                                          : rng.pixel(view_.size(), spots);
        const int roll = rng.integer(0, 9);
        if (roll < 3) {
            act(QStringLiteral("handle_hover(%1, %2)").arg(at.x()).arg(at.y()), [&] { gizmo_.handle_hover(at.x(), at.y()); });
        } else if (roll < 5) {
            act(QStringLiteral("handle_press(%1, %2)").arg(at.x()).arg(at.y()), [&] { gizmo_.handle_press(at.x(), at.y()); });
        } else if (roll < 8) {
            act(QStringLiteral("handle_drag(%1, %2)").arg(at.x()).arg(at.y()), [&] { gizmo_.handle_drag(at.x(), at.y()); });
        } else if (roll < 9) {
            act(QStringLiteral("handle_release()"), [&] { gizmo_.handle_release(); });
        } else {
            act(QStringLiteral("cancel_drag()"), [&] { gizmo_.cancel_drag(); });
        }
    }

    // All five changes share one action with the refresh that follows, so the label covers both.
    void camera() {
        const int which = rng.integer(0, 4);
        act(QStringLiteral("camera change %1, then refresh()").arg(which), [&] {
            const Handle(V3d_View)& view = view_.view();
            switch (which) {
            // Zoom in by 1.3 or out by 0.7; true starts a new zoom from the current scale.
            case 0: view->SetZoom(rng.chance(0.5) ? 1.3 : 0.7, true); break;
            // The Z component is at least 0.1, so the projection direction is never the zero
            // vector.
            case 1: view->SetProj(rng.ordinary(-1, 1), rng.ordinary(-1, 1), rng.ordinary(0.1, 1)); break;
            case 2:
                view->Camera()->SetProjectionType(rng.chance(0.5) ? Graphic3d_Camera::Projection_Perspective
                                                                  : Graphic3d_Camera::Projection_Orthographic);
                break;
            // Pans the view by up to 100 pixels in each direction.
            case 3: view->Pan(rng.integer(-100, 100), rng.integer(-100, 100)); break;
            default: view->FitAll(0.2, false); break;
            }
            gizmo_.refresh();
        });
    }

    // Roll bands of 0–99: show 30, hide 12, move 12, set_orientation 10, reset_orientation 6,
    // reset_frame 5, refresh 10, clear_rotation_arc 3, pixel ratio 2, snapping 2, typed text 3, z
    // layer 5.
    void call() {
        const int roll = rng.integer(0, 99);
        if (roll < 30) {
            // Origin and frame are drawn before act is called, so any fault_prone mark they set
            // applies to the show that follows.
            const Vec3 origin = random_origin();
            const auto frame = random_frame();
            act(QStringLiteral("show(%1, %2, %3, %4)").arg(text_of(origin), text_of(frame[0]), text_of(frame[1]),
                                                           text_of(frame[2])),
                [&] { gizmo_.show(origin, frame[0], frame[1], frame[2]); });
        } else if (roll < 42) {
            act(QStringLiteral("hide()"), [&] { gizmo_.hide(); });
        } else if (roll < 54) {
            const Vec3 origin = random_origin();
            act(QStringLiteral("move(%1)").arg(text_of(origin)), [&] { gizmo_.move(origin); });
        } else if (roll < 64) {
            const auto frame = random_frame();
            act(QStringLiteral("set_orientation(%1, %2, %3)").arg(text_of(frame[0]), text_of(frame[1]), text_of(frame[2])),
                [&] { gizmo_.set_orientation(frame[0], frame[1], frame[2]); });
        } else if (roll < 70) {
            act(QStringLiteral("reset_orientation()"), [&] { gizmo_.reset_orientation(); });
        } else if (roll < 75) {
            const Vec3 origin = random_origin();
            act(QStringLiteral("reset_frame(%1)").arg(text_of(origin)), [&] { gizmo_.reset_frame(origin); });
        } else if (roll < 85) {
            act(QStringLiteral("refresh()"), [&] { gizmo_.refresh(); });
        } else if (roll < 88) {
            act(QStringLiteral("clear_rotation_arc()"), [&] { gizmo_.clear_rotation_arc(); });
        } else if (roll < 90) {
            // Seven times in ten a common ratio is used, otherwise rng.number(4.0). Only ratios
            // from 0.5 to 4.0 are ordinary, so for example 0.3 or NaN marks the action
            // fault-prone.
            const double ratio = rng.chance(0.7) ? rng.pick<double>({1.0, 1.25, 1.5, 2.0, 3.0}) : rng.number(4.0);
            fault_prone_unless(ratio >= 0.5 && ratio <= 4.0);
            act(QStringLiteral("set_device_pixel_ratio(%1)").arg(ratio), [&] { gizmo_.set_device_pixel_ratio(ratio); });
        } else if (roll < 92) {
            const double translation = rng.chance(0.7) ? rng.ordinary(0.0, 10.0) : rng.number(10.0);
            const double rotation = rng.chance(0.7) ? rng.ordinary(0.0, 45.0) : rng.number(90.0);
            const bool snapping = rng.chance(0.5);
            act(QStringLiteral("set_snap_increments(%1, %2), set_snapping(%3)").arg(translation).arg(rotation).arg(snapping),
                [&] {
                    gizmo_.set_snap_increments(translation, rotation);
                    gizmo_.set_snapping(snapping);
                });
        } else if (roll < 95) {
            // Empty text, a plain integer and a plain decimal are the ordinary inputs. The rest
            // test overflow, subnormals, nan and inf, lone signs and points, a comma decimal and
            // letters.
            const QString text = rng.pick<QString>({QString(), QStringLiteral("12"), QStringLiteral("-3.5"),
                                                    QStringLiteral("1e308"), QStringLiteral("-1e308"),
                                                    QStringLiteral("1e-320"), QStringLiteral("nan"),
                                                    QStringLiteral("inf"), QStringLiteral("-"), QStringLiteral("."),
                                                    QStringLiteral("1,5"), QStringLiteral("abc")});
            fault_prone_unless(text.isEmpty() || text == QLatin1String("12") || text == QLatin1String("-3.5"));
            act(QStringLiteral("set_typed_text(\"%1\")").arg(text), [&] { gizmo_.set_typed_text(text); });
        } else {
            // One of four of the OCC predefined Z layer IDs.
            const int layer = rng.pick<int>({Graphic3d_ZLayerId_Default, Graphic3d_ZLayerId_Top,
                                             Graphic3d_ZLayerId_Topmost, Graphic3d_ZLayerId_TopOSD});
            act(QStringLiteral("set_z_layer(%1)").arg(layer), [&] { gizmo_.set_z_layer(layer); });
        }
    }

    // view_ is declared before gizmo_ so it is constructed first, because gizmo_'s constructor
    // takes view_'s context and view.
    testing::OccView view_{560, 420};
    Gyrell gizmo_;
};

}  // namespace

// Cancels any drag, clears typed text and turns snapping off, so the probe starts from the same
// state whatever the run has done.
std::optional<QString> probe_gizmo(Gyrell& gizmo, const Handle(V3d_View)& view) {
    gizmo.cancel_drag();
    gizmo.set_typed_text(QString());
    gizmo.set_snapping(false);
    gizmo.set_device_pixel_ratio(std::numeric_limits<double>::quiet_NaN());
    const gp_Pnt centre = view->Camera()->Center();
    const Vec3 origin{centre.X(), centre.Y(), centre.Z()};
    const struct {
        Vec3 direction;
        QString tag;
    } axes[] = {{Vec3{1, 0, 0}, QStringLiteral("x")}, {Vec3{0, 1, 0}, QStringLiteral("y")},
                {Vec3{0, 0, 1}, QStringLiteral("z")}};
    // Shown at the point the camera looks at with the world axes, so its origin should project
    // inside the view.
    gizmo.show(origin, axes[0].direction, axes[1].direction, axes[2].direction);
    // Delivers queued Qt events before the hovers below.
    QCoreApplication::processEvents();
    const std::optional<QPointF> from = project_to_view(view, origin);
    if (!from) return QStringLiteral("the gizmo's origin where the camera looks is not on the view");
    for (const auto& [axis, tag] : axes) {
        // A fifth of the view's height along the axis: far enough for its direction on screen to be exact.
        const double reach = 0.2 * view->Camera()->Scale();
        const std::optional<QPointF> ahead = project_to_view(
            view, Vec3{origin.x + reach * axis.x, origin.y + reach * axis.y, origin.z + reach * axis.z});
        if (!ahead) continue;
        const QPointF along = *ahead - *from;
        const double length = std::hypot(along.x(), along.y());
        // The negated test also skips a NaN length.
        if (!(length > 1e-9)) continue;  // seen end-on
        const QPointF unit = along / length;
        // The walk covers 79 positions, from 4 to 160 pixels in steps of 2.
        for (int distance = PROBE_FIRST_PX; distance <= PROBE_LAST_PX; distance += PROBE_STEP_PX) {
            const QPoint at = to_pixel(*from + unit * distance);
            // Another arrow's tip or a ring may lie on the way (an arrow seen nearly end-on has its tip by the
            // origin): the walk goes on to this arrow's own tip.
            if (gizmo.handle_hover(at.x(), at.y()) != tag) continue;
            // The press must both return true and leave the gizmo in an axis drag.
            if (!gizmo.handle_press(at.x(), at.y()) || !gizmo.is_dragging_axis()) {
                return QStringLiteral("a hover at (%1, %2) found the arrow %3 but a press there started no drag")
                    .arg(at.x())
                    .arg(at.y())
                    .arg(tag);
            }
            // The drag target lies 25 pixels further out along the same screen direction as the
            // hover.
            const QPoint to = to_pixel(*from + unit * (distance + PROBE_DRAG_PX));
            gizmo.handle_drag(to.x(), to.y());
            // The offset is read before cancel_drag ends the drag.
            const double offset = gizmo.drag_offset();
            gizmo.cancel_drag();
            // Fails on NaN, infinity or zero.
            if (!(std::isfinite(offset) && offset != 0.0)) {
                return QStringLiteral("an arrow drag of %1 pixels from (%2, %3) to (%4, %5) along %6 moved by %7; %8")
                    .arg(PROBE_DRAG_PX)
                    .arg(at.x())
                    .arg(at.y())
                    .arg(to.x())
                    .arg(to.y())
                    .arg(tag)
                    .arg(offset)
                    .arg(camera_text(view));
            }
            // The first arrow that passes ends the probe with success; the remaining axes are not
            // walked.
            return std::nullopt;
        }
    }
    // Reached only when every axis was seen end-on, could not be projected, or no hover on its
    // walk named it.
    return QStringLiteral("no arrow of the gizmo shown at %1 is found by a hover").arg(text_of(origin));
}

std::unique_ptr<Driver> make_gyrell_driver(std::uint64_t seed) { return std::make_unique<GyrellDriver>(seed); }

}  // namespace morvela::fuzz
