// An in-memory geometry manager of 3D shapes: primitives, reference planes, 3D polylines, placements.
#pragma once

#include <host/managers.h>
#include <host/standard/file_import.h>

#include <QHash>
#include <QMap>
#include <QSet>

namespace morvela {

//! The standard geometry manager: shapes kept in memory, in creation order; IDs are generated ("box_1", ...)
//! when none is given.
class InMemoryGeometryManager : public GeometryManager {
    Q_OBJECT
public:
    //! A manager without shapes.
    explicit InMemoryGeometryManager(QObject* parent = nullptr);
    //! Lets go of the shapes (and the file colours their presentations are built with).
    ~InMemoryGeometryManager() override;

    std::optional<ManagedShape> get_shape(const QString& shape_id) const override;
    QStringList shape_ids() const override;
    bool remove_shape(const QString& shape_id) override;
    void clear() override;

    //! A box of the sides dx, dy, dz from the origin, world units. Each add operation returns the new ID (shape_created follows), or none for unusable sizes.
    //! A given ID replaces nothing: an ID already in use is refused with none.
    std::optional<QString> add_box(double dx, double dy, double dz, const std::optional<Rgb>& color = std::nullopt,
                                   const QString& shape_id = {});
    //! A cylinder of the radius and height along +Z from the origin, world units.
    std::optional<QString> add_cylinder(double radius, double height, const std::optional<Rgb>& color = std::nullopt,
                                        const QString& shape_id = {});
    //! A sphere of the radius about the origin, world units.
    std::optional<QString> add_sphere(double radius, const std::optional<Rgb>& color = std::nullopt,
                                      const QString& shape_id = {});
    //! A reference plane (PLANE with PlaneProperties) through origin with the outward normal.
    std::optional<QString> add_plane(const Vec3& origin, const Vec3& normal, const QString& shape_id = {});
    //! A 3D polyline through at least two points (zero-length segments are skipped).
    std::optional<QString> add_polyline(const QList<Vec3>& points, const std::optional<Rgb>& color = std::nullopt,
                                        const QString& shape_id = {});
    //! Adds an arbitrary shape of the host's own.
    std::optional<QString> add_shape(const TopoDS_Shape& shape, ShapeType type,
                                     const std::optional<Rgb>& color = std::nullopt, const QString& shape_id = {});

    //! Reads a BREP, STEP or IGES file and adds one shape per part instance at any depth of its assembly tree,
    //! named after its product (made unique as IDs), coloured as in the file, placed where the file puts it;
    //! keeps the file's product tree (product_trees) and returns the new IDs in the file's order. A file that
    //! cannot be read throws FileImportError and adds nothing; so does a cancel through progress, which is told
    //! the fraction read so far.
    QStringList import_file(const QString& path, const ImportProgress& progress = {});
    //! Adds shapes read from a file (read_cad_file), all of them, as import_file does, without a tree; returns the
    //! new IDs.
    QStringList add_imported(const QList<ImportedShape>& shapes);
    //! Adds a product read from a file (read_cad_product) with its tree, as import_file does; returns the new IDs.
    QStringList add_imported(const ImportedProduct& product);

    //! The product tree of each imported file that still has shapes, in import order. Removing a shape drops its
    //! part (and the assemblies left empty); a tree without parts, and every tree on clear(), is dropped.
    QList<ProductTree> product_trees() const;
    //! The tree of the file that holds the shape, or none.
    std::optional<ProductTree> product_tree_of(const QString& shape_id) const;

    //! Places the shape at the translation, rotated by XYZ Euler angles in degrees; emits shape_updated.
    bool set_placement(const QString& shape_id, const Vec3& translation, const Vec3& angles_deg);
    //! Translation (world units) and XYZ Euler angles (degrees) of the shape, or none.
    std::optional<std::pair<Vec3, Vec3>> get_placement(const QString& shape_id) const;
    //! Moves the shape by delta (world units), keeping its rotation; emits shape_updated. False for an unknown ID
    //! or a delta that is not finite or leaves the model's coordinates.
    bool move_by(const QString& shape_id, const Vec3& delta);
    //! Turns the shape about the pivot (world coordinates) so that its rotation becomes the XYZ Euler angles
    //! (degrees): the turn from its old rotation to the new one, about the pivot, moves its translation too. This
    //! is what a gizmo shown at the pivot with the shape's angles previews during a ring drag, so a host commits
    //! shape_gizmo_rotated's angles through it. Emits shape_updated; false for an unknown ID or unusable values.
    bool rotate_about(const QString& shape_id, const Vec3& pivot, const Vec3& angles_deg);
    //! The centre of the shape's bounding box in its own axes, placed: a point that moves and turns with the shape
    //! (where a host shows the gizmo to turn a part about itself), or none for an unknown ID.
    std::optional<Vec3> get_center(const QString& shape_id) const;
    //! Replaces a polyline's points (world coordinates, placement reset); emits shape_updated.
    bool set_polyline_points(const QString& shape_id, const QList<Vec3>& points);
    //! A polyline's points in world coordinates, or none for another shape.
    std::optional<QList<Vec3>> get_polyline_points(const QString& shape_id) const;

signals:
    //! A product tree was added, lost parts or was dropped: once, at the end of the turn of the event loop in which
    //! the trees changed (product_trees() answers the new trees at once).
    void product_trees_changed();

private:
    struct Entry {
        ManagedShape managed;
        TopoDS_Shape base;        // unplaced geometry
        Vec3 translation;
        Vec3 angles_deg;
        QList<Vec3> polyline_points;
        mutable std::optional<Vec3> center;  // of the base geometry's bounding box, computed when first asked
        bool part_style = false;              // holds the file's sub-shape colours of its geometry
        std::optional<Rgb> file_color;        // the colour the file gave it
        int tree = 0;                         // serial of the product tree it is a part of, 0 for none
    };
    struct StoredTree {
        int serial = 0;
        ProductTree tree;
    };
    //! Drops the shapes from their product trees (and trees left empty); the entries are still in shapes_.
    void drop_from_trees(const QStringList& shape_ids);
    //! Releases what the entry holds beyond itself (the part style).
    static void release(const Entry& entry);
    //! Emits product_trees_changed once, at the end of this turn of the event loop.
    void trees_changed();
    std::optional<QString> add(Entry entry, const QString& requested_id, const char* prefix);
    void rebuild(Entry& entry) const;
    //! The first of name, name_2, name_3, ... that neither a shape nor also_taken uses; leading underscores are
    //! dropped, so that a name never becomes one of the widgets' "__" IDs.
    QString unique_id(const QString& name, const QSet<QString>& also_taken) const;

    QMap<QString, Entry> shapes_;
    QList<StoredTree> trees_;
    int next_tree_serial_ = 1;
    bool trees_changed_pending_ = false;
    mutable QHash<QString, int> next_suffix_;  // per ID base: the number unique_id tries first
    QStringList order_;
    int next_id_ = 1;
};

}  // namespace morvela
