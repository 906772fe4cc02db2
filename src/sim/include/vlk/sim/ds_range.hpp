#pragma once
#include <cstdint>

namespace vlk::sim {

// A window of offsets in the DOS game's data segment; `end` is exclusive.
struct DsRange {
  std::uint16_t begin;
  std::uint16_t end;
};

}  // namespace vlk::sim
