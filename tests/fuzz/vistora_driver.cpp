// Random input for the 3D viewer on the standard host, with a geometry manager connected and answered as a host
// answers it: mouse, wheel and keys near the gizmo, the shapes and the polyline vertices, and every public call
// with ordinary, extreme and non-finite arguments, unknown IDs and empty lists.
#include "random_input.h"

#include "cad_samples.h"

#include <vistora/vistora.h>

#include <host/pixels.h>
#include <host/standard.h>
#include <host/standard/file_import.h>
#include <host/standard/framed_view.h>
#include <host/transient.h>

#include <AIS_ListOfInteractive.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Graphic3d_Camera.hxx>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace morvela::fuzz {
namespace {

const QString PROBE_ID = QStringLiteral("recovery_probe");
constexpr double PROBE_VIEW_FRACTION = 0.05;  // the probe box's side / the view's height
const QSize PROBE_WINDOW(640, 480);          // a window smaller than this in either side is enlarged to it
constexpr double PROBE_MAX_COORDINATE = 1e14;  // world units; the model's shapes lie within 1e15 of the origin
constexpr double PROBE_NEAREST_OF_FAR = 0.01;  // the nearest depth of the box in perspective / the far depth
constexpr int PROBE_PLACEMENTS = 3;         // attempts to place the box within the depth range it brings about
// Shapes in front of the probe box that are hidden to reach it: shared parts added several times and imported
// assemblies stack a dozen shapes about the origin.
constexpr int PROBE_MAX_OCCLUDERS = 64;

//! A value the random source draws only as an extreme: not finite, beyond a million, or a nonzero one below a
//! millionth.
bool extreme(double v) { return !std::isfinite(v) || std::abs(v) > 1e6 || (v != 0.0 && std::abs(v) < 1e-6); }
bool extreme(const Vec3& v) { return extreme(v.x) || extreme(v.y) || extreme(v.z); }

class Viewer : public Vistora {
public:
    using Vistora::Vistora;
    using Vistora::_committed_ais;
    using Vistora::_context;
    using Vistora::_gizmo;
    using Vistora::_polyline_drawing;
    using Vistora::_polyline_edit_mode;
    using Vistora::_polyline_points;
    using Vistora::_preview_ais;
    using Vistora::_preview_rest_ais;
    using Vistora::_selected_vertex_ais;
    using Vistora::_shape_gizmo_id;
    using Vistora::_vertices_ais;
    using Vistora::_view;
    using Vistora::_view_service;
};

class VistoraDriver : public Driver {
public:
    explicit VistoraDriver(std::uint64_t seed) : Driver("vistora", seed) {
        write_samples();
        connect_host();
        show_bound(viewer_, QSize(640, 480), "the viewer");
        add_model();
        count(&viewer_, &Vistora::shape_gizmo_translated, QStringLiteral("gizmo moves"));
        count(&viewer_, &Vistora::shape_gizmo_rotated, QStringLiteral("gizmo turns"));
        count(&viewer_, &Vistora::polyline_drawing_completed, QStringLiteral("polylines drawn"));
        count(&viewer_, &Vistora::polyline_edit_completed, QStringLiteral("polyline edits"));
        count(&viewer_, &Vistora::shape_selection_changed, QStringLiteral("picks"));
        count(&viewer_, &Vistora::context_menu_requested, QStringLiteral("context menus"));
    }

protected:
    void step() override {
        const int roll = rng.integer(0, 99);
        const std::vector<QPoint> grips = gizmo_spots();
        if (roll < 12 && !grips.empty()) {
            // A drag that starts on the gizmo, as a user's does: a move, a turn or a new polyline vertex.
            const QPoint from = nudged(rng.pick(grips), rng.integer(-2, 2), rng.integer(-2, 2));
            const QPoint to = nudged(from, rng.integer(-90, 90), rng.integer(-90, 90));
            const Qt::KeyboardModifiers modifiers = rng.chance(0.2) ? Qt::ControlModifier : Qt::NoModifier;
            act(QStringLiteral("gizmo drag (%1, %2) -> (%3, %4)%5")
                    .arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y())
                    .arg(modifiers ? QStringLiteral(" with ctrl") : QString()),
                [&] { drag(&viewer_, from, to, Qt::LeftButton, modifiers); });
        } else if (roll < 55) {
            random_input(&viewer_, hot_spots());
        } else if (roll < 58) {
            random_window_change(&viewer_);
        } else {
            random_call();
        }
    }

