// InMemoryGeometryManager: 3D shapes kept as unplaced base geometry plus a placement, and the model signals.
#include <host/standard/geometry_manager.h>

#include <host/standard/placement.h>
#include <host/standard/sketch_service.h>
#include <host/straight_edge.h>

#include "occ_helpers.h"
#include "products/part_styles.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Bnd_Box.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include <QLoggingCategory>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace morvela {
namespace {

// Half the side of the square face that gives a reference plane its geometry (world units).
constexpr double PLANE_FACE_HALF_SIZE = 50.0;

using standard_detail::modelable;

// Logging category for the host; acceptable_color writes its refusals here as warnings.
Q_LOGGING_CATEGORY(host_log, "morvela.host")

//! Whether a shape may take the colour: none, or channels from 0 to 1; a refusal is logged as a warning.
bool acceptable_color(const std::optional<Rgb>& color, const char* operation) {
    if (!color || is_valid_color(*color)) {
        return true;
    }
    qCWarning(host_log).noquote() << operation << "refused the colour" << color_text(*color)
                                  << "(each channel must be a finite number from 0 to 1)";
    return false;
}

// Angles and move deltas need only be finite, since any number of turns or any offset is accepted.
// Points and translations must pass the stricter modelable check.
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool modelable(const Vec3& v) { return modelable(v.x) && modelable(v.y) && modelable(v.z); }
// A size must also exceed Precision::Confusion(), so a box side of 0, or one smaller than the
// modelling tolerance, is refused before the primitive is built.
bool usable_size(double value) { return modelable(value) && value > Precision::Confusion(); }
// This is an exact comparison, so -0.0 counts as zero. rebuild uses it to skip moving the base
// when the placement is the identity.
bool is_zero(const Vec3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
//! A rotation and translation only: no scale, no mirror.
bool rigid(const gp_Trsf& trsf) {
    // IsNegative is true for a negative determinant, which is a mirror. A scale of 2, or a mirror,
    // makes a location non-rigid, and a placement cannot hold it.
    return std::abs(trsf.ScaleFactor() - 1.0) < Precision::Confusion() && !trsf.IsNegative();
}

gp_Pnt to_pnt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 to_vec3(const gp_XYZ& p) { return {p.X(), p.Y(), p.Z()}; }

//! A wire of straight edges through the points, skipping zero-length segments; null for fewer than two
//! distinct points or one beyond the model's coordinates.
TopoDS_Shape polyline_wire(const QList<Vec3>& points) {
    // A single point outside the model's coordinates refuses the whole polyline, rather than
    // dropping that point.
    std::vector<gp_Pnt> corners;
    corners.reserve(std::size_t(points.size()));
    for (const Vec3& p : points) {
        if (!modelable(p)) {
            return {};
        }
        corners.push_back(to_pnt(p));
    }
    const std::optional<TopoDS_Wire> wire = polygon_wire(corners);
    return wire ? TopoDS_Shape(*wire) : TopoDS_Shape();
}

//! The origin and outward normal of a planar face (its orientation taken into account), or none.
std::optional<PlaneProperties> face_plane(const TopoDS_Shape& shape) {
    // Only a face on a Geom_Plane surface gives a plane, so a cylindrical face, an edge or a solid
    // gives none.
    if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) {
        return std::nullopt;
    }
    const TopoDS_Face& face = TopoDS::Face(shape);
    // The one-argument BRep_Tool::Surface applies the face's location. Because of this, the plane
    // is where the placed face lies, not where its base lies.
    const Handle(Geom_Plane) surface = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
    if (surface.IsNull()) {
        return std::nullopt;
    }
    const gp_Ax3 position = surface->Position();
    gp_Dir normal = position.Direction();
    // A reversed face points the other way from its surface, so the normal is flipped to stay
    // outward.
    if (face.Orientation() == TopAbs_REVERSED) {
        normal.Reverse();
    }
    const gp_Pnt& origin = position.Location();
    return PlaneProperties{origin.X(), origin.Y(), origin.Z(), normal.X(), normal.Y(), normal.Z()};
}

//! The centre of the shape's bounding box (its mesh where it has one, else its geometry), the origin for a shape
//! without extent.
Vec3 box_center(const TopoDS_Shape& shape) {
    // For a box made by BRepPrimAPI_MakeBox(10, 20, 30), the centre is (5, 10, 15). Tolerance
    // added to the box on both sides does not move the centre.
    Bnd_Box box;
    try {
        BRepBndLib::Add(shape, box, true);
    } catch (const Standard_Failure&) {
        return {};
    }
    // A void box, such as one from an empty compound, gives the origin, as a failed computation
    // does.
    if (box.IsVoid()) {
        return {};
    }
    double x0 = 0.0, y0 = 0.0, z0 = 0.0, x1 = 0.0, y1 = 0.0, z1 = 0.0;
    box.Get(x0, y0, z0, x1, y1, z1);
    return {(x0 + x1) / 2.0, (y0 + y1) / 2.0, (z0 + z1) / 2.0};
}

}  // namespace

