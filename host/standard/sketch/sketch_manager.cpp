// InMemorySketchManager: the sketch shapes of one plane, their records and geometry, and the model signals.
#include <host/standard/sketch_manager.h>

#include <host/standard/sketch_service.h>

#include <cmath>

namespace morvela {
namespace {

// The prefix of generated ids: the rectangle of counter value 7 becomes "rect_7". Any other type
// gets "shape".
QString id_prefix(ShapeType type) {
    switch (type) {
        case ShapeType::LINE: return QStringLiteral("line");
        case ShapeType::RECTANGLE: return QStringLiteral("rect");
        case ShapeType::CIRCLE: return QStringLiteral("circle");
        case ShapeType::ARC: return QStringLiteral("arc");
        case ShapeType::SKETCH_POLYLINE: return QStringLiteral("polyline");
        default: return QStringLiteral("shape");
    }
}

//! Whether the record is the kind a shape of the type keeps.
bool record_fits(ShapeType type, const ShapeProperties& properties) {
    // Only the variant alternative that belongs to the type passes; a type with no case here never
    // fits, so build and update_shape refuse it.
    switch (type) {
        case ShapeType::LINE: return std::holds_alternative<LineProperties>(properties);
        case ShapeType::RECTANGLE: return std::holds_alternative<RectangleProperties>(properties);
        case ShapeType::CIRCLE: return std::holds_alternative<CircleProperties>(properties);
        case ShapeType::ARC: return std::holds_alternative<ArcProperties>(properties);
        case ShapeType::SKETCH_POLYLINE: return std::holds_alternative<SketchPolylineProperties>(properties);
        default: return false;
    }
}

//! Rectangles are stored by their lower-left corner with positive sizes: a negative size moves the corner.
ShapeProperties normalised(const ShapeProperties& properties) {
    // A rectangle at u 5 with width -3 becomes u 2 with width 3, the same area. Zero sizes are
    // left as they are and refused by build.
    if (const auto* rect = std::get_if<RectangleProperties>(&properties)) {
        RectangleProperties copy = *rect;
        if (copy.width < 0.0) {
            copy.local_u += copy.width;
            copy.width = -copy.width;
        }
        if (copy.height < 0.0) {
            copy.local_v += copy.height;
            copy.height = -copy.height;
        }
        return copy;
    }
    return properties;
}

}  // namespace

// Without a sketch service the manager builds its geometry with its own StandardSketchService.
InMemorySketchManager::InMemorySketchManager(const PlaneProperties& plane, std::shared_ptr<SketchService> sketch_service,
                                             QObject* parent)
    : SketchManager(parent),
      plane_(plane),
      sketch_service_(sketch_service ? std::move(sketch_service) : std::make_shared<StandardSketchService>()) {}

std::optional<ManagedShape> InMemorySketchManager::get_shape(const QString& shape_id) const {
    const auto it = shapes_.constFind(shape_id);
    if (it == shapes_.constEnd()) {
        return std::nullopt;
    }
    // Returns a copy; changing it does not change the stored shape.
    return *it;
}

// A record of the wrong kind, or one whose geometry cannot be built, leaves the shape unchanged.
bool InMemorySketchManager::update_shape(const QString& shape_id, const ShapeProperties& properties) {
    const auto it = shapes_.find(shape_id);
    if (it == shapes_.end() || !record_fits(it->shape_type, properties)) {
        return false;
    }
    // The record is normalised and its geometry built before anything is stored, so the stored and
    // emitted records hold positive rectangle sizes.
    const ShapeProperties record = normalised(properties);
    const TopoDS_Shape shape = build(it->shape_type, record);
    if (shape.IsNull()) {
        return false;
    }
    it->properties = record;
    it->shape = shape;
    // Copied before the signal, so a slot that changes the manager cannot affect the value it
    // receives.
    const ManagedShape updated = *it;
    emit shape_updated(shape_id, updated);
    return true;
}

std::optional<QString> InMemorySketchManager::create_line(const UV& p1, const UV& p2) {
    return add(ShapeType::LINE, LineProperties{p1, p2});
}

std::optional<QString> InMemorySketchManager::create_rectangle(double u, double v, double width, double height) {
    return add(ShapeType::RECTANGLE, RectangleProperties{u, v, width, height, false});
}

std::optional<QString> InMemorySketchManager::create_circle(double cu, double cv, double radius) {
    return add(ShapeType::CIRCLE, CircleProperties{cu, cv, radius, false});
}

std::optional<QString> InMemorySketchManager::create_arc(const UV& start, const UV& mid, const UV& end) {
    return add(ShapeType::ARC, ArcProperties{start, mid, end});
}

std::optional<QString> InMemorySketchManager::create_sketch_polyline(const QList<UV>& points, bool closed,
                                                                     bool filled) {
    return add(ShapeType::SKETCH_POLYLINE, SketchPolylineProperties{points, closed, filled});
}

bool InMemorySketchManager::remove_shape(const QString& shape_id) {
    // An unknown id returns false and emits nothing; order_ is kept in step with shapes_.
    if (shapes_.remove(shape_id) == 0) {
        return false;
    }
    order_.removeOne(shape_id);
    emit shape_removed(shape_id);
    return true;
}

void InMemorySketchManager::clear() {
    // One all_cleared signal, with no shape_removed per shape, and it is emitted even when nothing
    // was stored.
    shapes_.clear();
    order_.clear();
    emit all_cleared();
}

// The ids in creation order; an update keeps a shape in its place.
QStringList InMemorySketchManager::shape_ids() const { return order_; }

int InMemorySketchManager::replay() {
    // A slot may change the manager: the IDs are taken first and each record looked up when its turn comes.
    const QStringList ids = order_;
    // Counts only the shapes still present when their turn comes, so the return value can be lower
    // than the number of ids taken.
    int sent = 0;
    for (const QString& id : ids) {
        const auto it = shapes_.constFind(id);
        if (it == shapes_.constEnd()) {
            continue;
        }
        const ManagedShape shape = *it;
        emit shape_created(id, shape);
        ++sent;
    }
    return sent;
}

std::optional<QString> InMemorySketchManager::add(ShapeType type, const ShapeProperties& properties) {
    // A failed build returns nothing and uses no counter value.
    const ShapeProperties record = normalised(properties);
    const TopoDS_Shape shape = build(type, record);
    if (shape.IsNull()) {
        return std::nullopt;
    }
    QString shape_id;
    // One counter serves every type and advances on each attempt; ids already taken are skipped.
    do {
        shape_id = QStringLiteral("%1_%2").arg(id_prefix(type)).arg(next_id_++);
    } while (shapes_.contains(shape_id));

    ManagedShape managed;
    managed.shape_id = shape_id;
    managed.shape_type = type;
    managed.shape = shape;
    managed.properties = record;
    managed.color = SKETCH_SHAPE_COLOR;
    shapes_.insert(shape_id, managed);
    order_.append(shape_id);
    emit shape_created(shape_id, managed);
    return shape_id;
}

// Each kind is checked before it reaches the sketch service; a null shape means the record cannot
// be built, and the service itself may also return one.
TopoDS_Shape InMemorySketchManager::build(ShapeType type, const ShapeProperties& properties) const {
    if (!record_fits(type, properties)) {
        return {};
    }
    if (const auto* line = std::get_if<LineProperties>(&properties)) {
        return sketch_service_->create_line_on_plane(plane_, line->p1, line->p2);
    }
    if (const auto* rect = std::get_if<RectangleProperties>(&properties)) {
        // The negated tests refuse zero, negative and NaN sizes alike.
        if (!(rect->width > 0.0) || !(rect->height > 0.0)) {
            return {};
        }
        return sketch_service_->create_rectangle_on_plane(plane_, rect->local_u, rect->local_v, rect->width,
                                                          rect->height, rect->filled);
    }
    if (const auto* circle = std::get_if<CircleProperties>(&properties)) {
        if (!(circle->radius > 0.0)) {
            return {};
        }
        return sketch_service_->create_circle_on_plane(plane_, circle->local_u, circle->local_v, circle->radius,
                                                       circle->filled);
    }
    if (const auto* arc = std::get_if<ArcProperties>(&properties)) {
        return sketch_service_->create_arc_on_plane(plane_, arc->start, arc->mid, arc->end);
    }
    if (const auto* polyline = std::get_if<SketchPolylineProperties>(&properties)) {
        // A polyline needs at least two points; closed and filled are passed on unchecked.
        if (polyline->points_uv.size() < 2) {
            return {};
        }
        return sketch_service_->create_polyline_on_plane(plane_, polyline->points_uv, polyline->closed,
                                                         polyline->filled);
    }
    return {};
}

}  // namespace morvela
