// libFuzzer target: the plan that a stopped write left in a folder, read back by the next write's
// settling. A plan is outside input (anyone who may write the folder may write one): whatever it
// says, nothing outside the folder is changed, taken into it or removed, no sub-folder of the
// folder and nothing below its top is removed, and the next write still finds its way. "%S" in the
// input stands for this process's writer stamp, so that the plan and its temporary files are
// taken for those of a stopped write of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry below `root` (links not followed) with the bytes of its regular files.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(root);
    if (it->is_symlink()) {
      out[relative.string()] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      out[relative.string()] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      out[relative.string()] = "<folder>";
    }
  }
  return out;
}

// What lies beside the folder `out` below `base`: the folder's own entries left out.
std::map<std::string, std::string> outside(const fs::path& base) {
  std::map<std::string, std::string> all = tree(base);
  std::erase_if(all, [](const auto& entry) { return entry.first.starts_with("out/"); });
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    vlk::log::set_levels("off", nullptr);  // thousands of runs a second: no log lines
    return true;
  }();
  (void)quiet;
  static const fs::path base = fs::temp_directory_path() / ("velkor-plan-fuzz-" + std::to_string(::getpid()));
  // The scratch folder goes when the run ends (libFuzzer ends it with exit).
  static const bool removed_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(base, ignored);
    });
    return true;
  }();
  (void)removed_at_exit;
  static const std::string stamp = vlk::files::this_process().text();
  std::string plan(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = plan.find("%S"); at != std::string::npos; at = plan.find("%S", at + stamp.size()))
    plan.replace(at, 2, stamp);

  fs::remove_all(base);
  const fs::path out = base / "out";
  put(base / "outside.txt", "outside");
  put(base / "away.part", "away");
  put(base / "beside/x.txt", "beside");
  put(out / "notes.txt", "mine");
  put(out / "AV.DAT", "old");
  put(out / "deep/keep.txt", "deep");
  put(out / (".velkor-" + stamp + "-7.part"), "seven");
  put(out / (".velkor-" + stamp + "-8.part"), "eight");
  fs::create_directories(out / ".velkor-");
  fs::create_symlink(base, out / "up");
  fs::create_symlink(base / "beside", out / ".velkor-x.part");
  put(out / (".velkor-" + stamp + "-1.plan"), plan);
  const std::map<std::string, std::string> before = outside(base);

  const auto check = [&] {
    if (outside(base) != before) std::abort();
    if (!fs::is_directory(fs::symlink_status(out)) || !fs::is_directory(fs::symlink_status(out / "deep")) ||
        !fs::exists(fs::symlink_status(out / "deep/keep.txt")))
      std::abort();
  };
  // A reader reads the set as the plan leaves it and changes nothing, in the folder or outside.
  const std::map<std::string, std::string> inside = outside(out);
  if (const auto read = vlk::files::FolderRead::try_open(out)) {
    for (const vlk::files::Entry& entry : read->entries()) (void)read->try_read(entry.name, 1 << 20);
    read->walk({vlk::files::Links::refuse, 8, 1000}, [&](const vlk::files::Entry& entry) {
      if (entry.kind == vlk::files::Kind::regular) (void)read->try_read(entry.path, 1 << 20);
      return vlk::files::Visit::next;
    });
  }
  if (outside(out) != inside) std::abort();
  check();
  // The next write into the folder: it may fail where the plan put a folder in its file's place,
  // but it changes nothing outside either, and a write that succeeds leaves its file in place.
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  const std::vector<vlk::files::NewFile> files{{"AV.DAT", bytes}};
  if (!vlk::files::write_entries(out, files, {})) {
    std::ifstream in(out / "AV.DAT", std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != "new") std::abort();
  }
  check();
  return 0;
}