InMemoryGeometryManager::InMemoryGeometryManager(QObject* parent) : GeometryManager(parent) {}

// PartStyles is process-wide and outlives this manager. Each styled entry must give back its hold,
// or its style's count would never reach zero.
InMemoryGeometryManager::~InMemoryGeometryManager() {
    for (const Entry& entry : std::as_const(shapes_)) {
        release(entry);
    }
}

std::optional<ManagedShape> InMemoryGeometryManager::get_shape(const QString& shape_id) const {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd()) {
        return std::nullopt;
    }
    return it->managed;
}

// order_ keeps the shapes in the order they were added, which the shapes_ lookup does not keep;
// remove_shape and clear keep the two in step.
QStringList InMemoryGeometryManager::shape_ids() const { return order_; }

QStringList InMemoryGeometryManager::import_file(const QString& path, const ImportProgress& progress) {
    return add_imported(read_cad_product(path, progress));
}

// A bare list of shapes has a root without children, so the product overload stores no tree for
// it.
QStringList InMemoryGeometryManager::add_imported(const QList<ImportedShape>& shapes) {
    ImportedProduct product;
    product.shapes = shapes;
    return add_imported(product);
}

QStringList InMemoryGeometryManager::add_imported(const ImportedProduct& product) {
    // Every entry is made before the first is added, so that a failure adds nothing.
    QList<Entry> entries;
    QStringList names;
    // A null shape gets no entry. kept is therefore needed to map a tree part, numbered by its
    // position in product.shapes, to the entry made for it.
    QList<int> kept;  // index into product.shapes of each entry
    entries.reserve(product.shapes.size());
    for (int i = 0; i < product.shapes.size(); ++i) {
        const ImportedShape& imported = product.shapes.at(i);
        // The tree part of a skipped null shape later gets an empty ID and is pruned from the
        // tree.
        if (imported.shape.IsNull()) {
            continue;
        }
        Entry entry;
        entry.managed.shape_type = ShapeType::OTHER;
        entry.managed.color = imported.color;
        // file_color keeps the file's own colour apart from managed.color. PartStyles counts holds
        // by it, so acquire and release must be given the same value.
        entry.file_color = imported.color;
        entry.base = imported.shape;
        // A rigid location from the file becomes the shape's placement, so that moving it starts where the file
        // put it; the base keeps the geometry (and its TShape, shared by every instance of the part).
        const gp_Trsf location = imported.shape.Location().Transformation();
        // A scaled or mirrored location stays inside the base and the placement stays zero, since
        // a placement can hold only rotation and translation.
        if (rigid(location)) {
            // Located with an empty location strips the location but keeps the TShape. Because of
            // this, PartStyles, keyed by TShape, finds one style for all instances of the part.
            entry.base = imported.shape.Located(TopLoc_Location());
            entry.translation = to_vec3(location.TranslationPart());
            entry.angles_deg = euler_xyz_from_rotation(location.VectorialPart());
        }
        if (!imported.sub_shape_colors.isEmpty()) {
            // The style is acquired before add. If add then refuses the entry, the loop below
            // releases it again with the same base and file colour.
            standard_detail::PartStyles::instance().acquire(entry.base, imported.sub_shape_colors, entry.file_color);
            entry.part_style = true;
        }
        entries.append(std::move(entry));
        names.append(imported.name);
        kept.append(i);
    }
    // IDs are chosen for the whole product before any shape is added, and taken keeps two parts of
    // one product apart. For example, two parts named "bolt" get "bolt" and "bolt_2", or "bolt_2"
    // and "bolt_3" if "bolt" already exists.
    QStringList ids;
    QSet<QString> taken;
    for (const QString& name : names) {
        const QString id = unique_id(name, taken);
        taken.insert(id);
        ids.append(id);
    }
    // The tree names each part by the ID its shape gets; a tree is kept for a file read with one.
    const bool with_tree = !product.root.children.isEmpty();
    // Serial 0 is the mark for no tree, which product_tree_of and drop_from_trees test before
    // looking a tree up.
    const int serial = with_tree ? next_tree_serial_++ : 0;
    QHash<int, QString> id_of_shape;  // index into product.shapes -> shape ID
    QStringList added;
    for (int i = 0; i < entries.size(); ++i) {
        entries[i].tree = serial;
        // base, part_style and file_color are copied out first, because entries[i] is moved into
        // add and could not be read afterwards to release its style.
        const Entry& entry = entries.at(i);
        const TopoDS_Shape base = entry.base;
        const bool styled = entry.part_style;
        const std::optional<Rgb> file_color = entry.file_color;
        if (const auto id = add(std::move(entries[i]), ids.at(i), "shape")) {
            added.append(*id);
            // id_of_shape is keyed by the index in product.shapes, not the entry index, so that
            // the tree walk below can look parts up by their position in the file.
            id_of_shape.insert(kept.at(i), *id);
        } else if (styled) {
            standard_detail::PartStyles::instance().release(base, file_color);
        }
    }
    if (with_tree) {
        StoredTree stored{serial, ProductTree{product.path, product.root}};
        // The tree's parts, depth first, are the shapes in order.
        int part_index = 0;
        // The lambda is a std::function so it can call itself. part_index counts PART nodes depth
        // first, and the nth part is product.shapes[n]. A part whose shape was skipped or refused
        // gets the empty QString that value() returns when no ID was recorded.
        std::function<void(ProductNode&)> name_parts = [&](ProductNode& node) {
            if (node.kind == ProductNodeKind::PART) {
                node.shape_id = id_of_shape.value(part_index++);
                return;
            }
            for (ProductNode& child : node.children) {
                name_parts(child);
            }
        };
        name_parts(stored.tree.root);
        // Parts whose shape was not added (none in the file) leave the tree.
        QSet<QString> unnamed{QString()};
        remove_parts(stored.tree.root, unnamed);
        // A tree none of whose parts became a shape is not kept and sends no signal.
        if (!stored.tree.root.children.isEmpty()) {
            trees_.append(std::move(stored));
            trees_changed();
        }
    }
    return added;
}