    std::optional<QString> check() override {
        const bool polyline_mode = viewer_._polyline_drawing || viewer_._polyline_edit_mode;
        if (!polyline_mode) {
            for (const Handle(AIS_Shape)* ais : {&viewer_._preview_ais, &viewer_._preview_rest_ais, &viewer_._committed_ais,
                                                 &viewer_._vertices_ais, &viewer_._selected_vertex_ais}) {
                if (!ais->IsNull()) return QStringLiteral("a polyline presentation outlived its mode");
            }
        }
        if (viewer_._gizmo->is_dragging_axis() && viewer_._gizmo->is_dragging_ring()) {
            return QStringLiteral("the gizmo runs an axis drag and a ring drag at once");
        }
        // Transient objects the view service does not know: the gizmo's parts and the polyline presentations.
        AIS_ListOfInteractive objects;
        viewer_._context->DisplayedObjects(objects);
        AIS_ListOfInteractive erased;
        viewer_._context->ErasedObjects(erased);
        objects.Append(erased);
        int stray = 0;
        for (const Handle(AIS_InteractiveObject)& object : objects) {
            if (is_transient(object) && !viewer_._view_service->get_shape_id_for_ais_shape(object)) ++stray;
        }
        constexpr int GIZMO_OBJECTS = 8;  // trihedron, three rings, three shafts, the rotation outline
        if (!polyline_mode && !viewer_._shape_gizmo_id && stray > 0) {
            return QStringLiteral("%1 transient objects remain after every mode ended").arg(stray);
        }
        if (!polyline_mode && stray > GIZMO_OBJECTS) {
            return QStringLiteral("%1 transient objects with only the shape gizmo shown").arg(stray);
        }
        if (!viewer_._gizmo->is_visible() && !polyline_mode && stray > 0) {
            return QStringLiteral("%1 transient objects with the gizmo hidden").arg(stray);
        }
        return std::nullopt;
    }

    //! Outside the polyline modes, puts the viewer in a known state (no gizmo, selection on for whole shapes, the
    //! window shown at a usable size), shows a small box where the camera looks, and checks that a hover there
    //! finds it (shapes in front of it hidden) and a click there selects it. Then shows the hidden shapes again
    //! and takes the box away.
    bool has_probe() const override { return true; }

