// Shared shape presentations and their placed instances.
#include <host/standard/shape_instance.h>

#include <TopLoc_Datum3D.hxx>

namespace morvela {

// Draws with the plain shape computation while no sub-shape has a colour of its own, and with the
// coloured-shape computation once any has; compute_count_ counts every call, whatever the mode.
void SharedShapePresentation::Compute(const Handle(PrsMgr_PresentationManager)& manager,
                                      const Handle(Prs3d_Presentation)& presentation, const Standard_Integer mode) {
    ++compute_count_;
    if (CustomAspectsMap().IsEmpty()) {
        AIS_Shape::Compute(manager, presentation, mode);
    } else {
        AIS_ColoredShape::Compute(manager, presentation, mode);
    }
}

void SharedShapePresentation::ComputeSelection(const Handle(SelectMgr_Selection)& selection,
                                               const Standard_Integer mode) {
    // Picks the same way as Compute, so that selection follows the split drawing uses.
    if (CustomAspectsMap().IsEmpty()) {
        AIS_Shape::ComputeSelection(selection, mode);
    } else {
        AIS_ColoredShape::ComputeSelection(selection, mode);
    }
}

ShapeInstance::ShapeInstance(const Handle(SharedShapePresentation)& presentation, const gp_Trsf& placement)
    : placement_(placement) {
    Connect(presentation);
    // Highlight in the instance's own display mode, as shapes do (AIS_ConnectedInteractive defaults to wireframe).
    UnsetHilightMode();
}

// Applies the new placement at once by recombining it with the local transformation already held.
void ShapeInstance::set_placement(const gp_Trsf& placement) {
    placement_ = placement;
    setLocalTransformation(location_);
}

Handle(SharedShapePresentation) ShapeInstance::shared_presentation() const {
    return Handle(SharedShapePresentation)::DownCast(ConnectedTo());
}

// Clears only the local transformation: the instance stays at its placement.
void ShapeInstance::ResetTransformation() {
    setLocalTransformation(Handle(TopLoc_Datum3D)());
}

void ShapeInstance::setLocalTransformation(const Handle(TopLoc_Datum3D)& location) {
    location_ = location;
    gp_Trsf combined = placement_;
    if (!location_.IsNull()) {
        // PreMultiply gives location × placement, so a point is placed first and then moved by the
        // local transformation.
        combined.PreMultiply(location_->Trsf());
    }
    // An identity result is passed as a null datum, meaning no transformation at all.
    AIS_ConnectedInteractive::setLocalTransformation(
        combined.Form() == gp_Identity ? Handle(TopLoc_Datum3D)() : new TopLoc_Datum3D(combined));
}

}  // namespace morvela
