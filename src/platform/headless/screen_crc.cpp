#include "platform/headless/screen_crc.h"

#include <zlib.h>

#include <cstring>

#include "platform/headless/headless_backend.h"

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
std::uint32_t LinearCrc(const std::uint8_t* bytes, std::size_t n) {
  return ~static_cast<std::uint32_t>(crc32(0xFFFFFFFFul, bytes, static_cast<uInt>(n)));
}

}  // namespace

std::uint32_t ScreenCrcTracker::Crc(const Pc& pc) {
  const bool text = pc.mode() == VideoMode::Text3;
  if (!known_ || pc.mode() != mode_) {
    known_ = true;
    mode_ = pc.mode();
    crc_ = ScreenCrc(pc);
    if (text) {
      std::memcpy(seen_.data(), pc.text().data(), kTextBytes);
    } else {
      std::memcpy(seen_.data(), pc.video(), kFrameBytes);
      std::memcpy(seen_.data() + kFrameBytes, pc.dac().data(), kDacBytes);
    }
    return crc_;
  }
  if (text) {
    Update({pc.text().data(), kTextBytes}, 0, kTextBytes);
  } else {
    Update({pc.video(), kFrameBytes}, 0, kFrameBytes + kDacBytes);
    Update({pc.dac().data(), kDacBytes}, kFrameBytes, kFrameBytes + kDacBytes);
  }
  return crc_;
}

void ScreenCrcTracker::Update(const Part& part, std::size_t offset, std::size_t covered) {
  std::uint8_t* seen = seen_.data() + offset;
  const std::size_t first = FirstDifference(seen, part.bytes, part.size);
  if (first == part.size) return;
  const std::size_t end = EndOfDifference(seen, part.bytes, first, part.size);
  const std::size_t span = end - first;
  change_.resize(span);
  Difference(seen + first, part.bytes + first, span, change_.data());
  // The change's CRC, moved past the bytes that follow it (zeros in the change), is what the
  // screen's CRC changes by.
  const std::uint32_t moved = static_cast<std::uint32_t>(
      crc32_combine_op(LinearCrc(change_.data(), span), 0, crc32_combine_gen(static_cast<z_off_t>(covered - offset - end))));
  crc_ ^= moved;
  std::memcpy(seen + first, part.bytes + first, span);
}

}  // namespace retrace