    std::optional<QString> probe() override {
        // A polyline mode takes clicks for its vertices: the probe waits for the next fault-prone action after it.
        if (viewer_._polyline_edit_mode || viewer_._polyline_drawing) return std::nullopt;
        viewer_.hide_shape_gizmo();
        viewer_.set_selection_enabled(true);
        SelectionService* selection = viewer_.get_selection_service();
        const SelectionMode mode = selection->get_mode();
        viewer_.set_selection_mode(SelectionMode::VOLUME);
        if (viewer_.width() < PROBE_WINDOW.width() || viewer_.height() < PROBE_WINDOW.height()) viewer_.resize(PROBE_WINDOW);
        if (viewer_.isHidden()) {
            viewer_.show();
            if (!QTest::qWaitForWindowExposed(&viewer_)) return QStringLiteral("the window shown again was never exposed");
        }
        QCoreApplication::processEvents();

        const Handle(Graphic3d_Camera)& camera = viewer_._view->Camera();
        if (!is_sound_camera(*camera)) {
            return QStringLiteral("the camera is not sound (eye (%1, %2, %3), scale %4, depth %5..%6)")
                .arg(camera->Eye().X()).arg(camera->Eye().Y()).arg(camera->Eye().Z())
                .arg(camera->Scale()).arg(camera->ZNear()).arg(camera->ZFar());
        }
        // The box goes where the camera looks, a twentieth of the view high, at a depth the camera draws (with
        // shapes far away, a perspective camera starts drawing far from the eye, and so the box goes farther); a
        // camera looking beyond the model's bounds, or too close for such a box to be told from its place in
        // doubles, frames a box at the origin instead.
        // The depth range is fitted to the scene with the box in it: a box placed outside the range it brings about
        // (OCC keeps a perspective range within a few thousand times its near end) is placed again within it.
        double side = 0.0;
        gp_Pnt centre;
        bool reframe = false;
        for (int attempt = 0; attempt < PROBE_PLACEMENTS; ++attempt) {
            const double distance = camera->Distance();
            const double depth = camera->IsOrthographic() ? distance
                                                          : std::clamp(distance, camera->ZFar() * PROBE_NEAREST_OF_FAR,
                                                                       camera->ZFar() / 2);
            side = PROBE_VIEW_FRACTION * camera->Scale() * (camera->IsOrthographic() ? 1.0 : depth / distance);
            centre = camera->Eye().Translated(gp_Vec(camera->Direction()) * depth);
            const double far_out = std::max({std::abs(centre.X()), std::abs(centre.Y()), std::abs(centre.Z()), 1.0});
            reframe = far_out > PROBE_MAX_COORDINATE || side < 1e-6 * far_out;
            if (reframe) {
                side = 10.0;
                centre = gp_Pnt(0, 0, 0);
            }
            viewer_.display_shape(BRepPrimAPI_MakeBox(gp_Pnt(centre.X() - side / 2, centre.Y() - side / 2,
                                                             centre.Z() - side / 2),
                                                      side, side, side)
                                      .Shape(),
                                  PROBE_ID, Rgb{0.9, 0.5, 0.1}, true);
            if (reframe) viewer_.fit_all();
            QCoreApplication::processEvents();
            const double placed = gp_Vec(camera->Eye(), centre).Dot(gp_Vec(camera->Direction()));
            if (reframe || (placed > camera->ZNear() && placed < camera->ZFar())) break;
        }

        const std::optional<QPointF> at = viewer_.world_to_widget(Vec3{centre.X(), centre.Y(), centre.Z()});
        const QPoint middle = at ? to_pixel(*at) : QPoint(viewer_.width() / 2, viewer_.height() / 2);
        // Shapes in front of the box are hidden one by one, as the hover finds them.
        QStringList hidden;
        std::optional<QString> hovered;
        for (int tries = 0; tries <= PROBE_MAX_OCCLUDERS; ++tries) {
            move(&viewer_, middle, Qt::NoButton, Qt::NoModifier);
            hovered = selection->get_hovered_shape_id(*viewer_._view_service);
            if (!hovered || *hovered == PROBE_ID || tries == PROBE_MAX_OCCLUDERS) break;
            viewer_.set_shape_visibility(*hovered, false);
            hidden << *hovered;
        }
        press(&viewer_, middle, Qt::LeftButton, Qt::NoModifier);
        release(&viewer_, middle, Qt::LeftButton, Qt::NoModifier);
        QStringList selected;
        for (const Handle(AIS_InteractiveObject)& object : viewer_.get_selected_shapes()) {
            selected << viewer_._view_service->get_shape_id_for_ais_shape(object).value_or(QStringLiteral("(unknown)"));
        }

        viewer_.clear_selection();
        viewer_.erase_shape(PROBE_ID);
        for (const QString& id : std::as_const(hidden)) viewer_.set_shape_visibility(id, true);
        viewer_.set_selection_mode(mode);
        QCoreApplication::processEvents();

        if (hovered != PROBE_ID) {
            return QStringLiteral("a hover at the middle of the view found %1, not the box shown there")
                .arg(hovered.value_or(QStringLiteral("nothing")));
        }
        if (selected != QStringList{PROBE_ID}) {
            return QStringLiteral("a click at the middle of the view selected [%1], not the box shown there")
                .arg(selected.join(QStringLiteral(", ")));
        }
        return std::nullopt;
    }

private:
    void connect_host() {
        QObject::connect(&model_, &GeometryManager::shape_created, &viewer_, &Vistora::on_shape_created);
        QObject::connect(&model_, &GeometryManager::shape_updated, &viewer_, &Vistora::on_shape_updated);
        QObject::connect(&model_, &GeometryManager::shape_removed, &viewer_, &Vistora::on_shape_removed);
        QObject::connect(&model_, &GeometryManager::all_cleared, &viewer_, &Vistora::on_all_cleared);
        // The host applies what the user did and keeps the gizmo on the shape, as the demo host does.
        QObject::connect(&viewer_, &Vistora::shape_gizmo_translated, &model_,
                         [this](const QString& id, double x, double y, double z) {
                             const auto placement = model_.get_placement(id);
                             const Vec3 angles = placement ? placement->second : Vec3{};
                             model_.set_placement(id, {x, y, z}, angles);
                             viewer_.show_shape_gizmo(id, x, y, z, angles.x, angles.y, angles.z);
                         });
        QObject::connect(&viewer_, &Vistora::shape_gizmo_rotated, &model_,
                         [this](const QString& id, double rx, double ry, double rz) {
                             const auto placement = model_.get_placement(id);
                             const Vec3 at = placement ? placement->first : Vec3{};
                             model_.set_placement(id, at, {rx, ry, rz});
                             viewer_.show_shape_gizmo(id, at.x, at.y, at.z, rx, ry, rz);
                         });
        QObject::connect(&viewer_, &Vistora::polyline_drawing_completed, &model_,
                         [this](const QList<Vec3>& points) { model_.add_polyline(points); });
        QObject::connect(&viewer_, &Vistora::polyline_edit_completed, &model_,
                         [this](const QString& id, const QList<Vec3>& points) { model_.set_polyline_points(id, points); });
    }

