// Placement of a 3D shape: translation plus XYZ Euler angles in degrees, R = Rz * Ry * Rx.
#pragma once

#include <host/types.h>

#include <gp_Mat.hxx>
#include <gp_Trsf.hxx>

namespace morvela {

//! The rotation matrix R = Rz(rz) * Ry(ry) * Rx(rx), angles in degrees.
gp_Mat rotation_from_euler_xyz(const Vec3& angles_deg);
//! The XYZ Euler angles in degrees of a rotation matrix (ry in [-90, 90]; rx = 0 at gimbal lock).
Vec3 euler_xyz_from_rotation(const gp_Mat& rotation);
//! The transformation that rotates by the Euler angles, then translates.
gp_Trsf placement_transform(const Vec3& translation, const Vec3& angles_deg);

}  // namespace morvela