QList<ProductTree> InMemoryGeometryManager::product_trees() const {
    QList<ProductTree> trees;
    trees.reserve(trees_.size());
    for (const StoredTree& stored : trees_) {
        trees.append(stored.tree);
    }
    return trees;
}

// The shape's serial is matched by a linear scan of trees_. The tree is returned as a copy, so
// editing it changes nothing here.
std::optional<ProductTree> InMemoryGeometryManager::product_tree_of(const QString& shape_id) const {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd() || it->tree == 0) {
        return std::nullopt;
    }
    for (const StoredTree& stored : trees_) {
        if (stored.serial == it->tree) {
            return stored.tree;
        }
    }
    return std::nullopt;
}

// IDs are grouped by tree so each tree is pruned once. Shapes unknown here, or with tree 0, are
// ignored. The lookup reads shapes_, so this must run before the shapes are erased.
void InMemoryGeometryManager::drop_from_trees(const QStringList& shape_ids) {
    QHash<int, QSet<QString>> by_tree;
    for (const QString& shape_id : shape_ids) {
        const auto it = shapes_.constFind(shape_id);
        if (it != shapes_.constEnd() && it->tree != 0) {
            by_tree[it->tree].insert(shape_id);
        }
    }
    bool changed = false;
    // Walking backwards keeps removeAt from shifting trees not yet visited.
    for (int i = trees_.size() - 1; i >= 0; --i) {
        const auto found = by_tree.constFind(trees_.at(i).serial);
        if (found == by_tree.constEnd() || !remove_parts(trees_[i].tree.root, *found)) {
            continue;
        }
        changed = true;
        // A tree that has lost its last part is dropped.
        if (trees_.at(i).tree.root.children.isEmpty()) {
            trees_.removeAt(i);
        }
    }
    if (changed) {
        trees_changed();
    }
}

