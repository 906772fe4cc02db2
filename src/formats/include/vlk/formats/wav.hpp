#pragma once
// RIFF WAVE files: 16-bit PCM written, 8- and 16-bit PCM (mono or stereo) read.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/voc.hpp>

namespace vlk::formats {

// The bytes of a 16-bit PCM WAVE file holding the sound.
std::vector<std::uint8_t> encode_wav(const PcmSound& sound);

// Writes the sound as a WAVE file to `path`.
void write_wav(const std::filesystem::path& path, const PcmSound& sound);

// Reads WAVE bytes; `what` names them in error messages (as a rule the file name).
PcmSound read_wav(std::span<const std::uint8_t> bytes, const std::string& what);

}  // namespace vlk::formats
