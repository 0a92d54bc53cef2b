// HostServices::standard(): the factory of the standard services.
#include <host/standard.h>

namespace morvela {

// Each field gets a factory lambda that builds the standard implementation from the handles passed
// to it, so no service exists until a caller invokes its factory.
HostServices HostServices::standard() {
    HostServices services;
    services.view_service = [](const Handle(V3d_View)& view, const Handle(V3d_Viewer)& viewer,
                               const Handle(AIS_InteractiveContext)& context) -> std::unique_ptr<ViewService> {
        return std::make_unique<StandardViewService>(view, viewer, context);
    };
    services.selection_service = [](const Handle(AIS_InteractiveContext)& context) -> std::unique_ptr<SelectionService> {
        return std::make_unique<StandardSelectionService>(context);
    };
    services.sketch_service = []() -> std::unique_ptr<SketchService> { return std::make_unique<StandardSketchService>(); };
    // The grid factory passes the given sketch service pointer on unchanged to the grid service it
    // builds.
    services.sketch_grid_service = [](SketchService* sketch_service) -> std::unique_ptr<SketchGridService> {
        return std::make_unique<StandardSketchGridService>(sketch_service);
    };
    return services;
}

}  // namespace morvela