    void add_model() {
        model_.add_box(20, 20, 20);
        model_.add_sphere(8);
        model_.add_plane({0, 0, -5}, {0, 0, 1});
        model_.add_polyline({{-20, -20, 0}, {0, -25, 5}, {20, -20, 10}});
        viewer_.fit_all();
    }

    //! The gizmo's arrow tips and ring middles on screen; none while it is hidden.
    std::vector<QPoint> gizmo_spots() const {
        std::vector<QPoint> spots;
        const auto add = [&](const Vec3& world) {
            if (const auto pixel = project_to_view(viewer_._view, world)) spots.push_back(to_pixel(*pixel));
        };
        const Gyrell& gizmo = *viewer_._gizmo;
        if (gizmo.is_visible() && !viewer_._view->Window().IsNull()) {
            double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, vx = 0, vy = 0, vz = 0;
            viewer_._view->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
            viewer_._view->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
            const double len = Gyrell::TRIHEDRON_SCREEN_PX * std::hypot(x1 - x0, y1 - y0, z1 - z0);
            const Vec3& o = gizmo.origin();
            const auto at = [&](const Vec3& d, double s) { return Vec3{o.x + s * d.x, o.y + s * d.y, o.z + s * d.z}; };
            const Vec3 dirs[] = {gizmo.x_dir(), gizmo.y_dir(), gizmo.z_dir()};
            for (const Vec3& d : dirs) add(at(d, len));
            const double r = len * Gyrell::RING_RADIUS_RATIO * std::cos(M_PI / 4);
            for (int i = 0; i < 3; ++i) {
                const Vec3& a = dirs[i];
                const Vec3& b = dirs[(i + 1) % 3];
                add(Vec3{o.x + r * (a.x + b.x), o.y + r * (a.y + b.y), o.z + r * (a.z + b.z)});
            }
        }
        return spots;
    }

    //! The pixels worth aiming at: the gizmo's tips and rings, the polyline vertices, the shapes' centres.
    std::vector<QPoint> hot_spots() const {
        std::vector<QPoint> spots = gizmo_spots();
        spots.emplace_back(viewer_.width() / 2, viewer_.height() / 2);
        const auto add = [&](const Vec3& world) {
            if (const auto pixel = project_to_view(viewer_._view, world)) spots.push_back(to_pixel(*pixel));
        };
        for (const Vec3& p : viewer_._polyline_points) add(p);
        for (const QString& id : model_.shape_ids()) {
            if (const auto placement = model_.get_placement(id)) add(placement->first);
        }
        return spots;
    }

    QString random_id() {
        const QStringList ids = model_.shape_ids();
        const int roll = rng.integer(0, 9);
        if (roll < 7 && !ids.isEmpty()) return ids[rng.integer(0, int(ids.size()) - 1)];
        return roll < 9 ? QStringLiteral("no_such_shape") : QString();
    }

    Vec3 random_point(double scale = 20.0) {
        if (rng.chance(0.8)) return Vec3{rng.ordinary(-scale, scale), rng.ordinary(-scale, scale), rng.ordinary(-scale, scale)};
        return Vec3{rng.number(), rng.number(), rng.number()};
    }

    QList<Vec3> random_points() {
        QList<Vec3> points;
        const int n = rng.pick<int>({0, 1, 2, 3, 5});
        for (int i = 0; i < n; ++i) points.append(random_point());
        return points;
    }

    Rgb random_color() { return Rgb{rng.number(1.0), rng.number(1.0), rng.number(1.0)}; }

    static QString text_of(const Vec3& v) { return QStringLiteral("(%1, %2, %3)").arg(v.x).arg(v.y).arg(v.z); }

