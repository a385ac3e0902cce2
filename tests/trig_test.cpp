// SPDX-License-Identifier: GPL-2.0-or-later
#include "objects3d/trig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <cstdint>

namespace retrace {
namespace {

TEST(TrigTables, EveryEntryIsTheFlooredDoublePrecisionValue) {
  for (int entry = 0; entry < kCosTableSize; ++entry) {
    // Reducing the entry first makes entries a full turn apart exactly equal. Flooring also keeps
    // rounding noise: cos 90 comes out a hair above zero and gives 0, cos 270 a hair below and
    // gives -1.
    const double radians = (entry % 360) * std::numbers::pi / 180.0;
    ASSERT_EQ(CosTable[entry], std::floor(255.0 * std::cos(radians))) << "CosTable entry " << entry;
  }
  for (int entry = 0; entry < kSinTableSize; ++entry) {
    const double radians = (entry % 360) * std::numbers::pi / 180.0;
    ASSERT_EQ(SinTable[entry], std::floor(255.0 * std::sin(radians))) << "SinTable entry " << entry;
  }
}

// A negative angle is looked up by its positive twin. Cosine keeps the value, so -270 gives the -1
// of 270. Sine negates it after flooring: sin 1 is 4, so -1 gives -4, while 359 is floored
// directly to -5.
TEST(TrigLookups, NegativeAnglesAndTheFlooredZeroes) {
  struct Case {
    bool cosine;
    std::int16_t angle;
    int value;
  };
  const Case cases[] = {
      {true, -90, 0},   {true, 270, -1},   {true, -270, -1},  {true, -449, 4},   {true, 0, 255},
      {false, -90, -255}, {false, -30, -127}, {false, -1, -4}, {false, -181, 5},  {false, -369, -39},
      {false, 359, -5},
  };
  for (const Case& c : cases) {
    const int value = c.cosine ? CosLookup(c.angle) : SinLookup(c.angle);
    EXPECT_EQ(value, c.value) << (c.cosine ? "CosLookup(" : "SinLookup(") << c.angle << ")";
  }
}

TEST(FixMul, StatedProducts) {
  struct Case {
    std::int16_t a, b;
    int result;
  };
  // 300 * 300 = 90000 is 351 whole 256ths, and 351 - 256 leaves 95. The negative product floors to
  // -352, which becomes -96.
  const Case cases[] = {
      {255, 255, 254}, {-255, 255, -255}, {-1, 1, -1}, {128, 2, 1}, {-128, 2, -1}, {0, -255, 0},
      {256, 255, 255}, {-256, 256, -256},
      // Beyond -65536..65535 only bits 8..15 survive, with the product's sign.
      {300, 300, 95}, {-300, 300, -96},
  };
  for (const Case& c : cases) EXPECT_EQ(FixMul(c.a, c.b), c.result) << c.a << " * " << c.b;
}

TEST(FixMul, IsTheFlooredQuotientOverTheWholeRange) {
  // These ranges keep the product within -65536 to 65280, where no high bits are lost.
  for (int a = -256; a <= 255; ++a) {
    for (int b = -255; b <= 256; ++b) {
      const int p = a * b;
      // Integer division cuts toward zero, so negative products are rounded by hand: -1 gives
      // -(256 / 256) = -1.
      const int floored = (p >= 0) ? p / 256 : -((-p + 255) / 256);
      ASSERT_EQ(FixMul(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b)), floored) << a << " * " << b;
    }
  }
}

TEST(RotationMatrix, StatedAngles) {
  struct Case {
    std::int16_t yaw, pitch, roll;
    std::array<std::int16_t, 9> matrix;  // column by column
  };
  // Even the unrotated matrix has 254 on its diagonal, not 255, because 255 * 255 / 256 floors to
  // 254.
  const Case cases[] = {
      {0, 0, 0, {254, 0, 0, 0, 254, 0, 0, 0, 254}},
      {0, 90, 0, {0, 0, -255, 0, 254, 0, 253, 0, 0}},
      {90, 0, 0, {254, 0, 0, 0, 0, 254, 0, -255, 0}},
      {0, 0, 90, {0, 254, 0, -255, 0, 0, 0, 0, 254}},
      {30, 45, 60, {89, 154, -180, -146, 185, 89, 185, 68, 154}},
  };
  for (const Case& c : cases) {
    ResetObjects3dState();
    Objects3d.YawAngle = c.yaw;
    Objects3d.PitchAngle = c.pitch;
    Objects3d.RollAngle = c.roll;
    BuildRotationMatrix();
    EXPECT_EQ(Objects3d.RotationMatrix, c.matrix) << "yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll;
  }
}

TEST(StepPitch, WrapsOnlyOnExactly360) {
  struct Case {
    std::int16_t before, after;
  };
  // 357 + 3 hits 360 and becomes 0, but 358 steps to 361 and is left there. The wrap therefore
  // depends on the pitch staying a multiple of 3.
  const Case cases[] = {{0, 3}, {354, 357}, {357, 0}, {358, 361}};
  for (const Case& c : cases) {
    Objects3d.PitchAngle = c.before;
    StepPitch();
    EXPECT_EQ(Objects3d.PitchAngle, c.after) << c.before;
  }
  ResetObjects3dState();
}

}  // namespace
}  // namespace retrace