// Only entries that acquired a style release one, with the base and file colour used at acquire. A
// styled entry keeps its base, since set_polyline_points changes only polylines, which
// add_imported never makes.
void InMemoryGeometryManager::release(const Entry& entry) {
    if (entry.part_style) {
        standard_detail::PartStyles::instance().release(entry.base, entry.file_color);
    }
}

// Changes made within one turn of the event loop send one product_trees_changed, emitted later
// from the event loop. The pending flag is cleared before the emit, so a handler that changes the
// trees schedules another signal. With this as context, Qt discards the queued call if the manager
// is destroyed first.
void InMemoryGeometryManager::trees_changed() {
    if (trees_changed_pending_) {
        return;
    }
    trees_changed_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            trees_changed_pending_ = false;
            emit product_trees_changed();
        },
        Qt::QueuedConnection);
}

bool InMemoryGeometryManager::remove_shape(const QString& shape_id) {
    const auto it = shapes_.find(shape_id);
    if (it == shapes_.end()) {
        return false;
    }
    // The trees must be pruned while the entry still exists, since drop_from_trees reads its tree
    // serial from shapes_. The style is then released, the entry erased and shape_removed sent
    // last.
    drop_from_trees({shape_id});
    release(*it);
    shapes_.erase(it);
    order_.removeOne(shape_id);
    emit shape_removed(shape_id);
    return true;
}

// No shape_removed is sent for each shape; all_cleared stands for them all. The trees signal is
// queued only if there were trees to drop.
void InMemoryGeometryManager::clear() {
    for (const Entry& entry : std::as_const(shapes_)) {
        release(entry);
    }
    shapes_.clear();
    order_.clear();
    if (!trees_.isEmpty()) {
        trees_.clear();
        trees_changed();
    }
    emit all_cleared();
}

std::optional<QString> InMemoryGeometryManager::add_box(double dx, double dy, double dz,
                                                        const std::optional<Rgb>& color, const QString& shape_id) {
    // The colour is checked first, so a bad colour is logged even when the sizes are also wrong.
    if (!acceptable_color(color, "add_box")) {
        return std::nullopt;
    }
    if (!usable_size(dx) || !usable_size(dy) || !usable_size(dz)) {
        return std::nullopt;
    }
    Entry entry;
    entry.managed.shape_type = ShapeType::BOX;
    entry.managed.color = color;
    try {
        // BRepPrimAPI_MakeBox(dx, dy, dz) spans from the origin to (dx, dy, dz). It is not
        // centred, so its box centre is (dx/2, dy/2, dz/2).
        entry.base = BRepPrimAPI_MakeBox(dx, dy, dz).Shape();
    } catch (const Standard_Failure&) {
        return std::nullopt;
    }
    return add(std::move(entry), shape_id, "box");
}

