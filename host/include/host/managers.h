// The host's model managers: the sketch manager a sketch widget calls, the geometry manager a host
// connects to the 3D viewer.
#pragma once

#include <host/types.h>

#include <QObject>

namespace morvela {

//! The sketch model of one plane. The sketch widget connects its four signals and calls its operations.
class SketchManager : public QObject {
    Q_OBJECT
public:
    //! A manager without shapes.
    explicit SketchManager(QObject* parent = nullptr);
    //! Destroys the manager; widgets that use it notice through a guarded pointer.
    ~SketchManager() override;

    //! The shape under the ID, or none.
    virtual std::optional<ManagedShape> get_shape(const QString& shape_id) const = 0;
    //! Stores new properties for the shape and emits shape_updated; false for an unknown ID or a wrong record.
    virtual bool update_shape(const QString& shape_id, const ShapeProperties& properties) = 0;
    //!@{
    //! Each create operation returns the new shape's ID (shape_created follows), or none on failure.
    virtual std::optional<QString> create_line(const UV& p1, const UV& p2) = 0;
    virtual std::optional<QString> create_rectangle(double u, double v, double width, double height) = 0;
    virtual std::optional<QString> create_circle(double cu, double cv, double radius) = 0;
    virtual std::optional<QString> create_arc(const UV& start, const UV& mid, const UV& end) = 0;
    virtual std::optional<QString> create_sketch_polyline(const QList<UV>& points, bool closed = false,
                                                          bool filled = false) = 0;
    //!@}

signals:
    //! A shape was added: its ID and record.
    void shape_created(const QString& shape_id, const morvela::ManagedShape& shape);
    //! A shape's record changed (geometry or properties): its ID and new record.
    void shape_updated(const QString& shape_id, const morvela::ManagedShape& shape);
    //! The shape of the ID was removed.
    void shape_removed(const QString& shape_id);
    //! Every shape was removed at once.
    void all_cleared();
};

//! The 3D model. A host connects its four signals to the 3D viewer's handlers.
class GeometryManager : public QObject {
    Q_OBJECT
public:
    //! A manager without shapes.
    explicit GeometryManager(QObject* parent = nullptr);
    //! Destroys the manager.
    ~GeometryManager() override;

    //! The shape under the ID, or none.
    virtual std::optional<ManagedShape> get_shape(const QString& shape_id) const = 0;
    //! All shape IDs in creation order.
    virtual QStringList shape_ids() const = 0;
    //! Removes the shape and emits shape_removed; false for an unknown ID.
    virtual bool remove_shape(const QString& shape_id) = 0;
    //! Removes every shape and emits all_cleared once.
    virtual void clear() = 0;

signals:
    //! A shape was added: its ID and record.
    void shape_created(const QString& shape_id, const morvela::ManagedShape& shape);
    //! A shape's record changed (geometry or properties): its ID and new record.
    void shape_updated(const QString& shape_id, const morvela::ManagedShape& shape);
    //! The shape of the ID was removed.
    void shape_removed(const QString& shape_id);
    //! Every shape was removed at once.
    void all_cleared();
};

}  // namespace morvela
