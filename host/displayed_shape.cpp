// The world shape and bounding box behind a displayed shape presentation or an instance of a shared one.
#include <host/displayed_shape.h>

#include <AIS_ConnectedInteractive.hxx>
#include <AIS_Shape.hxx>
#include <TopLoc_Location.hxx>

namespace morvela {
namespace {

//! The AIS_Shape whose shape the object draws: itself, or the presentation an instance is connected to.
Handle(AIS_Shape) shape_presentation(const Handle(AIS_InteractiveObject)& object) {
    if (const Handle(AIS_Shape) shape = Handle(AIS_Shape)::DownCast(object); !shape.IsNull()) {
        return shape;
    }
    const Handle(AIS_ConnectedInteractive) instance = Handle(AIS_ConnectedInteractive)::DownCast(object);
    return instance.IsNull() ? Handle(AIS_Shape)() : Handle(AIS_Shape)::DownCast(instance->ConnectedTo());
}

}  // namespace

TopoDS_Shape displayed_shape(const Handle(AIS_InteractiveObject)& object) {
    const Handle(AIS_Shape) presentation = shape_presentation(object);
    if (presentation.IsNull()) {
        return {};
    }
    const TopoDS_Shape& shape = presentation->Shape();
    return object->HasTransformation() ? shape.Moved(TopLoc_Location(object->Transformation())) : shape;
}

Bnd_Box displayed_bounding_box(const Handle(AIS_InteractiveObject)& object) {
    const Handle(AIS_Shape) presentation = shape_presentation(object);
    if (presentation.IsNull()) {
        return {};
    }
    // AIS_Shape keeps the box of its shape once computed.
    const Bnd_Box& local = presentation->BoundingBox();
    return object->HasTransformation() ? local.Transformed(object->Transformation()) : local;
}

}  // namespace morvela
