// The viewer's frames while its camera moves: the motion budget's settings, and the camera steps and stops that
// input reports to it.
#include <vistora/vistora.h>

#include "vistora_internal.h"

namespace morvela {

void Vistora::set_motion_detail(const MotionDetail& detail) {
    if (const std::optional<QString> refusal = motion_detail_refusal(detail)) {
        qCWarning(vistora_log, "set_motion_detail: refused (%s); keeping the settings in use", qUtf8Printable(*refusal));
        return;
    }
    _motion->set_detail(detail);
}

MotionDetail Vistora::get_motion_detail() const { return _motion->detail(); }

void Vistora::_camera_moved() {
    if (_motion) _motion->camera_moved();
}

void Vistora::_camera_stopped() {
    if (_motion) _motion->camera_stopped();
}

}  // namespace morvela
