// Random input for the sketch view on the standard host with an in-memory sketch manager and a host that answers
// the polyline dialog: mouse, wheel and keys near the shapes' control points in every tool, and every public call
// with ordinary, extreme and non-finite arguments, unknown IDs and empty lists.
#include "random_input.h"

#include <plenart/plenart.h>

#include <host/pixels.h>
#include <host/standard.h>
#include <host/transient.h>

#include <AIS_ListOfInteractive.hxx>
#include <BRepPrimAPI_MakeBox.hxx>

#include <QCoreApplication>
#include <QTest>

namespace morvela::fuzz {
namespace {

// Drives a Plenart sketch view on one plane over an in-memory sketch manager seeded with five
// shapes, one of each kind, and answers each polyline confirm request at once by confirming (80%)
// or cancelling. Each step is either random input aimed at hot spots built from the shapes'
// control points, a window change, or a random public call on the view or the manager. check reads
// the view's service after actions. It requires that the preview exists only while drawing or
// moving, that no vertex marker has an index at or past the marker count, and that every displayed
// transient object is registered with the service. Sketch makes Plenart's listed members public so
// check and hot_spots can read them.
class Sketch : public Plenart {
public:
    using Plenart::Plenart;
    using Plenart::_drawing_in_progress;
    using Plenart::_hovered_polyline_id;
    using Plenart::_move_shape_id;
    using Plenart::_vertex_marker_count;
    using Plenart::_view;
    using Plenart::_view_service;
};

// The same plane is given to the manager and to the sketch view, so both place shapes alike.
const PlaneProperties PLANE{0, 0, 0, 0, 0, 1};

class PlenartDriver : public Driver {
public:
    explicit PlenartDriver(std::uint64_t seed)
        : Driver("plenart", seed), sketch_(QStringLiteral("xy"), PLANE, &model_) {
        // The host's polyline dialog: confirmed (open or closed, filled or not) or cancelled.
        QObject::connect(&sketch_, &Plenart::polyline_confirm_requested, &sketch_, [this] {
            if (rng.chance(0.8))
                sketch_.confirm_polyline(rng.chance(0.5), rng.chance(0.5));
            else
                sketch_.cancel_polyline();
        });
        show_bound(sketch_, QSize(560, 420), "the sketch view");
        add_model();
        count(&sketch_, &Plenart::sketch_placement_requested, QStringLiteral("two-click placements"));
        count(&sketch_, &Plenart::sketch_arc_placement_requested, QStringLiteral("arcs"));
        count(&sketch_, &Plenart::sketch_polyline_placement_requested, QStringLiteral("polylines"));
        count(&sketch_, &Plenart::shape_selection_changed, QStringLiteral("picks"));
        count(&model_, &SketchManager::shape_updated, QStringLiteral("shape updates (moves among them)"));
    }

protected:
    // Rolls 0–59 give pointer and key input (60%), 60–62 window changes (3%) and the rest public
    // calls (37%).
    void step() override {
        const int roll = rng.integer(0, 99);
        if (roll < 60) {
            random_input(&sketch_, hot_spots());
        } else if (roll < 63) {
            random_window_change(&sketch_);
        } else {
            random_call();
        }
    }

    std::optional<QString> check() override {
        ViewService& view = *sketch_._view_service;
        // The preview may exist only while a drawing is in progress or a shape is being moved.
        if (view.get_shape_info(Plenart::PREVIEW_SHAPE_ID) && !sketch_._drawing_in_progress() &&
            !sketch_._move_shape_id) {
            return QStringLiteral("the preview outlived its drawing or move");
        }
        const QMap<QString, ShapeInfo> shapes = view.get_all_shapes();
        for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
            if (!it.key().startsWith(Plenart::VERTEX_MARKER_PREFIX)) continue;
            // A marker's name is the prefix followed by its index, so with a count of 3 a marker
            // numbered 3 is stale. A non-numeric suffix makes toInt return 0, which fails only
            // when the count is 0.
            const int index = it.key().mid(Plenart::VERTEX_MARKER_PREFIX.size()).toInt();
            if (index >= sketch_._vertex_marker_count) return QStringLiteral("vertex marker %1 was left behind").arg(it.key());
        }
        // Every transient presentation goes through the view service (grid, preview, markers): none of its own.
        const Handle(AIS_InteractiveContext) context = view.get_context();
        AIS_ListOfInteractive objects;
        context->DisplayedObjects(objects);
        for (const Handle(AIS_InteractiveObject)& object : objects) {
            if (is_transient(object) && !view.get_shape_id_for_ais_shape(object))
                return QStringLiteral("a transient object outside the view service's registry");
        }
        return std::nullopt;
    }

private:
    // Adds one line, rectangle, circle, arc and open polyline, then fits the view so they are all
    // on screen.
    void add_model() {
        model_.create_line({-40, -30}, {10, 20});
        model_.create_rectangle(15, -35, 30, 20);
        model_.create_circle(-20, 25, 12);
        model_.create_arc({5, 30}, {20, 42}, {35, 30});
        model_.create_sketch_polyline({{-45, 40}, {-30, 50}, {-10, 38}, {-5, 48}}, false, false);
        sketch_.fit_all();
    }