std::optional<QString> InMemoryGeometryManager::add_cylinder(double radius, double height,
                                                             const std::optional<Rgb>& color,
                                                             const QString& shape_id) {
    if (!acceptable_color(color, "add_cylinder")) {
        return std::nullopt;
    }
    if (!usable_size(radius) || !usable_size(height)) {
        return std::nullopt;
    }
    Entry entry;
    entry.managed.shape_type = ShapeType::CYLINDER;
    entry.managed.color = color;
    try {
        // The cylinder stands on the XY plane with its axis along +Z from the origin, as
        // BRepPrimAPI_MakeCylinder builds it by default.
        entry.base = BRepPrimAPI_MakeCylinder(radius, height).Shape();
    } catch (const Standard_Failure&) {
        return std::nullopt;
    }
    return add(std::move(entry), shape_id, "cylinder");
}

std::optional<QString> InMemoryGeometryManager::add_sphere(double radius, const std::optional<Rgb>& color,
                                                           const QString& shape_id) {
    if (!acceptable_color(color, "add_sphere")) {
        return std::nullopt;
    }
    if (!usable_size(radius)) {
        return std::nullopt;
    }
    Entry entry;
    entry.managed.shape_type = ShapeType::SPHERE;
    entry.managed.color = color;
    try {
        // The sphere is centred on the origin.
        entry.base = BRepPrimAPI_MakeSphere(radius).Shape();
    } catch (const Standard_Failure&) {
        return std::nullopt;
    }
    return add(std::move(entry), shape_id, "sphere");
}

// A plane's geometry is a square face centred on its origin, in the plane's own (u, v) axes; its
// PlaneProperties record follows the face through every placement.
std::optional<QString> InMemoryGeometryManager::add_plane(const Vec3& origin, const Vec3& normal,
                                                          const QString& shape_id) {
    const PlaneProperties plane{origin.x, origin.y, origin.z, normal.x, normal.y, normal.z};
    // A plane that plane_system refuses gives no shape. A plane has no colour parameter, so
    // managed.color stays unset.
    const auto system = StandardSketchService::plane_system(plane);
    if (!system) {
        return std::nullopt;
    }
    Entry entry;
    entry.managed.shape_type = ShapeType::PLANE;
    try {
        // With a half size of 50, the face is a 100 by 100 square. Its properties are read back
        // from the face by rebuild, not taken from the arguments.
        BRepBuilderAPI_MakeFace face(gp_Pln(*system), -PLANE_FACE_HALF_SIZE, PLANE_FACE_HALF_SIZE,
                                     -PLANE_FACE_HALF_SIZE, PLANE_FACE_HALF_SIZE);
        if (!face.IsDone()) {
            return std::nullopt;
        }
        entry.base = face.Face();
    } catch (const Standard_Failure&) {
        return std::nullopt;
    }
    return add(std::move(entry), shape_id, "plane");
}

std::optional<QString> InMemoryGeometryManager::add_polyline(const QList<Vec3>& points,
                                                             const std::optional<Rgb>& color,
                                                             const QString& shape_id) {
    if (!acceptable_color(color, "add_polyline")) {
        return std::nullopt;
    }
    Entry entry;
    entry.managed.shape_type = ShapeType::POLYLINE;
    entry.managed.color = color;
    try {
        // Points are the base's own coordinates. Since a new polyline has a zero placement, they
        // are also its world points until it is moved.
        entry.base = polyline_wire(points);
    } catch (const Standard_Failure&) {
        return std::nullopt;
    }
    if (entry.base.IsNull()) {
        return std::nullopt;
    }
    entry.polyline_points = points;
    return add(std::move(entry), shape_id, "polyline");
}

