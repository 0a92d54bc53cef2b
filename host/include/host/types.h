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
    //!@{
    //! Coordinates (world units for points).
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    //!@}
    friend bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const Vec3& a, const Vec3& b) { return !(a == b); }
};

//! An RGB colour, each channel in 0.0 to 1.0.
struct Rgb {
    //!@{
    //! Channels, 0.0 to 1.0.
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    //!@}
    friend bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    friend bool operator!=(const Rgb& a, const Rgb& b) { return !(a == b); }
};

//! Whether every channel of the colour is a finite number from 0 to 1.
inline bool is_valid_color(const Rgb& color) {
    const auto unit = [](double channel) { return channel >= 0.0 && channel <= 1.0; };  // false for NaN
    return unit(color.r) && unit(color.g) && unit(color.b);
}
//! The colour as text, "(r, g, b)", for messages.
QString color_text(const Rgb& color);

//! A point in a sketch plane's local axes.
struct UV {
    //!@{
    //! Coordinates along the plane's local u and v axes, world units.
    double u = 0.0;
    double v = 0.0;
    //!@}
    friend bool operator==(const UV& a, const UV& b) { return a.u == b.u && a.v == b.v; }
    friend bool operator!=(const UV& a, const UV& b) { return !(a == b); }
};

//! What a shape is: a reference PLANE; the sketch shapes LINE, ARC, CIRCLE, RECTANGLE, SKETCH_POLYLINE
//! (properties in plane coordinates); the 3D shapes BOX, CYLINDER, SPHERE, POLYLINE (3D) and OTHER (any
//! shape of the host's own, an imported part).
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

//! What a click picks: whole shapes (VOLUME), faces (SURFACE), edges (EDGE) or vertices (VERTEX).
enum class SelectionMode { VOLUME, SURFACE, EDGE, VERTEX };

//! How shapes are drawn: SHADED, WIREFRAME, or BOTH (shaded with edges).
enum class DisplayMode { SHADED, WIREFRAME, BOTH };

//! The standard camera directions: the side the camera looks at the model from (FRONT, BACK, TOP, BOTTOM, LEFT,
//! RIGHT), or ISOMETRIC.
enum class ViewDirection { FRONT, BACK, TOP, BOTTOM, LEFT, RIGHT, ISOMETRIC };

//! The camera's projection: PERSPECTIVE or ORTHOGRAPHIC.
enum class ProjectionType { PERSPECTIVE, ORTHOGRAPHIC };

//! The sketch widget's tools: SELECT and MOVE (pick and move shapes, drag vertices), and the drawing tools
//! LINE, RECTANGLE, CIRCLE (two clicks), ARC (three clicks) and POLYLINE (clicks until the host confirms).
enum class DrawingTool { SELECT, MOVE, LINE, RECTANGLE, CIRCLE, ARC, POLYLINE };

//! A reference plane: origin and outward unit normal, world units.
struct PlaneProperties {
    //!@{
    //! Origin (origin_x, origin_y, origin_z) and outward normal (normal_x, normal_y, normal_z).
    double origin_x = 0.0;
    double origin_y = 0.0;
    double origin_z = 0.0;
    double normal_x = 0.0;
    double normal_y = 0.0;
    double normal_z = 1.0;
    //!@}
    friend bool operator==(const PlaneProperties& a, const PlaneProperties& b) {
        return a.origin_x == b.origin_x && a.origin_y == b.origin_y && a.origin_z == b.origin_z &&
               a.normal_x == b.normal_x && a.normal_y == b.normal_y && a.normal_z == b.normal_z;
    }
};

//! A sketch line segment from p1 to p2, plane coordinates.
struct LineProperties {
    //!@{
    //! End points.
    UV p1;
    UV p2;
    //!@}
    friend bool operator==(const LineProperties& a, const LineProperties& b) { return a.p1 == b.p1 && a.p2 == b.p2; }
};

//! An arc through three points, in order.
struct ArcProperties {
    //!@{
    //! Start, a point on the arc, end; plane coordinates.
    UV start;
    UV mid;
    UV end;
    //!@}
    friend bool operator==(const ArcProperties& a, const ArcProperties& b) {
        return a.start == b.start && a.mid == b.mid && a.end == b.end;
    }
};

//! A sketch polyline: its points in order (plane coordinates); closed joins the last point to the first,
//! filled makes a closed one a face.
struct SketchPolylineProperties {
    //!@{
    //! Points, and whether it is closed and filled.
    QList<UV> points_uv;
    bool closed = false;
    bool filled = false;
    //!@}
    friend bool operator==(const SketchPolylineProperties& a, const SketchPolylineProperties& b) {
        return a.points_uv == b.points_uv && a.closed == b.closed && a.filled == b.filled;
    }
};

//! Placed by its lower-left corner (local_u, local_v); width and height positive.
struct RectangleProperties {
    //!@{
    //! Corner (local_u, local_v), size, plane units; filled makes it a face.
    double local_u = 0.0;
    double local_v = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool filled = false;
    //!@}
    friend bool operator==(const RectangleProperties& a, const RectangleProperties& b) {
        return a.local_u == b.local_u && a.local_v == b.local_v && a.width == b.width && a.height == b.height &&
               a.filled == b.filled;
    }
};

//! Placed by its centre (local_u, local_v).
struct CircleProperties {
    //!@{
    //! Centre (local_u, local_v) and radius, plane units; filled makes it a disc.
    double local_u = 0.0;
    double local_v = 0.0;
    double radius = 0.0;
    bool filled = false;
    //!@}
    friend bool operator==(const CircleProperties& a, const CircleProperties& b) {
        return a.local_u == b.local_u && a.local_v == b.local_v && a.radius == b.radius && a.filled == b.filled;
    }
};

//! A shape's properties record; std::monostate for shapes without one.
using ShapeProperties = std::variant<std::monostate, PlaneProperties, LineProperties, ArcProperties,
                                     SketchPolylineProperties, RectangleProperties, CircleProperties>;

//! A shape of the host's model, as the managers hand it over.
struct ManagedShape {
    //! The key of the shape in the manager and in every view.
    QString shape_id;
    //! What the shape is.
    ShapeType shape_type = ShapeType::OTHER;
    TopoDS_Shape shape;              //!< null for a shape with no geometry
    std::optional<Rgb> color;        //!< none: the view service's default
    //! The sketch or plane record of the shape; std::monostate for 3D shapes.
    ShapeProperties properties;
    //! The shape this one belongs to, or none.
    std::optional<QString> parent_id;
};

//! What the view service displays for one shape ID.
struct ShapeInfo {
    //! The interactive object displayed (shared by instances of one geometry).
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
