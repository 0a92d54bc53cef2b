// The sketch widget's shell: construction, its own OCC stack, window binding on first show, the plane
// lock (orthographic, face-on, never rotating), the pick tolerance in logical pixels, resize and paint.
#include <plenart/plenart.h>

#include "plenart_internal.h"

#include <host/standard/framed_view.h>
#include <host/standard/native_window.h>

#include <Graphic3d_RenderingParams.hxx>
#include <OpenGl_GraphicDriver.hxx>
#include <Standard_Failure.hxx>

#include <QGuiApplication>
#include <QResizeEvent>
#include <QShowEvent>

#include <cstdint>
#include <stdexcept>

namespace morvela {

Q_LOGGING_CATEGORY(plenart_log, "morvela.widgets.plenart")

namespace {

constexpr int PIXEL_TOLERANCE = 8;  // logical pixels around a line or vertex that a click still hits
constexpr Rgb BACKGROUND_COLOR{0.96, 0.97, 0.98};

//! Logs a failed set-up step the way set-up failures are reported: the message, then the failure.
void log_setup_failure(const char* message) {
    qCCritical(plenart_log, "%s\n%s", message, qUtf8Printable(describe_current_exception()));
}

}  // namespace

Plenart::Plenart(const QString& plane_id, const PlaneProperties& plane_props, SketchManager* sketch_manager,
                 QWidget* parent, HostServices services)
    : QWidget(parent), _host_services(std::move(services)) {
    register_meta_types();
    qRegisterMetaType<DrawingTool>("morvela::DrawingTool");

    _plane_id = plane_id;
    _plane_props = plane_props;
    _sketch_manager = sketch_manager;
    if (_host_services.sketch_service) _sketch_service = _host_services.sketch_service();
    if (_host_services.sketch_grid_service) _grid_service = _host_services.sketch_grid_service(_sketch_service.get());
    _grid_refresh_timer = new QTimer(this);
    _grid_refresh_timer->setSingleShot(true);
    connect(_grid_refresh_timer, &QTimer::timeout, this,
            [this] { guarded(plenart_log(), "Plenart::_refresh_grid", [&] { _refresh_grid(); }); });

    setMinimumSize(400, 300);
    _overlay = new SketchOverlayWidget(this);

    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NativeWindow, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_PaintOnScreen, true);

    _init_viewer();

    if (_sketch_manager) {
        connect(_sketch_manager, &SketchManager::shape_created, this,
                [this](const QString& shape_id, const ManagedShape& ms) {
                    guarded(plenart_log(), "Plenart::_on_sketch_shape_created",
                            [&] { _on_sketch_shape_created(shape_id, ms); });
                });
        connect(_sketch_manager, &SketchManager::shape_updated, this,
                [this](const QString& shape_id, const ManagedShape& ms) {
                    guarded(plenart_log(), "Plenart::_on_sketch_shape_updated",
                            [&] { _on_sketch_shape_updated(shape_id, ms); });
                });
        connect(_sketch_manager, &SketchManager::shape_removed, this, [this](const QString& shape_id) {
            guarded(plenart_log(), "Plenart::_on_sketch_shape_removed", [&] { _on_sketch_shape_removed(shape_id); });
        });
        connect(_sketch_manager, &SketchManager::all_cleared, this,
                [this] { guarded(plenart_log(), "Plenart::_on_all_cleared", [&] { _on_all_cleared(); }); });
    }

    // The widget answers its own placement requests before any slot the host connects later.
    connect(this, &Plenart::sketch_placement_requested, this,
            [this](DrawingTool tool, double u1, double v1, double u2, double v2) {
                guarded(plenart_log(), "Plenart::_handle_placement", [&] { _handle_placement(tool, u1, v1, u2, v2); });
            });
    connect(this, &Plenart::sketch_arc_placement_requested, this,
            [this](double su, double sv, double mu, double mv, double eu, double ev) {
                guarded(plenart_log(), "Plenart::_handle_arc_placement",
                        [&] { _handle_arc_placement(su, sv, mu, mv, eu, ev); });
            });
    connect(this, &Plenart::sketch_polyline_placement_requested, this,
            [this](const QList<UV>& points, bool closed, bool filled) {
                guarded(plenart_log(), "Plenart::_handle_polyline_placement",
                        [&] { _handle_polyline_placement(points, closed, filled); });
            });
}

