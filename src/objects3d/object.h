// SPDX-License-Identifier: GPL-2.0-or-later
// Rotation and perspective projection of the 16-vertex object.
//
// Per frame: set the angles in Objects3d, RotateObject, ProjectObject, then read RotatedVertices (for
// the depths) and ProjectedPoints.
#pragma once

#include "objects3d/objects3d_state.h"
#include "objects3d/trig.h"

namespace retrace {

// Builds the rotation matrix and rotates every model vertex (x, y, z) as the vector (x, z, y), so that
// at all angles 0 x becomes u, z becomes w and y the depth d.
void RotateObject();

// Projects every rotated vertex with the eye 256 units in front of depth 0: v * 256 / (d + 256), with
// negative values raised by 255/256 of a unit before the division truncates toward zero.
void ProjectObject();

}  // namespace retrace
