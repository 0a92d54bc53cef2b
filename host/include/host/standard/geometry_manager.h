// An in-memory geometry manager of 3D shapes: primitives, reference planes, 3D polylines, placements.
#pragma once

#include <host/managers.h>
#include <host/standard/file_import.h>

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

    //! Reads a BREP, STEP or IGES file and adds one shape per top-level product instance, named after its product
    //! (made unique as IDs), coloured as in the file, placed where the file puts it; returns the new IDs in the
    //! file's order. A file that cannot be read throws FileImportError and adds nothing; so does a cancel through
    //! progress, which is told the fraction read so far.
    QStringList import_file(const QString& path, const ImportProgress& progress = {});
    //! Adds shapes read from a file (read_cad_file), all of them, as import_file does; returns the new IDs.
    QStringList add_imported(const QList<ImportedShape>& shapes);

    //! Places the shape at the translation, rotated by XYZ Euler angles in degrees; emits shape_updated.
    bool set_placement(const QString& shape_id, const Vec3& translation, const Vec3& angles_deg);
    //! Translation (world units) and XYZ Euler angles (degrees) of the shape, or none.
    std::optional<std::pair<Vec3, Vec3>> get_placement(const QString& shape_id) const;
    //! Replaces a polyline's points (world coordinates, placement reset); emits shape_updated.
    bool set_polyline_points(const QString& shape_id, const QList<Vec3>& points);
    //! A polyline's points in world coordinates, or none for another shape.
    std::optional<QList<Vec3>> get_polyline_points(const QString& shape_id) const;

private:
    struct Entry {
        ManagedShape managed;
        TopoDS_Shape base;        // unplaced geometry
        Vec3 translation;
        Vec3 angles_deg;
        QList<Vec3> polyline_points;
    };
    std::optional<QString> add(Entry entry, const QString& requested_id, const char* prefix);
    void rebuild(Entry& entry) const;
    //! The first of name, name_2, name_3, ... that neither a shape nor also_taken uses; leading underscores are
    //! dropped, so that a name never becomes one of the widgets' "__" IDs.
    QString unique_id(const QString& name, const QSet<QString>& also_taken) const;

    QMap<QString, Entry> shapes_;
    QStringList order_;
    int next_id_ = 1;
};

}  // namespace morvela
