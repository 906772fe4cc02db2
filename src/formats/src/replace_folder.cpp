#include <vlk/formats/replace_folder.hpp>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <set>
#include <string>
#include <system_error>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::formats {

namespace {

namespace fs = std::filesystem;

constexpr int kNameTries = 1000;

// The folder path as one named entry: a trailing separator dropped, "." and ".." resolved.
fs::path entry_path(const fs::path& folder) {
  fs::path path = folder;
  if (!path.has_filename()) path = path.parent_path();
  if (path.filename() == "." || path.filename() == "..") {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (!ec) path = absolute.lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
  }
  return path;
}

// A sibling of `path` named ".<name>.<word>-<pid>-<n>". The name is cut where the whole would be
// longer than a folder entry may be (NAME_MAX bytes): a target whose own name is near that limit
// still gets its sibling; the process id and the number keep such names apart.
fs::path hidden_sibling(const fs::path& path, std::string_view word, int n) {
  const std::string tail = fmt::format(".{}-{}-{}", word, ::getpid(), n);
  std::string name = path.filename().string();
  const std::size_t room = static_cast<std::size_t>(NAME_MAX) - 1 - tail.size();
  if (name.size() > room) name.resize(room);
  return path.parent_path() / ("." + name + tail);
}

std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory && !ec;
}

// The folder's entries reach the disk.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

class Carrier {
 public:
  Carrier(const fs::path& target, const std::function<bool(std::string_view)>& keep) : target_(target), keep_(keep) {}

  // Brings the entries of `from` that `into` lacks; folders present in both are merged.
  void merge(const fs::path& from, const fs::path& into, const std::string& prefix) {
    std::set<std::string> exact;
    std::set<std::string> variants;
    for (const fs::path& entry : list(into, prefix)) {
      exact.insert(entry.filename().string());
      variants.insert(folded(entry.filename().string()));
    }
    for (const fs::path& entry : list(from, prefix)) {
      const std::string name = entry.filename().string();
      const std::string rel = prefix + name;
      if (exact.contains(name)) {
        if (is_folder(entry) && is_folder(into / name)) merge(entry, into / name, rel + "/");
        continue;
      }
      if (variants.contains(folded(name)) || !keep_(rel)) continue;
      bring(entry, into / name, rel);
    }
  }

 private:
  [[noreturn]] void fail(const std::string& rel, const std::string& reason) const {
    throw FormatError(fmt::format("{}: cannot keep {}: {}", target_.string(), rel, reason));
  }

  std::vector<fs::path> list(const fs::path& folder, const std::string& prefix) const {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(it->path());
    if (ec) fail(prefix.empty() ? std::string(".") : prefix, ec.message());
    return out;
  }

  void bring(const fs::path& from, const fs::path& to, const std::string& rel) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(from, ec);
    if (ec) fail(rel, ec.message());
    switch (status.type()) {
      case fs::file_type::symlink: fs::copy_symlink(from, to, ec); break;
      case fs::file_type::directory:
        fs::create_directory(to, from, ec);
        if (ec) break;
        for (const fs::path& entry : list(from, rel + "/"))
          bring(entry, to / entry.filename(), rel + "/" + entry.filename().string());
        break;
      case fs::file_type::regular:
        fs::create_hard_link(from, to, ec);
        if (ec) {
          ec.clear();
          fs::copy_file(from, to, fs::copy_options::none, ec);
        }
        break;
      default: fail(rel, "a device, pipe or socket cannot be kept");
    }
    if (ec) fail(rel, ec.message());
  }

  const fs::path& target_;
  const std::function<bool(std::string_view)>& keep_;
};

}  // namespace

fs::path swap_in_folder(const fs::path& staged, const fs::path& target, const fs::path& aside) {
  const auto failed = [&](const std::string& reason) {
    return FormatError(fmt::format("{}: cannot put the new folder in place: {}", target.string(), reason));
  };
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw failed(ec.message());
  if (!fs::exists(status)) {
    fs::rename(staged, target, ec);
    if (ec) throw failed(ec.message());
    return {};
  }
  if (status.type() != fs::file_type::directory) throw failed("it is not a folder");
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return staged;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) throw failed(std::generic_category().message(error));
  // No exchange on this file system: the old folder steps aside first.
  fs::rename(target, aside, ec);
  if (ec) throw failed(ec.message());
  fs::rename(staged, target, ec);
  if (ec) {
    std::error_code back;
    fs::rename(aside, target, back);
    throw failed(ec.message());
  }
  return aside;
}

FolderReplacer::FolderReplacer(const fs::path& target) : target_(entry_path(target)) {
  std::error_code ec;
  const fs::path parent = target_.parent_path();
  if (!parent.empty() && !fs::exists(parent, ec)) {
    // The highest missing parent, removed again when nothing is committed.
    fs::path missing = parent;
    while (missing.has_parent_path() && missing.parent_path() != missing && !fs::exists(missing.parent_path(), ec))
      missing = missing.parent_path();
    fs::create_directories(parent, ec);
    if (ec) {
      throw FormatError(fmt::format("{}: cannot create {}: {}", target_.string(), parent.string(), ec.message()));
    }
    created_ = missing;
  }
  for (int n = 0; n < kNameTries; ++n) {
    const fs::path candidate = hidden_sibling(target_, "new", n);
    if (fs::create_directory(candidate, ec)) {
      staging_ = candidate;
      return;
    }
    if (ec) break;
  }
  const std::string reason = ec ? ec.message() : std::string("no free name");
  discard();
  throw FormatError(fmt::format("{}: cannot create a folder beside it: {}", target_.string(), reason));
}

FolderReplacer::~FolderReplacer() {
  if (!committed_) discard();
}

void FolderReplacer::carry_over(const std::function<bool(std::string_view)>& keep) {
  if (!is_folder(target_)) return;
  Carrier carrier(target_, keep);
  carrier.merge(target_, staging_, {});
}

void FolderReplacer::commit() {
  std::error_code ec;
  // The new folder takes the permission bits of the one it replaces.
  const fs::file_status old = fs::status(target_, ec);
  if (!ec && fs::is_directory(old)) fs::permissions(staging_, old.permissions(), ec);
  fs::path aside;
  for (int n = 0; n < kNameTries; ++n) {
    aside = hidden_sibling(target_, "old", n);
    if (!fs::exists(fs::symlink_status(aside, ec))) break;
  }
  const fs::path former = swap_in_folder(staging_, target_, aside);
  committed_ = true;
  if (!former.empty()) {
    fs::remove_all(former, ec);
    if (ec) {
      VLK_LOG_WARN("formats", "{}: the replaced folder {} cannot be removed: {}", log::path_str(target_),
                   log::path_str(former), ec.message());
    }
  }
  sync_folder(target_.parent_path());
}

void FolderReplacer::discard() noexcept {
  std::error_code ec;
  if (!staging_.empty()) fs::remove_all(staging_, ec);
  if (created_.empty()) return;
  // The parents made for the staging folder, as long as nothing else has arrived in them.
  for (fs::path folder = target_.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (!fs::remove(folder, ec) || folder == created_) break;
  }
}

}  // namespace vlk::formats
