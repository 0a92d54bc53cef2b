// StandardViewService: shape and plane registries on one AIS context, display modes and the camera of one view.
#include <host/standard/view_service.h>
#include <host/standard/selection_service.h>
#include <host/pixels.h>
#include <host/transient.h>
#include <host/standard/native_window.h>
#include <host/standard/framed_view.h>

#include "occ_helpers.h"
#include "products/part_styles.h"

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <Graphic3d_MaterialAspect.hxx>
#include <Graphic3d_Camera.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Quantity_Color.hxx>
#include <SelectMgr_EntityOwner.hxx>
#include <SelectMgr_Selection.hxx>
#include <SelectMgr_SensitiveEntity.hxx>
#include <Select3D_SensitiveEntity.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Pln.hxx>

#include <QCoreApplication>
#include <QSet>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <functional>

namespace morvela {
namespace {

using namespace standard_detail;

const Rgb DEFAULT_SHAPE_COLOR{0.62, 0.70, 0.80};
const Rgb PLANE_COLOR{0.55, 0.70, 0.92};
const Rgb FACE_BOUNDARY_COLOR{0.02, 0.02, 0.025};
constexpr double PLANE_VIEW_FRACTION = 0.5;  // plane side / larger visible extent
constexpr double DEFAULT_PLANE_SIZE = 100.0;  // world units, when the view has no usable extent
// V3d_View::FitAll margin: framed shapes keep about 5% of the view clear on each side rather than touch its edges.
constexpr double FIT_MARGIN = 0.1;
constexpr int PLANE_SHADED_MODE = 1;  // AIS_Plane's filled presentation
constexpr double FALLBACK_Z_NEAR = 1.0;     // world units, a depth range any projection accepts
constexpr double FALLBACK_Z_FAR = 1000.0;
constexpr Graphic3d_NameOfMaterial SHAPE_MATERIAL = Graphic3d_NameOfMaterial_DEFAULT;
// Line widths OCC draws: narrower ones vanish in its single-precision aspects (and are refused), wider ones are
// no line any more. Outside this range the default width is used.
constexpr double MIN_LINE_WIDTH = 0.01;   // pixels
constexpr double MAX_LINE_WIDTH = 100.0;  // pixels


bool is_finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool has_faces(const TopoDS_Shape& shape) {
    return TopExp_Explorer(shape, TopAbs_FACE).More();
}

void hash_combine(size_t& seed, size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

//! Whether the shape lies within MAX_MODEL_COORDINATE of the origin: OCC cannot pick a shape beyond, or one built
//! from values that are not finite (its selection boxes overflow or turn NaN, and picking fails an assertion).
bool within_model_bounds(const TopoDS_Shape& shape) {
    for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(it.Current()));
        if (!modelable(p.X()) || !modelable(p.Y()) || !modelable(p.Z())) {
            return false;
        }
    }
    Bnd_Box box;
    BRepBndLib::Add(shape, box, false);
    if (box.IsVoid()) {
        return true;
    }
    double bounds[6] = {};
    box.Get(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
    return std::all_of(std::begin(bounds), std::end(bounds), [](double b) { return modelable(b); });
}

//! Fits the camera's depth range to the scene. A scene OCC cannot fit in depth (its bounds degenerate or out of
//! range, where OCC's assertion that the far plane lies beyond the near one fails) keeps the range it had.
void z_fit(const Handle(V3d_View)& view) {
    try {
        view->ZFitAll();
        limit_depth_range(*view);
    } catch (const Standard_Failure&) {
    }
}

//! Runs a step that moves the view's camera. A step OCC refuses (it throws) or one that leaves a camera OCC cannot
//! work with (orbiting about a point far away, zooming to nothing) leaves the camera as it was before the step.
template <typename Step>
void camera_step(const Handle(V3d_View)& view, Step&& step) {
    Handle(Graphic3d_Camera) before;
    if (is_sound_camera(*view->Camera())) {
        before = new Graphic3d_Camera(view->Camera());
    }
    try {
        step();
        if (before.IsNull() || is_sound_camera(*view->Camera())) {
            return;
        }
    } catch (const Standard_Failure&) {
        if (before.IsNull()) {
            return;
        }
    }
    view->Camera()->Copy(before);
}


}  // namespace

StandardViewService::StandardViewService(const Handle(V3d_View)& view, const Handle(V3d_Viewer)& viewer,
                                         const Handle(AIS_InteractiveContext)& context)
    : view_(view), viewer_(viewer), context_(context) {}

StandardViewService::~StandardViewService() = default;

size_t StandardViewService::PrototypeKeyHash::operator()(const PrototypeKey& key) const {
    size_t seed = std::hash<const void*>()(key.geometry);
    hash_combine(seed, std::hash<int>()(key.orientation));
    hash_combine(seed, std::hash<bool>()(key.file_styled));
    for (const double value : {key.color.r, key.color.g, key.color.b, key.width}) {
        hash_combine(seed, std::hash<double>()(value));
    }
    return seed;
}

bool StandardViewService::has_window() const {
    return !view_.IsNull() && !view_->Window().IsNull();
}

bool StandardViewService::has_mapped_window() const {
    // Drawing into a window that is hidden again (its widget closed before a queued redraw ran) corrupts
    // the software renderer's memory; a window shown again is repainted by its expose anyway.
    return has_window() && view_->Window()->IsMapped();
}

bool StandardViewService::has_sized_window() const {
    if (!has_mapped_window()) {
        return false;
    }
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view_->Window()->Size(width, height);
    return width > 0 && height > 0;
}

void StandardViewService::must_be_resized() {
    if (!has_mapped_window()) {
        return;
    }
    refresh_window_size(view_);
    // A window resized to nothing has no aspect ratio: the camera keeps the last one until it has a size again.
    if (!has_sized_window()) {
        return;
    }
    view_->MustBeResized();
}

void StandardViewService::redraw() {
    if (!has_mapped_window()) {
        return;
    }
    view_->Redraw();
}

void StandardViewService::setup_initial_view() {
    if (view_.IsNull()) {
        return;
    }
    DeferredRedraw deferred(view_);
    camera_step(view_, [&] {
        view_->SetProj(V3d_TypeOfOrientation_Zup_AxoRight);
        view_->FitAll(FIT_MARGIN, false);
    });
    z_fit(view_);
}

void StandardViewService::fit_all() {
    if (view_.IsNull()) {
        return;
    }
    // Planes are flagged infinite, so the frame covers the shapes and the planes follow the view scale. OCC's fit
    // ends in a frame drawn on the spot when the view updates immediately: the one frame is the flush's.
    {
        DeferredRedraw deferred(view_);
        camera_step(view_, [&] { view_->FitAll(FIT_MARGIN, false); });
        z_fit(view_);
    }
    redraw();
}

double StandardViewService::plane_display_size() const {
    if (view_.IsNull()) {
        return DEFAULT_PLANE_SIZE;
    }
    double width = 0.0;
    double height = 0.0;
    view_->Size(width, height);
    const double size = PLANE_VIEW_FRACTION * std::max(width, height);
    return std::isfinite(size) && size > 0.0 ? size : DEFAULT_PLANE_SIZE;
}

void StandardViewService::update_plane_display_sizes() {
    if (context_.IsNull() || planes_.isEmpty()) {
        return;
    }
    const double size = plane_display_size();
    for (const Handle(AIS_Plane)& plane : std::as_const(planes_)) {
        // Resizing recomputes the plane's sensitive rectangle; its owners keep the priority they had.
        const std::optional<int> priority = owner_priority(plane);
        plane->SetSize(size);
        context_->RecomputeSelectionOnly(plane);
        if (priority) {
            set_owner_priority(plane, *priority);
        }
    }
    // The caller redraws: this runs on every zoom step.
}

std::optional<QString> StandardViewService::display_shape(const TopoDS_Shape& shape, const QString& shape_id,
                                                          const std::optional<Rgb>& color, bool update,
                                                          std::optional<double> width) {
    if (context_.IsNull() || shape.IsNull() || shape_id.isEmpty()) {
        return std::nullopt;
    }
    const double line_width =
        width && *width >= MIN_LINE_WIDTH && *width <= MAX_LINE_WIDTH ? *width : DEFAULT_LINE_WIDTH;
    // IDs with a leading double underscore are a widget's own displays (grids, previews, markers): they
    // never take a pick from the model's shapes.
    const bool internal = shape_id.startsWith(QLatin1String("__"));
    if (!internal && has_faces(shape)) {
        return display_instance(shape, shape_id, color, line_width, update);
    }
    if (!within_model_bounds(shape)) {
        return std::nullopt;
    }
    remove_registered(shape_id);

    Handle(AIS_Shape) ais = new AIS_Shape(shape);
    // A non-physical material, so that faces show the display colour rather than the material's own.
    ais->SetMaterial(Graphic3d_MaterialAspect(SHAPE_MATERIAL));
    ais->SetColor(to_quantity(color.value_or(DEFAULT_SHAPE_COLOR)));
    ais->SetWidth(drawn_line_width(view_, line_width));
    if (transparency_ > 0.0) {
        ais->SetTransparency(transparency_);
    }
    apply_display_mode(ais);
    // Shaded display meshes every edge of a shape before drawing it, which is wasted on shapes without faces
    // (sketch lines, grids): their edges are drawn from their curves directly.
    if (!has_faces(shape)) {
        ais->Attributes()->SetAutoTriangulation(false);
    } else {
        mesh_for_display(shape, mesh_policy_for(shape));
    }
    if (internal) {
        mark_transient(ais);
    }
    context_->Display(ais, ais->DisplayMode(), internal ? -1 : 0, update);
    register_object(shape_id, ais);
    return shape_id;
}

std::optional<QString> StandardViewService::display_instance(const TopoDS_Shape& shape, const QString& shape_id,
                                                             const std::optional<Rgb>& color, double width,
                                                             bool update) {
    const Prototype* prototype = prototype_for(shape, color, width);
    const gp_Trsf placement = shape.Location().Transformation();
    if (prototype == nullptr || !placeable(prototype->box, placement)) {
        return std::nullopt;
    }
    // Whatever the ID showed is parked first: the same geometry erased in this turn only changed its placement,
    // so its instance moves.
    remove_registered(shape_id);
    Handle(ShapeInstance) instance;
    if (const auto it = parked_.find(shape_id); it != parked_.end()) {
        if (it->instance->shared_presentation() == prototype->presentation &&
            it->instance->DisplayMode() == prototype->presentation->DisplayMode()) {
            instance = it->instance;
        } else {
            context_->Remove(it->instance, false);
        }
        parked_.erase(it);
    }
    if (instance.IsNull()) {
        instance = new ShapeInstance(prototype->presentation, placement);
        instance->SetDisplayMode(prototype->presentation->DisplayMode());
    } else {
        instance->set_placement(placement);
        // Selection data computed earlier follows the new transformation.
        context_->SelectionManager()->Update(instance, Standard_False);
    }
    instance->SetColor(to_quantity(color.value_or(DEFAULT_SHAPE_COLOR)));
    instance->SetWidth(drawn_line_width(view_, width));
    // Displayed without selection data when the standard selection service picks on this context: it computes
    // the data when a pick first comes near. Any other selection service gets it at once, as for any shape.
    StandardSelectionService* selection = StandardSelectionService::for_context(context_.get());
    context_->Display(instance, instance->DisplayMode(), selection != nullptr ? -1 : 0, update);
    if (selection != nullptr) {
        selection->note_displayed(instance);
    }
    register_object(shape_id, instance);
    return shape_id;
}

const StandardViewService::Prototype* StandardViewService::prototype_for(const TopoDS_Shape& shape,
                                                                         const std::optional<Rgb>& shape_color,
                                                                         double width) {
    const Rgb color = shape_color.value_or(DEFAULT_SHAPE_COLOR);
    // The file's face colours, unless the host gave the shape a colour of its own.
    const std::shared_ptr<const PartStyle> style = PartStyles::instance().find(shape);
    const bool file_styled = style && style->shows_sub_shape_colors(shape_color);
    const PrototypeKey key{shape.TShape().get(), static_cast<int>(shape.Orientation()), color, width, file_styled};
    if (const auto it = prototypes_.find(key); it != prototypes_.end()) {
        return &it->second;
    }
    const TopoDS_Shape geometry = shape.Located(TopLoc_Location());
    if (!within_model_bounds(geometry)) {
        return nullptr;
    }
    // One mesh per geometry, on all cores; a geometry meshed before (another colour, an import) keeps its mesh.
    const MeshPolicy policy = mesh_policy_for(geometry);
    mesh_for_display(geometry, policy);

    Prototype prototype;
    prototype.presentation = new SharedShapePresentation(geometry);
    const Handle(SharedShapePresentation)& presentation = prototype.presentation;
    presentation->SetMaterial(Graphic3d_MaterialAspect(SHAPE_MATERIAL));
    presentation->SetColor(to_quantity(color));
    presentation->SetWidth(drawn_line_width(view_, width));
    if (file_styled) {
        // A sub-shape in the shape's own colour looks the same without a drawer of its own, and each drawer is a
        // group of its own to draw (a part coloured solid by solid in one colour would cost a draw per solid).
        for (const SubShapeColor& sub_shape : style->sub_shape_colors) {
            if (sub_shape.color != color) {
                presentation->SetCustomColor(sub_shape.sub_shape, to_quantity(sub_shape.color));
            }
        }
    }
    if (transparency_ > 0.0) {
        presentation->SetTransparency(transparency_);
    }
    const Handle(Prs3d_Drawer)& drawer = presentation->Attributes();
    drawer->SetTypeOfDeflection(Aspect_TOD_ABSOLUTE);
    drawer->SetMaximalChordialDeviation(policy.linear_deflection);
    drawer->SetDeviationAngle(policy.angular_deflection);
    // The mesh made above is the one to draw: the presentation never meshes again on its own.
    if (is_meshed(geometry)) {
        drawer->SetAutoTriangulation(false);
    }
    apply_display_mode(presentation);
    BRepBndLib::Add(geometry, prototype.box, true);
    return &prototypes_.emplace(key, std::move(prototype)).first->second;
}

bool StandardViewService::placeable(const Bnd_Box& box, const gp_Trsf& placement) {
    if (box.IsVoid()) {
        return true;
    }
    double bounds[6] = {};
    box.Transformed(placement).Get(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
    return std::all_of(std::begin(bounds), std::end(bounds), [](double b) { return modelable(b); });
}

void StandardViewService::register_object(const QString& shape_id, const Handle(AIS_InteractiveObject)& object) {
    shapes_.insert(shape_id, object);
    ids_by_object_.insert(object.get(), shape_id);
}

void StandardViewService::schedule_sweep() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        sweep();
        return;
    }
    if (sweep_pending_) {
        return;
    }
    sweep_pending_ = true;
    const std::weak_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            if (alive.expired()) {
                return;
            }
            try {
                sweep();
            } catch (...) {
                // Whatever stays parked is swept by the next erase.
            }
        },
        Qt::QueuedConnection);
}

