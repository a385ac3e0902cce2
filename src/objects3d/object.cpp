// SPDX-License-Identifier: GPL-2.0-or-later
#include "objects3d/object.h"

#include <algorithm>

namespace retrace {

void RotateObject() {
  BuildRotationMatrix();
  Objects3dState& o = Objects3d;
  const std::array<std::int16_t, 9>& r = o.RotationMatrix;
  const auto row = [](std::int16_t a, std::int16_t b, std::int16_t c, const ObjectVertex& v) {
    return static_cast<std::int16_t>(FixMul(a, v.x) + FixMul(b, v.z) + FixMul(c, v.y));
  };
  for (int i = 0; i < kObjectVertexCount; ++i) {
    const ObjectVertex& v = o.ObjectVertices[i];
    o.RotatedVertices[i] = RotatedVertex{
        row(r[0], r[3], r[6], v),  // u: R00, R01, R02
        row(r[2], r[5], r[8], v),  // d: R20, R21, R22
        row(r[1], r[4], r[7], v),  // w: R10, R11, R12
    };
  }
}

namespace {

std::int16_t Project(std::int16_t value, std::int16_t divisor) {
  // The numerator is a 16-bit word widened with the sign of the value: exact for values -256..255.
  const bool negative = value < 0;
  const std::uint16_t low = static_cast<std::uint16_t>(value * 256 + (negative ? 255 : 0));
  const std::int32_t numerator = negative ? static_cast<std::int32_t>(low) - 65536 : static_cast<std::int32_t>(low);
  if (numerator == 0) return 0;
  // The object never comes within two units of the eye. Should a vertex get there, the point is left
  // at the centre rather than dividing by zero, and a quotient that no longer fits a word is pinned.
  if (divisor == 0) return 0;
  const std::int32_t quotient = numerator / divisor;
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(quotient, -32768, 32767));
}

}  // namespace

void ProjectObject() {
  Objects3dState& o = Objects3d;
  for (int i = 0; i < kObjectVertexCount; ++i) {
    const RotatedVertex& v = o.RotatedVertices[i];
    const std::int16_t divisor = static_cast<std::int16_t>(v.d + 256);
    o.ProjectedPoints[i] = ProjectedPoint{Project(v.u, divisor), Project(v.w, divisor)};
  }
}

}  // namespace retrace
