// Transient presentations (gizmo parts, previews, rubber bands, markers) stay out of picking.
#pragma once

#include <AIS_InteractiveObject.hxx>

namespace morvela {

//! Marks the object as a transient presentation: selection services never activate it for picking.
void mark_transient(const Handle(AIS_InteractiveObject)& object);
//! True for an object marked by mark_transient.
bool is_transient(const Handle(AIS_InteractiveObject)& object);

}  // namespace morvela