void StandardViewService::sweep() {
    sweep_pending_ = false;
    if (context_.IsNull()) {
        return;
    }
    for (const Parked& parked : std::as_const(parked_)) {
        context_->Remove(parked.instance, false);
    }
    parked_.clear();
    if (StandardSelectionService* selection = StandardSelectionService::for_context(context_.get())) {
        selection->forget_undisplayed();
    }
    QSet<const SharedShapePresentation*> used;
    for (const Handle(AIS_InteractiveObject)& object : std::as_const(shapes_)) {
        if (const Handle(ShapeInstance) instance = Handle(ShapeInstance)::DownCast(object); !instance.IsNull()) {
            used.insert(instance->shared_presentation().get());
        }
    }
    for (auto it = prototypes_.begin(); it != prototypes_.end();) {
        if (used.contains(it->second.presentation.get())) {
            ++it;
        } else {
            it = prototypes_.erase(it);
        }
    }
}

void StandardViewService::display_plane(const QString& shape_id, const Vec3& origin, const Vec3& normal) {
    if (context_.IsNull() || shape_id.isEmpty() || !is_finite(origin) || !is_finite(normal)) {
        return;
    }
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (!std::isfinite(length) || length <= 1e-12) {
        return;
    }
    remove_registered(shape_id);

    const gp_Pnt center(origin.x, origin.y, origin.z);
    Handle(Geom_Plane) geometry = new Geom_Plane(gp_Pln(center, gp_Dir(normal.x, normal.y, normal.z)));
    Handle(AIS_Plane) plane = new AIS_Plane(geometry, center);
    plane->SetTypeOfSensitivity(Select3D_TOS_INTERIOR);
    plane->SetSize(plane_display_size());
    plane->SetColor(to_quantity(PLANE_COLOR));
    plane->SetTransparency(PLANE_TRANSPARENCY);
    plane->SetHilightMode(PLANE_SHADED_MODE);
    plane->SetInfiniteState(true);
    context_->Display(plane, PLANE_SHADED_MODE, 0, true);

    planes_.insert(shape_id, plane);
    ids_by_object_.insert(plane.get(), shape_id);
}

