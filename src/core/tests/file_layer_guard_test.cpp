// Every module reads and writes outside files through the file layer (vlk/core/files.hpp): this
// guard fails when the program's own code calls the system for a file by itself. It reads what
// the built objects call, not what the sources seem to say: the undefined symbols of every object
// of the product targets (every module's library and the programs' mains; the list is written by
// the build, see vlk_product_objects) are the functions that code can reach, whatever spelling,
// alias, macro, template or function pointer led there. A reference to a C library, POSIX,
// std::filesystem, file-stream or SDL function that opens, creates, truncates, renames, removes,
// links, changes the mode of or walks a file or folder, writes or syncs a descriptor, asks the
// system about a path, or runs another program fails, outside the layer's own objects
// (src/core/src/files/) and the short table of exceptions below.
//
// The symbols cannot tell two things, which the guard handles on its own:
// - a system call by number (`syscall(SYS_unlink, ...)`) leaves only `syscall`: for an object
//   that references it, its source is read for the number's name (SYS_... or __NR_...), which is
//   the only use of source text here (libstdc++ itself calls `syscall` for futexes, inline);
// - a function found by name at run time could be any: dlopen, dlsym and dlvsym are forbidden.
// Inlining hides no file call: an inline wrapper leaves the out-of-line function it wraps
// (fs::copy(p, q) leaves copy(p, q, options), a std::ofstream the stream buffer's open and the
// streams' vtables), since what finally touches a file lives in the C library, libstdc++ or SDL.
// An inline function of the layer's own header would be counted where it is used, so the layer
// keeps its system calls out of line. Tests, benches, fuzz targets and the third-party libraries
// built here (Lua, whose file libraries the sandbox never opens, and Dear ImGui) are not read.
//
// Its self-test reads probe objects, one per forbidden form (tests/file_layer_probes/forms.cpp,
// built with the product's flags, so that what the compiler inlines or keeps is what it does in
// the product), and expects each to show exactly the one finding that its row names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a forbidden function does, for the finding's text.
enum class Does : std::uint8_t { opens, creates, renames, removes, links, truncates, mode, walks, writes, asks, runs, by_name };

std::string_view does_text(Does does) {
  switch (does) {
    case Does::opens: return "opens a file";
    case Does::creates: return "creates a file or folder";
    case Does::renames: return "renames";
    case Does::removes: return "removes";
    case Does::links: return "makes a link";
    case Does::truncates: return "truncates or resizes";
    case Does::mode: return "changes a mode, owner or time";
    case Does::walks: return "walks a folder";
    case Does::writes: return "writes or syncs a descriptor";
    case Does::asks: return "asks the system about a path";
    case Does::runs: return "runs another program or signals one";
    case Does::by_name: return "finds a function by name at run time";
  }
  return "";
}

struct Forbidden {
  std::string_view name;
  Does does;
};

