#include <vlk/content/fixtures.hpp>
#include <vlk/content/synthetic_map.hpp>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>

#include <vlk/core/format.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/media_fixtures.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/disc_tree.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/system_menu.hpp>

#include "synthetic/art.hpp"
#include "synthetic/texts.hpp"

#include "synthetic/window_table.hpp"

namespace vlk::content::fixtures {

namespace fs = std::filesystem;

namespace {

void must(const std::string& command) {
  const testing::CommandResult r = testing::run(command);
  if (r.exit_code != 0) throw std::runtime_error("command failed: " + command);
}

std::string q(const fs::path& p) { return testing::shell_quote(p.string()); }

// The repository's de-cd header, read with stand-in program-file values.
Edition de_cd_header() {
  std::string text = testing::read_text(fs::path(VLK_PLACEHOLDER_DIR) / "de-cd.tsv");
  const std::string sha(64, '0');
  text += "exe-size\t1\nexe-sha256\t" + sha + "\nfile\tgame\t1\t" + sha + "\tHD/_.EXE\n";
  Edition e = parse_manifest(text, "de-cd placeholder");
  e.files.clear();
  return e;
}

// A Creative Voice file of one block of 8-bit samples at 10000 Hz: a short rising tone.
std::vector<std::uint8_t> voc_bytes() {
  std::vector<std::uint8_t> samples;
  for (std::uint32_t i = 0; i < 400; ++i) samples.push_back(static_cast<std::uint8_t>(128 + (i % 32) * 2));
  return formats::fixtures::voc_file(samples);
}

}  // namespace

void write_fixture_game_map(const fs::path& folder) {
  const auto game = sim::fixtures::make_fixture_game(1);
  // The fixture game lays its lines on cells of the void catalogue row, which the map view draws
  // as bare terrain without the pieces on them; on the edition's map the cells under the lines
  // are the player's own land, as building track makes them.
  sim::transport::MapLayers& map = game->net.map;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const int ground = map.ground_level(x, y);
      if (map.cell_type(x, y) != 0 || ground > 11 || map.track_sprite(x, y, ground) == sim::transport::kNoSprite)
        continue;
      if (!map.set_cell_sprite(x, y, ground, 1)) throw std::runtime_error("fixture game map: the catalogue is full");
    }
  }
  save::SaveSet set(save::SetKind::map);
  save::store_map_layers(game->net.map, set);
  set.write_network(game->net);
  save::AvImage image;
  image.state = game->state;
  // The scenario number is the map's, as the game starts its maps; both map windows open at
  // zoom 1, showing every level, with the top of the lines in view.
  image.set_word(0x00, static_cast<std::uint16_t>(kFixtureGameMap));
  for (std::size_t view = 0; view < 2; ++view) {
    image.set_word(0x3E + 2 * view, 20);
    image.set_word(0x42 + 2 * view, 0);
    image.set_word(0x54 + 2 * view, 1);
    image.set_word(0x5C + 2 * view, 15);
  }
  set.set_av(image, save::AvWriteMode::canonical);
  save::IoReport report;
  set.write(folder, save::WriteKind::map_folder, report);
  if (!report.ok()) throw std::runtime_error("fixture game map: " + report.summary());
}

world::fixtures::SyntheticExe synthetic_exe() {
  world::fixtures::ExeContent content = sim::fixtures::city_exe_content();
  add_playable_tables(content);
  // Made-up German texts and clock names in place of the kit's placeholders.
  content.texts = texts::program_texts();
  content.weekdays = texts::weekday_names();
  content.months = texts::month_names();
  // A train's name: its slot number goes over characters 6 and 7, the template's two digits.
  content.train_template = "ZUG   00";
  // The vehicle text tables (far pointers at their reference offsets) point at the made-up texts
  // near the end of the data segment, each text written once.
  std::uint32_t next = 0x5E00;
  std::map<std::string, std::uint32_t> written;
  const auto text = [&](const std::string& t) {
    if (const auto it = written.find(t); it != written.end()) return it->second;
    const std::uint32_t at = next;
    for (const char c : t) content.set_u8(next++, static_cast<std::uint8_t>(c));
    content.set_u8(next++, 0);
    written[t] = at;
    return at;
  };
  const auto table = [&](std::uint32_t reference, const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto p = static_cast<std::uint32_t>(reference + 4 * i);
      content.set_u16(p, static_cast<std::uint16_t>(text(list[i])));
      content.set_u16(p + 2, 0x1234);
    }
  };
  const texts::VehicleTexts vehicle = texts::vehicle_texts();
  table(0x0A3C, vehicle.model);
  table(0x07C0, vehicle.type);
  table(0x034E, vehicle.state);
  table(0x038C, vehicle.speed);
  table(0x0BD4, vehicle.label);
  table(0x0DB2, vehicle.stop);
  table(0x0BB8, vehicle.kind);
  art::apply_view_tables(content);
  return world::fixtures::build_exe(content, world::fixtures::layout("de-cd"));
}