void StandardViewService::erase_shape(const QString& shape_id, bool update) {
    const auto it = shapes_.find(shape_id);
    if (it == shapes_.end() || context_.IsNull()) {
        return;
    }
    const Handle(AIS_InteractiveObject) object = it.value();
    shapes_.erase(it);
    ids_by_object_.remove(object.get());
    const Handle(ShapeInstance) instance = Handle(ShapeInstance)::DownCast(object);
    if (instance.IsNull()) {
        context_->Remove(object, update);
        return;
    }
    // Hidden until the end of the turn: displayed again with the same geometry, it only moves.
    context_->Erase(instance, update);
    if (const auto earlier = parked_.constFind(shape_id); earlier != parked_.cend()) {
        context_->Remove(earlier->instance, false);
    }
    parked_.insert(shape_id, Parked{instance});
    schedule_sweep();
}

void StandardViewService::erase_plane(const QString& shape_id, bool update) {
    const auto it = planes_.find(shape_id);
    if (it == planes_.end() || context_.IsNull()) {
        return;
    }
    const Handle(AIS_Plane) plane = it.value();
    planes_.erase(it);
    ids_by_object_.remove(plane.get());
    context_->Remove(plane, update);
}

void StandardViewService::erase_all() {
    if (context_.IsNull()) {
        return;
    }
    for (const Handle(AIS_InteractiveObject)& object : std::as_const(shapes_)) {
        context_->Remove(object, false);
    }
    for (const Handle(AIS_Plane)& plane : std::as_const(planes_)) {
        context_->Remove(plane, false);
    }
    shapes_.clear();
    planes_.clear();
    ids_by_object_.clear();
    // Shared presentations outlive the turn, so that shapes displayed again at once reuse them.
    schedule_sweep();
    context_->UpdateCurrentViewer();
}

