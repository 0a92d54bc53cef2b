// Drawing the gizmo: constant screen size, the trihedron, rings and shafts, the hover highlight and the
// rotation-sector outline of a ring drag.
#include <gyrell/gyrell.h>

#include <host/pixels.h>

#include "gyrell_internal.h"

#include <host/standard/framed_view.h>

#include <Aspect_Window.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Axis2Placement.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Graphic3d_Camera.hxx>
#include <Prs3d_DatumParts.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <cmath>

namespace morvela {

using namespace gyrell_detail;

namespace {

// A stroke's colour and its line width before drawn_line_width adapts it to the view.
struct Look {
    Rgb color;
    double width = 0.0;
};

//! The hover table: each tag's normal and hovered look.
struct TagStyle {
    const char* tag;
    Look normal;
    Look hovered;
};

// Rings take the colour of the axis they turn about: ring_xy, turning about Z, shares the z
// shaft's colour, and ring_yz the x shaft's.
const TagStyle TAG_STYLES[] = {
    {"x", {Gyrell::PLANE_U_COLOR, Gyrell::AXIS_WIDTH_NORMAL}, {Gyrell::PLANE_U_HOVER, Gyrell::AXIS_WIDTH_HOVER}},
    {"y", {Gyrell::PLANE_V_COLOR, Gyrell::AXIS_WIDTH_NORMAL}, {Gyrell::PLANE_V_HOVER, Gyrell::AXIS_WIDTH_HOVER}},
    {"z", {Gyrell::PLANE_N_COLOR, Gyrell::AXIS_WIDTH_NORMAL}, {Gyrell::PLANE_N_HOVER, Gyrell::AXIS_WIDTH_HOVER}},
    {"ring_xy", {Gyrell::PLANE_N_COLOR, Gyrell::RING_WIDTH_NORMAL}, {Gyrell::PLANE_N_HOVER, Gyrell::RING_WIDTH_HOVER}},
    {"ring_yz", {Gyrell::PLANE_U_COLOR, Gyrell::RING_WIDTH_NORMAL}, {Gyrell::PLANE_U_HOVER, Gyrell::RING_WIDTH_HOVER}},
    {"ring_xz", {Gyrell::PLANE_V_COLOR, Gyrell::RING_WIDTH_NORMAL}, {Gyrell::PLANE_V_HOVER, Gyrell::RING_WIDTH_HOVER}},
};

// A linear search through TAG_STYLES; an unknown tag yields nullptr.
const TagStyle* style_of(const QString& tag) {
    for (const TagStyle& style : TAG_STYLES) {
        if (tag == QLatin1String(style.tag)) {
            return &style;
        }
    }
    return nullptr;
}

//! The look of a tag's object, hovered when the tag is the one highlighted.
Look look_of(const char* tag, const std::optional<QString>& hovered) {
    // Only called with tags taken from TAG_STYLES, so style_of finds an entry. The tag is hovered
    // only when _hovered holds exactly that string.
    const TagStyle* style = style_of(QString::fromLatin1(tag));
    return hovered == QString::fromLatin1(tag) ? style->hovered : style->normal;
}

}  // namespace

std::optional<double> Gyrell::_perspective_pixel_at_origin() const {
    // In perspective a pixel's world size grows with depth. Measured on the near plane, the gizmo's size would
    // follow the depth range, which takes the gizmo in: a gizmo once made large (shown far away) pushed the near
    // plane out, which made it larger again, until it lay in front of the near plane, undrawn and unpickable. At
    // the gizmo's own depth it keeps its size on screen whatever else the view shows.
    const Handle(Graphic3d_Camera)& camera = _view->Camera();
    if (camera->IsOrthographic() || !within_reach(_origin)) {
        return std::nullopt;
    }
    // Depth is the eye-to-origin vector projected on the view direction, not the straight
    // distance. Points on one plane facing the camera therefore share a pixel size.
    const double depth = gp_Vec(camera->Eye(), to_pnt(_origin)).Dot(gp_Vec(camera->Direction()));
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    _view->Window()->Size(width, height);
    const double fov = camera->FOVy() * M_PI / 180.0;
    const double pixel = 2.0 * depth * std::tan(fov / 2.0) / double(height);
    if (!(height > 0 && depth > 0.0 && std::isfinite(pixel) && pixel > 1e-15)) {
        return std::nullopt;  // behind the eye or on it: the near plane's pixel serves
    }
    return pixel;
}

// The scale is found in order: the perspective pixel at the origin, then the pixel between two
// near-plane points, then the view's Convert(1), then 1.0. A null view or any thrown exception
// also yields 1.0.
double Gyrell::_compute_view_scale() const {
    if (_view.IsNull()) {
        return 1.0;
    }
    double scale = 1.0;
    const auto failure = failure_of([&] {
        if (!_view->IfWindow()) {
            throw Standard_ProgramError("V3d_View has no window");
        }
        if (const std::optional<double> at_origin = _perspective_pixel_at_origin()) {
            scale = *at_origin;
            return;
        }
        double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, vx = 0, vy = 0, vz = 0;
        // Pixels (0,0) and (1,0) are mapped to world points; their distance is one pixel's world
        // width on the near plane.
        _view->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
        _view->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
        const double d = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
        // The two points lie on the near plane: when the depth range reaches very far (a host's scene far from
        // the origin), their coordinates are too large for the pixel between them to show; the view's own
        // pixel size at its focus then serves.
        const double magnitude = std::max({std::abs(x0), std::abs(y0), std::abs(z0), std::abs(x1), std::abs(y1),
                                           std::abs(z1)});
        // The relative test rejects a distance lost to rounding. Coordinates near 1e12 with d =
        // 1e-4 fail it, since 1e-9·1e12 = 1000 exceeds d.
        if (std::isfinite(d) && d > 1e-15 && d > 1e-9 * magnitude) {
            scale = d;
        } else {
            const double focus = _view->Convert(1);
            scale = std::isfinite(focus) && focus > 1e-15 ? focus : 1.0;
        }
    });
    return failure ? 1.0 : scale;
}

// Example: with an arm of 80 logical pixels, a device pixel ratio of 2 and 0.01 world units per
// view pixel, len = 80·2·0.01 = 1.6 world units.
void Gyrell::_update_trihedron() {
    if (_context.IsNull()) {
        return;
    }
    // The scale is per view pixel; the arm length is in logical pixels.
    const double len = TRIHEDRON_SCREEN_PX * device_pixel_ratio() * _compute_view_scale();
    // The rings' radius and the rotation arc's radius derive from this stored length.
    _trihedron_len_world = len;

    // A frame OCC cannot place (a zero direction, X parallel to Z) or an origin out of reach keeps the last
    // picture. Directions of any other length are drawn as their unit vectors.
    Handle(Geom_Axis2Placement) placement;
    const auto degenerate = failure_of([&] {
        if (!within_reach(_origin)) {
            throw Standard_ConstructionError("origin beyond 1e15");
        }
        const std::optional<Vec3> x = unit(_x_dir);
        const std::optional<Vec3> z = unit(_z_dir);
        // Y is required even though the placement uses only Z and X.
        if (!x || !z || !unit(_y_dir)) {  // the rings and shafts need a Y direction as well
            throw Standard_ConstructionError("a direction is zero or not finite");
        }
        // gp_Ax2 takes Z as its main direction and derives Y from Z and the given X, so the
        // trihedron never draws the stored Y. An X parallel to Z makes gp_Ax2 throw, which
        // failure_of catches.
        placement = new Geom_Axis2Placement(gp_Ax2(to_pnt(_origin), to_dir(*z), to_dir(*x)));
    });
    if (degenerate) {
        qCWarning(lcGyrell).noquote() << "_update_trihedron: degenerate frame, gizmo not redrawn:" << *degenerate;
        return;
    }

    // Colours are set only when the trihedron is created; later calls change only placement and
    // size.
    if (_trihedron.IsNull()) {
        _trihedron = new AIS_Trihedron(placement);
        _trihedron->SetSize(len);
        _trihedron->SetDrawArrows(true);
        // Arrows are coloured for every part, but text only for the axis parts, since the arrow
        // parts carry no label.
        const struct {
            Prs3d_DatumParts part;
            Rgb color;
            bool is_axis;
        } parts[] = {
            {Prs3d_DatumParts_XAxis, PLANE_U_COLOR, true},  {Prs3d_DatumParts_XArrow, PLANE_U_COLOR, false},
            {Prs3d_DatumParts_YAxis, PLANE_V_COLOR, true},  {Prs3d_DatumParts_YArrow, PLANE_V_COLOR, false},
            {Prs3d_DatumParts_ZAxis, PLANE_N_COLOR, true},  {Prs3d_DatumParts_ZArrow, PLANE_N_COLOR, false},
        };
        for (const auto& p : parts) {
            _trihedron->SetArrowColor(p.part, to_color(p.color));
            if (p.is_axis) {
                _trihedron->SetTextColor(p.part, to_color(p.color));
            }
        }
        display_transient(*_context, _trihedron);
    } else {
        _trihedron->SetComponent(placement);
        _trihedron->SetSize(len);
        // Redisplay without a viewer update; the single update at the end covers the trihedron,
        // rings and shafts together.
        _context->Redisplay(_trihedron, false);
    }
    _update_rings();
    _update_axis_shafts();
    _update_viewer();
}

// Each ring is the arc from one frame direction to the other, passing through their normalised
// bisector. Example: a = (1,0,0) and b = (0,1,0) give m = (0.707,0.707,0), so with r = 2 the arc
// runs (2,0,0) → (1.414,1.414,0) → (0,2,0) about the origin.
void Gyrell::_update_rings() {
    if (_context.IsNull()) {
        return;
    }
    const double r = _trihedron_len_world * RING_RADIUS_RATIO;
    struct Ring {
        const char* tag;
        Vec3 a;
        Vec3 b;
        // A reference into the member handle, so creating the object here stores it in the gizmo.
        Handle(AIS_Shape)& object;
    };
    Ring rings[] = {
        {"ring_xy", drawn_direction(_x_dir), drawn_direction(_y_dir), _ring_xy_ais},
        {"ring_yz", drawn_direction(_y_dir), drawn_direction(_z_dir), _ring_yz_ais},
        {"ring_xz", drawn_direction(_x_dir), drawn_direction(_z_dir), _ring_xz_ais},
    };
    for (Ring& ring : rings) {
        const Vec3 p1 = _origin + r * ring.a;
        const Vec3 p2 = _origin + r * ring.b;
        Vec3 m = ring.a + ring.b;
        const double m_len = length(m);
        if (m_len < 1e-10) {
            continue;  // opposite directions span no quarter arc
        }
        m = (1.0 / m_len) * m;
        const Vec3 pmid = _origin + r * m;

        TopoDS_Wire wire;
        bool done = false;
        const auto failure = failure_of([&] {
            // Coinciding points, from a radius under Precision::Confusion() or two equal
            // directions, throw here instead of leaving GC_MakeArcOfCircle without a result.
            require_apart(to_pnt(p1), to_pnt(pmid), to_pnt(p2));
            const Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfCircle(to_pnt(p1), to_pnt(pmid), to_pnt(p2)).Value();
            BRepBuilderAPI_MakeWire builder;
            builder.Add(BRepBuilderAPI_MakeEdge(arc).Edge());
            done = builder.IsDone();
            if (done) {
                wire = builder.Wire();
            }
        });
        if (failure) {
            qCDebug(lcGyrell).noquote() << "_update_rings: arc construction failed\n" + *failure;
            continue;
        }
        // A failed or unfinished arc skips that ring alone; its previous shape stays displayed.
        if (!done) {
            continue;
        }

        // The look is read from _hovered, so a redraw keeps the current highlight.
        const Look look = look_of(ring.tag, _hovered);
        if (ring.object.IsNull()) {
            ring.object = new AIS_Shape(wire);
            ring.object->SetColor(to_color(look.color));
            ring.object->SetWidth(drawn_line_width(_view, look.width));
            display_transient(*_context, ring.object);
        } else {
            ring.object->Set(wire);
            ring.object->SetColor(to_color(look.color));
            ring.object->SetWidth(drawn_line_width(_view, look.width));
            _context->Redisplay(ring.object, false);
        }
    }
}

// Each shaft runs from the origin along its unit direction for the trihedron's arm length.
void Gyrell::_update_axis_shafts() {
    if (_context.IsNull()) {
        return;
    }
    const double len = _trihedron_len_world;
    struct Shaft {
        const char* tag;
        Vec3 dir;
        Handle(AIS_Shape)& object;
    };
    Shaft shafts[] = {{"x", drawn_direction(_x_dir), _ax_x_ais},
                      {"y", drawn_direction(_y_dir), _ax_y_ais},
                      {"z", drawn_direction(_z_dir), _ax_z_ais}};
    for (Shaft& shaft : shafts) {
        // An edge shorter than OCC's confusion tolerance cannot be built (a tiny direction or an extreme
        // zoom); that shaft keeps its last picture rather than aborting the redraw.
        TopoDS_Edge edge;
        const auto failure = failure_of(
            [&] { edge = BRepBuilderAPI_MakeEdge(to_pnt(_origin), to_pnt(_origin + len * shaft.dir)).Edge(); });
        if (failure) {
            qCWarning(lcGyrell).noquote() << "_update_axis_shafts: shaft construction failed:" << *failure;
            continue;
        }
        const Look look = look_of(shaft.tag, _hovered);
        if (shaft.object.IsNull()) {
            shaft.object = new AIS_Shape(edge);
            shaft.object->SetColor(to_color(look.color));
            shaft.object->SetWidth(drawn_line_width(_view, look.width));
            display_transient(*_context, shaft.object);
        } else {
            shaft.object->Set(edge);
            shaft.object->SetColor(to_color(look.color));
            shaft.object->SetWidth(drawn_line_width(_view, look.width));
            _context->Redisplay(shaft.object, false);
        }
    }
}

// Parts are removed without a viewer update, and their handles are nulled so the next
// _update_rings creates them afresh.
void Gyrell::_clear_rings() {
    for (Handle(AIS_Shape)* object : {&_ring_xy_ais, &_ring_yz_ais, &_ring_xz_ais}) {
        if (!object->IsNull() && !_context.IsNull()) {
            _context->Remove(*object, false);
            object->Nullify();
        }
    }
}

void Gyrell::_clear_axis_shafts() {
    for (Handle(AIS_Shape)* object : {&_ax_x_ais, &_ax_y_ais, &_ax_z_ais}) {
        if (!object->IsNull() && !_context.IsNull()) {
            _context->Remove(*object, false);
            object->Nullify();
        }
    }
    // Clearing _hovered means the next _apply_hover compares against no highlight instead of a tag
    // whose object is gone.
    _hovered.reset();
}

// Shafts are tested before rings, so where both lie under the cursor the axis wins. A picked axis
// that is neither the stored X nor the stored Y is taken as Z, and likewise for rings.
std::optional<QString> Gyrell::_get_hover_tag(int sx, int sy) {
    if (const std::optional<Vec3> axis = _pick_axis_screen(sx, sy)) {
        if (*axis == _x_dir) {
            return QStringLiteral("x");
        }
        return *axis == _y_dir ? QStringLiteral("y") : QStringLiteral("z");
    }
    if (const std::optional<Vec3> ring_axis = _pick_ring_screen(sx, sy)) {
        if (*ring_axis == _z_dir) {
            return QStringLiteral("ring_xy");
        }
        return *ring_axis == _x_dir ? QStringLiteral("ring_yz") : QStringLiteral("ring_xz");
    }
    return std::nullopt;
}

// An unchanged tag returns at once, so repeated mouse moves over the same part cause no redisplay.
void Gyrell::_apply_hover(const std::optional<QString>& new_hover) {
    if (new_hover == _hovered || _context.IsNull()) {
        return;
    }
    // An unknown tag maps to nullptr, and set then does nothing.
    const auto object_of = [this](const QString& tag) -> const Handle(AIS_Shape)* {
        if (tag == QLatin1String("x")) return &_ax_x_ais;
        if (tag == QLatin1String("y")) return &_ax_y_ais;
        if (tag == QLatin1String("z")) return &_ax_z_ais;
        if (tag == QLatin1String("ring_xy")) return &_ring_xy_ais;
        if (tag == QLatin1String("ring_yz")) return &_ring_yz_ais;
        if (tag == QLatin1String("ring_xz")) return &_ring_xz_ais;
        return nullptr;
    };
    const auto set = [&](const QString& tag, bool hovered) {
        const Handle(AIS_Shape)* object = object_of(tag);
        const TagStyle* style = style_of(tag);
        if (!object || !style || object->IsNull()) {
            return;
        }
        const Look& look = hovered ? style->hovered : style->normal;
        (*object)->SetColor(to_color(look.color));
        (*object)->SetWidth(drawn_line_width(_view, look.width));
        _context->Redisplay(*object, false);
    };

    // The old tag is copied before _hovered is overwritten, so its part is restored to normal
    // before the new one is highlighted.
    const std::optional<QString> old = _hovered;
    if (old) {
        set(*old, false);
    }
    _hovered = new_hover;
    if (new_hover) {
        set(*new_hover, true);
    }
    _update_viewer();
}

// The outline is a closed sector: origin to p1, the arc p1 → pmid → p2, then p2 back to the
// origin. Below half a degree, or without drag state, the outline is cleared instead. Example: 90°
// about Z starting from X gives p1 = r·(1,0,0), pmid at 45° and p2 = r·(0,1,0).
void Gyrell::_update_rotation_arc(double angle_deg) {
    if (std::abs(angle_deg) < 0.5 || !_pre_drag_x || !_drag_ring_axis) {
        clear_rotation_arc();
        return;
    }
    if (_context.IsNull()) {
        return;
    }
    std::optional<Vec3> start;
    // The start is the first pre-drag direction that differs from the ring axis. For a drag about
    // the pre-drag Z, that is the pre-drag X, which lies in the ring's plane.
    for (const std::optional<Vec3>* pre : {&_pre_drag_x, &_pre_drag_y, &_pre_drag_z}) {
        if (*pre && **pre != *_drag_ring_axis) {
            start = **pre;
            break;
        }
    }
    if (!start) {
        return;
    }

    TopoDS_Wire wire;
    bool done = false;
    const auto failure = failure_of([&] {
        const gp_Ax1 axis(to_pnt(_origin), to_dir(*_drag_ring_axis));
        gp_Trsf trsf;
        trsf.SetRotation(axis, angle_deg * M_PI / 180.0);
        const gp_Dir start_dir = to_dir(*start);
        const Vec3 rotated = to_vec(start_dir.Transformed(trsf));
        const double r = _trihedron_len_world * RING_RADIUS_RATIO;
        const gp_Pnt p1 = to_pnt(_origin + r * *start);
        const gp_Pnt p2 = to_pnt(_origin + r * rotated);
        gp_Trsf half;
        half.SetRotation(axis, angle_deg / 2.0 * M_PI / 180.0);
        const gp_Pnt pmid = to_pnt(_origin + r * to_vec(start_dir.Transformed(half)));

        BRepBuilderAPI_MakeWire builder;
        builder.Add(BRepBuilderAPI_MakeEdge(to_pnt(_origin), p1).Edge());
        TopoDS_Edge arc_edge;
        const auto arc_failure = failure_of(
            [&] {
                require_apart(p1, pmid, p2);
                arc_edge = BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(p1, pmid, p2).Value()).Edge();
            });
        // When the arc cannot be built, for instance at 360° where p2 falls on p1, the outline
        // keeps only its two radii.
        if (!arc_failure) {
            builder.Add(arc_edge);
        }
        builder.Add(BRepBuilderAPI_MakeEdge(p2, to_pnt(_origin)).Edge());
        done = builder.IsDone();
        if (done) {
            wire = builder.Wire();
        }
    });
    if (failure) {
        // Only a degenerate frame gets here (a zero direction, or a radius under OCC's tolerance).
        qCWarning(lcGyrell).noquote() << "_update_rotation_arc: degenerate frame, outline not drawn:" << *failure;
        done = false;
    }

