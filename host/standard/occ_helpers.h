// Small OCC helpers shared by the standard services: colours and the pick priority of an object's owners.
#pragma once

#include <host/types.h>

#include <AIS_InteractiveObject.hxx>
#include <Quantity_Color.hxx>

#include <optional>

namespace morvela::standard_detail {

//! A colour channel clamped to 0..1; NaN becomes 0.
double unit_channel(double value);
//! The OCC colour of an RGB triple (linear RGB, as Quantity_TOC_RGB takes it).
Quantity_Color to_quantity(const Rgb& color);
//! The selection priority the object's owners carry, if it has any computed selection.
std::optional<int> owner_priority(const Handle(AIS_InteractiveObject)& object);
//! Sets the priority on every owner of every computed selection of the object.
void set_owner_priority(const Handle(AIS_InteractiveObject)& object, int priority);

}  // namespace morvela::standard_detail
