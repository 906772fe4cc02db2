// One write of the save writer's kinds, each run as its own process so that strace counts the
// syncs and renames of that write alone (bench/save_syncs.sh):
//   bench_save_syncs <folder> slot     a save slot (a save set, SLOT.JSON and a thumbnail)
//   bench_save_syncs <folder> first    a recording's first write into a folder claimed for it
//   bench_save_syncs <folder> rewrite  a later recording written whole again (START rewritten)
//   bench_save_syncs <folder> later    a later recording, START in place: REPLAY.JSON alone
// `first` makes <folder>/replays/GAME-1; `rewrite` and `later` write into it.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/save/save_set.hpp>

namespace {

namespace fs = std::filesystem;
using namespace vlk;

// A save set at the tables' sizes, as the game's quick save writes it.
save::SaveSet game_set() {
  save::SaveSet set(save::SetKind::save);
  for (std::size_t i = 0; i < save::kSaveFileCount; ++i) {
    std::vector<std::uint8_t>& bytes = set.file(static_cast<save::SaveFile>(i));
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<std::uint8_t>(i * 31 + j);
  }
  return set;
}

app::EncodedReplay recording(std::size_t ticks) {
  app::EncodedReplay replay;
  replay.start = game_set().encode(save::WriteKind::save_folder);
  replay.json = "{\"format\":\"velkor-replay\",\"ticks\":" + std::to_string(ticks) + ",\"journal\":[]}";
  replay.ticks = ticks;
  return replay;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_save_syncs <folder> slot|first|rewrite|later\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::string_view phase = argv[2];
  const fs::path replays = root / "replays";
  try {
    if (phase == "slot") {
      const save::SaveSet set = game_set();
      const app::SlotWriter writer = [&](const fs::path& folder) {
        save::IoReport report;
        set.write(folder, save::WriteKind::save_folder, report);
        return report;
      };
      const std::vector<std::uint8_t> thumbnail(24 * 1024, 7);
      std::string error;
      fs::create_directories(root / "saves");
      if (!app::write_slot_files(root / "saves" / "QUICK", writer, std::string("{\"label\":\"Q\"}"), thumbnail,
                                 &error)) {
        std::fprintf(stderr, "slot: %s\n", error.c_str());
        return 1;
      }
    } else if (phase == "first") {
      const fs::path folder = app::claim_replay_folder(replays, "GAME");
      app::write_replay(recording(100), folder);
    } else if (phase == "rewrite") {
      app::write_replay(recording(200), replays / "GAME", app::ReplayStart::write);
    } else if (phase == "later") {
      app::write_replay(recording(300), replays / "GAME", app::ReplayStart::in_place);
    } else {
      std::fprintf(stderr, "unknown phase %s\n", argv[2]);
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
