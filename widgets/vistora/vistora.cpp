// The viewer's shell: construction with its own OCC stack, services and gizmo, window binding on first show,
// the deferred set-up and re-sync, resize, move and paint, and the event filter on the top-level window.
#include <vistora/vistora.h>

#include "vistora_internal.h"

#include <host/standard/framed_view.h>
#include <host/standard/native_window.h>

#include <Standard_Failure.hxx>

#include <QLabel>
#include <QMoveEvent>
#include <QNativeGestureEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

#include <stdexcept>

namespace morvela {

Q_LOGGING_CATEGORY(vistora_log, "morvela.widgets.vistora")

namespace vistora_detail {

FailureText current_failure() {
    FailureText failure{describe_current_exception(), {}};
    try {
        throw;
    } catch (const Standard_Failure& occ_failure) {
        const char* stack = occ_failure.GetStackString();
        if (stack && *stack) failure.stack = QString::fromUtf8(stack);
    } catch (...) {
    }
    return failure;
}

void log_failure_with_details(const char* message) {
    const FailureText failure = current_failure();
    if (failure.stack.isEmpty())
        qCCritical(vistora_log, "%s: %s", message, qUtf8Printable(failure.text));
    else
        qCCritical(vistora_log, "%s: %s\n%s", message, qUtf8Printable(failure.text), qUtf8Printable(failure.stack));
}

}  // namespace vistora_detail

using namespace vistora_detail;

namespace {

constexpr int MIN_WIDTH = 640;   // pixels
constexpr int MIN_HEIGHT = 480;  // pixels

}  // namespace

Vistora::Vistora(QWidget* parent, HostServices services) : QWidget(parent) {
    register_meta_types();

    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_NativeWindow, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_PaintOnScreen, true);

    _init_viewer();
    if (_viewer.IsNull()) throw std::runtime_error("Viewer failed to initialize");
    if (_context.IsNull()) throw std::runtime_error("Context failed to initialize");

    if (services.selection_service) _selection_service = services.selection_service(_context);
    if (services.view_service) _view_service = services.view_service(_view, _viewer, _context);

    _gizmo = new Gyrell(_context, _view, this);
    connect(_gizmo, &Gyrell::axis_drag_updated, this, [this](double offset, const Vec3& preview_pt) {
        guarded(vistora_log(), "Vistora::_on_gizmo_axis_drag", [&] { _on_gizmo_axis_drag(offset, preview_pt); });
    });
    connect(_gizmo, &Gyrell::axis_drag_committed, this, [this](const Vec3& new_origin) {
        guarded(vistora_log(), "Vistora::_on_gizmo_axis_committed", [&] { _on_gizmo_axis_committed(new_origin); });
    });
    connect(_gizmo, &Gyrell::ring_drag_started, this, [this](const QString& ring_name) {
        guarded(vistora_log(), "Vistora::_on_gizmo_ring_drag_started",
                [&] { _on_gizmo_ring_drag_started(ring_name); });
    });
    connect(_gizmo, &Gyrell::ring_drag_updated, this, [this](const QString& ring_name, double angle_deg) {
        guarded(vistora_log(), "Vistora::_on_gizmo_ring_drag", [&] { _on_gizmo_ring_drag(ring_name, angle_deg); });
    });
    connect(_gizmo, &Gyrell::ring_drag_committed, this, [this](const Vec3& x_dir, const Vec3& y_dir, const Vec3& z_dir) {
        guarded(vistora_log(), "Vistora::_on_gizmo_ring_committed",
                [&] { _on_gizmo_ring_committed(x_dir, y_dir, z_dir); });
    });
    connect(_gizmo, &Gyrell::drag_cancelled, this, [this] {
        guarded(vistora_log(), "Vistora::_on_gizmo_drag_cancelled", [&] { _on_gizmo_drag_cancelled(); });
    });

    _rotation_label = _make_overlay(this);
    _preview_info_label = _make_overlay(this);
    _segment_length_label = _make_overlay(this);
    _hints_label = _make_overlay(this);
    _motion = std::make_unique<MotionBudget>(_view, _context, vistora_log());
}

Vistora::~Vistora() {
    try {
        _motion.reset();
        _view_service.reset();
        _selection_service.reset();
        if (!_context.IsNull()) _context->RemoveAll(false);
        // V3d_View::Remove() fails on a view that never had a window (offscreen, or a failed binding).
        if (!_view.IsNull() && !_view->Window().IsNull()) _view->Remove();
    } catch (...) {
        // Tearing down must not take the host down with it.
    }
}