    // Line ends; all three arc points; every polyline point; for a rectangle, its corner and the
    // point half its width along u from it; for a circle, the outline point at +u. Any other kind
    // gives no points.
    QList<UV> control_points(const ShapeProperties& props) const {
        if (const auto* line = std::get_if<LineProperties>(&props)) return {line->p1, line->p2};
        if (const auto* arc = std::get_if<ArcProperties>(&props)) return {arc->start, arc->mid, arc->end};
        if (const auto* polyline = std::get_if<SketchPolylineProperties>(&props)) return polyline->points_uv;
        if (const auto* rect = std::get_if<RectangleProperties>(&props))
            return {{rect->local_u, rect->local_v}, {rect->local_u + rect->width / 2, rect->local_v}};
        if (const auto* circle = std::get_if<CircleProperties>(&props))
            return {{circle->local_u + circle->radius, circle->local_v}};
        return {};
    }

    //! The pixels worth aiming at: control points, points on the rectangles' and circles' outlines.
    std::vector<QPoint> hot_spots() const {
        // The view centre keeps the list non-empty even with no shapes.
        std::vector<QPoint> spots{QPoint(sketch_.width() / 2, sketch_.height() / 2)};
        for (const QString& id : model_.shape_ids()) {
            const std::optional<ManagedShape> shape = model_.get_shape(id);
            if (!shape) continue;
            // The plane is z = 0 with the standard u and v axes of a +Z normal: u along X, v along Y.
            for (const UV& p : control_points(shape->properties)) {
                if (const auto pixel = project_to_view(sketch_._view, Vec3{p.u, p.v, 0})) spots.push_back(to_pixel(*pixel));
            }
        }
        return spots;
    }

    // Rolls 0–6 return an existing ID when there is one, 7–8 an unknown ID and 9 an empty one.
    // With no shapes, a roll of 0–6 falls through to the unknown ID.
    QString random_id() {
        const QStringList ids = model_.shape_ids();
        const int roll = rng.integer(0, 9);
        if (roll < 7 && !ids.isEmpty()) return ids[rng.integer(0, int(ids.size()) - 1)];
        return roll < 9 ? QStringLiteral("no_such_shape") : QString();
    }

    UV random_uv() {
        // Eight times in ten the point lies within ±50; otherwise rng.number supplies it,
        // unbounded by that range.
        if (rng.chance(0.8)) return UV{rng.ordinary(-50, 50), rng.ordinary(-50, 50)};
        return UV{rng.number(), rng.number()};
    }

    ShapeProperties random_properties() {
        switch (rng.integer(0, 4)) {
        case 0: return LineProperties{random_uv(), random_uv()};
        case 1: return ArcProperties{random_uv(), random_uv(), random_uv()};
        case 2: return RectangleProperties{rng.number(50), rng.number(50), rng.number(50), rng.number(50), rng.chance(0.5)};
        case 3: return CircleProperties{rng.number(50), rng.number(50), rng.number(30), rng.chance(0.5)};
        default: {
            QList<UV> points;
            // Polylines of 0, 1, 2 or 4 points, so empty and single-point lists occur.
            for (int i = rng.pick<int>({0, 1, 2, 4}); i > 0; --i) points.append(random_uv());
            return SketchPolylineProperties{points, rng.chance(0.5), rng.chance(0.5)};
        }
        }
    }

