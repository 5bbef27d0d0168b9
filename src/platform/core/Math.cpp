/*
 * Turns a quaternion back into Euler degrees and builds the rotation that faces a direction, with
 * fallbacks where the answer is not unique.
 */
#include "platform/core/Math.h"

namespace tb {

static float Wrap360(float a) {
    a = std::fmod(a, 360.f);
    if (a < 0) a += 360.f;
    return a;
}

Vector3 ToEulerDegrees(const Quaternion& qin) {
    Quaternion q = glm::normalize(qin);
    // Rotation matrix columns of R = Ry * Rx * Rz.
    glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]
    float sx = -m[2][1];  // -R(1,2)
    sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down, yaw and roll turn about one axis, so yaw takes both: pitch
        // 90, yaw 30, roll 10 comes back as yaw 20, roll 0.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return Vector3(Wrap360(x * Rad2Deg), Wrap360(y * Rad2Deg), Wrap360(z * Rad2Deg));
}

Quaternion LookRotation(const Vector3& forwardIn, const Vector3& upIn) {
    Vector3 f = Normalized(forwardIn);
    if (glm::length(f) < 1e-5f) return Quaternion(1, 0, 0, 0);
    Vector3 r = glm::cross(upIn, f);
    // An up parallel to forward gives no right axis, so z stands in for up, and failing that x
    // becomes right.
    if (glm::length(r) < 1e-5f) r = glm::cross(Vector3(0, 0, 1), f);
    if (glm::length(r) < 1e-5f) r = Vector3(1, 0, 0);
    r = Normalized(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

}  // namespace tb
