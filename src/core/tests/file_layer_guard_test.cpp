// Every module reads and writes outside files through the file layer (vlk/core/files.hpp): this
// test fails when a source outside it opens, writes or renames files by itself with raw streams
// or system calls, so that the next writer cannot slip past the layer's guarantees. Tests,
// benches and fuzz targets are not scanned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layer itself, and the places that must stay outside it, each with its reason.
struct Allowed {
  std::string_view path;  // relative to the source root; a folder ends with '/'
  std::string_view name;  // the one forbidden name allowed there; empty: every name
  std::string_view reason;
};

constexpr Allowed kAllowed[] = {
    {"src/core/src/files/", "", "the file layer"},
    {"src/core/src/crash_report.cpp", "",
     "the crash report is written from a signal handler, where only raw descriptors are safe (the layer allocates, "
     "logs and locks)"},
    {"src/core/src/crash.cpp", "write",
     "the crash handler's last words go to standard error from the signal handler, where only a raw write is safe"},
    {"src/mods/src/zip_reader.cpp", "fdopen",
     "the zip library reads a stream, made here of a descriptor that the layer opened (a zip is never waited on)"},
    {"src/app/src/user_lock.cpp", "pwrite",
     "the lock file takes the process id over its start, in place, through the descriptor that holds the lock"},
};

bool allowed(const std::string& file, std::string_view name) {
  return std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const Allowed& a) {
    return file.starts_with(a.path) && (a.name.empty() || a.name == name);
  });
}

// What a source may not use outside the layer. A system call is one in any spelling: `::name(`,
// `std::name(` or `name(` (then with the arguments that tell it from a function of the program's
// own with that name); std::filesystem's writers and walks under any name of that namespace (an
// alias such as `fs::`), or without one (found through the argument's namespace, or after a
// using-directive); a file stream in any spelling.
enum class Family : std::uint8_t {
  system,      // a C or POSIX function
  filesystem,  // a function or walk of std::filesystem
  stream,      // a file stream type
};

struct Forbidden {
  std::string_view name;
  Family family;
  // For an unqualified system call, the count of arguments it takes (0: any); a name with -1 is
  // only forbidden qualified. For a filesystem name, whether it is forbidden unqualified (a name
  // that no other library has).
  int arguments = 0;
};

constexpr Forbidden kForbidden[] = {
    {"open", Family::system, 0},      {"openat", Family::system, 0},    {"creat", Family::system, 2},
    {"fopen", Family::system, 0},     {"freopen", Family::system, 0},   {"fdopen", Family::system, 2},
    {"rename", Family::system, 2},    {"renameat", Family::system, 0},  {"renameat2", Family::system, 0},
    {"write", Family::system, 3},     {"pwrite", Family::system, 4},    {"unlink", Family::system, 1},
    {"unlinkat", Family::system, 0},  {"remove", Family::system, 1},    {"mkdir", Family::system, 2},
    {"mkdirat", Family::system, 0},   {"rmdir", Family::system, 1},     {"fsync", Family::system, 1},
    {"fdatasync", Family::system, 1}, {"kill", Family::system, 2},

    {"rename", Family::filesystem, 0},
    {"remove", Family::filesystem, 0},
    {"remove_all", Family::filesystem, 1},
    {"create_directory", Family::filesystem, 1},
    {"create_directories", Family::filesystem, 1},
    {"create_hard_link", Family::filesystem, 1},
    {"create_symlink", Family::filesystem, 1},
    {"create_directory_symlink", Family::filesystem, 1},
    {"copy", Family::filesystem, 0},
    {"copy_file", Family::filesystem, 1},
    {"copy_symlink", Family::filesystem, 1},
    {"resize_file", Family::filesystem, 1},
    {"permissions", Family::filesystem, 0},
    {"directory_iterator", Family::filesystem, 1},
    {"recursive_directory_iterator", Family::filesystem, 1},

    {"ifstream", Family::stream},     {"ofstream", Family::stream},     {"fstream", Family::stream},
    {"filebuf", Family::stream},
};

