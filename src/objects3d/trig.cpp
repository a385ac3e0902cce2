// SPDX-License-Identifier: GPL-2.0-or-later
#include "objects3d/trig.h"

#include <cstdlib>

namespace retrace {

namespace {

// No caller passes an angle outside the accepted ranges; beyond them a lookup folds the angle into a
// whole turn, which agrees with the tables everywhere inside the ranges.
std::int32_t TableEntry(std::int32_t magnitude, std::int32_t table_size) {
  return magnitude < table_size ? magnitude : magnitude % 360;
}

}  // namespace

std::int16_t CosLookup(std::int16_t angle) {
  const std::int32_t magnitude = std::abs(static_cast<std::int32_t>(angle));
  return CosTable[static_cast<std::size_t>(TableEntry(magnitude, kCosTableSize))];
}

std::int16_t SinLookup(std::int16_t angle) {
  const std::int32_t magnitude = std::abs(static_cast<std::int32_t>(angle));
  const std::int16_t value = SinTable[static_cast<std::size_t>(TableEntry(magnitude, kSinTableSize))];
  // Negating the table value is not floor(255 * sin(-a)): SinLookup(-1) is -4, not -5.
  return angle < 0 ? static_cast<std::int16_t>(-value) : value;
}

std::int16_t FixMul(std::int16_t a, std::int16_t b) {
  const std::int32_t product = static_cast<std::int32_t>(a) * b;
  const std::int16_t high_byte = static_cast<std::int16_t>(static_cast<std::uint16_t>(product) >> 8);
  return product < 0 ? static_cast<std::int16_t>(high_byte - 256) : high_byte;
}

void BuildRotationMatrix() {
  Objects3dState& o = Objects3d;
  const std::int16_t ca = CosLookup(o.YawAngle);
  const std::int16_t sa = SinLookup(o.YawAngle);
  const std::int16_t cb = CosLookup(o.PitchAngle);
  const std::int16_t sb = SinLookup(o.PitchAngle);
  const std::int16_t cc = CosLookup(o.RollAngle);
  const std::int16_t sc = SinLookup(o.RollAngle);
  const auto neg = [](std::int16_t v) { return static_cast<std::int16_t>(-v); };
  const auto add = [](std::int16_t p, std::int16_t q) { return static_cast<std::int16_t>(p + q); };
  // The floor in FixMul makes FixMul(-x, y) differ from -FixMul(x, y) and a triple product depend on
  // its nesting, so negations go on the looked-up value and the nesting is kept as it is.
  std::array<std::int16_t, 9>& r = o.RotationMatrix;
  r[0] = FixMul(cc, cb);                                         // R00
  r[1] = FixMul(sc, cb);                                         // R10
  r[2] = neg(sb);                                                // R20
  r[3] = add(FixMul(neg(sc), ca), FixMul(FixMul(cc, sb), sa));   // R01
  r[4] = add(FixMul(cc, ca), FixMul(FixMul(sc, sb), sa));        // R11
  r[5] = FixMul(cb, sa);                                         // R21
  r[6] = add(FixMul(sc, sa), FixMul(FixMul(cc, sb), ca));        // R02
  r[7] = add(FixMul(neg(cc), sa), FixMul(FixMul(sc, sb), ca));   // R12
  r[8] = FixMul(cb, ca);                                         // R22
}

void StepPitch() {
  std::int16_t pitch = static_cast<std::int16_t>(Objects3d.PitchAngle + 3);
  if (pitch == 360) pitch = 0;
  Objects3d.PitchAngle = pitch;
}

}  // namespace retrace
