// CD audio tracks: streaming and hashing.
#include "audio_hash.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <vlk/core/format.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::content::detail {

// Walks the track front to back in chunks. Progress comes before each chunk, so no call reports
// the full total, and a track of length 0 calls neither progress nor sink.
void read_audio_track(const formats::DiscImage& disc, const formats::Track& track, const ChunkSink& sink,
                      const ProgressFn& progress) {
  const std::string item = fmt::format("track {}", track.number);
  // Widened before multiplying: at 2352 bytes a sector, a 32-bit product would overflow from
  // 1826092 sectors on.
  const std::uint64_t total = std::uint64_t{track.length} * formats::DiscImage::kRawSectorSize;
  for (std::uint32_t sector = 0; sector < track.length;) {
    // The last chunk is cut to what is left: 1000 sectors arrive as 446, 446 and 108.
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

std::vector<std::string> audio_pcm_sha256s(const formats::DiscImage& disc, const std::vector<const formats::Track*>& tracks,
                                           const ProgressFn& progress) {
  struct Job {
    const formats::Track* track = nullptr;
    // Written by the worker and read by the caller's thread while the hash runs.
    std::atomic<std::uint64_t> done{0};
    std::future<std::string> digest;
  };
  // Declared before the jobs: their futures wait, when destroyed, for hashes that read it.
  std::atomic<bool> stop{false};
  // Held by pointer: each worker keeps a reference to its job, whose address must not change, and
  // an atomic cannot be moved.
  std::vector<std::unique_ptr<Job>> jobs;
  for (const formats::Track* t : tracks) {
    jobs.push_back(std::make_unique<Job>());
    jobs.back()->track = t;
  }
  // Set when anything throws here, so that the hashes still running end (their futures wait).
  struct StopOnUnwind {
    std::atomic<bool>& stop;
    ~StopOnUnwind() { stop = true; }
  };
  const auto start = [&](Job& job) {
    // The async policy matters: a deferred task would never become ready and the polling loop
    // below would not end.
    job.digest = std::async(std::launch::async, [&disc, &job, &stop] {
      Sha256 hash;
      read_audio_track(
          disc, *job.track,
          [&](std::span<const std::uint8_t> chunk) {
            // Ends a running hash at its next chunk; the exception stays in the future.
            if (stop) throw formats::FormatError(fmt::format("track {}: hashing stopped", job.track->number));
            hash.update(chunk);
            job.done += chunk.size();
          },
          {});
      return to_hex(hash.finish());
    });
  };
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  const std::size_t in_flight = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  std::vector<std::string> digests;
  // Declared after the jobs and so destroyed before them: the flag is set before their futures
  // block. On a normal return all digests are already taken.
  const StopOnUnwind stop_on_unwind{stop};
  std::size_t started = 0;
  // A sliding window: with in_flight 4, jobs 0 to 3 start at once, and job 4 starts when the
  // digest of job 0 has been taken.
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    while (started < jobs.size() && started < i + in_flight) start(*jobs[started++]);
    Job& job = *jobs[i];
    if (progress) {
      const std::string item = fmt::format("track {}", job.track->number);
      const std::uint64_t total = std::uint64_t{job.track->length} * formats::DiscImage::kRawSectorSize;
      // Reported once before waiting, so that a track which is already finished is still
      // announced.
      progress("audio", item, job.done.load(), total);
      while (job.digest.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
        progress("audio", item, job.done.load(), total);
      }
    }
    // Rethrows the worker's exception, in track order whichever worker failed first.
    digests.push_back(job.digest.get());
  }
  return digests;
}

}  // namespace vlk::content::detail
