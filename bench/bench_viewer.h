// A shown Vistora on an in-memory geometry manager, connected as a host connects them, for the viewer benchmarks.
#pragma once

#include "bench_support.h"

#include <vistora/vistora.h>

#include <host/standard.h>

#include <QObject>
#include <QTest>

namespace morvela::bench {

//! The manager and a viewer widget of type Probe (a Vistora subclass that exposes _view), shown at a fixed size.
template <typename Probe>
struct ShownViewer {
    InMemoryGeometryManager manager;
    Probe widget;

    //! Connects the manager's signals, shows the widget at width x height and waits until its view has a window.
    bool show(int width, int height) {
        QObject::connect(&manager, &GeometryManager::shape_created, &widget, &Vistora::on_shape_created);
        QObject::connect(&manager, &GeometryManager::shape_updated, &widget, &Vistora::on_shape_updated);
        QObject::connect(&manager, &GeometryManager::shape_removed, &widget, &Vistora::on_shape_removed);
        QObject::connect(&manager, &GeometryManager::all_cleared, &widget, &Vistora::on_all_cleared);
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
};

}  // namespace morvela::bench