// The source with comments, string and character literals blanked out (lines kept), so that a
// word in a comment or a message is no call.
std::string code_only(const std::string& text) {
  std::string out = text;
  enum class In { code, line_comment, block_comment, string, character, raw_string } in = In::code;
  std::string raw_end;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (in) {
      case In::code:
        if (c == '/' && next == '/') {
          in = In::line_comment;
        } else if (c == '/' && next == '*') {
          in = In::block_comment;
        } else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
          const std::size_t open = text.find('(', i + 2);
          if (open == std::string::npos) break;
          raw_end = ")" + text.substr(i + 2, open - i - 2) + "\"";
          in = In::raw_string;
          i = open;
          continue;
        } else if (c == '"') {
          in = In::string;
          continue;
        } else if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
          in = In::character;
          continue;
        } else {
          continue;
        }
        break;
      case In::line_comment:
        if (c == '\n') {
          in = In::code;
          continue;
        }
        break;
      case In::block_comment:
        if (c == '*' && next == '/') {
          out[i] = ' ';
          out[i + 1] = ' ';
          ++i;
          in = In::code;
          continue;
        }
        break;
      case In::string:
      case In::character:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size() && text[i + 1] != '\n') out[i + 1] = ' ';
          ++i;
          continue;
        }
        if ((in == In::string && c == '"') || (in == In::character && c == '\'')) {
          in = In::code;
          continue;
        }
        break;
      case In::raw_string:
        if (text.compare(i, raw_end.size(), raw_end) == 0) {
          i += raw_end.size() - 1;
          in = In::code;
          continue;
        }
        break;
    }
    if (out[i] != '\n') out[i] = ' ';
  }
  return out;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::size_t skip_space_back(const std::string& code, std::size_t at) {
  while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1]))) --at;
  return at;
}

std::size_t skip_space(const std::string& code, std::size_t at) {
  while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
  return at;
}

// How a name is reached: "" (unqualified), "::" (the global namespace), "std::",
// "std::filesystem::", "fs::", "bank::" ..., or "." for a member (also "->").
std::string qualifier_of(const std::string& code, std::size_t at) {
  std::string out;
  for (;;) {
    const std::size_t end = skip_space_back(code, at);
    if (end >= 1 && code[end - 1] == '.') return ".";
    if (end >= 2 && code[end - 2] == '-' && code[end - 1] == '>') return ".";
    if (end < 2 || code[end - 1] != ':' || code[end - 2] != ':') return out;
    std::size_t first = skip_space_back(code, end - 2);
    const std::size_t last = first;
    while (first > 0 && is_name_char(code[first - 1])) --first;
    out = code.substr(first, last - first) + "::" + out;
    if (first == last) return out;
    at = first;
  }
}

// The word before `at` (a type before a declared name, or "return"), empty when there is none.
std::string word_before(const std::string& code, std::size_t at) {
  const std::size_t last = skip_space_back(code, at);
  std::size_t first = last;
  while (first > 0 && is_name_char(code[first - 1])) --first;
  return code.substr(first, last - first);
}

// Whether an unqualified name is declared here rather than called: a type or `*`, `&`, `>`, `~`
// before it (a return type, a template's, a destructor).
bool declared_here(const std::string& code, std::size_t at) {
  const std::string word = word_before(code, at);
  if (!word.empty()) {
    static const std::string_view kNotTypes[] = {"return", "else", "do", "case", "throw", "co_return", "co_await",
                                                 "not", "and", "or"};
    return std::find(std::begin(kNotTypes), std::end(kNotTypes), word) == std::end(kNotTypes);
  }
  const std::size_t end = skip_space_back(code, at);
  if (end == 0) return false;
  const char before = code[end - 1];
  if (before == '&') return !(end >= 2 && code[end - 2] == '&');
  return before == '*' || before == '>' || before == '~';
}

// Whether the source declares a function of this name itself (then an unqualified call is its own).
bool declares(const std::string& code, std::string_view name) {
  for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at > 0 && is_name_char(code[at - 1])) || (end < code.size() && is_name_char(code[end]))) continue;
    if (qualifier_of(code, at).empty() && declared_here(code, at)) return true;
  }
  return false;
}

// The arguments of a call whose '(' is at `open` (nullopt when it is no call), each with the
// spaces at its ends removed.
std::optional<std::vector<std::string>> arguments_at(const std::string& code, std::size_t open) {
  if (open >= code.size() || code[open] != '(') return std::nullopt;
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  for (std::size_t i = open + 1; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth-- == 0) {
      const std::size_t a = current.find_first_not_of(" \t\n");
      if (a != std::string::npos || !out.empty()) out.push_back(a == std::string::npos ? "" : current.substr(a, current.find_last_not_of(" \t\n") - a + 1));
      return out;
    }
    if (c == ',' && depth == 0) {
      const std::size_t a = current.find_first_not_of(" \t\n");
      out.push_back(a == std::string::npos ? "" : current.substr(a, current.find_last_not_of(" \t\n") - a + 1));
      current.clear();
      continue;
    }
    current += c;
  }
  return std::nullopt;
}