std::optional<ShapeInfo> StandardViewService::get_shape_info(const QString& shape_id) const {
    const Handle(AIS_InteractiveObject) object = registered(shape_id);
    if (object.IsNull()) {
        return std::nullopt;
    }
    return ShapeInfo{object};
}

QMap<QString, ShapeInfo> StandardViewService::get_all_shapes() const {
    QMap<QString, ShapeInfo> all;
    for (auto it = shapes_.cbegin(); it != shapes_.cend(); ++it) {
        all.insert(it.key(), ShapeInfo{it.value()});
    }
    for (auto it = planes_.cbegin(); it != planes_.cend(); ++it) {
        all.insert(it.key(), ShapeInfo{Handle(AIS_InteractiveObject)(it.value())});
    }
    return all;
}

int StandardViewService::get_shape_count() const {
    return static_cast<int>(shapes_.size() + planes_.size());
}

bool StandardViewService::is_shape_visible(const QString& shape_id) const {
    const Handle(AIS_InteractiveObject) object = registered(shape_id);
    return !object.IsNull() && !context_.IsNull() && context_->IsDisplayed(object);
}

void StandardViewService::set_shape_visibility(const QString& shape_id, bool visible, bool update) {
    const Handle(AIS_InteractiveObject) object = registered(shape_id);
    if (object.IsNull() || context_.IsNull()) {
        return;
    }
    if (!visible) {
        context_->Erase(object, update);
        return;
    }
    // Displayed without a selection mode: hiding dropped the object's modes, and which mode is current
    // is the selection service's business (the widgets re-activate it after showing a shape).
    const int mode = planes_.contains(shape_id) ? PLANE_SHADED_MODE : object->DisplayMode();
    context_->Display(object, mode, -1, update);
}