void Vistora::_init_viewer() {
    try {
        // Null on the offscreen platform without a display: then no GL context is made and nothing is drawn.
        _display_connection = open_display_connection();
        _graphic_driver = new OpenGl_GraphicDriver(_display_connection, !_display_connection.IsNull());
        _viewer = new V3d_Viewer(_graphic_driver);
        _viewer->SetDefaultLights();
        _viewer->SetLightOn();
        // The gizmo and the transient lines sit in the Top layer to stay visible over solids: OCC's Top
        // layer tests against the scene's depth by default, so it gets a depth buffer of its own.
        Graphic3d_ZLayerSettings top = _viewer->ZLayerSettings(Graphic3d_ZLayerId_Top);
        top.SetClearDepth(true);
        _viewer->SetZLayerSettings(Graphic3d_ZLayerId_Top, top);
        _view = new FramedView(_viewer, this, vistora_log());
        _context = new AIS_InteractiveContext(_viewer);
    } catch (...) {
        log_failure_with_details("Error initializing viewer");
    }
}

void Vistora::showEvent(QShowEvent* event) {
    guarded(vistora_log(), "Vistora::showEvent", [&] {
        QWidget::showEvent(event);
        if (!_setup_done) {
            _setup_done = true;
            QTimer::singleShot(0, this,
                               [this] { guarded(vistora_log(), "Vistora::_setup_view", [&] { _setup_view(); }); });
        }
        // On every show: moves of the top-level window must reach eventFilter (Qt keeps one filter per object).
        QWidget* top = window();
        if (top != this) top->installEventFilter(this);
    });
}

bool Vistora::eventFilter(QObject* watched, QEvent* event) {
    bool result = false;
    guarded(vistora_log(), "Vistora::eventFilter", [&] {
        if (event->type() == QEvent::Move) _reposition_overlays();
        result = QWidget::eventFilter(watched, event);
    });
    return result;
}

