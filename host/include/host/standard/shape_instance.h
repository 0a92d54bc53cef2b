// Shared shape presentations: one presentation per geometry, drawn by any number of placed instances.
#pragma once

#include <AIS_ColoredShape.hxx>
#include <AIS_ConnectedInteractive.hxx>
#include <gp_Trsf.hxx>

namespace morvela {

//! The presentation of one geometry at its own origin, shared by every instance of that geometry. It is never
//! displayed itself; its instances draw it. Sub-shapes may carry colours of their own (faces coloured in a file);
//! without any it is drawn as a plain shape. Counts how often it computed a presentation, so that a caller can tell
//! a moved instance from a rebuilt one.
class SharedShapePresentation : public AIS_ColoredShape {
    DEFINE_STANDARD_RTTI_INLINE(SharedShapePresentation, AIS_ColoredShape)
public:
    //! The presentation of one geometry, shared by its instances.
    explicit SharedShapePresentation(const TopoDS_Shape& shape) : AIS_ColoredShape(shape) {}

    //! Presentations computed so far, in any display mode.
    int compute_count() const { return compute_count_; }

protected:
    void Compute(const Handle(PrsMgr_PresentationManager)& manager, const Handle(Prs3d_Presentation)& presentation,
                 const Standard_Integer mode) override;
    void ComputeSelection(const Handle(SelectMgr_Selection)& selection, const Standard_Integer mode) override;

private:
    int compute_count_ = 0;
};

//! One displayed instance of a shared presentation, placed by its own transformation. A location given through the
//! context (a drag preview's AIS_InteractiveContext::SetLocation) applies on top of the placement, and a reset
//! location shows the instance at its placement, just as for a presentation whose shape carries its placement.
class ShapeInstance : public AIS_ConnectedInteractive {
    DEFINE_STANDARD_RTTI_INLINE(ShapeInstance, AIS_ConnectedInteractive)
public:
    //! An instance of the presentation at the placement.
    ShapeInstance(const Handle(SharedShapePresentation)& presentation, const gp_Trsf& placement);

    //! Moves the instance to a new placement, keeping any location set on top of it.
    void set_placement(const gp_Trsf& placement);
    //! The instance's own placement.
    const gp_Trsf& placement() const { return placement_; }
    //! The location set on top of the placement (a drag preview), identity when none is.
    gp_Trsf location_on_top() const { return location_.IsNull() ? gp_Trsf() : location_->Trsf(); }
    //! The shared presentation the instance shows.
    Handle(SharedShapePresentation) shared_presentation() const;

    //! Drops the location set on top; the instance stays at its placement.
    void ResetTransformation() override;

protected:
    void setLocalTransformation(const Handle(TopLoc_Datum3D)& location) override;

private:
    gp_Trsf placement_;
    Handle(TopLoc_Datum3D) location_;  // set on top of the placement; null for none
};

}  // namespace morvela