std::optional<QString> InMemoryGeometryManager::add_shape(const TopoDS_Shape& shape, ShapeType type,
                                                          const std::optional<Rgb>& color,
                                                          const QString& shape_id) {
    if (!acceptable_color(color, "add_shape")) {
        return std::nullopt;
    }
    if (shape.IsNull()) {
        return std::nullopt;
    }
    Entry entry;
    entry.managed.shape_type = type;
    entry.managed.color = color;
    // Unlike import, a shape's own location stays inside the base, and the placement starts at
    // zero on top of it.
    entry.base = shape;
    return add(std::move(entry), shape_id, "shape");
}

bool InMemoryGeometryManager::set_placement(const QString& shape_id, const Vec3& translation, const Vec3& angles_deg) {
    const auto it = shapes_.find(shape_id);
    // The placement is absolute and is rebuilt from the base each time, so repeated moves do not
    // pile up rounding in the geometry.
    if (it == shapes_.end() || !modelable(translation) || !finite(angles_deg)) {
        return false;
    }
    it->translation = translation;
    it->angles_deg = angles_deg;
    rebuild(*it);
    // The shape is copied before the emit, so a handler that changes or removes the shape does not
    // alter what the signal carries.
    const ManagedShape updated = it->managed;
    emit shape_updated(shape_id, updated);
    return true;
}

std::optional<std::pair<Vec3, Vec3>> InMemoryGeometryManager::get_placement(const QString& shape_id) const {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd()) {
        return std::nullopt;
    }
    return std::make_pair(it->translation, it->angles_deg);
}

bool InMemoryGeometryManager::move_by(const QString& shape_id, const Vec3& delta) {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd() || !finite(delta)) {
        return false;
    }
    const Vec3& t = it->translation;
    // The sum is checked again by set_placement. For example, t = (1, 2, 3) and delta (0, 0, 5)
    // give (1, 2, 8), but a sum beyond the model's coordinates is refused.
    return set_placement(shape_id, Vec3{t.x + delta.x, t.y + delta.y, t.z + delta.z}, it->angles_deg);
}

bool InMemoryGeometryManager::rotate_about(const QString& shape_id, const Vec3& pivot, const Vec3& angles_deg) {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd() || !modelable(pivot) || !finite(angles_deg)) {
        return false;
    }
    // The turn that takes the old rotation to the new one, applied about the pivot: p' = c + D (p - c), with
    // D = R_new * R_old^-1; the translation t (where the shape's origin lies) turns the same way.
    const gp_Mat turn = rotation_from_euler_xyz(angles_deg) * rotation_from_euler_xyz(it->angles_deg).Transposed();
    const gp_XYZ c(pivot.x, pivot.y, pivot.z);
    const gp_XYZ t(it->translation.x, it->translation.y, it->translation.z);
    const gp_XYZ moved = c + turn * (t - c);
    return set_placement(shape_id, to_vec3(moved), angles_deg);
}

std::optional<Vec3> InMemoryGeometryManager::get_center(const QString& shape_id) const {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd()) {
        return std::nullopt;
    }
    // The centre is cached in base coordinates and placed on each call, so moves keep the cache
    // valid. Only a new base, as in set_polyline_points, resets it. The center field is changed
    // from this const method.
    if (!it->center) {
        it->center = box_center(it->base);
    }
    // For example, a box of 10 by 20 by 30 with base centre (5, 10, 15) and translation (100, 0,
    // 0) gives (105, 10, 15).
    const gp_Pnt placed = to_pnt(*it->center).Transformed(placement_transform(it->translation, it->angles_deg));
    return to_vec3(placed.XYZ());
}

