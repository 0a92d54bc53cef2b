// Uses the host contracts and the standard host the way a C++ host application would.
#include <host/host.h>
#include <host/standard.h>

#include <QCoreApplication>

#include <cstdio>

// Checks that the standard host services are complete, then adds a 10 by 20 by 30 box to an
// in-memory geometry manager. It expects shape_created to fire exactly once and the stored shape
// to be non-null. Each failed check prints a message and returns 1; success prints the new ID and
// returns 0.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    morvela::HostServices services = morvela::HostServices::standard();
    if (!services.view_service || !services.selection_service || !services.sketch_service ||
        !services.sketch_grid_service) {
        std::puts("standard host services are incomplete");
        return 1;
    }
    morvela::InMemoryGeometryManager manager;
    int created = 0;
    QObject::connect(&manager, &morvela::GeometryManager::shape_created,
                     [&created](const QString&, const morvela::ManagedShape&) { ++created; });
    const auto id = manager.add_box(10, 20, 30);
    // Short-circuit order matters here: *id and get_shape are reached only when add_box returned a
    // value.
    if (!id || created != 1 || manager.get_shape(*id)->shape.IsNull()) {
        std::puts("geometry manager did not create the box");
        return 1;
    }
    std::printf("consumer ok: %s\n", qPrintable(*id));
    return 0;
}
