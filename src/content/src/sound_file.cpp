/*
 * Turns WAV, Ogg Vorbis and FLAC bytes held in memory into 16-bit PCM, and prepares that PCM for
 * use at CD rate. decode_sound_file picks the decoder by kind; the Ogg and FLAC paths report
 * failure as a ContentError that begins with the caller's label. The later helpers work on a
 * finished PcmSound: check_sound judges it, normalise_loudness scales it in place from what
 * measure_loudness reports, and to_cd_format builds a 44100 Hz stereo copy. Samples are
 * interleaved by channel throughout, and the functions share no mutable state.
 */
#include <vlk/content/sound_file.hpp>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include <fmt/format.h>

#include <vlk/content/edition.hpp>
#include <vlk/content/flac.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/formats/wav.hpp>

namespace vlk::content {

namespace {

using formats::PcmSound;

// The FLAC path stops at 601 seconds of CD audio.
constexpr std::uint64_t kMaxCdFrames = 26504100;
constexpr std::size_t kOggBlock = 16384;

template <typename... Args>
[[noreturn]] void fail(std::string_view label, fmt::format_string<Args...> format, Args&&... args) {
  throw ContentError(std::string(label) + ": " + fmt::format(format, std::forward<Args>(args)...));
}

std::string vorbis_error(int code) {
  switch (code) {
    case OV_HOLE: return "data interrupted (missing or broken page)";
    case OV_EREAD: return "read error";
    case OV_EFAULT: return "internal decoder error";
    case OV_EINVAL: return "invalid stream";
    case OV_ENOTVORBIS: return "not an Ogg Vorbis stream";
    case OV_EBADHEADER: return "broken Vorbis header";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADLINK: return "broken stream link";
    default: return fmt::format("Vorbis error {}", code);
  }
}

// The read position over an Ogg Vorbis file in memory.
struct MemoryStream {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

std::size_t mem_read(void* destination, std::size_t size, std::size_t count, void* stream) {
  auto* s = static_cast<MemoryStream*>(stream);
  if (size == 0) return 0;
  // Cannot wrap: mem_read and mem_seek both keep pos within 0..size.
  const std::size_t left = s->bytes.size() - s->pos;
  // Dividing avoids an overflow of size * count. With 10 bytes left, size 4 and count 3, 3 > 10 /
  // 4, so all 10 bytes are copied and 2 whole items are reported.
  const std::size_t n = count > left / size ? left : size * count;
  std::memcpy(destination, s->bytes.data() + s->pos, n);
  s->pos += n;
  return n / size;
}

int mem_seek(void* stream, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(stream);
  const auto size = static_cast<ogg_int64_t>(s->bytes.size());
  ogg_int64_t target = 0;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = static_cast<ogg_int64_t>(s->pos) + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return -1;
  }
  // The end itself is a valid target, and a read there yields 0. A refused seek leaves pos as it
  // was.
  if (target < 0 || target > size) return -1;
  s->pos = static_cast<std::size_t>(target);
  return 0;
}

long mem_tell(void* stream) { return static_cast<long>(static_cast<MemoryStream*>(stream)->pos); }

PcmSound decode_ogg(std::span<const std::uint8_t> bytes, std::string_view label) {
  MemoryStream stream{bytes, 0};
  // There is no close callback: the stream is a local and its bytes belong to the caller.
  const ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
  OggVorbis_File file;
  const int opened = ov_open_callbacks(&stream, &file, nullptr, 0, callbacks);
  if (opened != 0) fail(label, "{}", vorbis_error(opened));
  // Released on every way out.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&file};
  // Chained streams may differ in rate and channels, while a PcmSound holds one of each for all
  // its samples.
  const long streams = ov_streams(&file);
  if (streams != 1) fail(label, "{} logical streams; a sound has exactly one", streams);
  const vorbis_info* info = ov_info(&file, -1);
  const int channels = info != nullptr ? info->channels : 0;
  if (channels != 1 && channels != 2) fail(label, "{} channels; a sound is mono or stereo", channels);
  const long rate = info->rate;
  if (rate < static_cast<long>(kMinSoundRate) || rate > static_cast<long>(kMaxSoundRate)) {
    fail(label, "{} Hz, allowed {}..{}", rate, kMinSoundRate, kMaxSoundRate);
  }
  PcmSound sound;
  sound.sample_rate = static_cast<std::uint32_t>(rate);
  sound.channels = static_cast<std::uint16_t>(channels);
  // One second above the maximum, because check_sound counts whole seconds and accepts a fraction
  // beyond it. Stereo at 44100 Hz adds 88200 samples for each second.
  const std::uint64_t limit = std::uint64_t{sound.channels} * sound.sample_rate * (kMaxSoundSeconds + 1);
  std::vector<char> buffer(kOggBlock);
  for (;;) {
    int section = 0;
    // The flags ask for little-endian, 16-bit, signed samples, which the loop below joins from
    // byte pairs.
    const long got = ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section);
    if (got == 0) return sound;
    // A gap in the data (OV_HOLE) is negative too, so a damaged file is refused and not decoded
    // past the gap.
    if (got < 0) fail(label, "{} after {} samples", vorbis_error(static_cast<int>(got)), sound.samples.size());
    for (long i = 0; i + 1 < got; i += 2) {
      const auto lo = static_cast<std::uint8_t>(buffer[static_cast<std::size_t>(i)]);
      const auto hi = static_cast<std::uint8_t>(buffer[static_cast<std::size_t>(i) + 1]);
      // The low byte comes first: 0xFE, 0xFF gives 0xFFFE, which is -2 as a signed sample.
      sound.samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8)));
    }
    // Tested after each block, so an overlong stream stops at most one block past the limit and
    // memory stays bounded.
    if (sound.samples.size() > limit) fail(label, "longer than {} s", kMaxSoundSeconds);
  }
}

