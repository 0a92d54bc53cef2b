// Small OCC helpers shared by the standard services: colours, the pick priority of an object's owners, and the
// coordinates that geometry can be built with.
#pragma once

#include <host/types.h>

#include <AIS_InteractiveObject.hxx>
#include <Quantity_Color.hxx>

#include <cmath>
#include <optional>

namespace morvela::standard_detail {

//! Model geometry stays within this distance of the origin: beyond it OCC's selection boxes and its single-precision
//! presentations overflow (the square of a coordinate must stay a float), and picking fails an assertion.
constexpr double MAX_MODEL_COORDINATE = 1e15;  // world or plane units

//! A coordinate or size that geometry can be built with: finite and within MAX_MODEL_COORDINATE.
inline bool modelable(double value) { return std::isfinite(value) && std::abs(value) <= MAX_MODEL_COORDINATE; }

//! A colour channel clamped to 0..1; NaN becomes 0.
double unit_channel(double value);
//! The OCC colour of an RGB triple (linear RGB, as Quantity_TOC_RGB takes it).
Quantity_Color to_quantity(const Rgb& color);
//! The selection priority the object's owners carry, if it has any computed selection.
std::optional<int> owner_priority(const Handle(AIS_InteractiveObject)& object);
//! Sets the priority on every owner of every computed selection of the object.
void set_owner_priority(const Handle(AIS_InteractiveObject)& object, int priority);

}  // namespace morvela::standard_detail
