// Fixtures of the sketch widget tests.
#include "plenart_fixture.h"

#include <host/standard/framed_view.h>

#include <Image_AlienPixMap.hxx>

#include <QLoggingCategory>

namespace morvela::testing {

// Helpers and fixtures for the sketch widget tests. Plane points are mapped to world points and
// then to widget pixels through the view's own projection. Drawn content is measured from a pixmap
// read back from the view. Other helpers wait for the widget's deferred set-up and send synthetic
// input. Each fixture build() rebuilds a shown widget over a fresh sketch manager. Build and
// TearDown both destroy the widget before the manager it was given a raw pointer to.
gp_Pnt world_point(const PlaneProperties& plane, const UV& p) {
    const auto [u_axis, v_axis] = StandardSketchService().plane_local_axes(plane);
    return gp_Pnt(plane.origin_x + p.u * u_axis.x + p.v * v_axis.x, plane.origin_y + p.u * u_axis.y + p.v * v_axis.y,
                  plane.origin_z + p.u * u_axis.z + p.v * v_axis.z);
}

// The view converts to integer pixels, so any sub-pixel part of the drawn position is lost here.
QPoint pixel_of(const PlaneProperties& plane, const Handle(V3d_View)& view, const UV& p) {
    const gp_Pnt world = world_point(plane, p);
    Standard_Integer x = 0;
    Standard_Integer y = 0;
    view->Convert(world.X(), world.Y(), world.Z(), x, y);
    return QPoint(x, y);
}

// Uses 100 plane units rather than one, so the integer rounding of each end barely moves the
// ratio. For example, if u 0 and u 100 land 250 pixels apart, one pixel is 0.4 plane units. If
// both land on the same pixel, the division gives infinity.
double plane_units_per_pixel(const PlaneProperties& plane, const Handle(V3d_View)& view) {
    const QPoint a = pixel_of(plane, view, UV{0, 0});
    const QPoint b = pixel_of(plane, view, UV{100, 0});
    const double pixels = std::hypot(double(b.x() - a.x()), double(b.y() - a.y()));
    return 100.0 / pixels;
}

QRect drawn_box(const Handle(V3d_View)& view) {
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view->Window()->Size(width, height);
    Image_AlienPixMap image;
    // The pixmap matches the window size, so every window pixel is compared.
    image.InitZero(Image_Format_RGB, width, height);
    // A failed readback returns the same empty rectangle as a view with nothing drawn.
    if (!view_to_pixmap(view, image, width, height)) return {};
    // The top-left pixel is taken as the background, so anything drawn over that corner changes
    // the reference colour.
    const Quantity_Color background = image.PixelColor(0, 0).GetRGB();
    QRect box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Quantity_Color c = image.PixelColor(x, y).GetRGB();
            // Sums the absolute channel differences, each from 0 to 1. For example, a red pixel on
            // black differs by 1.0 and counts, while faint tints below 0.3 in total are ignored.
            if (std::abs(c.Red() - background.Red()) + std::abs(c.Green() - background.Green()) +
                    std::abs(c.Blue() - background.Blue()) > 0.3)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

bool wait_for_setup(PlenartProbe& widget) {
    if (!QTest::qWaitForWindowExposed(&widget)) return false;
    // Waits until the widget's view exists and has a window, which the set-up does after the
    // widget is exposed.
    const bool bound = QTest::qWaitFor([&] { return !widget._view.IsNull() && !widget._view->Window().IsNull(); });
    // Let the zero-delay re-sync that the set-up queues run as well.
    QCoreApplication::processEvents();
    // A second pass handles work that the first pass itself queued.
    QCoreApplication::processEvents();
    return bound;
}

void hover(QWidget* widget, QPoint pos) {
    // The global position comes from mapping the local one, so handlers reading either position
    // see the same point.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void wheel(QWidget* widget, QPoint angle_delta, QPoint pos) {
    // Only an angle delta is given; the pixel delta stays empty and the delta is not inverted.
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angle_delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, Qt::MouseButton button, const std::vector<QPoint>& path, Qt::KeyboardModifiers modifiers) {
    // An empty path sends nothing; a single point gives a press and a release at the same place,
    // with no motion.
    if (path.empty()) return;
    QTest::mousePress(widget, button, modifiers, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) QTest::mouseMove(widget, path[i]);
    QTest::mouseRelease(widget, button, modifiers, path.back());
}

// ---- Fixtures --------------------------------------------------------------------------------------------------

void StandardPlenartTest::build(const PlaneProperties& plane, QSize size) {
    // The widget goes first because it holds a raw pointer to the manager, and a second build()
    // must drop the widget built in SetUp.
    widget_.reset();
    manager_.reset();
    plane_ = plane;
    manager_ = std::make_unique<InMemorySketchManager>(plane_);
    widget_ = std::make_unique<PlenartProbe>(QStringLiteral("plane-1"), plane_, manager_.get());
    widget_->resize(size);
    widget_->move(40, 40);
    widget_->show();
    // A fatal assertion in a helper leaves only build(), so the calling test still runs unless it
    // checks for failure.
    ASSERT_TRUE(wait_for_setup(*widget_)) << "the sketch view was never bound to its window";
}

void StandardPlenartTest::TearDown() {
    widget_.reset();
    manager_.reset();
}

Handle(AIS_InteractiveObject) StandardPlenartTest::displayed(const QString& shape_id) const {
    const auto info = widget_->_view_service->get_shape_info(shape_id);
    // A null handle means the view service knows no shape under that ID.
    return info ? info->ais_shape : Handle(AIS_InteractiveObject)();
}

void FakePlenartTest::build(const std::function<void(HostServices&)>& adjust) {
    widget_.reset();
    // The widget was reset above, so swapping the manager leaves no dangling pointer; the new
    // manager records into the same log.
    manager_ = std::make_unique<FakeSketchManager>(log);
    HostServices services = host.services();
    // The adjuster edits this copy before the widget is constructed, so a removed service is never
    // seen by the widget.
    if (adjust) adjust(services);
    widget_ = std::make_unique<PlenartProbe>(QStringLiteral("plane-1"), xy_plane(), manager_.get(), nullptr, services);
    widget_->resize(800, 600);
    widget_->move(40, 40);
    widget_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get()));
    // Unlike the standard fixture, this only waits a fixed 20 ms for queued work and does not
    // check that the view is bound.
    QTest::qWait(20);
}

void FakePlenartTest::TearDown() {
    widget_.reset();
    manager_.reset();
}

}  // namespace morvela::testing