PcmSound decode_cd_flac(std::span<const std::uint8_t> bytes, std::string_view label) {
  std::vector<std::uint8_t> pcm;
  try {
    pcm = decode_flac(bytes, kMaxCdFrames);
  } catch (const std::exception& e) {
    fail(label, "{}", e.what());
  }
  return cd_audio_sound(pcm);
}

std::int16_t clamp_round(double v) {
  // The clamp must come before the cast, as converting an out-of-range double is undefined.
  // 32767.6 rounds to 32768 and is stored as 32767.
  return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

}  // namespace

PcmSound cd_audio_sound(std::span<const std::uint8_t> pcm) {
  PcmSound sound;
  sound.sample_rate = 44100;
  sound.channels = 2;
  // An odd last byte is dropped: 5 bytes give 2 samples.
  sound.samples.resize(pcm.size() / 2);
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    sound.samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8));
  }
  return sound;
}

std::optional<SoundFileKind> sound_file_kind(std::string_view path) {
  if (path.size() <= 3) return std::nullopt;
  // The endings are compared with the key from vfs_key, not with the path as given, so a new one
  // must be spelled the way that key spells it.
  const std::string key = vfs_key(path);
  if (key.ends_with(".WAV")) return SoundFileKind::wav;
  if (key.ends_with(".OGG")) return SoundFileKind::ogg;
  if (key.ends_with(".FLAC")) return SoundFileKind::flac;
  return std::nullopt;
}

std::string_view to_string(SoundFileKind kind) {
  switch (kind) {
    case SoundFileKind::wav: return "WAV";
    case SoundFileKind::ogg: return "Ogg Vorbis";
    case SoundFileKind::flac: return "FLAC";
  }
  return "?";
}

PcmSound decode_sound_file(std::span<const std::uint8_t> bytes, SoundFileKind kind, std::string_view label) {
  switch (kind) {
    case SoundFileKind::wav: {
      PcmSound sound = formats::read_wav(bytes, std::string(label));
      // Counts frames, not samples, so mono and stereo get the same time limit. The zero test
      // guards the division.
      if (sound.channels != 0 && sound.samples.size() / sound.channels > kMaxFrames) {
        fail(label, "longer than {} s", kMaxSoundSeconds);
      }
      return sound;
    }
    case SoundFileKind::ogg: return decode_ogg(bytes, label);
    case SoundFileKind::flac: return decode_cd_flac(bytes, label);
  }
  fail(label, "unknown sound file kind");
}

