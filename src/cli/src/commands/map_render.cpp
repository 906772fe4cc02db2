// map render: the map of a map folder drawn into a PNG file as the game shows it on its 640x480
// screen: the main map window for one camera, cut at a level, full or half size, turned or not,
// at 1 to 4 times the size. The map layers, camera, palette and view words can come from a memory
// snapshot of the running game; mods can replace the sprites' art (and give HD art for the larger
// scales); a trace lists every draw call. With --full it draws the whole map as one picture.
#include "map_commands.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/content/replacements.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/full_map.hpp>
#include <vlk/render/hd_canvas.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/map_data.hpp>
#include <vlk/world/memory_snapshot.hpp>

#include "../numbers.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

// An option read through args.value or int_option belongs in this table and one asked with
// args.has in kFlags, since parse_args learns the accepted names from these two.
constexpr std::string_view kValues[] = {"--exe",   "--game",  "--view", "--out",   "--from-snapshot",
                                        "--palette", "--bank", "--level", "--cut", "--zoom",
                                        "--mesh",  "--trace", "--scale", "--mods-dir", "--enable"};
constexpr std::string_view kFlags[] = {"--help", "--rotate", "--no-layer-check", "--world-edge", "--full"};

constexpr std::string_view kUsage =
    "usage: map render <folder> --exe <_.EXE> --out <file.png> [--game <dir>] [--view x,y] [--from-snapshot <dir>]\n"
    "                  [--no-layer-check] [--palette <PLTn.COL>] [--bank n] [--cut D] [--zoom 1|2] [--rotate]\n"
    "                  [--mesh 0|4] [--world-edge] [--trace <file.txt>] [--scale 1..4] [--full]\n"
    "                  [--mods-dir <dir> [--enable <id>]...]\n"
    "  --exe            the unpatched German CD _.EXE (tables of the map view)\n"
    "  --game           game folder with TILE.DAT, T01..T08.X32, MT.X32, TV.DAT, PLT1.COL (default: folder of --exe)\n"
    "  --view           top-left cell of the main map window (default 8,0, or the snapshot's camera)\n"
    "  --from-snapshot  memory snapshot folder (manifest.json, mem_00000.bin, mem_A0000.bin): take the runtime map\n"
    "                   layers (EMS page frame), MA/AT, camera, deepest level, zoom, 180 degree flag and view\n"
    "                   variables from it; take it at the tick gate (tools/dosbox/tickgate.py stop, then\n"
    "                   snapshot.py save): at other moments the EMS page frame can hold other pages (refused)\n"
    "  --no-layer-check render a snapshot even if MB, MR or MH differ from the map files in more than half their\n"
    "                   bytes\n"
    "  --palette/--bank palette file and bank (default PLT1.COL bank 3 = daylight; with --from-snapshot the\n"
    "                   snapshot's current palette)\n"
    "  --cut, --level   deepest visible level D 0..15 (default 15 = no cut)\n"
    "  --zoom           1 = full size (default), 2 = half size (DISPLAY SET: WIDE)\n"
    "  --rotate         the 180 degree picture of the camera --view (the mirrored camera is computed and clamped\n"
    "                   like the game does)\n"
    "  --mesh           the mesh option DS:0x0EE2: 4 = grid lines (default), 0 = none\n"
    "  --world-edge     the Modern map edge: only the part the original can show, an earth band below it\n"
    "  --trace          write every draw call as text (debugging, comparison with draw lists)\n"
    "  --scale          write the picture at 2..4 times the size; sprites with HD art of that scale in the mods are\n"
    "                   drawn from it (full size only), everything else is scaled up pixel by pixel (default 1)\n"
    "  --mods-dir       apply the sprite art (1x and HD, docs/modding/hd-art.md) of the mods in this folder\n"
    "  --enable         load only these mods, in this order (repeatable; default: every installed mod)\n"
    "  --full           the whole map as one picture (every cell, all levels, not rotated: the BESSERE BILDER\n"
    "                   export); --view, --cut, --zoom, --rotate and --world-edge do not apply\n";