bool Vistora::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal && _setup_done) {
        guarded(vistora_log(), "Vistora::event", [&] {
            apply_device_pixel_ratio(_view, devicePixelRatioF());
            if (_view_service) _view_service->redraw();
            if (_any_gizmo_shown()) _gizmo->refresh();
        });
    }
    if (event->type() == QEvent::NativeGesture) {
        bool taken = false;
        guarded(vistora_log(), "Vistora::event", [&] { taken = _gesture_event(*static_cast<QNativeGestureEvent*>(event)); });
        if (taken) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void Vistora::_setup_view() {
    if (_view.IsNull() || !_view_service) return;
    try {
        _create_occ_window();
        apply_device_pixel_ratio(_view, devicePixelRatioF());
        _view_service->must_be_resized();
        _view_service->setup_initial_view();
        if (_selection_service) _selection_service->configure_selection_colors();
        _reactivate_selection();
        fit_all();
        QTimer::singleShot(0, this,
                           [this] { guarded(vistora_log(), "Vistora::_sync_viewport", [&] { _sync_viewport(); }); });
    } catch (...) {
        log_failure_with_details("Error setting up view");
    }
}

void Vistora::_sync_viewport() {
    if (!_view_service) return;
    _refresh_window_size();
    _view_service->must_be_resized();
    _view_service->redraw();
}

Handle(Aspect_Window) Vistora::_make_platform_window(std::uintptr_t native_handle) {
    // WNT_Window on Windows, Cocoa_Window on macOS, Xw_Window elsewhere (chosen when the host library is built).
    return create_native_window(_display_connection, native_handle);
}

void Vistora::_create_occ_window() {
    if (offscreen_platform()) return;
    try {
        const auto handle = static_cast<std::uintptr_t>(winId());
        const Handle(Aspect_Window) window = _make_platform_window(handle);
        if (window.IsNull()) throw std::runtime_error("no OCC window class for this platform");
        _view->SetWindow(window);
        if (!window->IsMapped()) window->Map();
    } catch (...) {
        const FailureText failure = current_failure();
        if (failure.text.contains(QLatin1String("glXCreateContext")) ||
            failure.text.contains(QLatin1String("GraphicDeviceDefinition"))) {
            qCCritical(vistora_log,
                       "Error creating OCC window: %s\nHint: OpenGL hardware acceleration is unavailable. Try setting "
                       "LIBGL_ALWAYS_SOFTWARE=1 to use Mesa software rendering.",
                       qUtf8Printable(failure.text));
        } else {
            log_failure_with_details("Error creating OCC window");
        }
    }
}

void Vistora::resizeEvent(QResizeEvent* event) {
    guarded(vistora_log(), "Vistora::resizeEvent", [&] {
        QWidget::resizeEvent(event);
        if (_view_service) {
            _refresh_window_size();
            _view_service->must_be_resized();
            _view_service->redraw();
        }
        if (_any_gizmo_shown()) _gizmo->refresh();
        _reposition_overlays();
    });
}

void Vistora::moveEvent(QMoveEvent* event) {
    guarded(vistora_log(), "Vistora::moveEvent", [&] {
        QWidget::moveEvent(event);
        _reposition_overlays();
    });
}

void Vistora::paintEvent(QPaintEvent*) {
    guarded(vistora_log(), "Vistora::paintEvent", [&] {
        // An expose or a repaint shows the scene as it is: OCC keeps the last main frame, so unless something
        // else asked for a full frame in this turn, only the immediate layers are drawn again.
        // A widget resized while hidden gets its new size on the window system only when shown again, after its
        // resize event: the first paint after that tells the view, or it would draw and pick at the old size.
        if (_view_service && _view_size_stale()) {
            _sync_viewport();
            return;
        }
        const ImmediateOnlyScope repaint;
        if (_view_service) _view_service->redraw();
    });
}

void Vistora::set_antialiasing(int samples) {
    if (const std::optional<QString> refusal = set_msaa_samples(_view, samples)) {
        qCWarning(vistora_log, "set_antialiasing: refused %d samples (%s); keeping %d", samples, qUtf8Printable(*refusal),
                  get_antialiasing());
        return;
    }
    if (_view_service) _view_service->redraw();
}

void Vistora::save_image(const QString& path, int width, int height) { save_view_image(_view, path, width, height); }

int Vistora::get_antialiasing() const { return _view.IsNull() ? 0 : _view->RenderingParams().NbMsaaSamples; }

// ---- Helpers shared by the other concerns ---------------------------------------------------------------

void Vistora::_refresh_window_size() {
    // The bound window keeps its size instead of asking the window system on every projection, so it is told
    // here as well, whatever view service the host supplied.
    refresh_window_size(_view);
}

bool Vistora::_view_size_stale() const {
    if (!_view_bound()) return false;
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    _view->Window()->Size(width, height);
    const double ratio = devicePixelRatioF();
    return width != qRound(this->width() * ratio) || height != qRound(this->height() * ratio);
}

QPoint Vistora::_view_pixel(const QPointF& pos) const { return to_pixel(pos * devicePixelRatioF()); }

bool Vistora::_view_bound() const { return !_view.IsNull() && !_view->Window().IsNull(); }

QPointF Vistora::_project_to_widget(const Vec3& point) const {
    // OCC projects through the window's size and does not check that there is a window.
    if (!_view_bound()) throw std::runtime_error("the view has no window to project into");
    // Convert's pixel, computed in doubles: Convert itself saturates far points to INT_MIN/INT_MAX.
    const std::optional<QPointF> pixel = project_to_view(_view, point);
    if (!pixel) throw std::runtime_error("the point has no pixel in the view (not finite, or behind the eye)");
    return *pixel / devicePixelRatioF();
}

bool Vistora::_polyline_gizmo_active() const {
    return (_polyline_drawing && !_polyline_points.isEmpty()) || (_polyline_edit_mode && _edit_selected_idx);
}

bool Vistora::_any_gizmo_shown() const {
    return _polyline_drawing || (_polyline_edit_mode && _edit_selected_idx) || _shape_gizmo_id.has_value();
}

bool Vistora::_gizmo_dragging() const { return _gizmo->is_dragging_axis() || _gizmo->is_dragging_ring(); }

void Vistora::_remove_transient(Handle(AIS_Shape)& ais) {
    if (ais.IsNull() || _context.IsNull()) return;
    _context->Remove(ais, false);
    ais.Nullify();
}

void Vistora::_update_transients() {
    if (_context.IsNull()) return;
    const ImmediateOnlyScope transients_only;
    _context->UpdateCurrentViewer();
}

void Vistora::_lift_dragged_shape(const Handle(AIS_InteractiveObject)& shape) {
    if (shape == _lifted_shape || _context.IsNull()) return;
    _lower_dragged_shape();
    _lifted_shape = shape;
    _lifted_from_layer = shape->ZLayer();
    _context->SetZLayer(shape, transient_layer(_viewer));
}

void Vistora::_lower_dragged_shape() {
    if (_lifted_shape.IsNull()) return;
    if (!_context.IsNull()) _context->SetZLayer(_lifted_shape, _lifted_from_layer);
    _lifted_shape.Nullify();
}

}  // namespace morvela