std::uint32_t audio_sectors(int track) { return static_cast<std::uint32_t>(20 + 3 * track); }

namespace {

// The files the game program's screens read from the installed game: the four fonts, the message
// tables and company names, the title and System menu pictures, the map screen's frame pictures, the palettes,
// the map-view files and the page-turn sound.
template <typename Add>
void add_screen_files(const Add& add) {
  for (const auto& [name, bytes] : art::font_files()) add("HD/" + name, FileKind::game, bytes);
  // The made-up messages, the speakers' names and portraits (the speaker number's last digit picks
  // one of ten portraits, the dialogue number's parity its variant) and the listed companies.
  add("HD/DIALH.TXT", FileKind::game, texts::dialogue_file());
  add("HD/PNAME.TXT", FileKind::game, texts::speaker_file());
  add("HD/BRAND.DAT", FileKind::game, texts::brand_file());
  for (const auto& [name, bytes] : art::picture_files()) add("HD/" + name, FileKind::game, bytes);
  // One palette in every bank: PLT1.COL (spring and summer; bank 3 is the map's daylight),
  // PLT2.COL (autumn), PLT3.COL (winter), PLTI.COL (title and windows) and PLTJ.COL (news and
  // the stock market). The three season files hold eight banks each, as the stock market's base
  // prices read them.
  add("HD/PLT1.COL", FileKind::game, art::col_file(8, 0));
  add("HD/PLT2.COL", FileKind::game, art::col_file(8, 1));
  add("HD/PLT3.COL", FileKind::game, art::col_file(8, 2));
  add("HD/PLTI.COL", FileKind::game, art::col_file(8, 0));
  add("HD/PLTJ.COL", FileKind::game, art::col_file(8, 0));
  for (const auto& [name, bytes] : art::map_graphics_files()) add("HD/" + name, FileKind::game, bytes);
  add("HD/TURNPAGE.VOC", FileKind::game, voc_bytes());
  // The stock market's base prices: one little-endian word for each of the 36 companies.
  std::vector<std::uint8_t> base;
  for (unsigned company = 0; company < 36; ++company) {
    const unsigned price = 40 + 7 * company;
    base.push_back(static_cast<std::uint8_t>(price & 0xFF));
    base.push_back(static_cast<std::uint8_t>(price >> 8));
  }
  add("HD/BASE.DAT", FileKind::game, base);
}

bool is_news_page_part(std::string_view name) {
  return name.starts_with("JOURNAL") || name.starts_with("TITRE") || name.starts_with("PHOTO");
}

// A .PAL file of the edition's palette: 256 colours of three 8-bit channels.
std::vector<std::uint8_t> pal_file() {
  std::vector<std::uint8_t> out;
  for (const art::Rgb& c : art::palette()) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

}  // namespace

std::map<std::string, std::vector<std::uint8_t>> playable_game_files() {
  std::map<std::string, std::vector<std::uint8_t>> files;
  add_screen_files([&files](const std::string& path, FileKind, const std::vector<std::uint8_t>& bytes) {
    files[path.substr(path.find('/') + 1)] = bytes;
  });
  const std::string fmt_text = synthetic_window_table();
  files["T6.FMT"] = std::vector<std::uint8_t>(fmt_text.begin(), fmt_text.end());
  // The news pages stay on the CD: a game folder of these files starts its first game on the map
  // screen without a news page, as the program's in-process tests expect.
  std::erase_if(files, [](const auto& file) { return is_news_page_part(file.first); });
  return files;
}

std::map<std::string, std::vector<std::uint8_t>> news_page_files() {
  std::map<std::string, std::vector<std::uint8_t>> files;
  add_screen_files([&files](const std::string& path, FileKind, const std::vector<std::uint8_t>& bytes) {
    const std::string name = path.substr(path.find('/') + 1);
    if (is_news_page_part(name)) files[name] = bytes;
  });
  return files;
}

void write_playable_game_files(const fs::path& folder) {
  fs::create_directories(folder);
  for (const auto& [name, bytes] : playable_game_files()) testing::write_file(folder / name, bytes);
}

namespace {

// Writes the record files of a map folder that the world kit leaves out (stations, bus stops and
// the other records) as an empty network holds them: all zero, at their full size.
void add_empty_records(const fs::path& folder) {
  for (const save::SaveFile file : {save::SaveFile::ap, save::SaveFile::pb, save::SaveFile::as, save::SaveFile::sb}) {
    const save::FileSpec& spec = save::file_spec(file);
    const fs::path path = folder / spec.name;
    if (!fs::exists(path)) testing::write_file(path, std::vector<std::uint8_t>(spec.size, 0));
  }
}

}  // namespace

Edition write_cd_folder(const fs::path& folder) {
  Edition e = de_cd_header();
  unsigned seed = 1;
  const auto add = [&](const std::string& path, FileKind kind, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories((folder / path).parent_path());
    testing::write_file(folder / path, bytes);
    e.files.push_back(ManifestFile{path, kind, bytes.size(), sha256_hex(bytes)});
  };
  const auto small = [&](const std::string& path, FileKind kind, std::size_t size) {
    add(path, kind, testing::pattern_bytes(size, seed++));
  };

  const world::fixtures::SyntheticExe exe = synthetic_exe();
  add("HD/_.EXE", FileKind::game, exe.bytes);
  e.exe_size = exe.bytes.size();
  e.exe_sha256 = exe.sha256;
  const std::string fmt_text = synthetic_window_table();
  add("HD/T6.FMT", FileKind::game, std::vector<std::uint8_t>(fmt_text.begin(), fmt_text.end()));
  add_screen_files(add);
  small("HD/DIP.DAT", FileKind::game, 64);
  small("HD/GAME.DAT", FileKind::game, 3000);
  small("HD/TEXTS/DE.TXT", FileKind::game, 200);
  for (int slot = 1; slot <= 10; ++slot) add(fmt::format("HD/SAV{:02}/SAV", slot), FileKind::game, {});
  for (int map = 1; map <= 10; ++map) {
    const std::string dir = fmt::format("MAP{:02}", map);
    if (map == kFixtureGameMap) {
      write_fixture_game_map(folder / dir);
      add(dir + "/SAV", FileKind::map, {});
      continue;
    }
    if (map == kPlayableMap) {
      write_playable_map(folder / dir);
      add_empty_records(folder / dir);
      add(dir + "/SAV", FileKind::map, {});
      continue;
    }
    world::fixtures::write_map_folder(folder / dir, plain_map_files(map));
    add_empty_records(folder / dir);
    add(dir + "/SAV", FileKind::map, {});
  }
  for (const std::string media :
       {"INTRO.MUX", "MUX.CFG", "NEWS01.256", "END.FLC", "TIME.CD", "ACCRED.EXE", "NETMUX.EXE"}) {
    small(media, FileKind::media, 500);
  }
  add("NEWS01.PAL", FileKind::media, pal_file());
  for (const std::string extra : {"INSTALL.EXE", "README.TXT", "TRAILER.AVI", "VFW/SETUP.EXE", "DEMO/OTHER.EXE"}) {
    small(extra, FileKind::extra, 300);
  }
  // The map files the world kit wrote, listed by what is on disk.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().lexically_relative(folder).generic_string();
    if (!path.starts_with("MAP") || path.ends_with("/SAV")) continue;
    const std::vector<std::uint8_t> bytes = testing::read_file(entry.path());
    e.files.push_back(ManifestFile{path, FileKind::map, bytes.size(), sha256_hex(bytes)});
  }
  std::sort(e.files.begin(), e.files.end(), [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  return e;
}

void make_iso(const fs::path& folder, const fs::path& iso) {
  fs::create_directories(iso.parent_path());
  must("xorriso -as mkisofs -quiet -V DE_CD -o " + q(iso) + " " + q(folder) + " 2>/dev/null");
}

std::vector<AudioTrack> make_audio_tracks(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<AudioTrack> tracks;
  for (int n = 2; n <= 13; ++n) {
    const fs::path raw = dir / fmt::format("track{:02}.raw", n);
    must(fmt::format("sox -D -r 44100 -c 2 -n -b 16 -e signed -t raw {} synth {}s sine {} vol 0.5", q(raw),
                     audio_sectors(n) * 588, 200 + 40 * n));
    tracks.push_back(AudioTrack{n, audio_sectors(n), sha256_hex(testing::read_file(raw))});
  }
  return tracks;
}

void make_cue(const fs::path& cue, const fs::path& iso, const fs::path& audio_dir) {
  fs::create_directories(cue.parent_path());
  fs::copy_file(iso, cue.parent_path() / "data.bin", fs::copy_options::overwrite_existing);
  std::string text = "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  for (int n = 2; n <= 13; ++n) {
    const std::string name = fmt::format("track{:02}.bin", n);
    fs::copy_file(audio_dir / fmt::format("track{:02}.raw", n), cue.parent_path() / name,
                  fs::copy_options::overwrite_existing);
    text += fmt::format("FILE \"{}\" BINARY\n  TRACK {:02} AUDIO\n    INDEX 01 00:00:00\n", name, n);
  }
  fs::create_directories(cue.parent_path());
  testing::write_file(cue, std::vector<std::uint8_t>(text.begin(), text.end()));
}

SyntheticCd make_synthetic_cd(const fs::path& dir) {
  SyntheticCd cd;
  cd.folder = dir / "cd";
  cd.iso = dir / "image/de-cd.iso";
  cd.cue = dir / "cuebin/de-cd.cue";
  cd.edition = write_cd_folder(cd.folder);
  make_iso(cd.folder, cd.iso);
  cd.edition.audio = make_audio_tracks(dir / "audio");
  make_cue(cd.cue, cd.iso, dir / "audio");
  cd.manifest = format_manifest(cd.edition);
  (void)parse_manifest(cd.manifest, "synthetic de-cd");
  return cd;
}

FloppySet make_floppy_set(const fs::path& dir) {
  FloppySet set;
  set.folder = dir / "floppy";
  Edition& e = set.edition;
  e.id = "xx-floppy-test";
  e.name = "Test floppies";
  e.language = "de";
  e.medium = "floppy";
  e.priority = 50;
  e.exe_path = "_.EXE";
  const auto add = [&](const std::string& path, FileKind kind, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories((set.folder / path).parent_path());
    testing::write_file(set.folder / path, bytes);
    e.files.push_back(ManifestFile{path, kind, bytes.size(), sha256_hex(bytes)});
  };
  add("_.EXE", FileKind::game, testing::pattern_bytes(20000, 91));
  e.exe_size = e.files.back().size;
  e.exe_sha256 = e.files.back().sha256;
  add("T6.FMT", FileKind::game, testing::pattern_bytes(700, 92));
  add("DIP.DAT", FileKind::game, testing::pattern_bytes(64, 93));
  std::vector<std::uint8_t> av = testing::pattern_bytes(300, 94);
  const std::string name = "FLOPPY MAP";
  std::fill(av.begin() + 32, av.begin() + 48, std::uint8_t{' '});
  std::copy(name.begin(), name.end(), av.begin() + 32);
  add("MAP01/AV.DAT", FileKind::map, av);
  unsigned seed = 95;
  for (const std::string file : {"MA.DAT", "MB.DAT", "MH.DAT", "MR.DAT"}) {
    add("MAP01/" + file, FileKind::map, testing::pattern_bytes(1000, seed++));
  }
  std::sort(e.files.begin(), e.files.end(), [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  set.manifest = format_manifest(e);
  set.edition = parse_manifest(set.manifest, "synthetic floppy");

  fs::create_directories(dir / "disks");
  for (int disk = 1; disk <= 2; ++disk) {
    const fs::path image = dir / "disks" / fmt::format("DISK{}.IMA", disk);
    must(fmt::format("mkfs.fat -C -n DISK{} {} 1440 >/dev/null", disk, q(image)));
    const std::string files = disk == 1 ? q(set.folder / "_.EXE") + " " + q(set.folder / "T6.FMT") + " " +
                                              q(set.folder / "DIP.DAT")
                                        : q(set.folder / "MAP01");
    must("mcopy -s -i " + q(image) + " " + files + " ::");
    set.disks.push_back(image);
  }
  return set;
}

}  // namespace vlk::content::fixtures
