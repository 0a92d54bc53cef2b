// StandardSelectionService: OCC selection-mode activation, hover, picking, priorities and exclusions on one context.
#include <host/standard/selection_service.h>
#include <host/standard/framed_view.h>
#include <host/transient.h>

#include "occ_helpers.h"

#include <host/displayed_shape.h>

#include <AIS_Shape.hxx>
#include <Aspect_Window.hxx>
#include <Graphic3d_Camera.hxx>
#include <Prs3d_Drawer.hxx>
#include <SelectMgr_EntityOwner.hxx>
#include <SelectMgr_Selection.hxx>
#include <SelectMgr_SensitiveEntity.hxx>
#include <Select3D_SensitiveEntity.hxx>
#include <TColStd_ListOfInteger.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace morvela {
namespace {

using namespace standard_detail;


// VOLUME maps to TopAbs_SHAPE, which AIS_Shape::SelectionMode turns into mode 0, the whole shape;
// the return after the switch covers a value outside the four enumerators.
TopAbs_ShapeEnum sub_shape_type(SelectionMode mode) {
    switch (mode) {
    case SelectionMode::VOLUME: return TopAbs_SHAPE;
    case SelectionMode::SURFACE: return TopAbs_FACE;
    case SelectionMode::EDGE: return TopAbs_EDGE;
    case SelectionMode::VERTEX: return TopAbs_VERTEX;
    }
    return TopAbs_SHAPE;
}

// The OCC selection mode an object is activated in: sub-shape modes for shapes (and instances of shared shape
// presentations), the whole object otherwise.
int occ_selection_mode(const Handle(AIS_InteractiveObject)& object, SelectionMode mode) {
    // An object that cannot be decomposed gets mode 0 in every selection mode, so in SURFACE or
    // EDGE mode it is still picked whole.
    if (!object->AcceptShapeDecomposition()) {
        return 0;
    }
    return AIS_Shape::SelectionMode(sub_shape_type(mode));
}

// Pixels around the pointer within which a lazily activated object's box counts as under it: OCC's own pick
// tolerance and a margin for the box's projection.
constexpr double LAZY_PICK_MARGIN_PX = 4.0;

//! Whether the object's world bounding box, projected on the view, may cover the pixel. A box reaching behind the
//! eye, or one that does not project to finite pixels, may.
class BoxUnderPixel {
public:
    // Computes the camera's world-to-clip matrix and the window size once, so that may_cover,
    // called for each lazy object on a pick, asks nothing more of the view. The view must have a
    // window; callers check has_window first.
    BoxUnderPixel(const Handle(V3d_View)& view, int x, int y, double tolerance_px)
        : x_(x), y_(y), tolerance_(tolerance_px) {
        const Handle(Graphic3d_Camera)& camera = view->Camera();
        to_clip_ = camera->ProjectionMatrix() * camera->OrientationMatrix();
        Standard_Integer width = 0;
        Standard_Integer height = 0;
        view->Window()->Size(width, height);
        width_ = width;
        height_ = height;
    }