    void random_call() {
        const int roll = rng.integer(0, 115);
        if (roll < 12) {
            const QString id = random_id();
            const Vec3 t = rng.chance(0.7) ? Vec3{} : random_point();
            const Vec3 r = rng.chance(0.6) ? Vec3{} : Vec3{rng.number(180), rng.number(180), rng.number(180)};
            act(QStringLiteral("show_shape_gizmo(%1, %2, %3)").arg(id, text_of(t), text_of(r)),
                [&] { viewer_.show_shape_gizmo(id, t.x, t.y, t.z, r.x, r.y, r.z); });
        } else if (roll < 16) {
            act(QStringLiteral("hide_shape_gizmo()"), [&] { viewer_.hide_shape_gizmo(); });
        } else if (roll < 26) {
            const bool enabled = rng.chance(0.7);
            act(QStringLiteral("set_polyline_drawing(%1)").arg(enabled), [&] { viewer_.set_polyline_drawing(enabled); });
        } else if (roll < 34) {
            const QString id = random_id();
            const QList<Vec3> points = random_points();
            const bool enabled = rng.chance(0.7);
            act(QStringLiteral("set_polyline_edit(%1, %2 points, %3)").arg(id).arg(points.size()).arg(enabled),
                [&] { viewer_.set_polyline_edit(id, points, enabled); });
        } else if (roll < 40) {
            const auto mode = rng.pick<SelectionMode>(
                {SelectionMode::VOLUME, SelectionMode::SURFACE, SelectionMode::EDGE, SelectionMode::VERTEX});
            act(QStringLiteral("set_selection_mode(%1)").arg(int(mode)), [&] { viewer_.set_selection_mode(mode); });
        } else if (roll < 43) {
            const bool enabled = rng.chance(0.7);
            act(QStringLiteral("set_selection_enabled(%1)").arg(enabled), [&] { viewer_.set_selection_enabled(enabled); });
        } else if (roll < 48) {
            QStringList ids;
            for (int i = rng.integer(0, 3); i > 0; --i) ids << random_id();
            act(QStringLiteral("select_shapes([%1])").arg(ids.join(QStringLiteral(", "))), [&] {
                viewer_.select_shapes(ids);
                viewer_.get_selected_shapes();
                viewer_.get_selected_face_shapes();
            });
        } else if (roll < 50) {
            act(QStringLiteral("clear_selection()"), [&] { viewer_.clear_selection(); });
        } else if (roll < 57) {
            const QString id = random_id();
            const bool visible = rng.chance(0.5);
            act(QStringLiteral("set_shape_visibility(%1, %2)").arg(id).arg(visible), [&] {
                viewer_.set_shape_visibility(id, visible);
                viewer_.is_shape_visible(id);
                viewer_.get_shape_info(id);
                viewer_.get_all_shapes();
                viewer_.get_shape_count();
            });
        } else if (roll < 63) {
            const int which = rng.integer(0, 6);
            // Multisampling is refused beyond what the GL offers and above all slows every frame: mostly off.
            const int samples = rng.pick<int>({0, 0, 0, 0, 0, 0, -1, 2, 4, 8, 1 << 20});
            act(QStringLiteral("camera call %1").arg(which == 6 ? QStringLiteral("set_antialiasing(%1)").arg(samples)
                                                                 : QString::number(which)), [&] {
                switch (which) {
                case 6: viewer_.set_antialiasing(samples); break;
                case 0: viewer_.fit_all(); break;
                case 1: viewer_.set_projection(ViewDirection(rng.integer(0, 6))); break;
                case 2: viewer_.set_projection_type(rng.chance(0.5) ? ProjectionType::PERSPECTIVE : ProjectionType::ORTHOGRAPHIC); break;
                case 3: viewer_.set_display_mode(DisplayMode(rng.integer(0, 2))); break;
                case 4: viewer_.update_display(); break;
                default: viewer_.set_global_transparency(rng.number(1.0)); break;
                }
            });
        } else if (roll < 66) {
            const Rgb a = random_color();
            const Rgb b = random_color();
            act(QStringLiteral("background (%1, %2, %3)").arg(a.r).arg(a.g).arg(a.b), [&] {
                if (rng.chance(0.5))
                    viewer_.set_background_color(a);
                else
                    viewer_.set_background_gradient(a, b);
            });
        } else if (roll < 74) {
            const int which = rng.integer(0, 4);
            const Vec3 p = random_point();
            if (which < 4 && extreme(p)) fault_prone();  // a shape the model or the viewer may refuse
            act(QStringLiteral("model add %1 %2").arg(which).arg(text_of(p)), [&] {
                switch (which) {
                case 0: model_.add_box(p.x, p.y, p.z, random_color()); break;
                case 1: model_.add_sphere(p.x); break;
                case 2: model_.add_cylinder(p.x, p.y); break;
                case 3: model_.add_plane(p, random_point()); break;
                default: model_.add_polyline(random_points()); break;
                }
            });
        } else if (roll < 80) {
            const QString id = random_id();
            const Vec3 t = random_point();
            const Vec3 r = rng.chance(0.5) ? Vec3{} : Vec3{rng.number(180), rng.number(180), rng.number(180)};
            if (extreme(t) || extreme(r)) fault_prone();
            act(QStringLiteral("model set_placement(%1, %2, %3)").arg(id, text_of(t), text_of(r)),
                [&] { model_.set_placement(id, t, r); });
        } else if (roll < 84) {
            const QString id = random_id();
            const QList<Vec3> points = random_points();
            act(QStringLiteral("model set_polyline_points(%1, %2 points)").arg(id).arg(points.size()),
                [&] { model_.set_polyline_points(id, points); });
        } else if (roll < 88) {
            const QString id = random_id();
            act(QStringLiteral("model remove_shape(%1)").arg(id), [&] { model_.remove_shape(id); });
        } else if (roll < 92) {
            const QString id = rng.chance(0.5) ? random_id() : QStringLiteral("extra");
            const Vec3 size = random_point(30);
            act(QStringLiteral("display_shape(box %1, %2) and erase_shape").arg(text_of(size), id), [&] {
                TopoDS_Shape shape;
                try {
                    shape = BRepPrimAPI_MakeBox(size.x, size.y, size.z).Shape();
                } catch (const Standard_Failure&) {
                    fault_prone();
                    return;  // no box of that size: nothing to display
                }
                if (!viewer_.display_shape(shape, id, random_color(), rng.chance(0.5))) fault_prone();
                if (rng.chance(0.5)) viewer_.erase_shape(id);
            });
        } else if (roll < 94) {
            act(QStringLiteral("model clear() and add the model again"), [&] {
                model_.clear();
                add_model();
            });
        } else if (roll < 95) {
            fault_prone();
            act(QStringLiteral("erase_all()"), [&] { viewer_.erase_all(); });
        } else if (roll < 100) {
            if (model_.shape_ids().size() < 3) {
                act(QStringLiteral("add the model again"), [&] { add_model(); });
            } else {
                act(QStringLiteral("update_display()"), [&] { viewer_.update_display(); });
            }
        } else if (roll < 104) {
            placement_burst();
        } else if (roll < 107) {
            shared_instances();
        } else if (roll < 110) {
            import_random_file();
        } else if (roll < 113) {
            product_tree_call();
        } else {
            move_about_pivot();
        }
    }

