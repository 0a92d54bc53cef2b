// Conversions a host asks for between widget pixels and world points: where a point is drawn, and the surface
// point of a displayed shape under a pixel. Both answer none rather than fail when the view has no window.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/displayed_shape.h>
#include <host/pixels.h>
#include <host/transient.h>

#include <AIS_ListOfInteractive.hxx>
#include <Bnd_Box.hxx>
#include <Graphic3d_Camera.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Standard_Failure.hxx>
#include <gp_Lin.hxx>

#include <cmath>
#include <limits>

namespace morvela {

namespace {

constexpr double SURFACE_TOLERANCE = 1e-6;  // world units
constexpr double RAY_EXTENT = 1e10;         // world units along the eye ray
// A pixel this far out (device pixels) has no integer view pixel to pick at.
constexpr double MAX_PIXEL = std::numeric_limits<int>::max() / 2.0;

bool pickable_pixel(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && std::abs(x) < MAX_PIXEL && std::abs(y) < MAX_PIXEL;
}

}  // namespace

std::optional<QPointF> Vistora::world_to_widget(const Vec3& point) const {
    const std::optional<QPointF> device = view_pixel_of(_view, point);
    if (!device) return std::nullopt;
    return *device / devicePixelRatioF();
}

std::optional<Vec3> Vistora::widget_to_world(double x, double y) const {
    if (!_view_bound() || _context.IsNull()) return std::nullopt;
    const double ratio = devicePixelRatioF();
    if (!pickable_pixel(x * ratio, y * ratio)) return std::nullopt;
    const QPoint pixel = _view_pixel(QPointF(x, y));

    double px = 0, py = 0, pz = 0, vx = 0, vy = 0, vz = 0;
    _view->ConvertWithProj(pixel.x(), pixel.y(), px, py, pz, vx, vy, vz);
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz) || !(vx * vx + vy * vy + vz * vz > 0.0))
        return std::nullopt;
    const gp_Lin ray(gp_Pnt(px, py, pz), gp_Dir(vx, vy, vz));
    // The ray starts on the near plane: a perspective camera sees only ahead of it, an orthographic one the
    // whole line.
    const double near_end = _view->Camera()->IsOrthographic() ? -RAY_EXTENT : 0.0;

    AIS_ListOfInteractive displayed;
    _context->DisplayedObjects(displayed);
    std::optional<double> nearest;
    std::optional<Vec3> hit;
    for (const Handle(AIS_InteractiveObject)& object : displayed) {
        if (is_transient(object)) continue;
        try {
            const TopoDS_Shape shape = displayed_shape(object);
            if (shape.IsNull()) continue;
            const Bnd_Box box = displayed_bounding_box(object);
            if (box.IsVoid() || box.IsOut(ray)) continue;
            IntCurvesFace_ShapeIntersector intersector;
            intersector.Load(shape, SURFACE_TOLERANCE);
            intersector.Perform(ray, near_end, RAY_EXTENT);
            for (int i = 1; i <= intersector.NbPnt(); ++i) {
                if (nearest && intersector.WParameter(i) >= *nearest) continue;
                nearest = intersector.WParameter(i);
                const gp_Pnt& p = intersector.Pnt(i);
                hit = Vec3{p.X(), p.Y(), p.Z()};
            }
        } catch (const Standard_Failure&) {
            // A shape OCC cannot intersect is not under the pixel.
        }
    }
    return hit;
}

}  // namespace morvela
