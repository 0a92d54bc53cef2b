// An in-memory sketch manager for one plane; it builds each shape's geometry with a sketch service.
#pragma once

#include <host/managers.h>
#include <host/services.h>

#include <QMap>

#include <memory>

namespace morvela {

//! The standard sketch manager of one plane: shapes kept in memory, geometry built by a sketch service.
class InMemorySketchManager : public SketchManager {
    Q_OBJECT
public:
    //! Colour of the shapes it creates: dark enough to read on a light sketch background.
    static constexpr Rgb SKETCH_SHAPE_COLOR{0.05, 0.2, 0.55};

    //! Without a sketch service the standard one builds the geometry.
    explicit InMemorySketchManager(const PlaneProperties& plane, std::shared_ptr<SketchService> sketch_service = {},
                                   QObject* parent = nullptr);

    std::optional<ManagedShape> get_shape(const QString& shape_id) const override;
    bool update_shape(const QString& shape_id, const ShapeProperties& properties) override;
    std::optional<QString> create_line(const UV& p1, const UV& p2) override;
    std::optional<QString> create_rectangle(double u, double v, double width, double height) override;
    std::optional<QString> create_circle(double cu, double cv, double radius) override;
    std::optional<QString> create_arc(const UV& start, const UV& mid, const UV& end) override;
    std::optional<QString> create_sketch_polyline(const QList<UV>& points, bool closed = false,
                                                  bool filled = false) override;

    //! Removes the shape and emits shape_removed; false for an unknown ID.
    bool remove_shape(const QString& shape_id);
    //! Removes every shape and emits all_cleared once.
    void clear();
    //! All shape IDs in creation order.
    QStringList shape_ids() const;
    //! Emits shape_created again for every shape held, in creation order, so that a sketch view built on a
    //! manager that already holds shapes shows them. Returns how many were sent.
    int replay();
    //! The plane the sketch lies on.
    const PlaneProperties& plane() const { return plane_; }

private:
    std::optional<QString> add(ShapeType type, const ShapeProperties& properties);
    //! The geometry for a record, or a null shape when the record cannot be built.
    TopoDS_Shape build(ShapeType type, const ShapeProperties& properties) const;

    PlaneProperties plane_;
    std::shared_ptr<SketchService> sketch_service_;
    QMap<QString, ManagedShape> shapes_;
    QStringList order_;
    int next_id_ = 1;
};

}  // namespace morvela