// The C library's and POSIX's, by the name they are declared with (their 64-bit, fortified and
// older variants count as the same name). openat2, newfstatat and getdents have no C function:
// they are here for the system calls by number.
constexpr Forbidden kSystem[] = {
    {"open", Does::opens},
    {"openat", Does::opens},
    {"openat2", Does::opens},
    {"fopen", Does::opens},
    {"freopen", Does::opens},
    {"fdopen", Does::opens},
    {"creat", Does::creates},
    {"tmpfile", Does::creates},
    {"tmpnam", Does::creates},
    {"tempnam", Does::creates},
    {"mktemp", Does::creates},
    {"mkstemp", Does::creates},
    {"mkostemp", Does::creates},
    {"mkstemps", Does::creates},
    {"mkostemps", Does::creates},
    {"mkdtemp", Does::creates},
    {"mkfifo", Does::creates},
    {"mkfifoat", Does::creates},
    {"mknod", Does::creates},
    {"mknodat", Does::creates},
    {"mkdir", Does::creates},
    {"mkdirat", Does::creates},
    {"rename", Does::renames},
    {"renameat", Does::renames},
    {"renameat2", Does::renames},
    {"unlink", Does::removes},
    {"unlinkat", Does::removes},
    {"remove", Does::removes},
    {"rmdir", Does::removes},
    {"link", Does::links},
    {"linkat", Does::links},
    {"symlink", Does::links},
    {"symlinkat", Does::links},
    {"truncate", Does::truncates},
    {"ftruncate", Does::truncates},
    {"fallocate", Does::truncates},
    {"posix_fallocate", Does::truncates},
    {"chmod", Does::mode},
    {"fchmod", Does::mode},
    {"fchmodat", Does::mode},
    {"lchmod", Does::mode},
    {"chown", Does::mode},
    {"fchown", Does::mode},
    {"lchown", Does::mode},
    {"fchownat", Does::mode},
    {"utime", Does::mode},
    {"utimes", Does::mode},
    {"lutimes", Does::mode},
    {"utimensat", Does::mode},
    {"opendir", Does::walks},
    {"fdopendir", Does::walks},
    {"readdir", Does::walks},
    {"readdir_r", Does::walks},
    {"scandir", Does::walks},
    {"scandirat", Does::walks},
    {"getdents", Does::walks},
    {"ftw", Does::walks},
    {"nftw", Does::walks},
    {"glob", Does::walks},
    {"fts_open", Does::walks},
    {"write", Does::writes},
    {"pwrite", Does::writes},
    {"writev", Does::writes},
    {"pwritev", Does::writes},
    {"pwritev2", Does::writes},
    {"fsync", Does::writes},
    {"fdatasync", Does::writes},
    {"sync_file_range", Does::writes},
    {"stat", Does::asks},
    {"lstat", Does::asks},
    {"fstatat", Does::asks},
    {"newfstatat", Does::asks},
    {"statx", Does::asks},
    {"access", Does::asks},
    {"faccessat", Does::asks},
    {"faccessat2", Does::asks},
    {"euidaccess", Does::asks},
    {"eaccess", Does::asks},
    {"kill", Does::runs},
    {"system", Does::runs},
    {"popen", Does::runs},
    {"execl", Does::runs},
    {"execle", Does::runs},
    {"execlp", Does::runs},
    {"execv", Does::runs},
    {"execve", Does::runs},
    {"execvp", Does::runs},
    {"execvpe", Does::runs},
    {"fexecve", Does::runs},
    {"posix_spawn", Does::runs},
    {"posix_spawnp", Does::runs},
    {"dlopen", Does::by_name},
    {"dlmopen", Does::by_name},
    {"dlsym", Does::by_name},
    {"dlvsym", Does::by_name},
};

// std::filesystem's, by their name in the namespace (a class: any of its members).
constexpr Forbidden kFilesystem[] = {
    {"rename", Does::renames},
    {"remove", Does::removes},
    {"remove_all", Does::removes},
    {"create_directory", Does::creates},
    {"create_directories", Does::creates},
    {"create_hard_link", Does::links},
    {"create_symlink", Does::links},
    {"create_directory_symlink", Does::links},
    {"copy", Does::creates},
    {"copy_file", Does::creates},
    {"copy_symlink", Does::links},
    {"resize_file", Does::truncates},
    {"permissions", Does::mode},
    {"last_write_time", Does::mode},  // only the setter, last_write_time(p, t)
    {"directory_iterator", Does::walks},
    {"recursive_directory_iterator", Does::walks},
};

// SDL's.
constexpr Forbidden kSdl[] = {
    {"SDL_IOFromFile", Does::opens},
    {"SDL_LoadFile", Does::opens},
    {"SDL_LoadBMP", Does::opens},
    {"SDL_LoadWAV", Does::opens},
    {"SDL_OpenFileStorage", Does::opens},
    {"SDL_OpenUserStorage", Does::opens},
    {"SDL_OpenTitleStorage", Does::opens},
    {"SDL_SaveFile", Does::creates},
    {"SDL_SaveBMP", Does::creates},
    {"SDL_CreateDirectory", Does::creates},
    {"SDL_GetPrefPath", Does::creates},  // makes the folder it names
    {"SDL_CopyFile", Does::creates},
    {"SDL_RenamePath", Does::renames},
    {"SDL_RemovePath", Does::removes},
    {"SDL_EnumerateDirectory", Does::walks},
    {"SDL_GlobDirectory", Does::walks},
    {"SDL_GetPathInfo", Does::asks},
    {"SDL_CreateProcess", Does::runs},
    {"SDL_CreateProcessWithProperties", Does::runs},
};

