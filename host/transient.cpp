// The transient mark is an owner tag on the interactive object.
#include <host/transient.h>

#include <Standard_Transient.hxx>

namespace morvela {
namespace {

class TransientTag : public Standard_Transient {
    DEFINE_STANDARD_RTTI_INLINE(TransientTag, Standard_Transient)
};

const Handle(TransientTag)& tag() {
    static const Handle(TransientTag) instance = new TransientTag();
    return instance;
}

}  // namespace

void mark_transient(const Handle(AIS_InteractiveObject)& object) {
    if (!object.IsNull()) {
        object->SetOwner(tag());
    }
}

bool is_transient(const Handle(AIS_InteractiveObject)& object) {
    return !object.IsNull() && object->GetOwner() == tag();
}

}  // namespace morvela
