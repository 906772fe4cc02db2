#pragma once
// A synthetic CD edition for tests: every file is made up, deterministically. The program file
// at HD/_.EXE is `synthetic_exe()`; everything else a CD edition lists (the installed game below
// HD/ with DIP.DAT and the save-slot markers, ten map folders (MAP01 the playable map of
// synthetic_map.hpp, MAP07 holding the simulation kit's fixture game), media and extra files at the top) is a small file of its own. The installed game
// also holds what the game program's screens read, made by the other kits: a window table with
// every window the game program draws (synthetic/window_table.hpp), the four fonts, the message tables, the title and System menu pictures, the
// map screen's frame pictures, the palettes, the map-view files and TURNPAGE.VOC. The edition is
// "de-cd" with the header of the repository's de-cd manifest.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::content::fixtures {

// The edition's program file: the world kit's German-layout `_.EXE` holding the simulation kit's
// tables (track set, vehicle models, town buildings), so that a run on the fixture game's map
// with it moves the vehicles as a player's game would. The build with the synthetic edition's
// manifest knows exactly these bytes; tests that need a known build write them.
world::fixtures::SyntheticExe synthetic_exe();

// The map folder that holds the simulation kit's fixture game (its track lines with trains and
// buses, the town, the factory, the airport), so that imported data holds a map with vehicles.
// MAP01 is the playable map (synthetic_map.hpp); the other eight map folders are blank maps of the
// world kit.
inline constexpr int kFixtureGameMap = 7;
// Writes the fixture game as a map folder of the game's 13 files.
void write_fixture_game_map(const std::filesystem::path& folder);

// The installed game's files that the game program's screens read (the window table, fonts,
// message tables, pictures, palettes with PLT1.COL of four banks, map-view files and the
// page-turn sound), by file name, for a plain game folder.
std::map<std::string, std::vector<std::uint8_t>> playable_game_files();
// Writes them into `folder` (created).
void write_playable_game_files(const std::filesystem::path& folder);
// The parts of the newspaper pages (the JOURNAL, TITRE and PHOTO pictures), which the playable
// game files leave on the CD; with them a first new game with messages off opens on its newspaper.
std::map<std::string, std::vector<std::uint8_t>> news_page_files();

// The number of sectors of audio track n (2 to 13) of the synthetic CD.
std::uint32_t audio_sectors(int track);

// Writes the CD's files below `folder` and returns the edition that lists them (no audio).
Edition write_cd_folder(const std::filesystem::path& folder);
// The CD as an ISO image (xorriso).
void make_iso(const std::filesystem::path& folder, const std::filesystem::path& iso);
// Tracks 2 to 13 as raw CD audio made by sox (trackNN.raw in `dir`); returns them for a manifest.
std::vector<AudioTrack> make_audio_tracks(const std::filesystem::path& dir);
// A cue sheet `cue` over the ISO as data track 1 and the raw audio tracks of `audio_dir`.
void make_cue(const std::filesystem::path& cue, const std::filesystem::path& iso, const std::filesystem::path& audio_dir);

struct SyntheticCd {
  std::filesystem::path folder;  // dir/cd
  std::filesystem::path iso;     // dir/image/de-cd.iso
  std::filesystem::path cue;     // dir/cuebin/de-cd.cue (with its .bin files)
  Edition edition;               // files and audio
  std::string manifest;          // format_manifest(edition)
};

// Everything at once below `dir`.
SyntheticCd make_synthetic_cd(const std::filesystem::path& dir);

// A floppy edition "xx-floppy-test" (medium floppy, priority 50) of a few made-up files: the
// program file, T6.FMT and DIP.DAT on the first disk, one map folder MAP01 (AV.DAT named
// "FLOPPY MAP") on the second. Both disks are 1.44 MB FAT12 images made by mkfs.fat and mcopy.
struct FloppySet {
  std::filesystem::path folder;              // dir/floppy: the files as a folder
  std::vector<std::filesystem::path> disks;  // dir/disks/DISK1.IMA, DISK2.IMA
  Edition edition;
  std::string manifest;
};
FloppySet make_floppy_set(const std::filesystem::path& dir);

}  // namespace vlk::content::fixtures