// What the guard finds a symbol to be: the forbidden name ("unlink", "std::filesystem::remove",
// "file stream<char>") and what it does.
struct Verdict {
  std::string name;
  Does does;
};

const Forbidden* find_in(std::span<const Forbidden> table, std::string_view name) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const Forbidden& f) { return f.name == name; });
  return it == table.end() ? nullptr : &*it;
}

// The name a C symbol was declared with: open64, __open_2, __open64_2 and __xstat are open,
// open, open and stat.
std::string declared_name(std::string_view symbol) {
  std::string name(symbol);
  if (name.starts_with("__")) name.erase(0, 2);
  for (const std::string_view suffix : {"_2", "_chk"}) {
    if (name.ends_with(suffix)) name.erase(name.size() - suffix.size());
  }
  if (name.ends_with("64")) name.erase(name.size() - 2);
  if (name == "xstat") return "stat";
  if (name == "lxstat") return "lstat";
  if (name == "fxstatat") return "fstatat";
  if (name == "xmknod") return "mknod";
  if (name == "xmknodat") return "mknodat";
  return name;
}

// Removes every `part` from `text`.
void erase_all(std::string& text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// The verdict on one undefined symbol as `nm -C` shows it; nullopt when it is allowed.
std::optional<Verdict> judge(std::string_view shown) {
  std::string symbol(shown);
  for (const std::string_view prefix : {"vtable for ", "VTT for ", "typeinfo for ", "typeinfo name for ",
                                        "construction vtable for ", "non-virtual thunk to ", "virtual thunk to "}) {
    if (symbol.starts_with(prefix)) symbol.erase(0, prefix.size());
  }
  // libstdc++'s inline namespaces and ABI tags name nothing of their own.
  erase_all(symbol, "__cxx11::");
  erase_all(symbol, "[abi:cxx11]");

  if (symbol.find("::") == std::string::npos && symbol.find('(') == std::string::npos) {
    if (const Forbidden* f = find_in(kSdl, symbol)) return Verdict{symbol, f->does};
    const std::string name = declared_name(symbol);
    if (const Forbidden* f = find_in(kSystem, name)) return Verdict{name, f->does};
    return std::nullopt;
  }
  if (symbol.starts_with("std::filesystem::")) {
    const std::string_view rest = std::string_view(symbol).substr(17);
    const std::size_t end = rest.find_first_of(":(<[ ");
    const std::string name(rest.substr(0, end));
    const Forbidden* f = find_in(kFilesystem, name);
    if (f == nullptr) return std::nullopt;
    // last_write_time(p) and last_write_time(p, ec) only ask; last_write_time(p, t) sets.
    if (name == "last_write_time" && rest.find("std::chrono::time_point") == std::string_view::npos) return std::nullopt;
    return Verdict{"std::filesystem::" + name, f->does};
  }
  for (const std::string_view stream :
       {"std::basic_ifstream<", "std::basic_ofstream<", "std::basic_fstream<", "std::basic_filebuf<"}) {
    if (!symbol.starts_with(stream)) continue;
    const std::string_view rest = std::string_view(symbol).substr(stream.size());
    return Verdict{"file stream<" + std::string(rest.substr(0, rest.find_first_of(",>"))) + ">", Does::opens};
  }
  return std::nullopt;
}

// The system calls by number that a source names (SYS_unlink, __NR_unlink), as "syscall(SYS_unlink)".
std::vector<Verdict> numbered_calls(const std::string& text) {
  std::vector<Verdict> out;
  for (const std::string_view prefix : {"SYS_", "__NR_"}) {
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
      std::size_t end = at + prefix.size();
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      const std::string name = declared_name(text.substr(at + prefix.size(), end - at - prefix.size()));
      if (const Forbidden* f = find_in(kSystem, name)) out.push_back({"syscall(SYS_" + name + ")", f->does});
    }
  }
  return out;
}

// One object file of the build, with the source it was compiled from: the object's path below
// the build folder without "CMakeFiles/<target>.dir/" and ".o", whose "__" parts stand for "..",
// is the source's path below the source folder (or, for a generated source, the build folder).
struct Object {
  std::string target;
  fs::path file;
  std::string source;
};