    // Projects the eight box corners to window pixels and tests the pointer against the rectangle
    // they span, widened by the tolerance. A void box has nothing to hit; an open box cannot be
    // projected, so it counts as covering.
    bool may_cover(const Bnd_Box& box) const {
        if (box.IsVoid()) {
            return false;
        }
        if (box.IsOpen()) {
            return true;
        }
        double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
        box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
        double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
        // Bit 0 picks x, bit 1 y, bit 2 z: corner 5 (binary 101) is (xmax, ymin, zmax).
        for (int corner = 0; corner < 8; ++corner) {
            const Graphic3d_Vec4d world((corner & 1) ? xmax : xmin, (corner & 2) ? ymax : ymin,
                                        (corner & 4) ? zmax : zmin, 1.0);
            const Graphic3d_Vec4d clip = to_clip_ * world;
            // A corner at or behind the eye plane would flip under the perspective division, so
            // the box is assumed to cover the pixel; the negated test also catches a NaN w.
            if (!(clip.w() > 0.0)) {
                return true;
            }
            // Normalised device coordinates run from -1 to 1; y is flipped because window rows
            // grow downward. With width 800 and height 600, NDC (0.5, 0.5) lands on pixel (600,
            // 150).
            const double px = (clip.x() / clip.w() + 1.0) * 0.5 * width_;
            const double py = (1.0 - clip.y() / clip.w()) * 0.5 * height_;
            if (!std::isfinite(px) || !std::isfinite(py)) {
                return true;
            }
            left = std::min(left, px);
            right = std::max(right, px);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
        // The pixel's centre is tested. With the rectangle spanning x 100 to 200 and a tolerance
        // of 6, pixel 95 is inside, since 95.5 >= 94.
        return x_ + 0.5 >= left - tolerance_ && x_ + 0.5 <= right + tolerance_ && y_ + 0.5 >= top - tolerance_ &&
               y_ + 0.5 <= bottom + tolerance_;
    }

private:
    Graphic3d_Mat4d to_clip_;
    double width_ = 0.0;
    double height_ = 0.0;
    double x_ = 0.0;
    double y_ = 0.0;
    double tolerance_ = 0.0;
};

// Decomposable objects wait in lazy_ until a pick reaches their box; every other object is
// activated during the pass itself.
bool lazily_activated(const Handle(AIS_InteractiveObject)& object) {
    return object->AcceptShapeDecomposition();
}

bool has_window(const Handle(V3d_View)& view) {
    return !view.IsNull() && !view->Window().IsNull();
}

//! Whether the pixel lies in the view's window. Nothing outside it is under the pointer, and OCC cannot build its
//! picking frustum for a pixel far outside (an assertion fails).
bool in_window(const Handle(V3d_View)& view, int x, int y) {
    // The size is read at each call, so a resized window is taken into account.
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view->Window()->Size(width, height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

}  // namespace

// The standard selection service of each context, for the standard view service on the same context.
std::unordered_map<const AIS_InteractiveContext*, StandardSelectionService*>& services_by_context() {
    // Maps raw context pointers to services, one entry per context. A later service on the same
    // context replaces the entry; an unknown context gives nullptr in for_context.
    static std::unordered_map<const AIS_InteractiveContext*, StandardSelectionService*> services;
    return services;
}

// A null context is never registered, so for_context cannot find this service.
StandardSelectionService::StandardSelectionService(const Handle(AIS_InteractiveContext)& context)
    : context_(context) {
    if (!context_.IsNull()) {
        services_by_context()[context_.get()] = this;
    }
}

StandardSelectionService::~StandardSelectionService() {
    auto& services = services_by_context();
    // The entry is erased only while it still names this service: destroying an older service
    // whose entry was replaced leaves the newer one registered.
    if (const auto it = services.find(context_.get()); it != services.end() && it->second == this) {
        services.erase(it);
    }
}

StandardSelectionService* StandardSelectionService::for_context(const AIS_InteractiveContext* context) {
    const auto& services = services_by_context();
    const auto it = services.find(context);
    return it == services.end() ? nullptr : it->second;
}

void StandardSelectionService::note_displayed(const Handle(AIS_InteractiveObject)& object) {
    if (!object.IsNull()) {
        // The object is not activated here; it joins the lazy list and is activated by the first
        // pick whose pixel its box may cover.
        lazy_.push_back(object);
    }
}

void StandardSelectionService::forget_undisplayed() {
    if (context_.IsNull()) {
        return;
    }
    // Drops lazy objects that are hidden or removed, so that activate_under no longer checks their
    // boxes.
    lazy_.erase(std::remove_if(lazy_.begin(), lazy_.end(),
                               [this](const Handle(AIS_InteractiveObject)& object) {
                                   return context_->DisplayStatus(object) != PrsMgr_DisplayStatus_Displayed;
                               }),
                lazy_.end());
}

void StandardSelectionService::configure_selection_colors() {
    if (context_.IsNull()) {
        return;
    }
    const Quantity_Color selected = to_quantity(selected_color_);
    const Quantity_Color hovered = to_quantity(hover_color_);
    // The selected colour goes to whole-object and sub-shape (Local) selection, the hover colour
    // to both dynamic highlight types.
    const std::pair<Prs3d_TypeOfHighlight, Quantity_Color> styles[] = {
        {Prs3d_TypeOfHighlight_Selected, selected},
        {Prs3d_TypeOfHighlight_LocalSelected, selected},
        {Prs3d_TypeOfHighlight_Dynamic, hovered},
        {Prs3d_TypeOfHighlight_LocalDynamic, hovered},
    };
    for (const auto& [type, color] : styles) {
        const Handle(Prs3d_Drawer)& style = context_->HighlightStyle(type);
        style->SetColor(color);
        // Highlight in the object's own display mode: shaded shapes light up filled, wireframes as wires.
        style->SetDisplayMode(-1);
    }
}

void StandardSelectionService::set_highlight_colors(const Rgb& selected, const Rgb& hovered) {
    selected_color_ = selected;
    hover_color_ = hovered;
    configure_selection_colors();
}

// A new mode runs the pass at once. Setting the same mode again defers the pass to a queued call,
// and activation_pending_ merges repeated requests into one pass; without a Qt application it runs
// at once. The weak_ptr to alive_ makes a call queued before destruction do nothing.
void StandardSelectionService::set_mode(SelectionMode mode) {
    const bool same_mode = mode == mode_;
    mode_ = mode;
    if (context_.IsNull()) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!same_mode || app == nullptr) {
        activation_pending_ = false;
        activation_pass();
        return;
    }
    if (activation_pending_) {
        return;
    }
    activation_pending_ = true;
    const std::weak_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            if (alive.expired()) {
                return;
            }
            try {
                settle_activation();
            } catch (...) {
                // Leaves the pass to the next pick, which reports its own failure.
                activation_pending_ = true;
            }
        },
        Qt::QueuedConnection);
}

