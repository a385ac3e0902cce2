// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/screen_crc.h"

#include <zlib.h>

#include <cstring>

#include "platform/headless/crc32_register.h"

namespace retrace {

namespace {

// Where a and b first differ, or n. Long equal runs go through memcmp, which is far quicker than
// comparing byte by byte.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  constexpr std::size_t kBlock = 256;
  std::size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past where a and b last differ, or `from` if they do not differ after it.
std::size_t EndOfDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t n) {
  constexpr std::size_t kBlock = 256;
  std::size_t end = n;
  while (end >= from + kBlock && std::memcmp(a + end - kBlock, b + end - kBlock, kBlock) == 0) end -= kBlock;
  while (end > from && a[end - 1] == b[end - 1]) --end;
  return end;
}

// out = a ^ b, eight bytes at a time.
void Difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint8_t* out) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n; ++i) out[i] = a[i] ^ b[i];
}

// The CRC register after `bytes` from a register of 0, with no final inversion: the linear part of
// zlib's CRC-32, for which the CRC of a sum of two messages is the sum of their CRCs.
std::uint32_t LinearCrc(const std::uint8_t* bytes, std::size_t n) { return Crc32Register(0, bytes, n); }

}  // namespace

std::uint32_t ScreenCrcTracker::Crc(const Pc& pc) {
  const bool text = pc.mode() == VideoMode::Text3;
  const Parts parts = text ? Parts{{{pc.text().data(), kTextBytes}}, 1}
                           : Parts{{{pc.video(), kFrameBytes}, {pc.dac().data(), kDacBytes}}, 2};
  const std::size_t covered = parts.part[0].size + (parts.count == 2 ? parts.part[1].size : 0);
  if (!known_ || pc.mode() != mode_) {
    known_ = true;
    mode_ = pc.mode();
    crc_ = WholeCrc(parts);
    std::size_t offset = 0;
    for (int i = 0; i < parts.count; ++i) {
      std::memcpy(seen_.data() + offset, parts.part[i].bytes, parts.part[i].size);
      offset += parts.part[i].size;
    }
    return crc_;
  }
  // What changed in each part: a span from its first to its last changed byte.
  Span spans[2];
  std::size_t changed = 0;
  for (int i = 0; i < parts.count; ++i) {
    const Part& part = parts.part[i];
    const std::uint8_t* seen = seen_.data() + (i == 0 ? 0 : parts.part[0].size);
    spans[i].first = FirstDifference(seen, part.bytes, part.size);
    spans[i].end =
        spans[i].first == part.size ? spans[i].first : EndOfDifference(seen, part.bytes, spans[i].first, part.size);
    changed += spans[i].end - spans[i].first;
  }
  if (changed == 0) return crc_;
  // Most of the screen new (a moving picture): reading it once is quicker than reading the change
  // twice more to find its own CRC.
  const bool whole = changed > covered / 2;
  if (whole) crc_ = WholeCrc(parts);
  for (int i = 0; i < parts.count; ++i) {
    const Part& part = parts.part[i];
    const std::size_t offset = i == 0 ? 0 : parts.part[0].size;
    if (!whole) Update(part, spans[i], offset, covered);
    std::memcpy(seen_.data() + offset + spans[i].first, part.bytes + spans[i].first, spans[i].end - spans[i].first);
  }
  return crc_;
}

std::uint32_t ScreenCrcTracker::WholeCrc(const Parts& parts) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (int i = 0; i < parts.count; ++i) reg = Crc32Register(reg, parts.part[i].bytes, parts.part[i].size);
  return ~reg;
}

void ScreenCrcTracker::Update(const Part& part, const Span& span, std::size_t offset, std::size_t covered) {
  const std::size_t size = span.end - span.first;
  if (size == 0) return;
  change_.resize(size);
  Difference(seen_.data() + offset + span.first, part.bytes + span.first, size, change_.data());
  // The change's CRC, moved past the bytes that follow it (zeros in the change), is what the
  // screen's CRC changes by.
  const auto after = static_cast<z_off_t>(covered - offset - span.end);
  crc_ ^= static_cast<std::uint32_t>(crc32_combine_op(LinearCrc(change_.data(), size), 0, crc32_combine_gen(after)));
}

}  // namespace retrace