    //! What a host does with a product tree: shows, hides, selects or frames the parts below a random node (now
    //! and then with an unknown ID among them). Every tree names only shapes the model has, each in its own tree.
    void product_tree_call() {
        const QList<ProductTree> trees = model_.product_trees();
        if (trees.isEmpty()) {
            import_random_file();
            return;
        }
        const ProductTree& tree = trees.at(rng.integer(0, int(trees.size()) - 1));
        const ProductNode* node = &tree.root;
        while (!node->children.isEmpty() && rng.chance(0.6)) {
            node = &node->children.at(rng.integer(0, int(node->children.size()) - 1));
        }
        QStringList ids = node->shape_ids();
        if (rng.chance(0.2)) ids.append(QStringLiteral("no_such_shape"));
        const int which = rng.integer(0, 3);
        act(QStringLiteral("tree call %1 on %2 (%3 parts)").arg(which).arg(node->name).arg(ids.size()), [&] {
            switch (which) {
            case 0:
            case 1:
                for (const QString& id : ids) viewer_.set_shape_visibility(id, which == 0);
                break;
            case 2: viewer_.select_shapes(ids); break;
            default: viewer_.fit_shapes(ids); break;
            }
            const QStringList model_ids = model_.shape_ids();
            for (const ProductTree& each : model_.product_trees()) {
                for (const QString& id : each.root.shape_ids()) {
                    if (!model_ids.contains(id)) {
                        throw std::runtime_error(qPrintable(QStringLiteral("the tree of %1 names %2, which the model lacks")
                                                                .arg(each.path, id)));
                    }
                    const std::optional<ProductTree> owner = model_.product_tree_of(id);
                    if (!owner || owner->root != each.root) {
                        throw std::runtime_error(qPrintable(QStringLiteral("%1 is not in its own tree").arg(id)));
                    }
                }
            }
        });
    }

