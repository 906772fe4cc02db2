#include <vlk/testing/support.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <vlk/core/log.hpp>

namespace vlk::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  path_ = fs::temp_directory_path() /
          ("vlk-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests may take permissions away).
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const fs::path& name, const std::vector<std::uint8_t>& bytes) const {
  const fs::path p = path_ / name;
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  write_file(p, bytes);
  return p;
}

fs::path TempDir::write(const fs::path& name, std::string_view text) const {
  return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

bool have_tool(std::string_view program) {
  return run("command -v " + shell_quote(program) + " >/dev/null 2>&1").exit_code == 0;
}

LogCapture::LogCapture() {
  static std::atomic<unsigned> counter{0};
  marker_ = "[log capture " + std::to_string(counter.fetch_add(1)) + "]";
  VLK_LOG_WARN("test", "{}", marker_);
}

std::vector<std::string> LogCapture::lines() const {
  const auto all = vlk::log::recent_lines();
  auto it = std::find_if(all.rbegin(), all.rend(),
                         [&](const std::string& line) { return line.find(marker_) != std::string::npos; });
  if (it == all.rend()) return all;
  return std::vector<std::string>(it.base(), all.end());
}

std::size_t LogCapture::count(std::string_view text) const {
  const auto captured = lines();
  return static_cast<std::size_t>(std::count_if(captured.begin(), captured.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

}  // namespace vlk::testing