    // Colours follow TAG_STYLES: a ring named Z uses the Z shaft's colour, X the X shaft's, and
    // any other name the Y shaft's.
    const Rgb color = _drag_ring_name == QLatin1String("Z")   ? PLANE_N_COLOR
                      : _drag_ring_name == QLatin1String("X") ? PLANE_U_COLOR
                                                              : PLANE_V_COLOR;
    if (done) {
        if (_rotation_arc_ais.IsNull()) {
            _rotation_arc_ais = new AIS_Shape(wire);
            _rotation_arc_ais->SetColor(to_color(color));
            // Drawn among the scene as a default-layer object would be, but redrawn without the scene.
            _rotation_arc_ais->SetZLayer(transient_layer(_context->CurrentViewer()));
            display_transient(*_context, _rotation_arc_ais);
        } else {
            _rotation_arc_ais->Set(wire);
            _rotation_arc_ais->SetColor(to_color(color));
            _context->Redisplay(_rotation_arc_ais, false);
        }
    }
    _update_viewer();
}

// The test also covers the rotation arc. With every handle null it returns true.
bool Gyrell::_parts_in_immediate_layers() const {
    const Handle(V3d_Viewer) viewer = _context->CurrentViewer();
    const AIS_InteractiveObject* parts[] = {_trihedron.get(), _ring_xy_ais.get(), _ring_yz_ais.get(),
                                            _ring_xz_ais.get(), _ax_x_ais.get(),    _ax_y_ais.get(),
                                            _ax_z_ais.get(),    _rotation_arc_ais.get()};
    for (const AIS_InteractiveObject* part : parts) {
        if (part != nullptr && !is_immediate_layer(viewer, part->ZLayer())) {
            return false;
        }
    }
    return true;
}

// When every held part lies in an immediate layer, the update runs under ImmediateOnlyScope;
// otherwise it runs plainly.
void Gyrell::_update_viewer() {
    if (_parts_in_immediate_layers()) {
        const ImmediateOnlyScope scope;
        _context->UpdateCurrentViewer();
    } else {
        _context->UpdateCurrentViewer();
    }
}

}  // namespace morvela