std::string source_of(const fs::path& object) {
  std::string rel = object.lexically_relative(VLK_BINARY_DIR).generic_string();
  const std::size_t cmake = rel.find("CMakeFiles/");
  if (cmake != std::string::npos) {
    const std::size_t dir = rel.find(".dir/", cmake);
    if (dir != std::string::npos) rel.erase(cmake, dir + 5 - cmake);
  }
  if (rel.ends_with(".o")) rel.erase(rel.size() - 2);
  fs::path out;
  for (const fs::path& part : fs::path(rel)) out /= part == "__" ? fs::path("..") : part;
  return out.lexically_normal().generic_string();
}

// The objects of a list the build wrote: a path a line, under "[target]" lines.
std::vector<Object> objects_in(const fs::path& list) {
  std::ifstream in(list);
  EXPECT_TRUE(in) << list << " is missing: the build writes it when it configures";
  std::vector<Object> out;
  std::string target;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      target = line.substr(1, line.size() - 2);
      continue;
    }
    out.push_back(Object{target, line, source_of(line)});
  }
  return out;
}

struct Finding {
  std::string source;
  std::string name;
  Does does;
  std::string symbol;  // the first symbol seen for it

  std::string text() const { return source + ": " + name + " (" + std::string(does_text(does)) + "; " + symbol + ")"; }
};

// The findings of each object, one per forbidden name, sorted by source and name.
std::vector<Finding> findings_in(const std::vector<Object>& objects) {
  std::vector<Finding> out;
  if (objects.empty()) return out;
  std::map<std::string, const Object*> by_file;
  std::string command = std::string(VLK_NM) + " -A -C --undefined-only";
  for (const Object& object : objects) {
    EXPECT_TRUE(fs::is_regular_file(object.file)) << object.file << " of " << object.target << " is not built";
    by_file[object.file.string()] = &object;
    command += " '" + object.file.string() + "'";
  }
  command += " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (pipe == nullptr) return out;
  std::string all;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) all.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << all.substr(0, 2000);

  std::map<std::pair<std::string, std::string>, Finding> found;
  std::set<const Object*> with_syscall;
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);) {
    // "<object>:                 U <symbol>"
    const std::size_t colon = line.find(".o:");
    const std::size_t u = line.find(" U ");
    if (colon == std::string::npos || u == std::string::npos) continue;
    const auto object = by_file.find(line.substr(0, colon + 2));
    if (object == by_file.end()) continue;
    const std::string symbol = line.substr(u + 3);
    if (symbol == "syscall") with_syscall.insert(object->second);
    if (const std::optional<Verdict> verdict = judge(symbol)) {
      found.try_emplace({object->second->source, verdict->name},
                        Finding{object->second->source, verdict->name, verdict->does, symbol});
    }
  }
  for (const Object* object : with_syscall) {
    fs::path source = fs::path(VLK_SOURCE_DIR) / object->source;
    if (!fs::exists(source)) source = fs::path(VLK_BINARY_DIR) / object->source;
    std::ifstream in(source);
    EXPECT_TRUE(in) << "the source of " << object->file << " calls syscall and is not found at " << source;
    std::stringstream text;
    text << in.rdbuf();
    for (const Verdict& verdict : numbered_calls(text.str())) {
      found.try_emplace({object->source, verdict.name}, Finding{object->source, verdict.name, verdict.does, "syscall"});
    }
  }
  for (auto& [key, finding] : found) out.push_back(std::move(finding));
  return out;
}

// The places outside the layer that call the system themselves, each with its reason.
struct Exception {
  std::string_view source;
  std::string_view name;
  std::string_view reason;
};

constexpr std::string_view kLayer = "src/core/src/files/";

constexpr Exception kExceptions[] = {
    {"src/core/src/crash_report.cpp", "open",
     "the crash report is written from a signal handler, where only raw descriptors are safe (the layer allocates, "
     "logs and locks)"},
    {"src/core/src/crash_report.cpp", "write", "the crash report's bytes, from the signal handler"},
    {"src/core/src/crash_report.cpp", "unlink", "a crash report left unfinished, from the signal handler"},
    {"src/core/src/crash.cpp", "write",
     "the crash handler's last words go to standard error from the signal handler, where only a raw write is safe"},
    {"src/mods/src/zip_reader.cpp", "fdopen",
     "the zip library reads a stream, made here of a descriptor that the layer opened (a zip is never waited on)"},
    {"src/app/src/user_lock.cpp", "pwrite",
     "the lock file takes the process id over its start, in place, through the descriptor that holds the lock (a "
     "staged copy would be a file without the lock)"},
    {"src/app/src/user_lock.cpp", "ftruncate", "the lock file is then cut to the id, through the same descriptor"},
    {"src/platform/src/restart.cpp", "execv", "a restart runs the program's own executable in its process's place"},
};