// Runs a deferred pass at most once for each request. The flag is cleared before the pass, so a
// pass that throws is retried only if the queued caller sets it again.
void StandardSelectionService::settle_activation() const {
    if (!activation_pending_) {
        return;
    }
    activation_pending_ = false;
    const_cast<StandardSelectionService*>(this)->activation_pass();
}

void StandardSelectionService::activation_pass() {
    // lazy_ is rebuilt from the displayed objects, so objects no longer displayed drop out of it.
    // Excluded and transient objects lose every mode. Other objects keep only the wanted mode; one
    // already active in it is activated again, which reapplies its priority.
    forget_removed_priorities();
    lazy_.clear();
    AIS_ListOfInteractive displayed;
    context_->DisplayedObjects(displayed);
    for (AIS_ListOfInteractive::Iterator it(displayed); it.More(); it.Next()) {
        const Handle(AIS_InteractiveObject)& object = it.Value();
        if (is_excluded(object) || is_transient(object)) {
            context_->Deactivate(object);
            continue;
        }
        const int wanted = occ_selection_mode(object, mode_);
        TColStd_ListOfInteger active;
        context_->ActivatedModes(object, active);
        bool wanted_active = false;
        // Switching from SURFACE to EDGE, for example, deactivates the face mode; the edge mode is
        // not yet active, so a shape goes to the lazy list.
        for (TColStd_ListOfInteger::Iterator m(active); m.More(); m.Next()) {
            if (m.Value() != wanted) {
                context_->Deactivate(object, m.Value());
            } else {
                wanted_active = true;
            }
        }
        if (!wanted_active && lazily_activated(object)) {
            lazy_.push_back(object);
            continue;
        }
        activate(object);
    }
}

