// libFuzzer target: bytes through the FLAC decoder, whole (with a frame limit) and read back in
// pieces of odd sizes as the importer reads its files; both must agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/flac.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  constexpr std::uint64_t kLimit = 1u << 18;  // sample frames, about 6 seconds
  std::vector<std::uint8_t> whole;
  bool whole_ok = true;
  try {
    whole = vlk::content::decode_flac(bytes, kLimit);
    if (whole.size() % 4 != 0 || whole.size() > kLimit * 4) std::abort();
  } catch (const vlk::content::ContentError&) {
    whole_ok = false;
  }
  std::vector<std::uint8_t> pieces;
  bool pieces_ok = true;
  std::size_t at = 0;
  std::size_t step = 1;
  try {
    vlk::content::decode_flac_stream(
        [&](std::span<std::uint8_t> buffer) {
          const std::size_t n = std::min({buffer.size(), size - at, step});
          std::copy_n(data + at, n, buffer.begin());
          at += n;
          step = step * 3 + 1;
          return n;
        },
        kLimit, [&](std::span<const std::uint8_t> chunk) { pieces.insert(pieces.end(), chunk.begin(), chunk.end()); });
  } catch (const vlk::content::ContentError&) {
    pieces_ok = false;
  }
  if (whole_ok != pieces_ok || (whole_ok && whole != pieces)) std::abort();
  return 0;
}
