#pragma once
// Disc-image fixtures shared by the tests of the image readers and of the image command: a tree
// of files for real tools to pack into images, deterministic file contents, and the listing of an
// ISO image as isoinfo reports it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vlk::testing {

// Deterministic, position-dependent bytes (so that misplaced reads show).
std::vector<std::uint8_t> pattern_bytes(std::size_t n, unsigned seed);

// Writes a tree of files below `root` with the sizes image tests need: nested folders (six levels
// deep), files of 0, 1, 2048 and 2049 bytes and one of a few MiB, and an empty folder. Returns the
// (relative path, size) pairs of the files.
std::vector<std::pair<std::string, std::size_t>> make_disc_tree(const std::filesystem::path& root);

// One entry of an isoinfo listing: a directory, or a file with its size.
struct IsoListed {
  bool directory = false;
  std::uint64_t size = 0;
  bool operator==(const IsoListed& o) const { return directory == o.directory && (directory || size == o.size); }
};

inline std::ostream& operator<<(std::ostream& os, const IsoListed& l) {
  return os << (l.directory ? "<dir>" : std::to_string(l.size));
}

// Every entry of an ISO image as `isoinfo -f -l` lists it, by its path without the leading slash,
// the ";1" version and the trailing dot of file names. Throws std::runtime_error when isoinfo fails.
std::map<std::string, IsoListed> isoinfo_listing(const std::filesystem::path& iso);

// A shell command that packs `src` into `iso` with xorriso's own (not mkisofs) mode under volume
// `volid`. xorriso now and then crashes while shutting down on a loaded machine, leaving an image
// without its volume descriptors; the command then removes the image (xorriso would otherwise
// load it as an earlier session) and runs again, up to three times. Output goes to `redirect`.
std::string xorriso_native_command(const std::filesystem::path& iso, const std::string& volid,
                                   const std::filesystem::path& src, const std::string& redirect = "2>&1");

}  // namespace vlk::testing