constexpr std::size_t kShownLimit = 300;
constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;
// Serves twice: as the bank when --bank is missing, and as the fixed bank of the reference palette
// that mod art is loaded against, whatever palette the picture itself uses.
constexpr int kDaylightBank = 3;
constexpr int kMaxScale = 4;
// The whole map at scale 4 would be 16576 pixels wide, past what the canvases hold.
constexpr int kMaxFullScale = 3;

// Where the running game keeps the view (offsets in its data segment).
constexpr std::uint64_t kCameraX = 0x0E94;
constexpr std::uint64_t kCameraY = 0x0E98;
constexpr std::uint64_t kDeepestLevel = 0x0ED4;
// These two work as a pair. The segment word is read from the data segment, multiplied by 16 and
// added to the origin's offset, so segment 0x2000 leads to linear address 0x20000 + 0xA0CA =
// 0x2A0CA.
constexpr std::uint64_t kWindowSegment = 0x6274;  // segment of the map window record
constexpr std::uint64_t kWindowOrigin = 0xA0CA;   // linear offset of its origin in that segment
constexpr std::uint64_t kMesh = 0x0EE2;
constexpr std::uint64_t kSpriteC7 = 0x61B4;
constexpr std::uint64_t kZoom = 0x0ECA;
constexpr std::uint64_t kRotated = 0x0ECE;
constexpr std::uint64_t kPalette = 0x1F2A;
// 256 colours with three VGA DAC components each.
constexpr std::uint64_t kPaletteBytes = 768;

// Words from the command line, safe for the log.
std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

// Logs the problem, prints the full usage to stderr and hands back exit code 2, so that callers
// can return its result directly. An empty problem stands for missing required arguments and is
// replaced by the short form of the command.
int usage_failure(std::string_view problem) {
  VLK_LOG_ERROR("cli", "map render: {}",
                problem.empty() ? std::string_view("expected: render <folder> --exe <_.EXE> --out <png>") : problem);
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  std::fflush(stderr);
  return 2;
}

// The option's value as an int within lo..hi; none when it is not given. `bad` is set when it is
// given but unusable.
std::optional<int> int_option(const ParsedArgs& args, std::string_view name, int lo, int hi, std::string& bad) {
  int value = 0;
  std::string problem;
  if (!number_option(args, name, lo, hi, value, problem)) {
    // Reading the value without a test relies on number_option failing only for an option that is
    // present. `bad` is never cleared here, so callers that share one string must stop at the
    // first failure.
    bad = *args.value(name);
    return std::nullopt;
  }
  // An absent option passes number_option too and leaves the 0 from above. This test keeps it
  // apart from a real 0: --mesh 0 gives 0, while no --mesh gives none and leaves the default or
  // the snapshot's value in force.
  if (!args.value(name)) return std::nullopt;
  return value;
}

// "x,y" split at the first comma, both halves complete numbers in 0..127.
std::optional<std::pair<int, int>> parse_view(std::string_view text) {
  // The range is tested before the casts, so narrowing to int cannot change a number: "127,127"
  // passes, "128,0" and "-1,5" give none.
  const auto cell = parse_pair(text);
  if (!cell || cell->first < 0 || cell->first > 127 || cell->second < 0 || cell->second > 127) return std::nullopt;
  return std::pair<int, int>{static_cast<int>(cell->first), static_cast<int>(cell->second)};
}

