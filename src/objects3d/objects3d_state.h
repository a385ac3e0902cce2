// SPDX-License-Identifier: GPL-2.0-or-later
// The state of the 3D object code: the three object angles, the rotation matrix built from them, and
// the object's vertex lists before rotation, after rotation and after projection.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace retrace {

inline constexpr int kObjectVertexCount = 16;

// The screen pixel that projects the origin.
inline constexpr int kCentreRow = kScreenHeight / 2;
inline constexpr int kCentreColumn = kScreenWidth / 2;

// Model coordinates.
struct ObjectVertex {
  std::int16_t x;
  std::int16_t y;
  std::int16_t z;
  friend bool operator==(const ObjectVertex&, const ObjectVertex&) = default;
};

// Screen-plane coordinates: u down the screen, d the depth (away from the viewer), w to the right.
// The depth sits in the middle because that is the order the rotation produces them in.
struct RotatedVertex {
  std::int16_t u;
  std::int16_t d;
  std::int16_t w;
  friend bool operator==(const RotatedVertex&, const RotatedVertex&) = default;
};

// Perspective-projected u and w in pixels from the screen centre (add kCentreRow for the row,
// kCentreColumn for the column).
struct ProjectedPoint {
  std::int16_t pu;
  std::int16_t pw;
  friend bool operator==(const ProjectedPoint&, const ProjectedPoint&) = default;
};

// A box of 100 x 110 x 226 around its long z axis, without end caps: four side faces of four
// consecutive vertices. In each face corners 0 and 1 form one long edge and corners 2 and 3 the
// opposite one; corners 0 and 2 sit at z = -113, and when the face is turned toward the viewer corner 0
// is above corner 2, which the face renderer takes as its top and bottom rows.
inline constexpr std::array<ObjectVertex, kObjectVertexCount> kBarVertices = {{
    {50, 55, -113},   {50, 55, 113},   {-50, 55, -113},  {-50, 55, 113},    // side y = +55
    {-50, -55, -113}, {-50, -55, 113}, {50, -55, -113},  {50, -55, 113},    // side y = -55
    {-50, 55, -113},  {-50, 55, 113},  {-50, -55, -113}, {-50, -55, 113},   // side x = -50
    {50, -55, -113},  {50, -55, 113},  {50, 55, -113},   {50, 55, 113},     // side x = +50
}};

struct Objects3dState {
  // Whole degrees; their writers keep them within 0..359.
  std::int16_t YawAngle = 0;    // about the screen's vertical axis
  std::int16_t PitchAngle = 0;  // about the screen's horizontal axis
  std::int16_t RollAngle = 0;   // about the viewing axis
  // R00, R10, R20, R01, R11, R21, R02, R12, R22: stored column by column.
  std::array<std::int16_t, 9> RotationMatrix{};
  // Writable: the twisting column scene puts four vertices of its own here.
  std::array<ObjectVertex, kObjectVertexCount> ObjectVertices = kBarVertices;
  std::array<RotatedVertex, kObjectVertexCount> RotatedVertices{};
  std::array<ProjectedPoint, kObjectVertexCount> ProjectedPoints{};
};

extern Objects3dState Objects3d;

void ResetObjects3dState();

}  // namespace retrace
