// Binding a V3d_View to a widget's native window, and the display connection the window lives on.
#pragma once

#include <Aspect_DisplayConnection.hxx>
#include <Aspect_Window.hxx>
#include <V3d_View.hxx>

#include <cstdint>

namespace morvela {

//! Whether the widgets run without native windows: Qt's offscreen platform (the application's, or the one
//! QT_QPA_PLATFORM names). Their views are then never bound to a window.
bool offscreen_platform();

//! Whether the windowing system shows translucent top-level windows over others: on X11 only while a compositing
//! manager runs (without one, a translucent window's unpainted pixels come out black); true on other platforms,
//! false under the offscreen platform. Asks the X server (one round trip).
bool windows_composite();

//! The connection to the display the widgets' views are drawn on. Under the offscreen platform with no
//! display to connect to (no X server), a null handle: a graphic driver on it makes no GL context, and its
//! viewer holds, selects and frames objects but draws nothing. Elsewhere a failure throws as OCC reports it.
Handle(Aspect_DisplayConnection) open_display_connection();

//! An OCC window on a native handle that keeps its size instead of asking the windowing system on every
//! projection (X11 round trips would cost more than the work itself); refresh_window_size() tells it the
//! new size. Returns a null handle where the platform has no such window.
Handle(Aspect_Window) create_native_window(const Handle(Aspect_DisplayConnection)& display, std::uintptr_t native_handle);

//! Makes the view's bound window read its current size from the window system; call before
//! V3d_View::MustBeResized. Processes no events. Does nothing for a view without a window.
void refresh_window_size(const Handle(V3d_View)& view);

}  // namespace morvela
