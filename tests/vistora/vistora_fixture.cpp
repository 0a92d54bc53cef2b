// Fixtures of the 3D viewer tests.
#include "vistora_fixture.h"

#include <QTest>

#include <QApplication>

#include <QKeyEvent>

#include <TopExp_Explorer.hxx>

#include <Graphic3d_Camera.hxx>
#include <SelectMgr_EntityOwner.hxx>
#include <SelectMgr_Selection.hxx>
#include <SelectMgr_SensitiveEntity.hxx>
#include <Select3D_SensitiveEntity.hxx>

#include <cmath>

namespace morvela::testing {

// Helpers for the viewer tests. Geometry helpers turn the gizmo's constant screen size into world
// lengths at the view's current scale, and then into pixels, either in the view's own pixels or in
// the widget's logical pixels through its projection. Input helpers build Qt events and send them
// synchronously to one widget. ScopedEnv swaps an environment variable for a scope. Two fixtures
// build and show a widget: one on the standard host with an in-memory manager, one on recording
// fakes that log into the fixture's CallLog. Both free the widget before the manager on rebuild
// and on teardown.
QPoint pixel_of(const Handle(V3d_View)& view, const Vec3& point) {
    Standard_Integer x = 0;
    Standard_Integer y = 0;
    view->Convert(point.x, point.y, point.z, x, y);
    return QPoint(x, y);
}

// Projects two pixels one apart along X back into world space and takes the distance between them.
// Example: a view 800 pixels wide spanning 40 world units gives 40 / 800 = 0.05.
double world_per_pixel(const Handle(V3d_View)& view) {
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, vx = 0, vy = 0, vz = 0;
    view->ConvertWithProj(0, 0, x0, y0, z0, vx, vy, vz);
    view->ConvertWithProj(1, 0, x1, y1, z1, vx, vy, vz);
    return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
}

// The arm spans TRIHEDRON_SCREEN_PX pixels, turned into world units at the current scale, so it
// shrinks in world terms when zooming in.
double gizmo_arm_length(const Handle(V3d_View)& view) { return Gyrell::TRIHEDRON_SCREEN_PX * world_per_pixel(view); }

QPoint gizmo_tip(const Handle(V3d_View)& view, const Vec3& origin, const Vec3& dir) {
    const double len = gizmo_arm_length(view);
    return pixel_of(view, Vec3{origin.x + len * dir.x, origin.y + len * dir.y, origin.z + len * dir.z});
}

QPoint gizmo_ring_mid(const Handle(V3d_View)& view, const Vec3& origin, const Vec3& a, const Vec3& b) {
    const double r = gizmo_arm_length(view) * Gyrell::RING_RADIUS_RATIO;
    // For unit perpendicular a and b, r·cos(π/4)·(a + b) has length r and lies halfway between
    // them. Example: a = X, b = Y gives r·(0.707, 0.707, 0).
    const double c = std::cos(M_PI / 4.0);
    return pixel_of(view, Vec3{origin.x + r * c * (a.x + b.x), origin.y + r * c * (a.y + b.y),
                               origin.z + r * c * (a.z + b.z)});
}

QPoint widget_pixel_of(const VistoraProbe& widget, const Vec3& point) {
    // Goes through the widget's own projection, so the result is in logical pixels rather than the
    // view's pixels that pixel_of returns.
    return widget._project_to_widget(point).toPoint();
}

double gizmo_arm_length(const VistoraProbe& widget) {
    // Multiplying by the device pixel ratio turns the logical arm size into the view's pixels
    // before the world scale is applied. At ratio 2 the world length doubles.
    return Gyrell::TRIHEDRON_SCREEN_PX * widget.devicePixelRatioF() * world_per_pixel(widget._view);
}

QPoint gizmo_tip(const VistoraProbe& widget, const Vec3& origin, const Vec3& dir) {
    const double len = gizmo_arm_length(widget);
    return widget_pixel_of(widget, Vec3{origin.x + len * dir.x, origin.y + len * dir.y, origin.z + len * dir.z});
}

QPoint gizmo_ring_mid(const VistoraProbe& widget, const Vec3& origin, const Vec3& a, const Vec3& b) {
    const double r = gizmo_arm_length(widget) * Gyrell::RING_RADIUS_RATIO;
    const double c = std::cos(M_PI / 4.0);
    return widget_pixel_of(widget, Vec3{origin.x + r * c * (a.x + b.x), origin.y + r * c * (a.y + b.y),
                                        origin.z + r * c * (a.z + b.z)});
}

// Orthographic, with the eye 500 above the origin and Y up. The Z range of 1 to 1000 keeps the
// origin, at depth 500, inside the clipping range. SetSize then fixes the world width across the
// view.
void look_down_z(const Handle(V3d_View)& view, double world_width) {
    const Handle(Graphic3d_Camera)& camera = view->Camera();
    camera->SetProjectionType(Graphic3d_Camera::Projection_Orthographic);
    camera->SetCenter(gp_Pnt(0, 0, 0));
    camera->SetEye(gp_Pnt(0, 0, 500));
    camera->SetUp(gp_Dir(0, 1, 0));
    camera->SetZRange(1.0, 1000.0);
    view->SetSize(world_width);
    view->Redraw();
}

bool wait_for_setup(VistoraProbe& widget) {
    if (!QTest::qWaitForWindowExposed(&widget)) return false;
    // Returns false if the window is never exposed or the view is never bound. Binding is polled
    // because it happens in queued work after the show.
    const bool bound = QTest::qWaitFor([&] { return !widget._view.IsNull() && !widget._view->Window().IsNull(); });
    // Let the zero-delay re-sync that the set-up queues run as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return bound;
}

// ---- Input -----------------------------------------------------------------------------------------------------

void hover(QWidget* widget, QPoint pos) { move_with(widget, pos, Qt::NoButton); }

void move_with(QWidget* widget, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // A move carries no button of its own (NoButton) but reports the held buttons. sendEvent
    // delivers it at once, bypassing the event queue.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

void wheel(QWidget* widget, QPoint angle_delta, QPoint pos) {
    // The angle delta gives the direction and the notches. The pixel delta stays empty and the
    // delta is not inverted.
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angle_delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, Qt::MouseButton button, const std::vector<QPoint>& path, Qt::KeyboardModifiers modifiers) {
    // An empty path sends nothing. A single point presses and releases at the same spot with no
    // motion in between.
    if (path.empty()) return;
    QTest::mousePress(widget, button, modifiers, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) move_with(widget, path[i], button, modifiers);
    QTest::mouseRelease(widget, button, modifiers, path.back());
}

void click(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(widget, button, modifiers, pos);
    QTest::mouseRelease(widget, button, modifiers, pos);
}

void double_click(QWidget* widget, QPoint pos) {
    click(widget, Qt::LeftButton, pos);
    // The double-click event comes after a full click and is followed by one more release, the
    // order a window system uses.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

bool send_key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // A QKeyEvent starts out accepted, so it is ignored first; that way the return value reflects
    // only the widget's own handling.
    event.ignore();
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

int edge_count(const Handle(AIS_Shape)& ais) {
    int n = 0;
    for (TopExp_Explorer it(ais->Shape(), TopAbs_EDGE); it.More(); it.Next()) ++n;
    return n;
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    qputenv(name_, value);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        qputenv(name_, previous_);
    else
        qunsetenv(name_);
}

// ---- Fixtures --------------------------------------------------------------------------------------------------

void connect_manager(GeometryManager* manager, Vistora* widget) {
    QObject::connect(manager, &GeometryManager::shape_created, widget, &Vistora::on_shape_created);
    QObject::connect(manager, &GeometryManager::shape_updated, widget, &Vistora::on_shape_updated);
    QObject::connect(manager, &GeometryManager::shape_removed, widget, &Vistora::on_shape_removed);
    QObject::connect(manager, &GeometryManager::all_cleared, widget, &Vistora::on_all_cleared);
}

void StandardVistoraTest::build(QSize size) {
    // The old widget, connected to the old manager, is freed first, then the manager.
    widget_.reset();
    manager_.reset();
    manager_ = std::make_unique<InMemoryGeometryManager>();
    widget_ = std::make_unique<VistoraProbe>();
    connect_manager(manager_.get(), widget_.get());
    widget_->resize(size);
    widget_->move(40, 40);
    widget_->show();
    // A failing ASSERT returns from build only, yet it still fails the test that called it.
    ASSERT_TRUE(wait_for_setup(*widget_)) << "the view was never bound to its window";
}

void StandardVistoraTest::TearDown() {
    widget_.reset();
    manager_.reset();
}

Handle(AIS_InteractiveObject) StandardVistoraTest::displayed(const QString& shape_id) const {
    // A shape ID is looked up first; the plane lookup runs only when no shape info exists.
    if (const auto info = widget_->_view_service->get_shape_info(shape_id)) return info->ais_shape;
    return widget_->_view_service->get_plane_ais(shape_id);
}

// Returns the priority of the first non-null owner across all selections and entities. A null
// object, or one with no owned entity, gives none.
std::optional<int> StandardVistoraTest::owner_priority(const Handle(AIS_InteractiveObject)& object) {
    if (object.IsNull()) return std::nullopt;
    for (SelectMgr_SequenceOfSelection::Iterator sel(object->Selections()); sel.More(); sel.Next()) {
        for (NCollection_Vector<Handle(SelectMgr_SensitiveEntity)>::Iterator it(sel.Value()->Entities()); it.More();
             it.Next()) {
            const Handle(SelectMgr_EntityOwner)& owner = it.Value()->BaseSensitive()->OwnerId();
            if (!owner.IsNull()) return owner->Priority();
        }
    }
    return std::nullopt;
}

void FakeVistoraTest::build(const std::function<void(HostServices&)>& adjust) {
    widget_.reset();
    // The log is cleared before the new manager and widget exist, so it holds their construction
    // calls and nothing from an earlier build.
    log->clear();
    manager_ = std::make_unique<FakeGeometryManager>(log);
    HostServices services = host.services();
    // The adjuster edits a copy of the host's services before the widget is built, so the
    // fixture's host stays unchanged.
    if (adjust) adjust(services);
    widget_ = std::make_unique<VistoraProbe>(nullptr, services);
    connect_manager(manager_.get(), widget_.get());
    widget_->resize(800, 600);
    widget_->move(40, 40);
    widget_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get()));
    // The short wait lets the deferred set-up and its re-sync run, which the tests read from the
    // log.
    QTest::qWait(20);
}

void FakeVistoraTest::TearDown() {
    widget_.reset();
    manager_.reset();
}

}  // namespace morvela::testing
