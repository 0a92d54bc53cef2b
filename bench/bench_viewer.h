// A shown Vistora on an in-memory geometry manager, connected as a host connects them, for the viewer benchmarks.
#pragma once

#include "bench_support.h"

#include <vistora/vistora.h>

#include <host/standard.h>

#include <QObject>
#include <QTest>

namespace morvela::bench {

//! Connects the manager's signals to the viewer, as a host connects them.
inline void connect_manager(GeometryManager* manager, Vistora* widget) {
    QObject::connect(manager, &GeometryManager::shape_created, widget, &Vistora::on_shape_created);
    QObject::connect(manager, &GeometryManager::shape_updated, widget, &Vistora::on_shape_updated);
    QObject::connect(manager, &GeometryManager::shape_removed, widget, &Vistora::on_shape_removed);
    QObject::connect(manager, &GeometryManager::all_cleared, widget, &Vistora::on_all_cleared);
}

//! Connects the widget (a Vistora subclass that exposes _view) to the manager, shows it at width x height and
//! waits until its view is bound and set up; false when it never is.
template <typename Probe>
bool show_connected(Probe& widget, GeometryManager& manager, int width, int height) {
    connect_manager(&manager, &widget);
    widget.resize(width, height);
    widget.move(40, 40);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget) ||
        !QTest::qWaitFor([&] { return !widget._view.IsNull() && !widget._view->Window().IsNull(); })) {
        return false;
    }
    settle();
    return true;
}

//! The manager and a viewer widget of type Probe, shown at a fixed size.
template <typename Probe>
struct ShownViewer {
    InMemoryGeometryManager manager;
    Probe widget;

    bool show(int width, int height) { return show_connected(widget, manager, width, height); }
};

}  // namespace morvela::bench