const Exception* exception_for(const Finding& finding) {
  for (const Exception& e : kExceptions) {
    if (e.source == finding.source && e.name == finding.name) return &e;
  }
  return nullptr;
}

fs::path guard_list(std::string_view name) { return fs::path(VLK_BINARY_DIR) / "file_layer_guard" / name; }

}  // namespace

TEST(FileLayerGuard, NoProductObjectOutsideTheLayerCallsTheSystemForFiles) {
  const std::vector<Object> objects = objects_in(guard_list("product_objects.txt"));
  std::set<std::string> targets;
  for (const Object& object : objects) targets.insert(object.target);
  // The list is the whole product: every module and both programs.
  for (const std::string_view target : {"vlk_core", "vlk_app", "vlk_app_shell", "vlk_cli", "vlk_platform", "vlk_mods",
                                        "vlk_save", "vlk_editor_ui", "velkor", "velkor-cli"}) {
    EXPECT_TRUE(targets.contains(std::string(target))) << target << " is not in the product's list";
  }
  const std::vector<Finding> found = findings_in(objects);

  std::string failing;
  std::string excepted;
  std::set<const Exception*> used;
  std::set<std::string> in_layer;
  for (const Finding& finding : found) {
    if (finding.source.starts_with(kLayer)) {
      in_layer.insert(finding.name);
    } else if (const Exception* e = exception_for(finding)) {
      used.insert(e);
      excepted += "  " + finding.text() + ": " + std::string(e->reason) + "\n";
    } else {
      failing += "  " + finding.text() + "\n";
    }
  }
  std::cout << "excepted outside the layer:\n" << excepted << "in the layer: ";
  for (const std::string& name : in_layer) std::cout << name << " ";
  std::cout << "\n";
  EXPECT_TRUE(failing.empty()) << "outside files go through vlk/core/files.hpp; found:\n" << failing;
  // The layer's own objects show what it does for everyone: a scan that saw none of it read nothing.
  for (const std::string_view name : {"openat", "renameat2", "unlinkat", "fsync", "fdopendir", "std::filesystem::copy_file"}) {
    EXPECT_TRUE(in_layer.contains(std::string(name))) << name << " is not seen in the layer's objects";
  }
  // An exception that nothing needs any more goes, so that the table stays short.
  for (const Exception& e : kExceptions) {
    EXPECT_TRUE(used.contains(&e)) << e.source << ": " << e.name << " is excepted but not called there any more";
  }
}