    //! A host's gizmo commit: a move by a delta or a turn about the shape's centre (or a random pivot). A turn about
    //! the centre keeps the centre where it was.
    void move_about_pivot() {
        const QString id = random_id();
        const bool turn = rng.chance(0.6);
        const bool about_center = rng.chance(0.7);
        const Vec3 v = random_point();
        const Vec3 angles = rng.chance(0.2) ? random_point(1e3) : Vec3{rng.number(180), rng.number(180), rng.number(180)};
        if (extreme(v) || extreme(angles)) fault_prone();
        act(QStringLiteral("model %1(%2, %3, %4)").arg(turn ? "rotate_about" : "move_by", id, text_of(v), text_of(angles)), [&] {
            if (!turn) {
                model_.move_by(id, v);
                return;
            }
            const std::optional<Vec3> center = model_.get_center(id);
            const Vec3 pivot = about_center && center ? *center : v;
            if (!model_.rotate_about(id, pivot, angles) || !about_center || !center || extreme(*center)) return;
            const Vec3 after = *model_.get_center(id);
            const double scale = 1.0 + std::abs(center->x) + std::abs(center->y) + std::abs(center->z);
            if (std::abs(after.x - center->x) + std::abs(after.y - center->y) + std::abs(after.z - center->z) > 1e-6 * scale) {
                throw std::runtime_error(qPrintable(QStringLiteral("a turn about the centre moved it from %1 to %2")
                                                        .arg(text_of(*center), text_of(after))));
            }
        });
    }

    //! Several placements of one shape in a row, as a host moving it does: only its instance's transformation
    //! changes. Mostly all in one event-loop turn, sometimes one turn each.
    void placement_burst() {
        const QString id = random_id();
        const int n = rng.integer(2, 8);
        const bool turn_each = rng.chance(0.3);
        std::vector<std::pair<Vec3, Vec3>> placements;
        for (int i = 0; i < n; ++i) {
            const Vec3 t = random_point();
            const Vec3 r = rng.chance(0.3) ? Vec3{} : Vec3{rng.number(180), rng.number(180), rng.number(180)};
            if (extreme(t) || extreme(r)) fault_prone();
            placements.emplace_back(t, r);
        }
        act(QStringLiteral("model set_placement(%1) %2 times%3, last %4, %5")
                .arg(id).arg(n).arg(turn_each ? QStringLiteral(" a turn apart") : QString())
                .arg(text_of(placements.back().first), text_of(placements.back().second)),
            [&] {
                for (const auto& [t, r] : placements) {
                    model_.set_placement(id, t, r);
                    if (turn_each) QCoreApplication::processEvents();
                }
            });
    }

    //! The same part added several times: instances sharing one presentation, each placed apart.
    void shared_instances() {
        const int n = rng.integer(2, 4);
        const bool one_color = rng.chance(0.6);
        const Rgb color = random_color();
        act(QStringLiteral("model add_shape(shared part) %1 times%2").arg(n).arg(one_color ? QStringLiteral(" in one colour") : QString()),
            [&] {
                for (int i = 0; i < n; ++i) {
                    const std::optional<QString> id =
                        model_.add_shape(shared_part_, ShapeType::OTHER, one_color ? color : random_color());
                    if (id && rng.chance(0.7)) model_.set_placement(*id, random_point(40), {0, 0, rng.ordinary(-180, 180)});
                }
            });
    }