void StandardViewService::select_shapes(const QStringList& shape_ids) {
    if (context_.IsNull()) {
        return;
    }
    context_->ClearSelected(false);
    for (const QString& shape_id : shape_ids) {
        const Handle(AIS_InteractiveObject) object = registered(shape_id);
        if (object.IsNull() || !context_->IsDisplayed(object) || context_->IsSelected(object)) {
            continue;
        }
        // A shape no pick has needed yet has no selection data, and selecting it needs its owner.
        if (object->GlobalSelOwner().IsNull()) {
            context_->SelectionManager()->Load(object, object->GlobalSelectionMode());
        }
        context_->AddOrRemoveSelected(object, false);
    }
    context_->UpdateCurrentViewer();
}

std::optional<QString> StandardViewService::get_shape_id_for_ais_shape(
    const Handle(AIS_InteractiveObject)& object) const {
    if (object.IsNull()) {
        return std::nullopt;
    }
    const auto it = ids_by_object_.constFind(object.get());
    if (it == ids_by_object_.cend()) {
        return std::nullopt;
    }
    return it.value();
}

Handle(AIS_InteractiveObject) StandardViewService::get_plane_ais(const QString& shape_id) const {
    return planes_.value(shape_id);
}

Handle(AIS_InteractiveContext) StandardViewService::get_context() const {
    return context_;
}

