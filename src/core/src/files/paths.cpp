// Questions about paths that the program asks outside the layer's readers and writers: whether
// two paths name one entry, where a link leads, and a path with its links followed. Each answer
// is made of looks (look_at) and link texts, so that it follows the one rule for links and fails
// in the layer's one way.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <vlk/core/files.hpp>

namespace fs = std::filesystem;

namespace vlk::files {

Result<bool> try_same_entry(const fs::path& a, const fs::path& b, Links links) {
  const Result<PathInfo> first = try_look_at(a, links);
  if (!first) return first.error();
  if (first->kind == Kind::missing) return false;
  const Result<PathInfo> second = try_look_at(b, links);
  if (!second) return second.error();
  return second->kind != Kind::missing && first->device == second->device && first->inode == second->inode;
}

bool same_entry(const fs::path& a, const fs::path& b, Links links) {
  auto result = try_same_entry(a, b, links);
  return result.value();
}

Result<fs::path> try_link_target(const fs::path& link) {
  constexpr std::string_view kAction = "cannot read the link";
  std::string text(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    if (n < 0) {
      const int code = errno;
      if (code == ENOENT) return FileError(link, kAction, "missing", code);
      if (code == EINVAL) return FileError(link, kAction, "not a symbolic link", code);
      return FileError(link, kAction, system_reason(code), code);
    }
    // A text that fills the buffer may have been cut: asked again with more room.
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return fs::path(text);
    }
    text.resize(text.size() * 2);
  }
}

fs::path link_target(const fs::path& link) {
  auto result = try_link_target(link);
  return std::move(result.value());
}

Result<fs::path> try_resolved_path(const fs::path& path) {
  constexpr std::string_view kAction = "cannot resolve it";
  constexpr int kMostLinks = 40;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return FileError(path, kAction, ec.message(), ec.value());
  // The components still to resolve, the next one last.
  std::vector<fs::path> pending;
  const auto push_all = [&pending](const fs::path& part) {
    std::vector<fs::path> parts(part.begin(), part.end());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
  };
  push_all(absolute.relative_path());
  fs::path done = absolute.root_path();
  int links = 0;
  while (!pending.empty()) {
    const fs::path part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (done.has_relative_path()) done = done.parent_path();
      continue;
    }
    const fs::path next = done / part;
    const Result<PathInfo> info = try_look_at(next);
    if (!info) return FileError(path, kAction, info.error().reason(), info.error().code());
    if (info->kind == Kind::missing) {
      // Nothing there: the rest is only a name.
      fs::path rest = part;
      for (auto it = pending.rbegin(); it != pending.rend(); ++it) rest /= *it;
      return (done / rest).lexically_normal();
    }
    if (info->kind != Kind::link) {
      done = next;
      continue;
    }
    if (++links > kMostLinks) return FileError(path, kAction, system_reason(ELOOP), ELOOP);
    const Result<fs::path> target = try_link_target(next);
    if (!target) return FileError(path, kAction, target.error().reason(), target.error().code());
    if (target->is_absolute()) done = target->root_path();
    push_all(target->relative_path());
  }
  return done;
}

fs::path resolved_path(const fs::path& path) {
  auto result = try_resolved_path(path);
  return std::move(result.value());
}

}  // namespace vlk::files