// Memory words arrive unsigned; going through int16_t restores the sign, so 0xFFFE becomes -2 and
// not 65534.
std::int32_t signed_word(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// No edition; only the listed mods in that order, or every installed one when none is listed.
mods::ModLoadOptions load_options(const std::vector<std::string>& enabled) {
  std::optional<std::vector<std::string>> list;
  // An empty vector has to stay "no list", which means every installed mod. Passed on as a list it
  // would name no mod at all.
  if (!enabled.empty()) list = enabled;
  mods::ModLoadOptions options;
  options.enabled = std::move(list);
  return options;
}

// The 1x sprite art of the mods replaces the sprites of `graphics`; their HD art of `scale`
// becomes the result. The reference palette is kept by pointer in the result.
render::HdSpriteSet apply_mod_sprites(const std::string& mods_dir, const std::vector<std::string>& enabled,
                                      render::MapGraphics& graphics, const formats::Palette& reference,
                                      std::int32_t scale) {
  const mods::LoadedMods mods(mods_dir, load_options(enabled));
  content::Vfs vfs;
  // Mounts the mods' cosmetic content alone; the map and the tables of the picture still come from
  // the folder, the snapshot and the executable.
  mods.mount(vfs, content::kCosmeticContent);
  content::Replacements replacements(vfs, content::ArtPolicy::original_size_and_palette);

  render::HdSpriteSet hd;
  hd.scale = scale;
  hd.reference = &reference;
  // Gives each sprite id its own slot, so that HD art is found under the same index as the 1x
  // sprite. Ids without HD art keep an empty slot, and at scale 1 the list stays empty because
  // nothing looks for HD art.
  if (scale > 1) hd.sprites.resize(graphics.sprites.size());
  std::uint64_t hd_count = 0;
  for (std::size_t id = 0; id < graphics.sprites.size(); ++id) {
    formats::Sprite& sprite = graphics.sprites[id];
    // Remembers which layer supplied the 1x replacement and passes it to the HD lookup below; it
    // stays 0 when the sprite was not replaced.
    std::uint64_t owner = 0;
    // The 1x step has to come first: the HD lookup is given the sprite with its replaced image and
    // the layer that image came from.
    if (auto replaced = replacements.sprite(id, sprite, reference)) {
      sprite.image = std::move(replaced->image);
      owner = replaced->source.layer_index;
    }
    if (scale > 1) {
      if (auto art = replacements.hd_sprite(id, sprite, reference, scale, owner)) {
        hd.sprites[id] = std::move(art->image);
        ++hd_count;
      }
    }
  }
  // used() counts both kinds of art, so the HD hits are taken off to get the 1x number: 5 used
  // with 2 of them HD are logged as 3 sprite replacements and 2 HD sprites.
  VLK_LOG_INFO("cli", "map render: mods of {}: {} sprite replacements, {} HD sprites at {}x, {} rejected",
               shown(mods_dir), replacements.used() - hd_count, hd_count, scale, replacements.rejections().size());
  return hd;
}

// Writes one line per draw call in drawing order, starting with T for terrain and S for everything
// else. A sprite line reads for example "S 10 4 2 id=0x1a at=100,50 mirrored", with cell x, cell y
// and level first. Comparisons with other draw lists depend on this exact layout.
std::string trace_text(const std::vector<render::MapDrawCall>& trace) {
  std::string text;
  for (const render::MapDrawCall& c : trace) {
    if (c.kind == render::MapDrawCall::Kind::terrain) {
      text += fmt::format("T {} {} {} at={},{} c={},{},{},{} p={},{},{},{},{}\n", c.cell_x, c.cell_y, c.level, c.at.x,
                          c.at.y, c.corners[0], c.corners[1], c.corners[2], c.corners[3], c.flags[0], c.flags[1],
                          c.flags[2], c.flags[3], c.flags[4]);
    } else {
      text += fmt::format("S {} {} {} id={:#x} at={},{}{}\n", c.cell_x, c.cell_y, c.level, c.id, c.at.x, c.at.y,
                          c.mirrored ? " mirrored" : "");
    }
  }
  return text;
}

// The image keeps its size in signed numbers and the PNG writer takes unsigned ones, so the size
// must not be negative here.
void write_rgba(const fs::path& path, const render::Rgba32Image& image) {
  formats::write_png_rgba(path, static_cast<std::uint32_t>(image.size.w), static_cast<std::uint32_t>(image.size.h),
                          image.bytes);
}

}  // namespace