// Loads the object into the selection manager if needed, activates the service's current mode and
// reapplies any stored priority.
void StandardSelectionService::activate(const Handle(AIS_InteractiveObject)& object) {
    // An object displayed without a selection mode is unknown to the selection manager, and activating a mode
    // does not introduce it there (OCC 7.6).
    if (!context_->SelectionManager()->Contains(object)) {
        context_->SelectionManager()->Load(object);
    }
    context_->Activate(object, occ_selection_mode(object, mode_));
    // Activating a mode for the first time computes fresh owners, which start at OCC's default priority.
    if (const auto priority = priority_of(object)) {
        apply_priority(object, *priority);
    }
}

void StandardSelectionService::prepare_pick(int x, int y, const Handle(V3d_View)& view) {
    if (context_.IsNull() || !has_window(view) || !in_window(view, x, y)) {
        return;
    }
    // Settles a pending pass, then activates lazy objects under the pixel, so that a pick which
    // follows can detect them. Nothing is detected or redrawn here.
    settle_activation();
    activate_under(x, y, view);
}

void StandardSelectionService::activate_under(int x, int y, const Handle(V3d_View)& view) {
    if (lazy_.empty()) {
        return;
    }
    // The box test allows the context's pick tolerance plus LAZY_PICK_MARGIN_PX pixels.
    const BoxUnderPixel under(view, x, y, context_->PixelTolerance() + LAZY_PICK_MARGIN_PX);
    // Swap-and-pop removal: the last entry replaces the removed one, and i is left unchanged so
    // that the moved entry is checked next. The order of lazy_ is not kept.
    for (size_t i = 0; i < lazy_.size();) {
        const Handle(AIS_InteractiveObject) object = lazy_[i];
        // Objects that are gone leave the list without being activated. Objects whose box may
        // cover the pixel are activated and leave it; the rest stay.
        const bool gone = context_->DisplayStatus(object) != PrsMgr_DisplayStatus_Displayed || is_excluded(object) ||
                          is_transient(object);
        if (!gone && !under.may_cover(displayed_bounding_box(object))) {
            ++i;
            continue;
        }
        lazy_[i] = lazy_.back();
        lazy_.pop_back();
        if (!gone) {
            activate(object);
        }
    }
}

SelectionMode StandardSelectionService::get_mode() const {
    return mode_;
}

void StandardSelectionService::set_enabled(bool enabled) {
    enabled_ = enabled;
    // Disabling clears the hover highlight and redraws, but keeps the current selection.
    if (!enabled_ && !context_.IsNull()) {
        context_->ClearDetected(true);
    }
}

bool StandardSelectionService::is_enabled() const {
    return enabled_;
}

void StandardSelectionService::clear() {
    if (context_.IsNull()) {
        return;
    }
    context_->ClearSelected(true);
}

void StandardSelectionService::move_to(int x, int y, const Handle(V3d_View)& view, bool redraw) {
    if (!enabled_ || context_.IsNull() || !has_window(view)) {
        return;
    }
    // A pixel outside the window clears the hover instead of building a picking frustum.
    if (!in_window(view, x, y)) {
        context_->ClearDetected(redraw);
        return;
    }
    // Lazy objects are activated before MoveTo, so those under the pointer can already be detected
    // on this same move.
    settle_activation();
    activate_under(x, y, view);
    fit_depth_for_pick(view);
    context_->MoveTo(x, y, view, redraw);
}

std::optional<QString> StandardSelectionService::get_hovered_shape_id(const ViewService& view_service) const {
    if (context_.IsNull() || !context_->HasDetected()) {
        return std::nullopt;
    }
    // Maps the detected interactive object to a shape id through the view service; nothing is
    // returned when nothing is detected.
    return view_service.get_shape_id_for_ais_shape(context_->DetectedInteractive());
}