// The names under which the source reaches std::filesystem: "std::filesystem::" and
// "filesystem::" always, every alias it declares ("fs::"), and "" after a using-directive.
std::vector<std::string> filesystem_names(const std::string& code) {
  // "fs::" is the project's name for it wherever a header has declared it.
  std::vector<std::string> out = {"std::filesystem::", "filesystem::", "::std::filesystem::", "fs::"};
  for (std::size_t at = code.find("namespace"); at != std::string::npos; at = code.find("namespace", at + 1)) {
    if (at > 0 && is_name_char(code[at - 1])) continue;
    const std::size_t name = skip_space(code, at + 9);
    std::size_t end = name;
    while (end < code.size() && is_name_char(code[end])) ++end;
    const std::size_t equals = skip_space(code, end);
    if (end == name || equals >= code.size() || code[equals] != '=') continue;
    std::string target;
    for (std::size_t i = equals + 1; i < code.size() && code[i] != ';'; ++i) {
      if (!std::isspace(static_cast<unsigned char>(code[i]))) target += code[i];
    }
    if (target == "std::filesystem" || target == "::std::filesystem") out.push_back(code.substr(name, end - name) + "::");
  }
  for (std::size_t at = code.find("using"); at != std::string::npos; at = code.find("using", at + 1)) {
    if (at > 0 && is_name_char(code[at - 1])) continue;
    std::string rest;
    for (std::size_t i = at + 5; i < code.size() && code[i] != ';'; ++i) {
      if (!std::isspace(static_cast<unsigned char>(code[i]))) rest += code[i];
    }
    if (rest == "namespacestd::filesystem" || rest == "namespacestd") out.push_back("");
  }
  return out;
}

// Whether the forbidden name at `at` (a whole name in `code`) is a use of what the guard forbids.
bool forbidden_use(const std::string& code, std::size_t at, const Forbidden& what,
                   const std::vector<std::string>& filesystem) {
  const std::string qualifier = qualifier_of(code, at);
  if (qualifier == ".") return false;
  const std::size_t after = skip_space(code, at + what.name.size());
  const std::optional<std::vector<std::string>> args = arguments_at(code, after);
  switch (what.family) {
    case Family::stream: return qualifier.empty() || qualifier == "std::" || qualifier == "::std::";
    case Family::filesystem: {
      const bool walk = what.name.ends_with("directory_iterator");
      if (!walk && !args) return false;
      if (std::find(filesystem.begin(), filesystem.end(), qualifier) != filesystem.end()) {
        return qualifier.empty() ? !declared_here(code, at) : true;
      }
      return qualifier.empty() && what.arguments != 0 && (walk || (!declared_here(code, at) && !declares(code, what.name)));
    }
    case Family::system: {
      if (!args) return false;
      if (what.name == "kill" && (args->size() != 2 || (*args)[1] != "0")) return false;
      if (what.name == "remove" && args->size() != 1) return false;  // std::remove, the algorithm
      if (qualifier == "::" || qualifier == "std::" || qualifier == "::std::") return true;
      if (!qualifier.empty() || declared_here(code, at)) return false;
      if (what.name == "open" || what.name == "openat") {
        // The program's own open(...) takes no O_ flags.
        return std::any_of(args->begin(), args->end(), [](const std::string& a) { return a.find("O_") != std::string::npos; });
      }
      return what.arguments == 0 || static_cast<int>(args->size()) == what.arguments;
    }
  }
  return false;
}