Plenart::~Plenart() {
    try {
        _grid_refresh_timer->stop();
        _view_service.reset();
        _selection_service.reset();
        if (!_context.IsNull()) _context->RemoveAll(false);
        if (!_view.IsNull()) _view->Remove();
    } catch (...) {
        // Tearing down a half-built stack must not take the host down with it.
    }
}

void Plenart::_init_viewer() {
    try {
        // Null on the offscreen platform without a display: then no GL context is made and nothing is drawn.
        Handle(Aspect_DisplayConnection) display_connection = open_display_connection();
        Handle(OpenGl_GraphicDriver) driver = new OpenGl_GraphicDriver(display_connection, !display_connection.IsNull());
        _viewer = new V3d_Viewer(driver);
        _view = new FramedView(_viewer, this, plenart_log());
        _context = new AIS_InteractiveContext(_viewer);
        if (_host_services.view_service) _view_service = _host_services.view_service(_view, _viewer, _context);
        if (_host_services.selection_service) _selection_service = _host_services.selection_service(_context);
        _display_connection = display_connection;
    } catch (...) {
        log_setup_failure("Error initialising sketch viewer");
    }
}

void Plenart::showEvent(QShowEvent* event) {
    guarded(plenart_log(), "Plenart::showEvent", [&] {
        QWidget::showEvent(event);
        if (_setup_done) return;
        _setup_done = true;
        QTimer::singleShot(0, this, [this] { guarded(plenart_log(), "Plenart::_setup_view", [&] { _setup_view(); }); });
    });
}

void Plenart::_setup_view() {
    if (_view.IsNull() || !_view_service || !_selection_service) return;
    try {
        _create_occ_window();
        apply_device_pixel_ratio(_view, devicePixelRatioF());
        _view_service->must_be_resized();
        _lock_view_to_plane();
        _view_service->set_background_color(BACKGROUND_COLOR);
        _view->ChangeRenderingParams().ShadingModel = Graphic3d_TOSM_UNLIT;
        _view_service->set_display_mode(DisplayMode::BOTH);
        _selection_service->configure_selection_colors();
        const Handle(AIS_InteractiveContext) context = _view_service->get_context();
        if (context.IsNull()) throw std::runtime_error("the view service has no interactive context");
        context->SetPixelTolerance(_pixel_tolerance());
        _display_origin();
        _view_service->fit_all();
        QTimer::singleShot(0, this,
                           [this] { guarded(plenart_log(), "Plenart::_sync_viewport", [&] { _sync_viewport(); }); });
    } catch (...) {
        log_setup_failure("Error setting up sketch view");
    }
}

void Plenart::_create_occ_window() {
    if (_view.IsNull() || offscreen_platform()) return;
    try {
        const auto handle = static_cast<std::uintptr_t>(winId());
        const Handle(Aspect_Window) window = create_native_window(_display_connection, handle);
        if (window.IsNull()) throw std::runtime_error("no OCC window class for this platform");
        _view->SetWindow(window);
        if (!window->IsMapped()) window->Map();
    } catch (...) {
        log_setup_failure("Error creating sketch OCC window");
    }
}

void Plenart::_sync_viewport() {
    if (!_view_service) return;
    _refresh_window_size();
    _view_service->must_be_resized();
    _grow_grid_to_view();
    _view_service->redraw();
}

