// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-degree fixed-point trigonometry and the rotation matrix of the object angles.
//
// Trigonometric values are the real value times 255, products are rescaled by 256: a full-scale
// product comes out as 254, so the identity rotation has 254 on its diagonal.
#pragma once

#include <array>
#include <cstdint>

#include "objects3d/objects3d_state.h"
#include "objects3d/trig_tables.h"

namespace retrace {

inline constexpr int kCosTableSize = static_cast<int>(CosTable.size());
inline constexpr int kSinTableSize = static_cast<int>(SinTable.size());

// CosTable entry |angle|, for angles -449..449.
std::int16_t CosLookup(std::int16_t angle);
// SinTable entry angle, negated for negative angles; for angles -369..369.
std::int16_t SinLookup(std::int16_t angle);

// floor(a * b / 256) for every product in -65536..65535; outside that range only bits 8..15 of the
// product are kept, with the product's sign.
std::int16_t FixMul(std::int16_t a, std::int16_t b);

// Rewrites Objects3d.RotationMatrix from the yaw, pitch and roll: Rz(roll) * Ry(pitch) * Rx(yaw) with the
// rounding of FixMul at every product.
void BuildRotationMatrix();

// Turns the pitch by 3 degrees; it only ever holds multiples of 3, so it wraps on exactly 360.
void StepPitch();

}  // namespace retrace
