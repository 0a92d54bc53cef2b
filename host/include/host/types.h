// Value types, enums and records that cross between the host and the widgets.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <AIS_InteractiveObject.hxx>
#include <TopoDS_Shape.hxx>

#include <optional>
#include <variant>

namespace morvela {

//! A point or direction in world units.
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    friend bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const Vec3& a, const Vec3& b) { return !(a == b); }
};

//! An RGB colour, each channel in 0.0 to 1.0.
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    friend bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    friend bool operator!=(const Rgb& a, const Rgb& b) { return !(a == b); }
};

//! A point in a sketch plane's local axes.
struct UV {
    double u = 0.0;
    double v = 0.0;
    friend bool operator==(const UV& a, const UV& b) { return a.u == b.u && a.v == b.v; }
    friend bool operator!=(const UV& a, const UV& b) { return !(a == b); }
};

enum class ShapeType {
    PLANE,
    LINE,
    ARC,
    CIRCLE,
    RECTANGLE,
    SKETCH_POLYLINE,
    // 3D shapes of the geometry manager
    BOX,
    CYLINDER,
    SPHERE,
    POLYLINE,
    OTHER,
};

enum class SelectionMode { VOLUME, SURFACE, EDGE, VERTEX };

enum class DisplayMode { SHADED, WIREFRAME, BOTH };

enum class ViewDirection { FRONT, BACK, TOP, BOTTOM, LEFT, RIGHT, ISOMETRIC };

enum class ProjectionType { PERSPECTIVE, ORTHOGRAPHIC };

enum class DrawingTool { SELECT, MOVE, LINE, RECTANGLE, CIRCLE, ARC, POLYLINE };

//! A reference plane: origin and outward unit normal, world units.
struct PlaneProperties {
    double origin_x = 0.0;
    double origin_y = 0.0;
    double origin_z = 0.0;
    double normal_x = 0.0;
    double normal_y = 0.0;
    double normal_z = 1.0;
    friend bool operator==(const PlaneProperties& a, const PlaneProperties& b) {
        return a.origin_x == b.origin_x && a.origin_y == b.origin_y && a.origin_z == b.origin_z &&
               a.normal_x == b.normal_x && a.normal_y == b.normal_y && a.normal_z == b.normal_z;
    }
};

struct LineProperties {
    UV p1;
    UV p2;
    friend bool operator==(const LineProperties& a, const LineProperties& b) { return a.p1 == b.p1 && a.p2 == b.p2; }
};

//! An arc through three points, in order.
struct ArcProperties {
    UV start;
    UV mid;
    UV end;
    friend bool operator==(const ArcProperties& a, const ArcProperties& b) {
        return a.start == b.start && a.mid == b.mid && a.end == b.end;
    }
};

struct SketchPolylineProperties {
    QList<UV> points_uv;
    bool closed = false;
    bool filled = false;
    friend bool operator==(const SketchPolylineProperties& a, const SketchPolylineProperties& b) {
        return a.points_uv == b.points_uv && a.closed == b.closed && a.filled == b.filled;
    }
};

//! Placed by its lower-left corner (local_u, local_v); width and height positive.
struct RectangleProperties {
    double local_u = 0.0;
    double local_v = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool filled = false;
    friend bool operator==(const RectangleProperties& a, const RectangleProperties& b) {
        return a.local_u == b.local_u && a.local_v == b.local_v && a.width == b.width && a.height == b.height &&
               a.filled == b.filled;
    }
};

//! Placed by its centre (local_u, local_v).
struct CircleProperties {
    double local_u = 0.0;
    double local_v = 0.0;
    double radius = 0.0;
    bool filled = false;
    friend bool operator==(const CircleProperties& a, const CircleProperties& b) {
        return a.local_u == b.local_u && a.local_v == b.local_v && a.radius == b.radius && a.filled == b.filled;
    }
};

//! A shape's properties record; std::monostate for shapes without one.
using ShapeProperties = std::variant<std::monostate, PlaneProperties, LineProperties, ArcProperties,
                                     SketchPolylineProperties, RectangleProperties, CircleProperties>;

//! A shape of the host's model, as the managers hand it over.
struct ManagedShape {
    QString shape_id;
    ShapeType shape_type = ShapeType::OTHER;
    TopoDS_Shape shape;              // null for a shape with no geometry
    std::optional<Rgb> color;        // none: the view service's default
    ShapeProperties properties;
    std::optional<QString> parent_id;
};

//! What the view service displays for one shape ID.
struct ShapeInfo {
    Handle(AIS_InteractiveObject) ais_shape;
};

//! Registers the value types above with Qt's meta-type system (needed for queued signals).
//! Safe to call any number of times.
void register_meta_types();

}  // namespace morvela

Q_DECLARE_METATYPE(morvela::Vec3)
Q_DECLARE_METATYPE(morvela::Rgb)
Q_DECLARE_METATYPE(morvela::UV)
Q_DECLARE_METATYPE(morvela::ManagedShape)
Q_DECLARE_METATYPE(std::optional<QString>)
