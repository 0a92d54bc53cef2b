// OccView: the OCC stack on a shown native widget.
#include "occ_view.h"

#include <host/standard/framed_view.h>
#include <host/standard/native_window.h>

#include <Image_AlienPixMap.hxx>
#include <Standard_Integer.hxx>

#include <QLoggingCategory>
#include <QScreen>
#include <QTest>

#include <Xw_Window.hxx>
#include <X11/Xlib.h>

namespace morvela::testing {

// The category handed to FramedView for its messages.
Q_LOGGING_CATEGORY(occ_view_log, "morvela.tests.occ_view")

OccView::OccView(int width, int height) {
    // A native window gives winId() an X window for OCC to draw into; together with the null
    // paintEngine, the paint attributes keep Qt from painting over OCC's frames.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(width, height);
    display_ = new Aspect_DisplayConnection();
    driver_ = new OpenGl_GraphicDriver(display_);
    viewer_ = new V3d_Viewer(driver_);
    viewer_->SetDefaultLights();
    viewer_->SetLightOn();
    view_ = new FramedView(viewer_, this, occ_view_log());
    context_ = new AIS_InteractiveContext(viewer_);
    show();
    // Binding waits until the window is exposed; a window that never appears throws rather than
    // leaving the view unbound.
    if (!QTest::qWaitForWindowExposed(this)) {
        throw std::runtime_error("test window was not exposed");
    }
    const Handle(Aspect_Window) window = create_native_window(display_, static_cast<std::uintptr_t>(winId()));
    view_->SetWindow(window);
    if (!window->IsMapped()) {
        window->Map();
    }
    // MustBeResized makes the view take up the window's current size before the first Redraw.
    view_->MustBeResized();
    view_->Redraw();
}

// Objects are removed without updating the viewer, and only then is the view removed.
OccView::~OccView() {
    context_->RemoveAll(false);
    view_->Remove();
}

void OccView::resizeEvent(QResizeEvent*) {
    // Resize events can arrive before the constructor binds a window (setFixedSize and show run
    // first), so both handles are checked.
    if (!view_.IsNull() && !view_->Window().IsNull()) {
        refresh_window_size(view_);
        view_->MustBeResized();
    }
}

QImage grab_screen(QWidget* widget, const Handle(V3d_View)& view) {
    flush_frame(view);
    // Only an Xw_Window carries a display connection; a null view or any other window type skips
    // the XSync.
    const Handle(Xw_Window) window = view.IsNull() ? Handle(Xw_Window)() : Handle(Xw_Window)::DownCast(view->Window());
    if (!window.IsNull() && !window->DisplayConnection().IsNull()) {
        // XSync returns once the X server has handled every request on OCC's connection, so the
        // grab below sees the flushed frame.
        XSync(reinterpret_cast<Display*>(window->DisplayConnection()->GetDisplayAspect()), False);
    }
    QScreen* screen = widget->screen();
    // Without a screen the result is a null QImage.
    return screen != nullptr ? screen->grabWindow(widget->winId()).toImage() : QImage();
}

QPoint OccView::project(const gp_Pnt& point) const {
    Standard_Integer x = 0;
    Standard_Integer y = 0;
    view_->Convert(point.X(), point.Y(), point.Z(), x, y);
    return {x, y};
}

QColor OccView::pixel(int x, int y) const {
    Standard_Integer width = 0;
    Standard_Integer height = 0;
    view_->Window()->Size(width, height);
    // The pixmap covers the whole window at its current size, in RGB without alpha.
    Image_AlienPixMap image;
    image.InitZero(Image_Format_RGB, width, height);
    // A failed read gives an invalid QColor.
    if (!view_to_pixmap(view_, image, width, height)) {
        return {};
    }
    // Image_PixMap rows are stored bottom-up unless told otherwise.
    const Quantity_ColorRGBA c = image.PixelColor(x, y);
    // Only the RGB channels are carried over, so the QColor is opaque.
    return QColor::fromRgbF(c.GetRGB().Red(), c.GetRGB().Green(), c.GetRGB().Blue());
}

}  // namespace morvela::testing