void Plenart::_lock_view_to_plane() {
    if (_view.IsNull() || !_view_service) return;
    const double nx = _plane_props.normal_x;
    const double ny = _plane_props.normal_y;
    const double nz = _plane_props.normal_z;
    // Without a sketch service there is no up vector to lock to; the projection is still made orthographic.
    if (_sketch_service) {
        const Vec3 up = _sketch_service->up_vector_for_normal(nx, ny, nz);
        try {
            // The eye sits on the side the normal points to and looks back at the plane.
            _view->SetProj(nx, ny, nz);
            _view->SetUp(up.x, up.y, up.z);
        } catch (...) {
            qCWarning(plenart_log, "Could not lock view to plane normal: %s",
                      qUtf8Printable(describe_current_exception()));
        }
    }
    _view_service->set_projection_type(ProjectionType::ORTHOGRAPHIC);
}

void Plenart::resizeEvent(QResizeEvent* event) {
    guarded(plenart_log(), "Plenart::resizeEvent", [&] {
        QWidget::resizeEvent(event);
        if (!_view_service) return;
        _refresh_window_size();
        _view_service->must_be_resized();
        // A new aspect shows more of the plane along one side: the grid must still reach the edges.
        _grow_grid_to_view();
        _view_service->redraw();
    });
}

bool Plenart::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        bool taken = false;
        guarded(plenart_log(), "Plenart::event", [&] { taken = _gesture_event(*static_cast<QNativeGestureEvent*>(event)); });
        if (taken) {
            event->accept();
            return true;
        }
    }
    // On a screen with another pixel ratio the pick tolerance must cover as many device pixels as before.
    if (event->type() == QEvent::ScreenChangeInternal && _setup_done) {
        guarded(plenart_log(), "Plenart::event", [&] {
            apply_device_pixel_ratio(_view, devicePixelRatioF());
            if (!_view_service) return;
            const Handle(AIS_InteractiveContext) context = _view_service->get_context();
            if (!context.IsNull()) context->SetPixelTolerance(_pixel_tolerance());
            _view_service->redraw();
        });
    }
    return QWidget::event(event);
}

void Plenart::paintEvent(QPaintEvent*) {
    guarded(plenart_log(), "Plenart::paintEvent", [&] {
        // An expose or a repaint shows the scene as it is: OCC keeps the last main frame, so unless something
        // else asked for a full frame in this turn, only the immediate layers are drawn again.
        const ImmediateOnlyScope repaint;
        if (_view_service) _view_service->redraw();
    });
}

void Plenart::set_antialiasing(int samples) {
    if (const std::optional<QString> refusal = set_msaa_samples(_view, samples)) {
        qCWarning(plenart_log, "set_antialiasing: refused %d samples (%s); keeping %d", samples, qUtf8Printable(*refusal),
                  get_antialiasing());
        return;
    }
    if (_view_service) _view_service->redraw();
}

void Plenart::save_image(const QString& path, int width, int height) { save_view_image(_view, path, width, height); }

int Plenart::get_antialiasing() const { return _view.IsNull() ? 0 : _view->RenderingParams().NbMsaaSamples; }

// ---- Helpers shared by the other concerns ---------------------------------------------------------------

void Plenart::_refresh_window_size() { refresh_window_size(_view); }

QPoint Plenart::_view_pixel(const QPointF& pos) const { return to_pixel(pos * devicePixelRatioF()); }

int Plenart::_pixel_tolerance() const { return qRound(PIXEL_TOLERANCE * devicePixelRatioF()); }

std::optional<UV> Plenart::_plane_point(const QPointF& pos) const {
    // OCC projects through the bound window and does not check that there is one (offscreen, failed binding).
    if (!_sketch_service || _view.IsNull() || _view->Window().IsNull()) return std::nullopt;
    const QPoint pixel = _view_pixel(pos);
    return _sketch_service->screen_to_plane_coords(_view, _plane_props, pixel.x(), pixel.y());
}

}  // namespace morvela