std::optional<std::string> check_sound(const PcmSound& sound) {
  // Must stay first, since the length test below divides by the channel count.
  if (sound.channels == 0 || sound.channels > 2) return fmt::format("{} channels, allowed 1 or 2", sound.channels);
  if (sound.sample_rate < kMinSoundRate || sound.sample_rate > kMaxSoundRate) {
    return fmt::format("{} Hz, allowed {}..{}", sound.sample_rate, kMinSoundRate, kMaxSoundRate);
  }
  if (sound.samples.size() < sound.channels) return std::string("no samples");
  // Rounds down: 88200 stereo samples at 44100 Hz are 44100 frames, or 1 second.
  const std::uint64_t seconds = sound.samples.size() / sound.channels / sound.sample_rate;
  if (seconds > kMaxSoundSeconds) return fmt::format("{} s long, at most {} s", seconds, kMaxSoundSeconds);
  return std::nullopt;
}

Loudness measure_loudness(const PcmSound& sound) {
  if (sound.samples.empty()) return {};
  double sum = 0;
  int peak = 0;
  for (const std::int16_t s : sound.samples) {
    sum += static_cast<double>(s) * static_cast<double>(s);
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
    peak = std::max(peak, std::abs(int{s}));
  }
  return {std::sqrt(sum / static_cast<double>(sound.samples.size())) / 32768.0, peak / 32768.0};
}

double normalise_loudness(PcmSound& sound, double target_rms) {
  const Loudness l = measure_loudness(sound);
  // The negated comparisons also catch NaN. Silence or a target outside (0, 1] leaves the samples
  // untouched, and 1 is returned as the gain.
  if (!(l.rms > 0) || !(l.peak > 0) || !(target_rms > 0) || !(target_rms <= 1)) return 1;
  // The smallest bound wins: the peak ceiling, the wanted RMS or a fourfold boost. With peak 0.5,
  // RMS 0.05 and target 0.1 these are 1.782, 2 and 4, so the gain is 1.782 and the target is not
  // reached.
  const double gain = std::min({0.891 / l.peak, target_rms / l.rms, 4.0});
  if (std::abs(gain - 1) < 0.01) return 1;
  for (std::int16_t& s : sound.samples) s = clamp_round(s * gain);
  return gain;
}

PcmSound to_cd_format(const PcmSound& sound) {
  PcmSound out;
  out.sample_rate = 44100;
  out.channels = 2;
  if (sound.channels == 0 || sound.sample_rate == 0 || sound.samples.empty()) return out;
  const std::uint64_t frames = sound.samples.size() / sound.channels;
  if (frames == 0) return out;
  const auto at = [&](std::uint64_t frame, unsigned c) {
    // Mono gives its one sample to both sides; with more than two channels the first one is used
    // for both.
    return sound.samples[static_cast<std::size_t>(frame * sound.channels + (sound.channels == 2 ? c : 0))];
  };
  // At the target rate the frames are copied without interpolation, so their values stay exact.
  if (sound.sample_rate == 44100) {
    out.samples.reserve(static_cast<std::size_t>(frames * 2));
    for (std::uint64_t f = 0; f < frames; ++f) {
      out.samples.push_back(at(f, 0));
      out.samples.push_back(at(f, 1));
    }
    return out;
  }
  // Counted in 64 bits: frames x 44100 overflows 32 bits for long sounds.
  const std::uint64_t out_frames = frames * 44100 / sound.sample_rate;
  out.samples.reserve(static_cast<std::size_t>(out_frames * 2));
  // Input frames per output frame. At 22050 Hz it is 0.5, so output frame 3 lies at 1.5 and is
  // half of frame 1 plus half of frame 2.
  const double step = sound.sample_rate / 44100.0;
  for (std::uint64_t o = 0; o < out_frames; ++o) {
    const double pos = step * static_cast<double>(o);
    const auto i = static_cast<std::uint64_t>(pos);
    const double f = pos - static_cast<double>(i);
    // The last frame has no right neighbour and is blended with itself.
    const std::uint64_t j = std::min(i + 1, frames - 1);
    for (unsigned c = 0; c < 2; ++c) out.samples.push_back(clamp_round(at(j, c) * f + at(i, c) * (1 - f)));
  }
  return out;
}

}  // namespace vlk::content