// One row per probe object: a form that the guard stops seeing, or sees as more than one thing,
// fails its row; a probe without a row, or a row without its probe, fails too.
TEST(FileLayerGuard, ProbeOfEachFormShowsItsOneFinding) {
  const std::map<std::string_view, std::string_view> expected = {
      {"ifstream", "file stream<char>"},
      {"ofstream", "file stream<char>"},
      {"fstream", "file stream<char>"},
      {"filebuf", "file stream<char>"},
      {"basic_ofstream_char", "file stream<char>"},
      {"wofstream", "file stream<wchar_t>"},
      {"fopen", "fopen"},
      {"freopen", "freopen"},
      {"fdopen", "fdopen"},
      {"open", "open"},
      {"open_creating", "open"},
      {"openat", "openat"},
      {"creat", "creat"},
      {"mkstemp", "mkstemp"},
      {"tmpfile", "tmpfile"},
      {"mkfifo", "mkfifo"},
      {"rename", "rename"},
      {"std_rename", "rename"},
      {"renameat", "renameat"},
      {"renameat2", "renameat2"},
      {"unlink", "unlink"},
      {"unlinkat", "unlinkat"},
      {"remove", "remove"},
      {"rmdir", "rmdir"},
      {"mkdir", "mkdir"},
      {"mkdirat", "mkdirat"},
      {"link", "link"},
      {"symlink", "symlink"},
      {"truncate", "truncate"},
      {"ftruncate", "ftruncate"},
      {"chmod", "chmod"},
      {"fchmod", "fchmod"},
      {"write", "write"},
      {"pwrite", "pwrite"},
      {"fsync", "fsync"},
      {"fdatasync", "fdatasync"},
      {"opendir", "opendir"},
      {"fdopendir", "fdopendir"},
      {"readdir", "readdir"},
      {"stat", "stat"},
      {"lstat", "lstat"},
      {"access", "access"},
      {"kill", "kill"},
      {"system", "system"},
      {"popen", "popen"},
      {"execv", "execv"},
      {"posix_spawn", "posix_spawn"},
      {"macro", "unlink"},
      {"function_pointer", "unlink"},
      {"raw_system_call", "syscall(SYS_unlink)"},
      {"dlsym", "dlsym"},
      {"fs_rename", "std::filesystem::rename"},
      {"fs_remove", "std::filesystem::remove"},
      {"fs_remove_all", "std::filesystem::remove_all"},
      {"fs_create_directory", "std::filesystem::create_directory"},
      {"fs_create_directories", "std::filesystem::create_directories"},
      {"fs_create_hard_link", "std::filesystem::create_hard_link"},
      {"fs_create_symlink", "std::filesystem::create_symlink"},
      {"fs_create_directory_symlink", "std::filesystem::create_directory_symlink"},
      {"fs_copy", "std::filesystem::copy"},
      {"fs_copy_file", "std::filesystem::copy_file"},
      {"fs_copy_symlink", "std::filesystem::copy_symlink"},
      {"fs_resize_file", "std::filesystem::resize_file"},
      {"fs_permissions", "std::filesystem::permissions"},
      {"fs_last_write_time_set", "std::filesystem::last_write_time"},
      {"fs_directory_iterator", "std::filesystem::directory_iterator"},
      {"fs_recursive_directory_iterator", "std::filesystem::recursive_directory_iterator"},
      {"fs_using_namespace", "std::filesystem::remove"},
      {"fs_alias_in_header", "std::filesystem::rename"},
      {"sdl_io_from_file", "SDL_IOFromFile"},
      {"sdl_load_file", "SDL_LoadFile"},
      {"sdl_save_file", "SDL_SaveFile"},
      {"sdl_create_directory", "SDL_CreateDirectory"},
      {"sdl_remove_path", "SDL_RemovePath"},
      {"sdl_rename_path", "SDL_RenamePath"},
      {"sdl_copy_file", "SDL_CopyFile"},
      {"sdl_enumerate_directory", "SDL_EnumerateDirectory"},
      {"sdl_glob_directory", "SDL_GlobDirectory"},
      {"sdl_get_path_info", "SDL_GetPathInfo"},
      {"sdl_get_pref_path", "SDL_GetPrefPath"},
      {"sdl_load_bmp", "SDL_LoadBMP"},
      {"sdl_save_bmp", "SDL_SaveBMP"},
      {"sdl_load_wav", "SDL_LoadWAV"},
      {"sdl_open_file_storage", "SDL_OpenFileStorage"},
      {"sdl_create_process", "SDL_CreateProcess"},
      {"mkostemp", "mkostemp"},
      {"mkdtemp", "mkdtemp"},
      {"mknod", "mknod"},
      {"linkat", "linkat"},
      {"symlinkat", "symlinkat"},
      {"posix_fallocate", "posix_fallocate"},
      {"fchmodat", "fchmodat"},
      {"chown", "chown"},
      {"utimensat", "utimensat"},
      {"utimes", "utimes"},
      {"scandir", "scandir"},
      {"nftw", "nftw"},
      {"glob", "glob"},
      {"writev", "writev"},
      {"sync_file_range", "sync_file_range"},
      {"fstatat", "fstatat"},
      {"faccessat", "faccessat"},
      {"statx", "statx"},
      {"execvp", "execvp"},
      {"posix_spawnp", "posix_spawnp"},
      {"dlopen", "dlopen"},
      {"sdl_open_user_storage", "SDL_OpenUserStorage"},
      {"sdl_open_title_storage", "SDL_OpenTitleStorage"},
      {"sdl_create_process_with_properties", "SDL_CreateProcessWithProperties"},
  };
  const std::vector<Object> probes = objects_in(guard_list("probe_objects.txt"));
  std::map<std::string, std::vector<std::string>> seen;  // form -> the names found in its object
  for (const Object& probe : probes) seen[fs::path(probe.source).stem().string()];
  for (const Finding& finding : findings_in(probes)) {
    seen[fs::path(finding.source).stem().string()].push_back(finding.name);
    std::cout << finding.text() << "\n";
  }
  for (const auto& [form, names] : seen) {
    SCOPED_TRACE(form);
    const auto row = expected.find(form);
    ASSERT_NE(row, expected.end()) << "the probe has no row";
    EXPECT_EQ(names, std::vector<std::string>{std::string(row->second)});
  }
  for (const auto& [form, name] : expected) {
    EXPECT_TRUE(seen.contains(std::string(form))) << "no probe object for " << form;
  }
}