// The forbidden uses in a source's code (comments and texts blanked), as "line: name".
std::vector<std::string> findings_in(const std::string& code) {
  std::vector<std::string> out;
  const std::vector<std::string> filesystem = filesystem_names(code);
  for (const Forbidden& what : kForbidden) {
    for (std::size_t at = code.find(what.name); at != std::string::npos; at = code.find(what.name, at + 1)) {
      const std::size_t end = at + what.name.size();
      if ((at > 0 && is_name_char(code[at - 1])) || (end < code.size() && is_name_char(code[end]))) continue;
      // A preprocessor line (#include <fstream>) uses nothing.
      const std::size_t line_start = code.rfind('\n', at) == std::string::npos ? 0 : code.rfind('\n', at) + 1;
      if (code[skip_space(code, line_start)] == '#') continue;
      if (!forbidden_use(code, at, what, filesystem)) continue;
      const auto line = 1 + std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n');
      out.push_back(std::to_string(line) + ": " + std::string(what.name));
    }
  }
  // A name forbidden in two families (rename) is found once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> findings(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = entry.path().lexically_relative(root);
    const std::string name = rel.generic_string();
    const std::string ext = rel.extension().string();
    if (ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".c") continue;
    if (name.find("/tests/") != std::string::npos || name.find("/fuzz/") != std::string::npos) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& found : findings_in(code_only(text.str()))) {
      if (!allowed(name, found.substr(found.find(": ") + 2))) out.push_back(name + ":" + found);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(FileLayerGuard, NoModuleOutsideTheLayerOpensOrWritesFilesItself) {
  const std::vector<std::string> found = findings(VLK_SOURCE_DIR);
  std::string listed;
  for (const std::string& line : found) listed += line + "\n";
  EXPECT_TRUE(found.empty()) << "outside files go through vlk/core/files.hpp; found:\n" << listed;
}

// One row per forbidden form: a form that the scanner stops seeing fails its row.
TEST(FileLayerGuard, ScannerSeesEveryForbiddenForm) {
  struct Form {
    std::string_view code;
    std::string_view found;  // the name it is found as
  };
  const Form forms[] = {
      {"std::ifstream in(p);", "ifstream"},
      {"std::ofstream out(p);", "ofstream"},
      {"std::fstream both(p);", "fstream"},
      {"FILE* f = fopen(p, \"w\");", "fopen"},
      {"FILE* f = std::fopen(p, \"w\");", "fopen"},
      {"int fd = ::open(p, O_RDONLY);", "open"},
      {"int fd = open(p, O_CREAT | O_WRONLY, 0644);", "open"},
      {"int fd = ::openat(dir, name, O_RDONLY);", "openat"},
      {"::rename(a, b);", "rename"},
      {"std::rename(a, b);", "rename"},
      {"if (rename(a, b) != 0) return;", "rename"},
      {"::renameat2(AT_FDCWD, a, AT_FDCWD, b, 0);", "renameat2"},
      {"std::filesystem::rename(a, b);", "rename"},
      {"namespace fs = std::filesystem;\nfs::rename(a, b);", "rename"},
      {"namespace stdfs = std::filesystem;\nstdfs::remove(p);", "remove"},
      {"::write(fd, data, size);", "write"},
      {"::unlink(p);", "unlink"},
      {"::mkdir(p, 0700);", "mkdir"},
      {"::fsync(fd);", "fsync"},
      {"FILE* f = ::fdopen(fd, \"w\");", "fdopen"},
      {"if (kill(pid, 0) == 0) return true;", "kill"},
      {"std::filesystem::create_directories(p);", "create_directories"},
      {"create_directories(p, ec);", "create_directories"},
      {"fs::remove_all(p, ec);", "remove_all"},
      {"fs::copy_file(a, b, ec);", "copy_file"},
      {"for (const auto& e : fs::directory_iterator(p)) {}", "directory_iterator"},
      {"fs::recursive_directory_iterator it(p, ec);", "recursive_directory_iterator"},
      {"using namespace std::filesystem;\nremove(p);", "remove"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.code);
    const std::vector<std::string> found = findings_in(code_only(std::string(form.code)));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.front().ends_with(": " + std::string(form.found))) << found.front();
  }
}

TEST(FileLayerGuard, ScannerLeavesTheProgramsOwnNamesCommentsAndTexts) {
  const std::string_view allowed[] = {
      "// ::open( in a comment",
      "const char* t = \"std::ofstream in a text\";",
      "auto r = R\"x(::rename( raw)x\"; char q = '\"';",
      "bank::open(x); w.open(y); p->write(a, b, c);",
      "files::remove_all(p); files::copy_file(a, b); vlk::files::make_folders(p);",
      "void write(int fd, const char* data, int size);",
      "bool remove_all(const std::filesystem::path& path) noexcept;",
      "kill(route); std::remove(v.begin(), v.end(), 0);",
      "company.rename(a, b); open(file);",
      "#include <fstream>",
      "Outcome copy_file(const File& f, const fs::path& to);\nreturn copy_file(f, to);",
      "std::filesystem::directory_entry e; fs::exists(p);",
  };
  for (const std::string_view code : allowed) {
    SCOPED_TRACE(code);
    EXPECT_EQ(findings_in(code_only(std::string(code))), std::vector<std::string>{});
  }
}
