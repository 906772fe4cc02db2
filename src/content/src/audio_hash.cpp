// CD audio tracks: streaming and hashing.
#include "audio_hash.hpp"

#include <algorithm>

#include <vlk/core/format.hpp>
#include <vlk/core/sha256.hpp>

namespace vlk::content::detail {

void read_audio_track(const formats::DiscImage& disc, const formats::Track& track, const ChunkSink& sink,
                      const ProgressFn& progress) {
  const std::string item = fmt::format("track {}", track.number);
  const std::uint64_t total = std::uint64_t{track.length} * formats::DiscImage::kRawSectorSize;
  for (std::uint32_t sector = 0; sector < track.length;) {
    const std::uint32_t count = std::min(kAudioChunkSectors, track.length - sector);
    if (progress) progress("audio", item, std::uint64_t{sector} * formats::DiscImage::kRawSectorSize, total);
    const std::vector<std::uint8_t> bytes = disc.read_audio(track.number, sector, count);
    sink(bytes);
    sector += count;
  }
}

std::string audio_pcm_sha256(const formats::DiscImage& disc, const formats::Track& track, const ProgressFn& progress) {
  Sha256 hash;
  read_audio_track(disc, track, [&](std::span<const std::uint8_t> chunk) { hash.update(chunk); }, progress);
  return to_hex(hash.finish());
}

}  // namespace vlk::content::detail