void StandardViewService::set_projection(ViewDirection direction) {
    if (view_.IsNull()) {
        return;
    }
    V3d_TypeOfOrientation orientation = V3d_TypeOfOrientation_Zup_AxoRight;
    switch (direction) {
    case ViewDirection::FRONT: orientation = V3d_TypeOfOrientation_Zup_Front; break;
    case ViewDirection::BACK: orientation = V3d_TypeOfOrientation_Zup_Back; break;
    case ViewDirection::TOP: orientation = V3d_TypeOfOrientation_Zup_Top; break;
    case ViewDirection::BOTTOM: orientation = V3d_TypeOfOrientation_Zup_Bottom; break;
    case ViewDirection::LEFT: orientation = V3d_TypeOfOrientation_Zup_Left; break;
    case ViewDirection::RIGHT: orientation = V3d_TypeOfOrientation_Zup_Right; break;
    case ViewDirection::ISOMETRIC: orientation = V3d_TypeOfOrientation_Zup_AxoRight; break;
    }
    {
        DeferredRedraw deferred(view_);
        camera_step(view_, [&] { view_->SetProj(orientation); });
        z_fit(view_);
    }
    redraw();
}

void StandardViewService::set_projection_type(ProjectionType projection_type) {
    if (view_.IsNull()) {
        return;
    }
    const Handle(Graphic3d_Camera)& camera = view_->Camera();
    const Graphic3d_Camera::Projection type = projection_type == ProjectionType::PERSPECTIVE
                                                  ? Graphic3d_Camera::Projection_Perspective
                                                  : Graphic3d_Camera::Projection_Orthographic;
    try {
        camera->SetProjectionType(type);
    } catch (const Standard_Failure&) {
        // The depth range of the other projection does not suit this one (OCC asserts on it): the switch is made
        // over a plain range, which the fit below replaces.
        camera->SetZRange(FALLBACK_Z_NEAR, FALLBACK_Z_FAR);
        camera->SetProjectionType(type);
    }
    z_fit(view_);
}

void StandardViewService::set_display_mode(DisplayMode mode) {
    display_mode_ = mode;
    if (context_.IsNull()) {
        return;
    }
    for (auto& entry : prototypes_) {
        apply_display_mode(entry.second.presentation);
        entry.second.presentation->SetToUpdate();
    }
    for (const Handle(AIS_InteractiveObject)& object : std::as_const(shapes_)) {
        const Handle(ShapeInstance) instance = Handle(ShapeInstance)::DownCast(object);
        if (instance.IsNull()) {
            apply_display_mode(object);
        } else {
            instance->SetDisplayMode(instance->shared_presentation()->DisplayMode());
        }
        context_->SetDisplayMode(object, object->DisplayMode(), false);
        // Face boundaries belong to the shaded presentation; selection (and its priorities) stays as it is.
        context_->RecomputePrsOnly(object, false, true);
    }
    context_->UpdateCurrentViewer();
}

void StandardViewService::set_background_color(const Rgb& color) {
    if (view_.IsNull()) {
        return;
    }
    view_->SetBgGradientStyle(Aspect_GradientFillMethod_None, false);
    view_->SetBackgroundColor(to_quantity(color));
    redraw();
}

void StandardViewService::set_background_gradient(const Rgb& color1, const Rgb& color2,
                                                  Aspect_GradientFillMethod method) {
    if (view_.IsNull()) {
        return;
    }
    view_->SetBgGradientColors(to_quantity(color1), to_quantity(color2), method, false);
    redraw();
}

void StandardViewService::set_global_transparency(double transparency, bool update) {
    if (!std::isfinite(transparency)) {
        return;
    }
    transparency_ = std::clamp(transparency, 0.0, 1.0);
    if (context_.IsNull()) {
        return;
    }
    for (auto& entry : prototypes_) {
        entry.second.presentation->SetTransparency(transparency_);
    }
    for (const Handle(AIS_InteractiveObject)& object : std::as_const(shapes_)) {
        if (Handle(ShapeInstance)::DownCast(object).IsNull()) {
            context_->SetTransparency(object, transparency_, false);
        } else {
            context_->Redisplay(object, false);
        }
    }
    if (update) {
        context_->UpdateCurrentViewer();
    }
}