bool InMemoryGeometryManager::set_polyline_points(const QString& shape_id, const QList<Vec3>& points) {
    const auto it = shapes_.find(shape_id);
    if (it == shapes_.end() || it->managed.shape_type != ShapeType::POLYLINE) {
        return false;
    }
    TopoDS_Shape wire;
    try {
        wire = polyline_wire(points);
    } catch (const Standard_Failure&) {
        return false;
    }
    if (wire.IsNull()) {
        return false;
    }
    it->base = wire;
    it->center.reset();
    it->polyline_points = points;
    // New points are world positions, so the placement is reset to zero. A round trip through
    // get_polyline_points, an edit and this call keeps untouched points where they were.
    it->translation = {};
    it->angles_deg = {};
    rebuild(*it);
    const ManagedShape updated = it->managed;
    emit shape_updated(shape_id, updated);
    return true;
}

std::optional<QList<Vec3>> InMemoryGeometryManager::get_polyline_points(const QString& shape_id) const {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd() || it->managed.shape_type != ShapeType::POLYLINE) {
        return std::nullopt;
    }
    const gp_Trsf trsf = placement_transform(it->translation, it->angles_deg);
    QList<Vec3> world;
    world.reserve(it->polyline_points.size());
    for (const Vec3& p : it->polyline_points) {
        // Each stored base point is carried through the current placement, so the caller sees
        // world positions.
        world.append(to_vec3(to_pnt(p).Transformed(trsf).XYZ()));
    }
    return world;
}

std::optional<QString> InMemoryGeometryManager::add(Entry entry, const QString& requested_id, const char* prefix) {
    QString shape_id = requested_id;
    // Without a requested ID, the name is prefix_N with one counter for all prefixes, skipping
    // taken names; if next_id_ is 3, a box becomes "box_3". A requested ID already in use refuses
    // the shape with no signal.
    if (shape_id.isEmpty()) {
        do {
            shape_id = QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(next_id_++);
        } while (shapes_.contains(shape_id));
    } else if (shapes_.contains(shape_id)) {
        return std::nullopt;
    }
    entry.managed.shape_id = shape_id;
    // The entry is placed before insertion, and the signal follows insertion, so a handler can
    // already find the shape through get_shape.
    rebuild(entry);
    const ManagedShape created = entry.managed;
    shapes_.insert(shape_id, std::move(entry));
    order_.append(shape_id);
    emit shape_created(shape_id, created);
    return shape_id;
}

QString InMemoryGeometryManager::unique_id(const QString& name, const QSet<QString>& also_taken) const {
    // Surrounding spaces and leading underscores are dropped, so "  _bolt " becomes "bolt", and a
    // name left empty becomes "shape".
    QString base = name.trimmed();
    while (base.startsWith(QLatin1Char('_'))) {
        base.remove(0, 1);
    }
    if (base.isEmpty()) {
        base = QStringLiteral("shape");
    }
    const auto taken = [&](const QString& id) { return shapes_.contains(id) || also_taken.contains(id); };
    if (!taken(base)) {
        return base;
    }
    // Numbering goes on from the last number given to the base, so that a product of many instances of one part
    // is named in linear time; numbers below it are all in use or were.
    int& n = next_suffix_[base];
    // Suffixes start at 2, so a taken "bolt" yields "bolt_2" first. The counter is stored per base
    // and keeps rising even after shapes are removed.
    n = std::max(n, 2);
    QString id = QStringLiteral("%1_%2").arg(base).arg(n);
    while (taken(id)) {
        id = QStringLiteral("%1_%2").arg(base).arg(++n);
    }
    return id;
}

void InMemoryGeometryManager::rebuild(Entry& entry) const {
    if (is_zero(entry.translation) && is_zero(entry.angles_deg)) {
        entry.managed.shape = entry.base;
    } else {
        // Moved puts the placement on top of any location the base already has.
        entry.managed.shape = entry.base.Moved(TopLoc_Location(placement_transform(entry.translation, entry.angles_deg)));
    }
    if (entry.managed.shape_type == ShapeType::PLANE) {
        // Plane properties follow the placed face. If the face no longer gives a plane, the
        // previous properties are kept.
        if (const auto plane = face_plane(entry.managed.shape)) {
            entry.managed.properties = *plane;
        }
    }
}

}  // namespace morvela
