// Colour conversion and owner priorities for the standard services.
#include "occ_helpers.h"

#include <SelectMgr_EntityOwner.hxx>
#include <SelectMgr_Selection.hxx>
#include <SelectMgr_SensitiveEntity.hxx>
#include <Select3D_SensitiveEntity.hxx>

#include <algorithm>
#include <cmath>

namespace morvela::standard_detail {

// A non-finite input (NaN or either infinity) becomes 0, so +inf gives 0, not 1; a finite value is
// clamped, e.g. 1.4 gives 1.0 and -0.2 gives 0.0.
double unit_channel(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

Quantity_Color to_quantity(const Rgb& color) {
    return Quantity_Color(unit_channel(color.r), unit_channel(color.g), unit_channel(color.b), Quantity_TOC_RGB);
}

namespace {
// Visits the non-null owner of each sensitive entity in each of the object's selections, in order;
// the visitor returns false to end the whole walk at once, or true to go on.
template <typename Visit>
void for_each_owner(const Handle(AIS_InteractiveObject)& object, Visit&& visit) {
    for (SelectMgr_SequenceOfSelection::Iterator sel(object->Selections()); sel.More(); sel.Next()) {
        for (NCollection_Vector<Handle(SelectMgr_SensitiveEntity)>::Iterator it(sel.Value()->Entities()); it.More();
             it.Next()) {
            const Handle(SelectMgr_EntityOwner)& owner = it.Value()->BaseSensitive()->OwnerId();
            if (!owner.IsNull() && !visit(owner)) {
                return;
            }
        }
    }
}
}  // namespace

// The visitor stops at the first owner, so the result is that owner's priority; it stays empty
// when no selection holds an owner.
std::optional<int> owner_priority(const Handle(AIS_InteractiveObject)& object) {
    std::optional<int> priority;
    for_each_owner(object, [&](const Handle(SelectMgr_EntityOwner)& owner) {
        priority = owner->Priority();
        return false;
    });
    return priority;
}

// The visitor always returns true, so every owner reached gets the priority.
void set_owner_priority(const Handle(AIS_InteractiveObject)& object, int priority) {
    for_each_owner(object, [&](const Handle(SelectMgr_EntityOwner)& owner) {
        owner->SetPriority(priority);
        return true;
    });
}

}  // namespace morvela::standard_detail