    //! Imports a file: the sample STEP assembly or BREP part, or one that must be refused with FileImportError
    //! while adding nothing (a STEP file cut short, garbage under a STEP name, an empty file, a missing one, an
    //! unknown suffix). A BREP file cut short may be read or refused, but only as a FileImportError.
    void import_random_file() {
        const int kind = rng.integer(0, 7);
        QString path;
        QString what;
        bool must_fail = true;
        switch (kind) {
        case 0:
            path = files_.filePath(rng.chance(0.5) ? QStringLiteral("assembly.step") : QStringLiteral("nested.step"));
            what = QStringLiteral("the sample STEP product %1").arg(QFileInfo(path).fileName());
            must_fail = false;
            break;
        case 1:
            path = files_.filePath(QStringLiteral("part.brep"));
            what = QStringLiteral("the sample BREP part");
            must_fail = false;
            break;
        case 2: {
            const int cut = rng.integer(0, int(step_terminator_at_) - 1);
            path = write_file(QStringLiteral("cut.step"), step_bytes_.left(cut));
            what = QStringLiteral("the STEP assembly cut at byte %1 of %2").arg(cut).arg(step_bytes_.size());
            break;
        }
        case 3: {
            QByteArray garbage = rng.chance(0.5) ? QByteArray("ISO-10303-21;\nHEADER;\n") : QByteArray();
            for (int i = rng.integer(0, 2000); i > 0; --i) garbage.append(char(rng.integer(0, 255)));
            path = write_file(QStringLiteral("garbage.step"), garbage);
            what = QStringLiteral("%1 bytes of garbage under a STEP name").arg(garbage.size());
            break;
        }
        case 4:
            path = write_file(QStringLiteral("empty.stp"), QByteArray());
            what = QStringLiteral("an empty STEP file");
            break;
        case 5:
            path = files_.filePath(QStringLiteral("no_such_file.step"));
            what = QStringLiteral("a missing file");
            break;
        case 6:
            path = write_file(QStringLiteral("assembly.txt"), step_bytes_);
            what = QStringLiteral("the STEP assembly under an unknown suffix");
            break;
        default: {
            const int cut = rng.integer(0, int(brep_bytes_.size()) - 1);
            path = write_file(QStringLiteral("cut.brep"), brep_bytes_.left(cut));
            what = QStringLiteral("the BREP part cut at byte %1 of %2").arg(cut).arg(brep_bytes_.size());
            must_fail = false;
            break;
        }
        }
        act(QStringLiteral("model import_file(%1)").arg(what), [&] {
            const QStringList before = model_.shape_ids();
            QStringList added;
            bool refused = false;
            try {
                added = model_.import_file(path);
            } catch (const FileImportError&) {
                refused = true;
            }
            if (refused && model_.shape_ids() != before) {
                throw std::runtime_error("a refused import changed the model's shapes");
            }
            if (must_fail && !refused) {
                throw std::runtime_error(qPrintable(QStringLiteral("%1 was imported: %2 shapes added").arg(what).arg(added.size())));
            }
            if (kind <= 1 && added.isEmpty()) throw std::runtime_error("a sample file added no shape");
        });
    }

    QString write_file(const QString& name, const QByteArray& bytes) {
        const QString path = files_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            throw std::runtime_error(qPrintable(QStringLiteral("cannot write %1").arg(path)));
        }
        return path;
    }

    //! Writes the sample files the imports read, and keeps their bytes for the cut copies.
    void write_samples() {
        if (!files_.isValid()) throw std::runtime_error("no temporary folder for the sample files");
        testing::cad_samples::write_assembly_step(files_.filePath(QStringLiteral("assembly.step")));
        testing::cad_samples::write_part_brep(files_.filePath(QStringLiteral("part.brep")));
        testing::cad_samples::write_colour_test_product_step(files_.filePath(QStringLiteral("nested.step")));
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("assembly.step"), &step_bytes_},
                                          std::pair{QStringLiteral("part.brep"), &brep_bytes_}}) {
            QFile file(files_.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read a written sample file");
            *bytes = file.readAll();
        }
        step_terminator_at_ = step_bytes_.lastIndexOf("END-ISO-10303-21");
        if (step_terminator_at_ <= 0 || brep_bytes_.isEmpty()) throw std::runtime_error("unexpected sample files");
    }

    InMemoryGeometryManager model_;
    Viewer viewer_;
    const TopoDS_Shape shared_part_ = BRepPrimAPI_MakeBox(12, 6, 4).Shape();
    QTemporaryDir files_;
    QByteArray step_bytes_;
    QByteArray brep_bytes_;
    qsizetype step_terminator_at_ = 0;
};

}  // namespace

std::unique_ptr<Driver> make_vistora_driver(std::uint64_t seed) { return std::make_unique<VistoraDriver>(seed); }

}  // namespace morvela::fuzz
