// What a displayed interactive object shows, in world coordinates: the B-rep of a shape presentation or of an
// instance of a shared one, and its bounding box.
#pragma once

#include <AIS_InteractiveObject.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

namespace morvela {

//! The shape the object draws, moved by the object's transformation: for an AIS_Shape its shape, for an instance
//! of a shared presentation (AIS_ConnectedInteractive) the shared shape at the instance's place. Null for any other
//! object.
TopoDS_Shape displayed_shape(const Handle(AIS_InteractiveObject)& object);

//! The world bounding box of the shape the object draws (see displayed_shape), void for other objects.
Bnd_Box displayed_bounding_box(const Handle(AIS_InteractiveObject)& object);

}  // namespace morvela