void StandardSelectionService::select(int x, int y, const Handle(V3d_View)& view, bool replace) {
    if (!enabled_ || context_.IsNull() || !has_window(view)) {
        return;
    }
    if (in_window(view, x, y)) {
        settle_activation();
        activate_under(x, y, view);
        fit_depth_for_pick(view);
        // Detection is refreshed at the pixel without a redraw; SelectDetected then replaces or
        // adds, and UpdateCurrentViewer redraws once for both steps.
        context_->MoveTo(x, y, view, false);
    } else {
        context_->ClearDetected(false);  // nothing is there: a replacing pick clears the selection
    }
    context_->SelectDetected(replace ? AIS_SelectionScheme_Replace : AIS_SelectionScheme_Add);
    context_->UpdateCurrentViewer();
}

QList<Handle(AIS_InteractiveObject)> StandardSelectionService::get_selected_shapes() const {
    QList<Handle(AIS_InteractiveObject)> selected;
    if (context_.IsNull()) {
        return selected;
    }
    for (context_->InitSelected(); context_->MoreSelected(); context_->NextSelected()) {
        const Handle(AIS_InteractiveObject) object = context_->SelectedInteractive();
        // Several sub-shape owners of one object may be selected at once; each object is listed
        // only once.
        if (!object.IsNull() && !selected.contains(object)) {
            selected.append(object);
        }
    }
    return selected;
}

QList<TopoDS_Shape> StandardSelectionService::get_selected_subshapes() const {
    QList<TopoDS_Shape> shapes;
    if (context_.IsNull()) {
        return shapes;
    }
    // Gives one entry per selected owner: its sub-shape when it has one, else the whole displayed
    // shape; an owner with neither adds nothing.
    for (context_->InitSelected(); context_->MoreSelected(); context_->NextSelected()) {
        if (context_->HasSelectedShape()) {
            shapes.append(context_->SelectedShape());
        } else if (const TopoDS_Shape whole = displayed_shape(context_->SelectedInteractive()); !whole.IsNull()) {
            // An instance of a shared presentation picked whole has no shape owner: its shape at its place.
            shapes.append(whole);
        }
    }
    return shapes;
}

void StandardSelectionService::set_shape_selection_priority(const Handle(AIS_InteractiveObject)& object,
                                                            int priority) {
    if (object.IsNull()) {
        return;
    }
    // Keyed by the raw pointer, so setting it again replaces the priority. The stored handle keeps
    // the object referenced until forget_removed_priorities drops it. The priority is applied to
    // the current owners now and reapplied by activate.
    priorities_[object.get()] = {object, priority};
    apply_priority(object, priority);
}

void StandardSelectionService::exclude_from_selection(const Handle(AIS_InteractiveObject)& object) {
    if (object.IsNull()) {
        return;
    }
    // The object is listed once. It loses all its modes and leaves the lazy list, and each later
    // activation pass deactivates it again.
    if (!is_excluded(object)) {
        excluded_.append(object);
    }
    if (!context_.IsNull()) {
        context_->Deactivate(object);
    }
    lazy_.erase(std::remove(lazy_.begin(), lazy_.end(), object), lazy_.end());
}

void StandardSelectionService::remove_excluded(const Handle(AIS_InteractiveObject)& object) {
    // The object is not reactivated here; it becomes selectable again at the next activation pass.
    excluded_.removeAll(object);
}

void StandardSelectionService::clear_excluded() {
    excluded_.clear();
}

bool StandardSelectionService::is_excluded(const Handle(AIS_InteractiveObject)& object) const {
    return excluded_.contains(object);
}

std::optional<int> StandardSelectionService::priority_of(const Handle(AIS_InteractiveObject)& object) const {
    const auto it = priorities_.find(object.get());
    if (it == priorities_.end()) {
        return std::nullopt;
    }
    return it->second.second;
}

void StandardSelectionService::apply_priority(const Handle(AIS_InteractiveObject)& object, int priority) const {
    set_owner_priority(object, priority);
}

void StandardSelectionService::forget_removed_priorities() {
    for (auto it = priorities_.begin(); it != priorities_.end();) {
        // Only objects removed from the context (status None) lose their priority; a hidden object
        // keeps it for when it is shown again.
        if (context_->DisplayStatus(it->second.first) == PrsMgr_DisplayStatus_None) {
            it = priorities_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace morvela
