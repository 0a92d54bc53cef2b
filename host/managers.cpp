// Out-of-line anchors of the manager interfaces (their signals live in the moc output).
#include <host/managers.h>

namespace morvela {

SketchManager::SketchManager(QObject* parent) : QObject(parent) { register_meta_types(); }
SketchManager::~SketchManager() = default;

GeometryManager::GeometryManager(QObject* parent) : QObject(parent) { register_meta_types(); }
GeometryManager::~GeometryManager() = default;

}  // namespace morvela
