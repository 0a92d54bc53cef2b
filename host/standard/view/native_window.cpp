// The OCC window on a widget's native handle, with its size kept rather than asked of the X server, and the
// display connection (none on the offscreen platform without a display).
#include <host/standard/native_window.h>

#include <Standard_Failure.hxx>

#include <QGuiApplication>

#if defined(_WIN32)
#include <WNT_Window.hxx>
#elif defined(__APPLE__)
#include <Cocoa_Window.hxx>
#else
#include <Xw_Window.hxx>

#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#endif

namespace morvela {

#if !defined(_WIN32) && !defined(__APPLE__)
namespace {

//! The window's size as Qt's own X connection sees it: Qt resizes its windows over that connection, so a
//! query on it is answered after Qt's pending requests, with no event processing. None outside Qt on xcb.
std::optional<std::pair<int, int>> size_seen_by_qt(Aspect_Drawable window) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, static_cast<xcb_drawable_t>(window)), nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const std::pair<int, int> size{reply->width, reply->height};
    std::free(reply);
    return size;
}

//! Whether some client owns the compositing manager's selection of the default screen.
bool compositing_manager_runs() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    const int screen = x11->display() != nullptr ? DefaultScreen(x11->display()) : 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;  // nobody ever claimed it
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (owner == nullptr) {
        return false;
    }
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

//! Xw_Window asks the X server for the size on every Size() and Ratio() (a round trip per projection);
//! this one answers from the geometry that the constructor and DoResize() read.
class SizedXwWindow : public Xw_Window {
public:
    SizedXwWindow(const Handle(Aspect_DisplayConnection)& display, Aspect_Drawable window)
        : Xw_Window(display, window) {}

    void Size(Standard_Integer& width, Standard_Integer& height) const override {
        width = myXRight - myXLeft;
        height = myYBottom - myYTop;
    }
    void Position(Standard_Integer& x1, Standard_Integer& y1, Standard_Integer& x2,
                  Standard_Integer& y2) const override {
        x1 = myXLeft;
        y1 = myYTop;
        x2 = myXRight;
        y2 = myYBottom;
    }
    Aspect_TypeOfResize DoResize() override {
        const std::optional<std::pair<int, int>> size = size_seen_by_qt(myXWindow);
        if (!size) {
            return Xw_Window::DoResize();
        }
        if (size->first == myXRight - myXLeft && size->second == myYBottom - myYTop) {
            return Aspect_TOR_NO_BORDER;
        }
        myXRight = myXLeft + size->first;
        myYBottom = myYTop + size->second;
        return Aspect_TOR_UNKNOWN;
    }
    Standard_Real Ratio() const override {
        const Standard_Integer height = myYBottom - myYTop;
        return height > 0 ? Standard_Real(myXRight - myXLeft) / Standard_Real(height) : 1.0;
    }
};

}  // namespace
#endif

bool windows_composite() {
    if (offscreen_platform()) {
        return false;
    }
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;  // Wayland and the like always composite
    }
    return compositing_manager_runs();
#endif
}

bool offscreen_platform() {
    return qgetenv("QT_QPA_PLATFORM") == "offscreen" ||
           QGuiApplication::platformName() == QLatin1String("offscreen");
}

Handle(Aspect_DisplayConnection) open_display_connection() {
    if (!offscreen_platform()) {
        return new Aspect_DisplayConnection();
    }
    try {
        return new Aspect_DisplayConnection();
    } catch (const Standard_Failure&) {
        return {};
    }
}

Handle(Aspect_Window) create_native_window(const Handle(Aspect_DisplayConnection)& display,
                                           std::uintptr_t native_handle) {
#if defined(_WIN32)
    (void)display;
    return new WNT_Window(reinterpret_cast<Aspect_Handle>(native_handle));
#elif defined(__APPLE__)
    (void)display;
    return new Cocoa_Window(reinterpret_cast<NSView*>(native_handle));
#else
    return new SizedXwWindow(display, static_cast<Aspect_Drawable>(native_handle));
#endif
}

void refresh_window_size(const Handle(V3d_View)& view) {
    if (view.IsNull() || view->Window().IsNull()) {
        return;
    }
    view->Window()->DoResize();
}

}  // namespace morvela
