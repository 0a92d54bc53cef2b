// Internals shared by the viewer's source files: its logging category and the text of a caught failure.
#pragma once

#include <vistora/vistora_helpers.h>

#include <host/guard.h>
#include <host/pixels.h>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <Graphic3d_ZLayerId.hxx>
#include <TopoDS_Compound.hxx>

#include <QLoggingCategory>
#include <QString>

namespace morvela {

Q_DECLARE_LOGGING_CATEGORY(vistora_log)

namespace vistora_detail {

//! A caught failure: its text ("<type>: <message>") and OCC's stack trace when it recorded one.
struct FailureText {
    QString text;
    QString stack;
};

//! The failure being handled (call only inside a catch block).
FailureText current_failure();

//! Logs "<message>: <text>" at error level with the failure's details (call only inside a catch block).
void log_failure_with_details(const char* message);

//! Line look of a transient wire: colour (linear RGB), width and z-layer.
struct WireStyle {
    Rgb color;
    double width;
    Graphic3d_ZLayerId z_layer;
};

//! Dot-marker look of a transient vertex compound: colour (linear RGB), marker scale and z-layer.
struct MarkerStyle {
    Rgb color;
    double scale;
    Graphic3d_ZLayerId z_layer;
};

//! Creates the transient presentation of the shape in the style (marked transient, displayed without selection
//! modes and without a viewer update), or updates it in place when it exists.
//! Wires are drawn at the style's width in the view's logical pixels (drawn_line_width).
void show_transient_wire(const Handle(AIS_InteractiveContext)& context, const Handle(V3d_View)& view,
                         Handle(AIS_Shape)& ais, const TopoDS_Shape& shape, const WireStyle& style);
//! Markers are drawn at the style's scale times the device pixel ratio: OCC draws marker sizes in device pixels.
void show_transient_markers(const Handle(AIS_InteractiveContext)& context, Handle(AIS_Shape)& ais,
                            const TopoDS_Shape& shape, const MarkerStyle& style, double device_pixel_ratio);

//! A compound of vertices at the points that are finite.
TopoDS_Compound vertex_compound(const QList<Vec3>& points);

}  // namespace vistora_detail
}  // namespace morvela
