// Euler angle arithmetic of placements: R = Rz * Ry * Rx, angles in degrees.
#include <host/standard/placement.h>

#include <cmath>

namespace morvela {
namespace {
// DEG converts degrees to radians; M_PI comes from cmath.
constexpr double DEG = M_PI / 180.0;
}

gp_Mat rotation_from_euler_xyz(const Vec3& angles_deg) {
    const double cx = std::cos(angles_deg.x * DEG), sx = std::sin(angles_deg.x * DEG);
    const double cy = std::cos(angles_deg.y * DEG), sy = std::sin(angles_deg.y * DEG);
    const double cz = std::cos(angles_deg.z * DEG), sz = std::sin(angles_deg.z * DEG);
    // The X angle is applied first and Z last. For example, (0, 0, 90) gives rows (0, -1, 0), (1,
    // 0, 0) and (0, 0, 1), which turn the X axis onto Y.
    return gp_Mat(cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
                  sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
                  -sy, cy * sx, cy * cx);
}

Vec3 euler_xyz_from_rotation(const gp_Mat& r) {
    // The value is clamped because rounding can push it just past ±1, where asin returns NaN. ry
    // therefore lies from -90 to 90 degrees.
    const double r20 = std::max(-1.0, std::min(1.0, r.Value(3, 1)));
    const double ry = std::asin(-r20);
    double rx = 0.0;
    double rz = 0.0;
    // Within 1e-9 of ±1, cos ry is nearly zero, and the atan2 pairs for rx and rz would lose their
    // meaning.
    if (std::abs(r20) < 1.0 - 1e-9) {
        rx = std::atan2(r.Value(3, 2), r.Value(3, 3));
        rz = std::atan2(r.Value(2, 1), r.Value(1, 1));
    } else {
        // Gimbal lock: only rz ± rx is defined; put it all in rz.
        rz = std::atan2(-r.Value(1, 2), r.Value(2, 2));
    }
    return {rx / DEG, ry / DEG, rz / DEG};
}

gp_Trsf placement_transform(const Vec3& translation, const Vec3& angles_deg) {
    const gp_Mat m = rotation_from_euler_xyz(angles_deg);
    gp_Trsf trsf;
    // The matrix and translation fill the affine rows, so a point p goes to R p + t.
    trsf.SetValues(m.Value(1, 1), m.Value(1, 2), m.Value(1, 3), translation.x,
                   m.Value(2, 1), m.Value(2, 2), m.Value(2, 3), translation.y,
                   m.Value(3, 1), m.Value(3, 2), m.Value(3, 3), translation.z);
    return trsf;
}

}  // namespace morvela
