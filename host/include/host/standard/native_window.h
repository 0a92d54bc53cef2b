// Binding a V3d_View to a widget's native window.
#pragma once

#include <Aspect_DisplayConnection.hxx>
#include <Aspect_Window.hxx>

#include <cstdint>

namespace morvela {

//! An OCC window on a native handle that keeps its size instead of asking the windowing system on every
//! projection (X11 round trips would cost more than the work itself). V3d_View::MustBeResized refreshes it.
//! Returns a null handle where the platform has no such window.
Handle(Aspect_Window) create_native_window(const Handle(Aspect_DisplayConnection)& display, std::uintptr_t native_handle);

}  // namespace morvela