// Checks the command line, loads the map, lays the snapshot and then the options over the view,
// and draws. Returns 0 for a written picture, 1 when --full yields none and 2 for a bad command
// line. Nothing is caught here, so an exception from loading or writing goes on to the caller.
int run_map_render(const Context& context) {
  std::string error;
  const std::optional<ParsedArgs> parsed = parse_args(context.args, kValues, kFlags, error);
  if (!parsed) return usage_failure(shown(error));
  const ParsedArgs& args = *parsed;
  // Comes before the check for required arguments, so that --help works without a folder, --exe or
  // --out.
  if (args.has("--help")) {
    out(kUsage);
    return 0;
  }
  const std::optional<std::string> exe_value = args.value("--exe");
  const std::optional<std::string> out_value = args.value("--out");
  // The first positional word is the subcommand itself and the second the map folder, hence two.
  if (args.positional.size() != 2 || !exe_value || !out_value) return usage_failure({});

  const fs::path folder = args.positional[1];
  const fs::path exe = *exe_value;
  // With "dir/_.EXE" the game folder becomes "dir". A bare "_.EXE" has an empty parent, so files
  // joined to it are looked up in the current directory.
  const fs::path game = args.value("--game").value_or(exe.parent_path().string());
  VLK_LOG_SCOPE("MapRender", "folder={} exe={} game={}", log::path_str(folder), log::path_str(exe),
                log::path_str(game));

  render::MapViewport view;
  view.cell_x = 8;
  view.cell_y = 0;
  view.origin = {32, 16};
  // The redraw area keeps these values for the whole run, while a snapshot can move the origin.
  // The camera limits and the mirrored camera of a rotated view are computed from this area.
  view.redraw = {32, 16, 448, 432};
  view.deepest_level = 15;
  view.zoom = 1;
  render::MapViewState state;
  state.mesh = 4;
  // No option sets this one; it changes only through a snapshot.
  state.sprite_c7 = 0;

  // --view is stored in the view at once, before the snapshot is read, so this flag is what keeps
  // the snapshot's camera from overwriting it. Level, zoom and mesh need no such flag because they
  // are applied after the snapshot.
  bool view_given = false;
  if (const std::optional<std::string> text = args.value("--view")) {
    const std::optional<std::pair<int, int>> cell = parse_view(*text);
    if (!cell) {
      VLK_LOG_ERROR("cli", "map render: --view expects x,y with 0..127 (got '{}')", shown(*text));
      return 2;
    }
    view.cell_x = cell->first;
    view.cell_y = cell->second;
    view_given = true;
  }
  std::string bad;
  // Kept as an optional because its mere presence matters later: --bank 3 names the default bank,
  // yet it also makes a snapshot run take its colours from the palette file.
  const std::optional<int> bank_value = int_option(args, "--bank", 0, 7, bad);
  if (!bad.empty()) {
    VLK_LOG_ERROR("cli", "map render: --bank expects 0..7 (got '{}')", shown(bad));
    return 2;
  }
  const int bank = bank_value.value_or(kDaylightBank);

  // Every number is checked before anything is read. The last of --level and --cut counts; the
  // snapshot's values give way to them.
  std::optional<int> level;
  // The order of this loop decides, not the order on the command line: with "--cut 5 --level 9"
  // the pass for --cut comes second and 5 stays.
  for (const std::string_view name : {std::string_view("--level"), std::string_view("--cut")}) {
    const std::optional<int> given = int_option(args, name, 0, 15, bad);
    if (!bad.empty()) {
      VLK_LOG_ERROR("cli", "map render: {} expects 0..15 (got '{}')", name, shown(bad));
      return 2;
    }
    if (given) level = given;
  }
  const std::optional<int> zoom = int_option(args, "--zoom", 1, 2, bad);
  if (!bad.empty()) {
    VLK_LOG_ERROR("cli", "map render: --zoom expects 1 or 2 (got '{}')", shown(bad));
    return 2;
  }
  const std::optional<int> mesh = int_option(args, "--mesh", 0, 4, bad);
  // int_option lets 0..4 through, so 1, 2 and 3 are turned away here. `bad` is empty for those,
  // which is why the message reads the option's text again.
  if (!bad.empty() || (mesh && *mesh != 0 && *mesh != 4)) {
    VLK_LOG_ERROR("cli", "map render: --mesh expects 0 or 4 (got '{}')", shown(*args.value("--mesh")));
    return 2;
  }
  const bool full = args.has("--full");
  // The upper limit depends on --full, so that flag has to be read before --scale: 4 is accepted
  // for the game screen and refused for the whole map.
  const int max_scale = full ? kMaxFullScale : kMaxScale;
  const std::optional<int> scale_value = int_option(args, "--scale", 1, max_scale, bad);
  if (!bad.empty()) {
    VLK_LOG_ERROR("cli", "map render: --scale expects 1..{}{} (got '{}')", max_scale,
                  full ? std::string_view(" with --full") : std::string_view(), shown(bad));
    return 2;
  }

  world::MapData map = world::MapData::load(folder);
  std::optional<formats::Palette> palette;
  if (const std::optional<std::string> snapshot_dir = args.value("--from-snapshot")) {
    const world::MemorySnapshot snap = world::MemorySnapshot::load(*snapshot_dir);
    // The folder's files are the base and the snapshot's layers are laid over them, so the map
    // folder must belong to the game that was saved. --no-layer-check turns off the comparison
    // that would refuse a snapshot too far from those files.
    world::MapFiles files = world::snapshot_map_files(map.files(), snap, !args.has("--no-layer-check"), nullptr);
    if (!view_given) {
      view.cell_x = signed_word(snap.ds_word(kCameraX));
      view.cell_y = signed_word(snap.ds_word(kCameraY));
    }
    view.deepest_level = signed_word(snap.ds_word(kDeepestLevel));
    const std::uint64_t window = std::uint64_t{snap.ds_word(kWindowSegment)} * 16 + kWindowOrigin;
    const std::vector<std::uint8_t> origin = snap.bytes(window, 4);
    // The record holds y before x, each as a little-endian word: the bytes 10 00 20 00 give y = 16
    // and x = 32, the same origin as the default view.
    view.origin.y = signed_word(static_cast<std::uint16_t>(origin[0] | (origin[1] << 8)));
    view.origin.x = signed_word(static_cast<std::uint16_t>(origin[2] | (origin[3] << 8)));
    state.mesh = snap.ds_word(kMesh);
    state.sprite_c7 = snap.ds_word(kSpriteC7);
    // Any word other than 2 counts as full size, so that the renderer gets no zoom besides 1 and
    // 2.
    view.zoom = snap.ds_word(kZoom) == 2 ? 2 : 1;
    view.rotated = snap.ds_word(kRotated) != 0;
    map = world::MapData::from_files(std::move(files), "snapshot");
    // Naming a file or a bank overrides the snapshot's colours. The palette then stays empty and
    // is filled from a file further down.
    if (!args.value("--palette") && !bank_value) {
      const std::vector<std::uint8_t> dac = snap.ds_bytes(kPalette, kPaletteBytes);
      // Stays true only if all 768 bytes are zero. The case is worth a warning but no failure: the
      // picture is still drawn with that palette.
      bool black = true;
      for (const std::uint8_t b : dac) black = black && b == 0;
      if (black) {
        VLK_LOG_WARN("cli",
                     "map render: the snapshot's palette DS:0x1F2A is all black (a fade was running); the picture "
                     "will be black, pass --bank or --palette");
      }
      palette = formats::palette_from_vga_dac(dac, *snapshot_dir + " DS:0x1F2A");
    }
  }

  // From here the options given on the command line replace what the defaults or the snapshot set,
  // so these lines must stay below the snapshot block. --rotate can only switch the turned view
  // on; a snapshot saved turned stays turned without it.
  if (level) view.deepest_level = *level;
  if (zoom) view.zoom = *zoom;
  if (mesh) state.mesh = static_cast<std::uint16_t>(*mesh);
  if (args.has("--rotate")) view.rotated = true;
  view.world_edge = args.has("--world-edge");
  // Keeps the camera as asked for, because the mirrored one overwrites the cell below and the
  // closing message reports both.
  const std::int32_t camera_x = view.cell_x;
  const std::int32_t camera_y = view.cell_y;
  if (view.rotated) {
    // The limits depend on the zoom, so this has to follow the zoom override. A camera from a
    // rotated snapshot is mirrored here in the same way as one from --view.
    const render::CameraBounds bounds =
        render::camera_limits(view.redraw, view.zoom, render::CameraLimitOptions{true, std::nullopt});
    const render::Camera mirrored =
        render::rotated_camera(render::Camera{view.cell_x, view.cell_y, {}}, view.redraw, view.zoom, bounds);
    view.cell_x = mirrored.cell_x;
    view.cell_y = mirrored.cell_y;
  }
  const std::int32_t scale = scale_value.value_or(1);

  render::MapGraphics graphics = render::MapGraphics::load(game);
  // Independent of --palette and --bank. The HD sprite set points to this object, so it has to
  // live until the last picture is converted.
  const formats::Palette reference = formats::read_col(formats::FileSource(game / "PLT1.COL")).bank(kDaylightBank);
  render::HdSpriteSet hd_sprites;
  // Without mods the set has no sprites but still carries the scale, so the larger scales work and
  // the art is simply enlarged.
  hd_sprites.scale = scale;
  if (const std::optional<std::string> mods_dir = args.value("--mods-dir")) {
    // Changes the sprites in `graphics`, so it has to run before the renderer is built from them.
    hd_sprites = apply_mod_sprites(*mods_dir, args.all("--enable"), graphics, reference, scale);
  }
  render::MapRenderer renderer(graphics, world::read_exe_tables(formats::FileSource(exe)));
  // Still empty when there is no snapshot, or when --palette or --bank took precedence over its
  // colours.
  if (!palette) {
    const fs::path file = args.value("--palette").value_or((game / "PLT1.COL").string());
    palette = formats::read_col(formats::FileSource(file)).bank(static_cast<std::size_t>(bank));
  }
  const fs::path out_path = *out_value;

  if (full) {
    // Takes over the mesh and the sprite word but nothing from the view, which is why the camera,
    // cut, zoom and rotation worked out above have no effect on this picture.
    render::FullMapOptions options;
    options.state = state;
    options.hd = scale > 1 ? &hd_sprites : nullptr;
    options.scale = scale;
    const std::optional<render::Rgba32Image> picture = render::render_full_map(renderer, map, *palette, options);
    if (!picture) {
      VLK_LOG_ERROR("cli", "map render --full: no picture of {}", log::path_str(folder));
      return 1;
    }
    write_rgba(out_path, *picture);
    out(fmt::format("{}: whole map {} x {}, scale {}, written {}\n", printable(folder.string()), picture->size.w,
                    picture->size.h, scale, printable(out_path.string())));
    return 0;
  }

  std::vector<render::MapDrawCall> trace;
  const std::optional<std::string> trace_path = args.value("--trace");
  // Has to be set before draw, and the renderer fills this vector through the pointer. Without
  // --trace the vector stays empty and the closing message reports 0 calls.
  if (trace_path) renderer.set_trace(&trace);
  // Starts with colour index 0 everywhere, so whatever the map window does not cover comes out in
  // the palette's first colour.
  render::Framebuffer8 canvas({kScreenWidth, kScreenHeight}, 0);
  if (scale == 1) {
    renderer.draw(canvas, map, view, state);
    formats::IndexedImage image;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.pixels.assign(canvas.pixels().begin(), canvas.pixels().end());
    formats::write_png_rgba(out_path, image.width, image.height, formats::to_rgba(image, *palette));
  } else {
    render::HdCanvas hd;
    // Covers the same 640x480 screen in game coordinates, with each of its pixels enlarged by the
    // scale: at 3 the picture is 1920x1440. View and origin therefore need no scaling.
    hd.reset({0, 0, kScreenWidth, kScreenHeight}, scale, 0);
    renderer.set_hd(&hd, &hd_sprites);
    renderer.draw(canvas, map, view, state);
    // The HD canvas is local to this block while the renderer lives on, so its pointers are taken
    // back before the canvas goes away.
    renderer.set_hd(nullptr, nullptr);
    render::Rgba32Image picture;
    render::to_rgba32(hd, *palette, reference, {}, picture);
    write_rgba(out_path, picture);
  }
  if (trace_path) {
    const std::string text = trace_text(trace);
    // Passes the characters as raw bytes without a terminator; the span only refers to `text`,
    // which must stay alive during the call.
    formats::write_file(*trace_path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  out(fmt::format("{}: camera ({}, {}), drawn top-left cell ({}, {}){}, origin ({}, {}), D {}, zoom {}, mesh {}, "
                  "written {} ({} draw calls traced)\n",
                  printable(folder.string()), camera_x, camera_y, view.cell_x, view.cell_y, view.rotated ? " rotated" : "",
                  view.origin.x, view.origin.y, view.deepest_level, view.zoom, state.mesh, printable(out_path.string()),
                  trace.size()));
  return 0;
}

}  // namespace vlk::cli
