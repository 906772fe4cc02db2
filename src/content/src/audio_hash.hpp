#pragma once
// CD audio tracks of a disc image: streamed in chunks and hashed.
#include <string>
#include <vector>

#include <vlk/content/source.hpp>
#include <vlk/formats/disc_image.hpp>

namespace vlk::content::detail {

// At most this many sectors (of 2352 bytes) reach the sink at a time.
inline constexpr std::uint32_t kAudioChunkSectors = 446;

// Hands the track's audio bytes to `sink` in order; before each chunk `progress` (when set)
// gets "audio", "track n", the bytes so far and the track's bytes. Throws the disc reader's
// FormatError for a track that is not audio.
void read_audio_track(const formats::DiscImage& disc, const formats::Track& track, const ChunkSink& sink,
                      const ProgressFn& progress);
// The SHA-256 of the track's audio bytes as 64 lower-case hex digits.
std::string audio_pcm_sha256(const formats::DiscImage& disc, const formats::Track& track, const ProgressFn& progress);
// The same for several tracks, hashed on worker threads (as many at once as the machine has
// cores); `progress` is called on the caller's thread, for the first track whose digest is not
// yet taken, with its bytes hashed so far. Throws the first track's error in the given order.
std::vector<std::string> audio_pcm_sha256s(const formats::DiscImage& disc, const std::vector<const formats::Track*>& tracks,
                                           const ProgressFn& progress);

}  // namespace vlk::content::detail
