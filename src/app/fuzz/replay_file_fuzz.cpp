// libFuzzer target: a replay folder's REPLAY.JSON as anyone may leave it in the replays folder,
// beside start files that load. Reading must take any bytes and throw nothing but ReplayError;
// what it reads, written and read again, gives the same REPLAY.JSON text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/core/log.hpp>
#include <vlk/save/save_set.hpp>

namespace {

namespace fs = std::filesystem;

// The replay folder, made once with the zero-filled start files of a map.
const fs::path& replay_folder() {
  static const fs::path path = [] {
    vlk::log::set_levels("off", nullptr);  // thousands of runs a second: no log lines
    const fs::path p = fs::temp_directory_path() / ("velkor-replay-fuzz-" + std::to_string(::getpid())) / "R";
    vlk::save::IoReport report;
    vlk::save::SaveSet(vlk::save::SetKind::map)
        .write(p / vlk::app::kReplayStartFolder, vlk::save::WriteKind::map_folder, report);
    if (!report.ok()) __builtin_trap();
    return p;
  }();
  return path;
}

void put(std::string_view bytes) {
  std::ofstream out(replay_folder() / vlk::app::kReplayFileName, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::app;
  put(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string once;
  try {
    once = replay_to_json(read_replay(replay_folder()));
  } catch (const ReplayError&) {
    return 0;
  } catch (const std::exception&) {
    __builtin_trap();  // the reader's callers expect a ReplayError
  }
  put(once);
  std::string twice;
  try {
    twice = replay_to_json(read_replay(replay_folder()));
  } catch (const std::exception&) {
    __builtin_trap();  // what it wrote itself must read back
  }
  if (once != twice) __builtin_trap();
  return 0;
}