void StandardViewService::start_rotation(int x, int y) {
    if (!has_sized_window()) {
        return;
    }
    DeferredRedraw deferred(view_);
    view_->StartRotation(x, y);
}

void StandardViewService::rotate(int x, int y) {
    if (!has_sized_window()) {
        return;
    }
    DeferredRedraw deferred(view_);
    // A step OCC cannot turn (it throws when the up direction would fall onto the line of sight), or one about a
    // centre far away that leaves no sound camera, leaves the camera as it was before the step.
    camera_step(view_, [&] { view_->Rotation(x, y); });
}

void StandardViewService::pan(int dx, int dy) {
    if (!has_sized_window()) {
        return;
    }
    // Widget y grows downwards, the view's upwards.
    DeferredRedraw deferred(view_);
    camera_step(view_, [&] { view_->Pan(dx, -dy); });
}

void StandardViewService::zoom(double factor) {
    if (view_.IsNull() || !std::isfinite(factor) || factor <= 0.0) {
        return;
    }
    DeferredRedraw deferred(view_);
    camera_step(view_, [&] { view_->SetZoom(factor, true); });
}

void StandardViewService::zoom_at(double factor, int x, int y) {
    if (!has_sized_window() || !std::isfinite(factor) || factor <= 0.0) {
        return;
    }
    DeferredRedraw deferred(view_);
    const auto scene_point_at = [this](int px, int py) {
        double wx = 0, wy = 0, wz = 0;
        view_->Convert(px, py, wx, wy, wz);
        return gp_Pnt(wx, wy, wz);
    };
    const gp_Pnt before = scene_point_at(x, y);
    view_->SetZoom(factor, true);
    const gp_Pnt after = scene_point_at(x, y);
    // The camera moves across its line of sight so that what lay under the pixel lies under it again.
    gp_Vec shift(after, before);
    const gp_Vec sight(view_->Camera()->Direction());
    shift -= sight * shift.Dot(sight);
    if (!std::isfinite(shift.Magnitude())) {
        return;
    }
    gp_Trsf move;
    move.SetTranslation(shift);
    view_->Camera()->Transform(move);
    view_->AutoZFit();
}

void StandardViewService::turn(double angle) {
    if (!has_sized_window() || !std::isfinite(angle)) {
        return;
    }
    DeferredRedraw deferred(view_);
    const Handle(Graphic3d_Camera)& camera = view_->Camera();
    // Turning the up direction clockwise as the eye sees it turns the scene counter-clockwise on screen.
    camera->SetUp(camera->Up().Rotated(gp_Ax1(gp::Origin(), camera->Direction()), angle));
    view_->AutoZFit();
}

void StandardViewService::apply_display_mode(const Handle(AIS_InteractiveObject)& object) const {
    const Handle(Prs3d_Drawer)& drawer = object->Attributes();
    switch (display_mode_) {
    case DisplayMode::SHADED:
        object->SetDisplayMode(AIS_Shaded);
        drawer->SetFaceBoundaryDraw(false);
        break;
    case DisplayMode::WIREFRAME:
        object->SetDisplayMode(AIS_WireFrame);
        drawer->SetFaceBoundaryDraw(false);
        break;
    case DisplayMode::BOTH:
        object->SetDisplayMode(AIS_Shaded);
        drawer->SetFaceBoundaryDraw(true);
        drawer->SetFaceBoundaryAspect(
            new Prs3d_LineAspect(to_quantity(FACE_BOUNDARY_COLOR), Aspect_TOL_SOLID,
                                 drawn_line_width(view_, DEFAULT_LINE_WIDTH)));
        break;
    }
}

Handle(AIS_InteractiveObject) StandardViewService::registered(const QString& shape_id) const {
    if (const auto it = shapes_.constFind(shape_id); it != shapes_.cend()) {
        return it.value();
    }
    return planes_.value(shape_id);
}

void StandardViewService::remove_registered(const QString& shape_id) {
    erase_shape(shape_id, false);
    erase_plane(shape_id, false);
}

}  // namespace morvela