    // Roll bands of 0–99: tool 22, confirm 4, cancel 3, grid visibility 6, snap 5, spacing 4,
    // selection mode 4, select 4, shape visibility 6, view calls 3, display 3, create 14, update
    // 8, remove 5, clear 2, erase_all 1; the last 6 refill or update.
    void random_call() {
        const int roll = rng.integer(0, 99);
        if (roll < 22) {
            // Values 0 through 6 are cast to DrawingTool.
            const auto tool = DrawingTool(rng.integer(0, 6));
            act(QStringLiteral("set_drawing_tool(%1)").arg(int(tool)), [&] { sketch_.set_drawing_tool(tool); });
        } else if (roll < 26) {
            const bool closed = rng.chance(0.5);
            const bool filled = rng.chance(0.5);
            act(QStringLiteral("confirm_polyline(%1, %2)").arg(closed).arg(filled),
                [&] { sketch_.confirm_polyline(closed, filled); });
        } else if (roll < 29) {
            act(QStringLiteral("cancel_polyline()"), [&] { sketch_.cancel_polyline(); });
        } else if (roll < 35) {
            const bool visible = rng.chance(0.6);
            act(QStringLiteral("set_grid_visible(%1)").arg(visible), [&] { sketch_.set_grid_visible(visible); });
        } else if (roll < 40) {
            const bool enabled = rng.chance(0.5);
            act(QStringLiteral("set_snap_enabled(%1)").arg(enabled), [&] { sketch_.set_snap_enabled(enabled); });
        } else if (roll < 44) {
            const double spacing = rng.chance(0.6) ? rng.ordinary(0.5, 20) : rng.number();
            act(QStringLiteral("set_grid_spacing(%1)").arg(spacing), [&] { sketch_.set_grid_spacing(spacing); });
        } else if (roll < 48) {
            const auto mode = SelectionMode(rng.integer(0, 3));
            act(QStringLiteral("set_selection_mode(%1)").arg(int(mode)), [&] { sketch_.set_selection_mode(mode); });
        } else if (roll < 52) {
            QStringList ids;
            // Zero to three IDs, which may repeat, be unknown or be empty.
            for (int i = rng.integer(0, 3); i > 0; --i) ids << random_id();
            act(QStringLiteral("select_shapes([%1])").arg(ids.join(QStringLiteral(", "))),
                [&] { sketch_.select_shapes(ids); });
        } else if (roll < 58) {
            const QString id = random_id();
            const bool visible = rng.chance(0.5);
            act(QStringLiteral("set_shape_visibility(%1, %2)").arg(id).arg(visible),
                [&] { sketch_.set_shape_visibility(id, visible); });
        } else if (roll < 61) {
            const int which = rng.integer(0, 4);
            // Six of the eleven entries are 0; -1 and 1 << 20 are the extremes.
            const int samples = rng.pick<int>({0, 0, 0, 0, 0, 0, -1, 2, 4, 8, 1 << 20});
            const double x = rng.number(600.0);
            const double y = rng.number(600.0);
            act(QStringLiteral("view call %1 (%2 samples, at %3, %4)").arg(which).arg(samples).arg(x).arg(y), [&] {
                // Values 1 and 2 fall to the default, so three of the five values call
                // update_display.
                switch (which) {
                case 0: sketch_.fit_all(); break;
                case 3: sketch_.set_antialiasing(samples); break;
                case 4:
                    // Both conversions answer none or a finite point whatever they are given.
                    if (const auto uv = sketch_.widget_to_plane(x, y)) sketch_.plane_to_widget(uv->u, uv->v);
                    sketch_.plane_to_widget(x, y);
                    break;
                default: sketch_.update_display(); break;
                }
            });
        } else if (roll < 64) {
            // Half the time the fixed ID "extra" is used instead of one from random_id.
            const QString id = rng.chance(0.5) ? random_id() : QStringLiteral("extra");
            const double size = rng.number(30);
            act(QStringLiteral("display_shape(box %1, %2) and erase_shape").arg(size).arg(id), [&] {
                TopoDS_Shape shape;
                try {
                    shape = BRepPrimAPI_MakeBox(size, size, size).Shape();
                } catch (const Standard_Failure&) {
                    return;  // no box of that size: nothing to display
                }
                // The flag and the last number are drawn when the action runs, so the label does
                // not record them.
                sketch_.display_shape(shape, id, std::nullopt, rng.chance(0.5), rng.number(3));
                // Six times in ten the shape is erased at once; otherwise it stays displayed.
                if (rng.chance(0.6)) sketch_.erase_shape(id);
            });
        } else if (roll < 78) {
            const int which = rng.integer(0, 4);
            act(QStringLiteral("model create %1").arg(which), [&] {
                switch (which) {
                case 0: model_.create_line(random_uv(), random_uv()); break;
                case 1: model_.create_rectangle(rng.number(50), rng.number(50), rng.number(40), rng.number(40)); break;
                case 2: model_.create_circle(rng.number(50), rng.number(50), rng.number(30)); break;
                case 3: model_.create_arc(random_uv(), random_uv(), random_uv()); break;
                default: {
                    QList<UV> points;
                    // Polylines of 0, 1, 2, 3 or 6 points.
                    for (int i = rng.pick<int>({0, 1, 2, 3, 6}); i > 0; --i) points.append(random_uv());
                    model_.create_sketch_polyline(points, rng.chance(0.5), rng.chance(0.5));
                }
                }
            });
        } else if (roll < 86) {
            const QString id = random_id();
            // The kind of the properties is drawn independently of the shape's kind, so an update
            // can change a shape's kind or target an unknown ID.
            const ShapeProperties props = random_properties();
            act(QStringLiteral("model update_shape(%1, random properties)").arg(id), [&] { model_.update_shape(id, props); });
        } else if (roll < 91) {
            const QString id = random_id();
            act(QStringLiteral("model remove_shape(%1)").arg(id), [&] { model_.remove_shape(id); });
        } else if (roll < 93) {
            act(QStringLiteral("model clear() and add the model again"), [&] {
                // Refilled in the same action, so this branch never leaves the model empty.
                model_.clear();
                add_model();
            });
        } else if (roll < 94) {
            act(QStringLiteral("erase_all()"), [&] { sketch_.erase_all(); });
        } else if (model_.shape_ids().size() < 3) {
            act(QStringLiteral("add the model again"), [&] { add_model(); });
        } else {
            act(QStringLiteral("update_display()"), [&] { sketch_.update_display(); });
        }
    }

    // Declared before sketch_, whose constructor takes its address, so it is constructed first.
    InMemorySketchManager model_{PLANE};
    Sketch sketch_;
};

}  // namespace

std::unique_ptr<Driver> make_plenart_driver(std::uint64_t seed) { return std::make_unique<PlenartDriver>(seed); }

}  // namespace morvela::fuzz