// The names that the guard must let pass: the program's own functions of the same names, the
// layer's verbs as other modules call them, what only asks std::filesystem about a path, and the
// algorithm std::remove.
TEST(FileLayerGuard, JudgeLeavesTheProgramsOwnNamesAndHarmlessCalls) {
  const std::string_view allowed[] = {
      "vlk::files::rename_entry(std::filesystem::__cxx11::path const&, std::filesystem::__cxx11::path const&, bool)",
      "vlk::files::remove_all(std::filesystem::__cxx11::path const&)",
      "vlk::files::write_all(int, std::span<unsigned char const, 18446744073709551615ul>)",
      "vlk::bank::open(vlk::Company&)",
      "vlk::sim::StopTable::stat(unsigned long, unsigned long) const",
      "std::filesystem::status(std::filesystem::__cxx11::path const&, std::error_code&)",
      "std::filesystem::last_write_time(std::filesystem::__cxx11::path const&)",
      "std::filesystem::last_write_time(std::filesystem::__cxx11::path const&, std::error_code&)",
      "std::filesystem::__cxx11::directory_entry::refresh(std::error_code&)",
      "std::filesystem::__cxx11::path::_M_split_cmpts()",
      "std::basic_ostream<char, std::char_traits<char> >::write(char const*, long)",
      "std::basic_istringstream<char, std::char_traits<char>, std::allocator<char> >::~basic_istringstream()",
      "fwrite",
      "fstat",
      "close",
      "read",
      "pread",
      "futimens",
      "flock",
      "syscall",
      "SDL_OpenURL",
      "SDL_ShowOpenFileDialog",
      "opendir_of_mine(int)",
  };
  for (const std::string_view symbol : allowed) {
    SCOPED_TRACE(symbol);
    const std::optional<Verdict> verdict = judge(symbol);
    EXPECT_FALSE(verdict.has_value()) << verdict->name;
  }
  // Every name of the tables is found as itself: no table name is one that the judge takes for a
  // variant of another, or lets pass.
  for (const std::span<const Forbidden> table : {std::span<const Forbidden>(kSystem), std::span<const Forbidden>(kSdl)}) {
    for (const Forbidden& f : table) {
      SCOPED_TRACE(f.name);
      const std::optional<Verdict> verdict = judge(f.name);
      ASSERT_TRUE(verdict.has_value());
      EXPECT_EQ(verdict->name, f.name);
    }
  }
  for (const Forbidden& f : kFilesystem) {
    SCOPED_TRACE(f.name);
    const std::string setter = f.name == "last_write_time" ? ", std::chrono::time_point<std::filesystem::__file_clock>" : "";
    const std::optional<Verdict> verdict =
        judge("std::filesystem::" + std::string(f.name) + "(std::filesystem::__cxx11::path const&" + setter + ")");
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->name, "std::filesystem::" + std::string(f.name));
  }
  // The variants of a name count as the name.
  const std::pair<std::string_view, std::string_view> variants[] = {
      {"open64", "open"},       {"__open_2", "open"},          {"__open64_2", "open"}, {"fopen64", "fopen"},
      {"readdir64", "readdir"}, {"ftruncate64", "ftruncate"}, {"__xstat", "stat"},    {"__lxstat64", "lstat"},
      {"vtable for std::basic_filebuf<wchar_t, std::char_traits<wchar_t> >", "file stream<wchar_t>"},
  };
  for (const auto& [symbol, name] : variants) {
    SCOPED_TRACE(symbol);
    const std::optional<Verdict> verdict = judge(symbol);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->name, name);
  }
}
