/*
 * Builds a fixed tree of files for disc image tests, reads an image's listing back through
 * isoinfo, and composes the shell command that makes an image with xorriso. The paths and sizes
 * that make_disc_tree returns can be compared with the map from isoinfo_listing, whose keys have
 * the same form: relative to the root, with no version suffix. File contents depend only on size
 * and seed, so a test can produce them again with pattern_bytes.
 */
#include <vlk/testing/disc_tree.hpp>

#include <sstream>
#include <stdexcept>

#include <vlk/testing/support.hpp>

namespace vlk::testing {

// A xorshift generator whose low byte is taken at each step, so the same n and seed give the same
// bytes. A seed of 2463534242 would make the state zero, where it stays; make_disc_tree passes 1
// to 8.
std::vector<std::uint8_t> pattern_bytes(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = 2463534242u ^ seed;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

std::vector<std::pair<std::string, std::size_t>> make_disc_tree(const std::filesystem::path& root) {
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"EMPTY.TXT", 0},          {"ONE.TXT", 1},          {"BIG.DAT", 3 * 1048576 + 123},
      {"A/S2048.DAT", 2048},     {"A/B/S2049.DAT", 2049}, {"A/B/C/D/DEEP.BIN", 5000},
      {"A/B/C/D/E/F/LAST.TXT", 17}, {"DATA/README", 100},
  };
  // The seed goes up with each file, so reordering the list changes the contents.
  unsigned seed = 1;
  for (const auto& [path, size] : files) {
    const auto p = root / path;
    std::filesystem::create_directories(p.parent_path());
    write_file(p, pattern_bytes(size, seed++));
  }
  // Not in the returned list, which holds files only.
  std::filesystem::create_directories(root / "EMPTYDIR");
  return files;
}

// isoinfo -f -l prints each full path, then an ls-style line with the type and the size.
std::map<std::string, IsoListed> isoinfo_listing(const std::filesystem::path& iso) {
  const CommandResult listed = run("isoinfo -f -l -i " + shell_quote(iso.string()));
  if (listed.exit_code != 0) throw std::runtime_error("isoinfo failed on " + iso.string());
  std::map<std::string, IsoListed> out;
  std::istringstream in(listed.out);
  std::string line;
  std::string path;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '/') {
      path = line.substr(1);
      continue;
    }
    // Skips headings and entries without a pending path. The root "/" leaves an empty path, so it
    // gets no entry.
    if (path.empty() || line.size() < 10 || (line[0] != 'd' && line[0] != '-')) continue;
    std::istringstream fields(line);
    std::string perms, links, uid, gid;
    std::uint64_t size = 0;
    fields >> perms >> links >> uid >> gid >> size;
    const bool dir = line[0] == 'd';
    if (!dir) {
      // Turns "DATA/README.;1" into "DATA/README." and then, below, into "DATA/README".
      for (std::size_t slash = 0; (slash = path.find(";1")) != std::string::npos;) path.erase(slash, 2);
      if (path.back() == '.') path.pop_back();
    }
    out[path] = IsoListed{dir, size};
    path.clear();
  }
  return out;
}

// Tries up to three times, removing the output first so that no attempt meets what an earlier one
// left. redirect is pasted in unquoted as shell text and applies to all attempts together.
std::string xorriso_native_command(const std::filesystem::path& iso, const std::string& volid,
                                   const std::filesystem::path& src, const std::string& redirect) {
  const std::string out = shell_quote(iso.string());
  return "(for attempt in 1 2 3; do rm -f " + out + "; xorriso -outdev " + out + " -volid " + shell_quote(volid) +
         " -map " + shell_quote(src.string()) + " / && exit 0; done; exit 1) " + redirect;
}

}  // namespace vlk::testing
