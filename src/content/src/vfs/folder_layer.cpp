#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <vlk/content/edition.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/core/log.hpp>

namespace vlk::content {

namespace fs = std::filesystem;

namespace {

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string path_text(const fs::path& path) { return path.string(); }

}  // namespace

void require_folder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || ec) throw ContentError(path_text(folder) + " is not a folder");
}

std::vector<std::pair<std::string, fs::path>> walk(const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) throw ContentError("cannot read the folder " + path_text(root) + ": " + ec.message());
  for (const fs::recursive_directory_iterator end; it != end;) {
    const fs::directory_entry& entry = *it;
    // The entry's own type: a link is never listed, and the iterator does not descend into a
    // link to a folder.
    const bool link = entry.is_symlink(ec);
    if (!ec && !link && entry.is_regular_file(ec) && !ec) {
      found.emplace_back(entry.path().lexically_relative(root).generic_string(), entry.path());
    }
    it.increment(ec);
    if (ec) throw ContentError("cannot read below " + path_text(root) + ": " + ec.message());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> read_file(const fs::path& base, std::string_view relative, std::vector<std::uint8_t>& out) {
  const fs::path full = base / fs::path(std::string(relative));
  const std::string shown = path_text(full);
  // Component by component below the base, never through a link, so a file swapped for a link
  // after the walk is refused rather than followed; O_NONBLOCK keeps a pipe from blocking the
  // open, and the type test refuses it before any read.
  Fd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return "cannot open " + shown;
  std::string_view rest = relative;
  for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
    const std::string part(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
    if (part.empty() || part == "." || part == "..") return "cannot open " + shown;
    const int next = ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return "cannot open " + shown;
    dir.reset(next);
  }
  const std::string name(rest);
  if (name.empty() || name == "." || name == "..") return "cannot open " + shown;
  const Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return "cannot open " + shown;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    return "cannot read the size of " + shown + ": " + std::generic_category().message(errno);
  }
  if (!S_ISREG(st.st_mode)) return shown + " is not a regular file";
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(file.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "cannot read " + shown;
    got += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

FolderLayer::FolderLayer(std::string id, std::string label, fs::path root)
    : id_(std::move(id)), label_(std::move(label)), root_(std::move(root)) {
  require_folder(root_);
  for (auto& [relative, full] : walk(root_)) files_.push_back(std::move(relative));
}

std::optional<std::string> FolderLayer::read(std::string_view path, std::vector<std::uint8_t>& out) const {
  // Only what the walk listed can be read: no dot-dot, no absolute path, no other spelling.
  if (!std::binary_search(files_.begin(), files_.end(), path)) return label_ + " has no file " + std::string(path);
  return read_file(root_, path, out);
}

}  // namespace vlk::content
