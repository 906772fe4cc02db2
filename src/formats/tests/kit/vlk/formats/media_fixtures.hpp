#pragma once
// Generated media files shared by the formats tests and the media benchmark.
#include <cstdint>
#include <vector>

namespace vlk::formats::fixtures {

// A 320x200 FLI file of `frames` records, as drawn animations compress: a byte-run key frame
// (rows of alternating fills and literal runs) every tenth record and byte-oriented deltas
// (every second row changed in four short spans) in between. No palette chunk.
std::vector<std::uint8_t> flic_animation(unsigned frames = 60);

}  // namespace vlk::formats::fixtures
