// The forms in which code could reach a file, a folder or another program without the file
// layer, one probe object per form: the build compiles this file once for each `VLK_FORM_` block
// below (file_layer_guard/CMakeLists.txt reads their names from here), with the product's own
// flags, and the file layer's guard test expects each object to show the finding that its row in
// the test names. One block holds only allowed forms and must show none. The objects are never
// linked into anything.
#include <SDL3/SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "alias.hpp"

namespace fs = std::filesystem;

// Every probe is this one function, so that nothing but its body differs between the objects.
int probe(const char* path, int fd, void* handle);

#if defined(VLK_FORM_ifstream)
// The constructor already opens the file, so there is no open call to see. A failed open shows
// only in the stream state, and `get` then returns the end-of-file value, -1.
int probe(const char* path, int, void*) {
  std::ifstream in(path);
  return in.get();
}
#elif defined(VLK_FORM_ofstream)
int probe(const char* path, int, void*) {
  std::ofstream out(path);
  out << 'x';
  return out.good() ? 0 : 1;
}
#elif defined(VLK_FORM_fstream)
int probe(const char* path, int, void*) {
  // Without a mode argument the stream opens for reading and writing, which does not create a
  // missing file.
  std::fstream both(path);
  return both.get();
}
#elif defined(VLK_FORM_filebuf)
// A stream buffer opens the file with no stream object around it. `open` returns null on failure,
// and the destructor closes what was opened.
int probe(const char* path, int, void*) {
  std::filebuf buffer;
  return buffer.open(path, std::ios::in) != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_basic_ofstream_char)
// This is the same type as `std::ofstream` spelled through its template, so the object refers to
// the same library functions as in that form.
int probe(const char* path, int, void*) {
  std::basic_ofstream<char, std::char_traits<char>> out(path);
  out << 'x';
  return out.good() ? 0 : 1;
}
#elif defined(VLK_FORM_wofstream)
// The wide stream is a separate instantiation, so its symbols are mangled differently from those
// of the `char` streams and need an object of their own.
int probe(const char* path, int, void*) {
  std::wofstream out(path);
  out << L'x';
  return out.good() ? 0 : 1;
}
#elif defined(VLK_FORM_fopen)
int probe(const char* path, int, void*) {
  std::FILE* file = std::fopen(path, "w");
  // `fclose` must not be given null, hence the test first. It returns 0 when the close succeeds.
  return file != nullptr ? std::fclose(file) : 1;
}
#elif defined(VLK_FORM_freopen)
// `freopen` closes what `stdin` held and reuses that same stream object, so there is no new `FILE`
// to close afterwards.
int probe(const char* path, int, void*) { return std::freopen(path, "r", stdin) != nullptr ? 0 : 1; }
#elif defined(VLK_FORM_fdopen)
int probe(const char*, int fd, void*) {
  // The stream takes over the descriptor: `fclose` closes `fd` too. No path is involved in this
  // form.
  std::FILE* file = ::fdopen(fd, "w");
  return file != nullptr ? std::fclose(file) : 1;
}
#elif defined(VLK_FORM_open)
int probe(const char* path, int, void*) { return ::open(path, O_RDONLY); }
#elif defined(VLK_FORM_open_creating)
// The third argument is read only because the flags hold `O_CREAT`; it gives the new file's mode
// before the process umask is applied.
int probe(const char* path, int, void*) { return ::open(path, O_CREAT | O_WRONLY, 0644); }
#elif defined(VLK_FORM_openat)
// A relative path is looked up from the folder open as `fd`; an absolute one ignores `fd`.
int probe(const char* path, int fd, void*) { return ::openat(fd, path, O_RDONLY); }
#elif defined(VLK_FORM_creat)
int probe(const char* path, int, void*) { return ::creat(path, 0644); }
#elif defined(VLK_FORM_mkstemp)
int probe(const char*, int, void*) {
  // The name must be a writable array that ends in six X characters, because the call replaces
  // them in place. A pointer to a string literal would not do.
  char name[] = "/tmp/probe-XXXXXX";
  return ::mkstemp(name);
}
#elif defined(VLK_FORM_tmpfile)
int probe(const char*, int, void*) {
  // No name appears here at all, yet a file is created; it goes away when the stream is closed.
  std::FILE* file = std::tmpfile();
  return file != nullptr ? std::fclose(file) : 1;
}
#elif defined(VLK_FORM_mkfifo)
int probe(const char* path, int, void*) { return ::mkfifo(path, 0600); }
#elif defined(VLK_FORM_rename)
int probe(const char* path, int, void*) { return ::rename(path, "other"); }
#elif defined(VLK_FORM_std_rename)
// `<cstdio>` brings the C function into `std`, so this spelling and `::rename` lead to one and the
// same symbol.
int probe(const char* path, int, void*) { return std::rename(path, "other"); }
#elif defined(VLK_FORM_renameat)
int probe(const char* path, int fd, void*) { return ::renameat(fd, path, fd, "other"); }
#elif defined(VLK_FORM_renameat2)
// With `RENAME_NOREPLACE` the call fails if "other" exists, where a plain rename would replace it.
int probe(const char* path, int fd, void*) { return ::renameat2(fd, path, fd, "other", RENAME_NOREPLACE); }
#elif defined(VLK_FORM_unlink)
int probe(const char* path, int, void*) { return ::unlink(path); }
#elif defined(VLK_FORM_unlinkat)
int probe(const char* path, int fd, void*) { return ::unlinkat(fd, path, 0); }
#elif defined(VLK_FORM_remove)
// This is the one-argument C function, which removes a file or an empty folder. It shares its name
// with the algorithm over ranges and with `std::filesystem::remove`, so the name alone does not
// tell which is meant.
int probe(const char* path, int, void*) { return std::remove(path); }
#elif defined(VLK_FORM_rmdir)
int probe(const char* path, int, void*) { return ::rmdir(path); }
#elif defined(VLK_FORM_mkdir)
int probe(const char* path, int, void*) { return ::mkdir(path, 0700); }
#elif defined(VLK_FORM_mkdirat)
int probe(const char* path, int fd, void*) { return ::mkdirat(fd, path, 0700); }
#elif defined(VLK_FORM_link)
int probe(const char* path, int, void*) { return ::link(path, "other"); }
#elif defined(VLK_FORM_symlink)
int probe(const char* path, int, void*) { return ::symlink(path, "other"); }
#elif defined(VLK_FORM_truncate)
int probe(const char* path, int, void*) { return ::truncate(path, 0); }
#elif defined(VLK_FORM_ftruncate)
int probe(const char*, int fd, void*) { return ::ftruncate(fd, 0); }
#elif defined(VLK_FORM_chmod)
int probe(const char* path, int, void*) { return ::chmod(path, 0600); }
#elif defined(VLK_FORM_fchmod)
int probe(const char*, int fd, void*) { return ::fchmod(fd, 0600); }
#elif defined(VLK_FORM_write)
// Here `path` is only a source of bytes and `fd` is the target: the first character of the text is
// written, or its terminator if the text is empty.
int probe(const char* path, int fd, void*) { return static_cast<int>(::write(fd, path, 1)); }
#elif defined(VLK_FORM_pwrite)
int probe(const char* path, int fd, void*) { return static_cast<int>(::pwrite(fd, path, 1, 0)); }
#elif defined(VLK_FORM_fsync)
int probe(const char*, int fd, void*) { return ::fsync(fd); }
#elif defined(VLK_FORM_fdatasync)
int probe(const char*, int fd, void*) { return ::fdatasync(fd); }
#elif defined(VLK_FORM_opendir)
int probe(const char* path, int, void*) {
  DIR* dir = ::opendir(path);
  return dir != nullptr ? ::closedir(dir) : 1;
}
#elif defined(VLK_FORM_fdopendir)
int probe(const char*, int fd, void*) {
  // On success the folder stream owns the descriptor, so `closedir` closes `fd` as well.
  DIR* dir = ::fdopendir(fd);
  return dir != nullptr ? ::closedir(dir) : 1;
}
#elif defined(VLK_FORM_readdir)
// `handle` has to be an open `DIR*`. Null comes back at the end of the folder as well as on an
// error, so 1 covers both.
int probe(const char*, int, void* handle) { return ::readdir(static_cast<DIR*>(handle)) != nullptr ? 0 : 1; }
#elif defined(VLK_FORM_stat)
int probe(const char* path, int, void*) {
  // The word `struct` is required, since `stat` is also the name of the function and would hide
  // the type.
  struct stat info {};
  return ::stat(path, &info);
}
#elif defined(VLK_FORM_lstat)
int probe(const char* path, int, void*) {
  struct stat info {};
  return ::lstat(path, &info);
}
#elif defined(VLK_FORM_access)
int probe(const char* path, int, void*) { return ::access(path, W_OK); }
#elif defined(VLK_FORM_kill)
// The integer argument serves as a process id here. Signal 0 delivers nothing and only checks
// whether the process exists and may be signalled.
int probe(const char*, int fd, void*) { return ::kill(fd, 0); }
#elif defined(VLK_FORM_system)
int probe(const char* path, int, void*) { return std::system(path); }
#elif defined(VLK_FORM_popen)
int probe(const char* path, int, void*) {
  // The text is run by a shell as a command line, and `pclose` waits for that command and returns
  // its status.
  std::FILE* pipe = ::popen(path, "r");
  return pipe != nullptr ? ::pclose(pipe) : 1;
}
#elif defined(VLK_FORM_execv)
int probe(const char* path, int, void*) {
  // The list holds only the terminating null that the call requires. `execv` returns only when it
  // fails, so a result is always -1.
  char* const argv[] = {nullptr};
  return ::execv(path, argv);
}
#elif defined(VLK_FORM_posix_spawn)
int probe(const char* path, int, void*) {
  pid_t pid = 0;
  char* const argv[] = {nullptr};
  // Unlike `execv`, this returns in the calling process: 0 on success, otherwise the error number
  // itself and not -1.
  return ::posix_spawn(&pid, path, nullptr, nullptr, argv, nullptr);
}
#elif defined(VLK_FORM_macro)
// A call inside a macro is a call where the macro is used.
#define VLK_PROBE_DROP(p) ::unlink(p)
// After preprocessing, this body is the same call as in the unlink form.
int probe(const char* path, int, void*) { return VLK_PROBE_DROP(path); }
#elif defined(VLK_FORM_function_pointer)
// A function handed on as a pointer, to be called elsewhere: its address is taken here.
int probe(const char*, int, void* handle) {
  *static_cast<int (**)(const char*)>(handle) = &::unlink;
  // Nothing has been unlinked at this point. `handle` must point to a writable slot for a function
  // pointer, and the object refers to `unlink` merely because its address was stored there.
  return 0;
}
#elif defined(VLK_FORM_raw_system_call)
// A system call through `syscall` could be any: the reference alone is a finding.
int probe(const char* path, int, void*) { return static_cast<int>(::syscall(SYS_unlink, path)); }
#elif defined(VLK_FORM_dlsym)
// A function found by name at run time could be any.
int probe(const char*, int, void* handle) { return ::dlsym(handle, "unlink") != nullptr ? 0 : 1; }
#elif defined(VLK_FORM_fs_rename)
int probe(const char* path, int, void*) {
  // This overload reports failure by throwing, so the 0 below is reached only after a rename that
  // worked.
  std::filesystem::rename(path, "other");
  return 0;
}
#elif defined(VLK_FORM_fs_remove)
// A missing entry is not an error for this function: it returns false, which gives 1 here. Real
// errors throw.
int probe(const char* path, int, void*) { return fs::remove(path) ? 0 : 1; }
#elif defined(VLK_FORM_fs_remove_all)
int probe(const char* path, int, void*) {
  std::error_code ec;
  // The count includes the folder itself: a folder with two files gives 3. On an error the library
  // returns the largest unsigned value, which the cast turns into -1.
  return static_cast<int>(fs::remove_all(path, ec));
}
#elif defined(VLK_FORM_fs_create_directory)
int probe(const char* path, int, void*) { return fs::create_directory(path) ? 0 : 1; }
#elif defined(VLK_FORM_fs_create_directories)
// The first argument must be an `fs::path` for the unqualified call below to compile. A `const
// char*` has no namespace to search, and `std::error_code` adds only `std`, not `std::filesystem`.
int probe(const char* path, int, void*) {
  std::error_code ec;
  // Found through the argument's namespace, without a qualifier.
  return create_directories(fs::path(path), ec) ? 0 : 1;
}
#elif defined(VLK_FORM_fs_create_hard_link)
int probe(const char* path, int, void*) {
  fs::create_hard_link(path, "other");
  return 0;
}
#elif defined(VLK_FORM_fs_create_symlink)
int probe(const char* path, int, void*) {
  fs::create_symlink(path, "other");
  return 0;
}
#elif defined(VLK_FORM_fs_create_directory_symlink)
int probe(const char* path, int, void*) {
  // On POSIX systems this does the same as `create_symlink`, but it is a function with its own
  // symbol.
  fs::create_directory_symlink(path, "other");
  return 0;
}
#elif defined(VLK_FORM_fs_copy)
int probe(const char* path, int, void*) {
  fs::copy(path, "other");
  return 0;
}
#elif defined(VLK_FORM_fs_copy_file)
int probe(const char* path, int, void*) {
  std::error_code ec;
  // By default an existing "other" is an error, so the result is 1 and "other" keeps its content.
  return fs::copy_file(path, "other", ec) ? 0 : 1;
}
#elif defined(VLK_FORM_fs_copy_symlink)
int probe(const char* path, int, void*) {
  fs::copy_symlink(path, "other");
  return 0;
}
#elif defined(VLK_FORM_fs_resize_file)
int probe(const char* path, int, void*) {
  fs::resize_file(path, 0);
  return 0;
}
#elif defined(VLK_FORM_fs_permissions)
int probe(const char* path, int, void*) {
  // Without an option the given bits replace the old ones: `owner_all` is 0700, so group and
  // others lose what they had.
  fs::permissions(path, fs::perms::owner_all);
  return 0;
}
#elif defined(VLK_FORM_fs_last_write_time_set)
int probe(const char* path, int, void*) {
  // The second argument selects the overload that sets the time; the one that reads it has a form
  // of its own further down. The time must come from the file clock, because a time point of
  // another clock does not convert.
  fs::last_write_time(path, fs::file_time_type::clock::now());
  return 0;
}
#elif defined(VLK_FORM_fs_directory_iterator)
int probe(const char* path, int, void*) {
  int count = 0;
  // "." and ".." are skipped by the iterator, so a folder with three entries gives 3. Reading
  // `entry.path()` gives the loop variable a use.
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) count += entry.path().empty() ? 0 : 1;
  return count;
}
#elif defined(VLK_FORM_fs_recursive_directory_iterator)
int probe(const char* path, int, void*) {
  std::error_code ec;
  fs::recursive_directory_iterator walk(path, ec);
  // A default-constructed iterator is the end. The walk equals it for an empty folder and also
  // after a failed open, so 0 covers both.
  return walk == fs::recursive_directory_iterator() ? 0 : 1;
}
#elif defined(VLK_FORM_fs_using_namespace)
int probe(const char* path, int, void*) {
  using namespace std::filesystem;
  // The argument must be a path object: with the `const char*` itself, the unqualified `remove`
  // below would pick the C function as the exact match.
  const fs::path p(path);
  return remove(p) ? 0 : 1;
}
#elif defined(VLK_FORM_fs_alias_in_header)
int probe(const char* path, int, void*) {
  // `disk` comes from alias.hpp. An alias adds no new entity, so the symbol is the same one that
  // `std::filesystem::rename` gives.
  disk::rename(path, "other");
  return 0;
}
#elif defined(VLK_FORM_sdl_io_from_file)
int probe(const char* path, int, void*) {
  SDL_IOStream* io = SDL_IOFromFile(path, "wb");
  // `&&` binds tighter than `?:`, so 0 needs both a successful open and a successful close, and a
  // null stream is not closed.
  return io != nullptr && SDL_CloseIO(io) ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_load_file)
int probe(const char* path, int, void*) {
  std::size_t size = 0;
  void* data = SDL_LoadFile(path, &size);
  // The buffer belongs to SDL's allocator and is released with `SDL_free`, which accepts the null
  // of a failed load.
  SDL_free(data);
  return static_cast<int>(size);
}
#elif defined(VLK_FORM_sdl_save_file)
int probe(const char* path, int, void*) { return SDL_SaveFile(path, path, 1) ? 0 : 1; }
#elif defined(VLK_FORM_sdl_create_directory)
int probe(const char* path, int, void*) { return SDL_CreateDirectory(path) ? 0 : 1; }
#elif defined(VLK_FORM_sdl_remove_path)
int probe(const char* path, int, void*) { return SDL_RemovePath(path) ? 0 : 1; }
#elif defined(VLK_FORM_sdl_rename_path)
int probe(const char* path, int, void*) { return SDL_RenamePath(path, "other") ? 0 : 1; }
#elif defined(VLK_FORM_sdl_copy_file)
int probe(const char* path, int, void*) { return SDL_CopyFile(path, "other") ? 0 : 1; }
#elif defined(VLK_FORM_sdl_enumerate_directory)
namespace {
// SDL calls this once per entry with the pointer passed to `SDL_EnumerateDirectory`.
// `SDL_ENUM_CONTINUE` asks for the next entry; the other results would end the walk early.
// `SDLCALL` keeps the calling convention that SDL expects.
SDL_EnumerationResult SDLCALL count(void* userdata, const char*, const char*) {
  ++*static_cast<int*>(userdata);
  return SDL_ENUM_CONTINUE;
}
}  // namespace
int probe(const char* path, int, void*) {
  int n = 0;
  // The call finishes before `n` is read, so the count is complete. -1 tells a failed walk from an
  // empty folder, which gives 0.
  return SDL_EnumerateDirectory(path, &count, &n) ? n : -1;
}
#elif defined(VLK_FORM_sdl_glob_directory)
int probe(const char* path, int, void*) {
  int n = 0;
  char** names = SDL_GlobDirectory(path, "*", 0, &n);
  // The array and its strings are one allocation, so a single `SDL_free` releases them all.
  SDL_free(names);
  return n;
}
#elif defined(VLK_FORM_sdl_get_path_info)
int probe(const char* path, int, void*) {
  SDL_PathInfo info{};
  return SDL_GetPathInfo(path, &info) ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_get_pref_path)
int probe(const char* path, int, void*) {
  // More than a question: SDL creates the folder if it is missing. The text stands in for both
  // organisation and application name, and the caller owns the returned string.
  char* folder = SDL_GetPrefPath(path, path);
  SDL_free(folder);
  return folder != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_load_bmp)
int probe(const char* path, int, void*) {
  SDL_Surface* surface = SDL_LoadBMP(path);
  SDL_DestroySurface(surface);
  return surface != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_save_bmp)
int probe(const char* path, int, void* handle) { return SDL_SaveBMP(static_cast<SDL_Surface*>(handle), path) ? 0 : 1; }
#elif defined(VLK_FORM_sdl_load_wav)
int probe(const char* path, int, void*) {
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 size = 0;
  const bool loaded = SDL_LoadWAV(path, &spec, &data, &size);
  SDL_free(data);
  return loaded ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_open_file_storage)
int probe(const char* path, int, void*) {
  SDL_Storage* storage = SDL_OpenFileStorage(path);
  return storage != nullptr && SDL_CloseStorage(storage) ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_create_process)
int probe(const char* path, int, void*) {
  // The program comes first and a null ends the list, as SDL requires. `false` below asks for no
  // pipes to the new process.
  const char* argv[] = {path, nullptr};
  SDL_Process* process = SDL_CreateProcess(argv, false);
  // This releases SDL's handle only; the started program goes on running.
  SDL_DestroyProcess(process);
  return process != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_mkostemp)
int probe(const char*, int, void*) {
  char name[] = "/tmp/probe-XXXXXX";
  return ::mkostemp(name, O_CLOEXEC);
}
#elif defined(VLK_FORM_mkdtemp)
int probe(const char*, int, void*) {
  char name[] = "/tmp/probe-XXXXXX";
  // A folder is made instead of a file. The result is the address of `name` itself, now filled in,
  // or null on failure.
  return ::mkdtemp(name) != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_mknod)
// The type bits `S_IFIFO` make this a named pipe, as in the mkfifo form, and the device number is
// then ignored.
int probe(const char* path, int, void*) { return ::mknod(path, S_IFIFO | 0600, 0); }
#elif defined(VLK_FORM_linkat)
int probe(const char* path, int fd, void*) { return ::linkat(fd, path, fd, "other", 0); }
#elif defined(VLK_FORM_symlinkat)
// The first argument is the text stored in the link, not looked up from `fd`; only the new name
// "other" is relative to that folder.
int probe(const char* path, int fd, void*) { return ::symlinkat(path, fd, "other"); }
#elif defined(VLK_FORM_posix_fallocate)
// The file grows to 4096 bytes if it was shorter. An error comes back as the error number, not as
// -1.
int probe(const char*, int fd, void*) { return ::posix_fallocate(fd, 0, 4096); }
#elif defined(VLK_FORM_fchmodat)
int probe(const char* path, int fd, void*) { return ::fchmodat(fd, path, 0600, 0); }
#elif defined(VLK_FORM_chown)
int probe(const char* path, int, void*) { return ::chown(path, 0, 0); }
#elif defined(VLK_FORM_utimensat)
// A null instead of times sets both the access and the modification time to now.
int probe(const char* path, int fd, void*) { return ::utimensat(fd, path, nullptr, 0); }
#elif defined(VLK_FORM_utimes)
int probe(const char* path, int, void*) { return ::utimes(path, nullptr); }
#elif defined(VLK_FORM_scandir)
int probe(const char* path, int, void*) {
  dirent** names = nullptr;
  const int n = ::scandir(path, &names, nullptr, nullptr);
  // Each entry and the array itself come from `malloc` and are freed separately. On failure `n` is
  // -1, so the loop does not run and `names` is still null, which `free` accepts. An empty folder
  // gives 2, for "." and "..".
  for (int i = 0; i < n; ++i) std::free(names[i]);
  std::free(names);
  return n;
}
#elif defined(VLK_FORM_nftw)
namespace {
// Returning 0 keeps the walk going; any other value would stop it and become the result of `nftw`.
int visit(const char*, const struct stat*, int, FTW*) { return 0; }
}  // namespace
// At most 8 folders are held open at once, and `FTW_PHYS` reports links without following them.
int probe(const char* path, int, void*) { return ::nftw(path, &visit, 8, FTW_PHYS); }
#elif defined(VLK_FORM_glob)
int probe(const char* path, int, void*) {
  glob_t found{};
  const int result = ::glob(path, 0, nullptr, &found);
  ::globfree(&found);
  return result;
}
#elif defined(VLK_FORM_writev)
int probe(const char* path, int fd, void*) {
  // `iov_base` is not const because the same struct serves for reading too. Writing only reads
  // through it, so the text is not changed by the cast.
  iovec piece{const_cast<char*>(path), 1};
  return static_cast<int>(::writev(fd, &piece, 1));
}
#elif defined(VLK_FORM_sync_file_range)
// A length of 0 means up to the end of the file. This flag starts the write-out and does not wait
// for it.
int probe(const char*, int fd, void*) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
#elif defined(VLK_FORM_fstatat)
int probe(const char* path, int fd, void*) {
  struct stat info {};
  return ::fstatat(fd, path, &info, AT_SYMLINK_NOFOLLOW);
}
#elif defined(VLK_FORM_faccessat)
int probe(const char* path, int fd, void*) { return ::faccessat(fd, path, W_OK, 0); }
#elif defined(VLK_FORM_statx)
int probe(const char* path, int fd, void*) {
  struct statx info {};
  return ::statx(fd, path, 0, STATX_SIZE, &info);
}
#elif defined(VLK_FORM_execvp)
int probe(const char* path, int, void*) {
  char* const argv[] = {nullptr};
  // Unlike `execv`, a name without a slash is searched for in the folders of `PATH`.
  return ::execvp(path, argv);
}
#elif defined(VLK_FORM_posix_spawnp)
int probe(const char* path, int, void*) {
  pid_t pid = 0;
  char* const argv[] = {nullptr};
  return ::posix_spawnp(&pid, path, nullptr, nullptr, argv, nullptr);
}
#elif defined(VLK_FORM_dlopen)
// Loading does more than read the file: the library's initialisers run before `dlopen` returns.
int probe(const char* path, int, void*) { return ::dlopen(path, RTLD_NOW) != nullptr ? 0 : 1; }
#elif defined(VLK_FORM_sdl_open_user_storage)
int probe(const char* path, int, void*) {
  SDL_Storage* storage = SDL_OpenUserStorage(path, path, 0);
  return storage != nullptr && SDL_CloseStorage(storage) ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_open_title_storage)
int probe(const char* path, int, void*) {
  SDL_Storage* storage = SDL_OpenTitleStorage(path, 0);
  return storage != nullptr && SDL_CloseStorage(storage) ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_create_process_with_properties)
int probe(const char*, int, void*) {
  SDL_Process* process = SDL_CreateProcessWithProperties(0);
  SDL_DestroyProcess(process);
  return process != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_allowed_forms)
// What the product does everywhere without a file: strings and string streams, containers, paths
// as text, threads and locks, the clock, the terminal.
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
int probe(const char* path, int fd, void*) {
  std::string text(path);
  text += std::to_string(fd);
  std::ostringstream out;
  out << text << ' ' << 1.5;
  std::map<std::string, std::vector<int>> table;
  table[out.str()].push_back(static_cast<int>(std::strlen(path)));
  // Path arithmetic works on text and does not touch the disk. With "a/b" and 3, `text` is "a/b3"
  // and `joined` is "a/b3/child.txt"; its parent ends in "b3", so `folder` is true.
  const fs::path joined = fs::path(text) / "child.txt";
  const bool folder = joined.parent_path().has_filename();
  std::mutex lock;
  int total = 0;
  // The worker holds references to the locals here, so the join has to come before they are read
  // again or go out of scope.
  std::thread worker([&] {
    const std::lock_guard guard(lock);
    total += static_cast<int>(table.size());
  });
  worker.join();
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // The stream is already open, so this output opens nothing.
  std::fputs(joined.filename().c_str(), stderr);
  return total + (folder ? 1 : 0) + static_cast<int>(now % 2);
}
#elif defined(VLK_FORM_basic_file_open)
int probe(const char* path, int, void*) {
  // The libstdc++ class underneath `std::filebuf`, used directly, so none of the public stream
  // types appears.
  std::__basic_file<char> file;
  return file.open(path, std::ios::in, 0644) != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_open_by_handle_at)
int probe(const char*, int fd, void* handle) {
  // The file is named by an opaque handle instead of a path; `fd` only tells which mounted file
  // system it belongs to.
  return ::open_by_handle_at(fd, static_cast<file_handle*>(handle), O_RDONLY);
}
#elif defined(VLK_FORM_shm_open)
#include <sys/mman.h>
int probe(const char* path, int, void*) { return ::shm_open(path, O_CREAT | O_RDWR, 0600); }
#elif defined(VLK_FORM_mq_open)
#include <mqueue.h>
int probe(const char* path, int, void*) { return static_cast<int>(::mq_open(path, O_CREAT | O_RDWR, 0600, nullptr)); }
#elif defined(VLK_FORM_bind_file_socket)
#include <sys/socket.h>
#include <sys/un.h>
#include <cstring>
// A socket bound to a name makes a file of that name.
int probe(const char* path, int fd, void*) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds keeps the last zero from the initialisation, so the
  // name stays terminated. On Linux the array has 108 bytes, and a text longer than 107 characters
  // is cut.
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}
#elif defined(VLK_FORM_futimens)
int probe(const char*, int fd, void*) { return ::futimens(fd, nullptr); }
#elif defined(VLK_FORM_futimes)
int probe(const char*, int fd, void*) { return ::futimes(fd, nullptr); }
#elif defined(VLK_FORM_setxattr)
#include <sys/xattr.h>
// Linux requires a namespace prefix such as "user." in the attribute name. The value is one byte
// of the text, and flags of 0 create or replace the attribute.
int probe(const char* path, int, void*) { return ::setxattr(path, "user.probe", path, 1, 0); }
#elif defined(VLK_FORM_fsetxattr)
#include <sys/xattr.h>
int probe(const char* path, int fd, void*) { return ::fsetxattr(fd, "user.probe", path, 1, 0); }
#elif defined(VLK_FORM_removexattr)
#include <sys/xattr.h>
int probe(const char* path, int, void*) { return ::removexattr(path, "user.probe"); }
#elif defined(VLK_FORM_pwritev64v2)
int probe(const char* path, int fd, void*) {
  iovec piece{const_cast<char*>(path), 1};
  return static_cast<int>(::pwritev64v2(fd, &piece, 1, 0, 0));
}
#elif defined(VLK_FORM_aio_write64)
#include <aio.h>
int probe(const char* path, int fd, void*) {
  struct aiocb64 request {};
  request.aio_fildes = fd;
  request.aio_buf = const_cast<char*>(path);
  request.aio_nbytes = 1;
  // A result of 0 means that the request was queued, not that the byte has been written.
  return ::aio_write64(&request);
}
#elif defined(VLK_FORM_dprintf)
// The "%s" keeps the text as data: a percent sign in it is not read as a format.
int probe(const char* path, int fd, void*) { return ::dprintf(fd, "%s", path); }
#elif defined(VLK_FORM_copy_file_range)
int probe(const char*, int fd, void*) {
  // The source comes first: with `fd` 5, one byte goes from 5 to 6. Null offsets use and advance
  // each file's own position.
  return static_cast<int>(::copy_file_range(fd, nullptr, fd + 1, nullptr, 1, 0));
}
#elif defined(VLK_FORM_sendfile)
#include <sys/sendfile.h>
// The target comes first here, the reverse of `copy_file_range`: with `fd` 5, the byte goes from 6
// to 5.
int probe(const char*, int fd, void*) { return static_cast<int>(::sendfile(fd, fd + 1, nullptr, 1)); }
#elif defined(VLK_FORM_splice)
// One of the two descriptors must be a pipe, or the call fails.
int probe(const char*, int fd, void*) { return static_cast<int>(::splice(fd, nullptr, fd + 1, nullptr, 1, 0)); }
#elif defined(VLK_FORM_ioctl_ficlone)
#include <linux/fs.h>
#include <sys/ioctl.h>
// A clone of a file's blocks into another: a copy without a write.
int probe(const char*, int fd, void*) { return ::ioctl(fd, FICLONE, fd + 1); }
#elif defined(VLK_FORM_mmap_shared_writable)
#include <sys/mman.h>
int probe(const char*, int fd, void*) {
  // `MAP_SHARED` is what carries the store below into the file without any write call; with a
  // private mapping it would stay in this process.
  void* bytes = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // Failure is the special value `MAP_FAILED`, not null, so a null test would miss it.
  if (bytes == MAP_FAILED) return 1;
  static_cast<char*>(bytes)[0] = 'x';
  return ::munmap(bytes, 4096);
}
#elif defined(VLK_FORM_sync)
int probe(const char*, int, void*) {
  ::sync();
  return 0;
}
#elif defined(VLK_FORM_syncfs)
int probe(const char*, int fd, void*) { return ::syncfs(fd); }
#elif defined(VLK_FORM_readdir64_r)
int probe(const char*, int, void* handle) {
  dirent64 entry{};
  dirent64* result = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // glibc marks this function as deprecated, hence the warning switched off around this one call.
  // It returns 0 at the end of the folder too, and then `result` is null.
  return ::readdir64_r(static_cast<DIR*>(handle), &entry, &result);
#pragma GCC diagnostic pop
}
#elif defined(VLK_FORM_fts64_open)
#include <fts.h>
int probe(const char* path, int, void*) {
  char* const roots[] = {const_cast<char*>(path), nullptr};
  FTS64* walk = ::fts64_open(roots, FTS_PHYSICAL, nullptr);
  return walk != nullptr ? ::fts64_close(walk) : 1;
}
#elif defined(VLK_FORM_path_queries)
// Questions about a path go through the layer's one look, with the folder's rule for links.
int probe(const char* path, int, void*) {
  std::error_code ec;
  // In libstdc++ these three are thin inline wrappers around one status query, and the link test
  // below uses another that does not follow links.
  const bool there = fs::exists(path, ec) || fs::is_directory(path, ec) || fs::is_regular_file(path, ec);
  const bool linked = fs::is_symlink(path, ec);
  // A link to an existing file of odd size gives 1 + 2 + 1 = 4. For a missing path `file_size`
  // returns the largest unsigned value, which is odd, so the sum is 1 and not 0.
  return (there ? 1 : 0) + (linked ? 2 : 0) + static_cast<int>(fs::file_size(path, ec) % 2);
}
#elif defined(VLK_FORM_fs_canonical)
// A path with its links followed is the layer's resolved_path, each entry looked at in turn.
int probe(const char* path, int, void*) {
  std::error_code ec;
  // Every part of the path must exist. On an error the library returns an empty path, so the size
  // is 0.
  return static_cast<int>(fs::canonical(path, ec).native().size());
}
#elif defined(VLK_FORM_fs_weakly_canonical)
int probe(const char* path, int, void*) {
  std::error_code ec;
  // Here the tail of the path may be missing: the existing front is resolved and the rest is
  // appended as text.
  return static_cast<int>(fs::weakly_canonical(path, ec).native().size());
}
#elif defined(VLK_FORM_fs_equivalent)
// Whether two paths name one entry is the layer's same_entry, with the folder's rule for links.
int probe(const char* path, int, void*) {
  std::error_code ec;
  // Entries are compared by identity on the disk, not by spelling, so both paths have to be looked
  // up.
  return fs::equivalent(path, fs::path(path) / "..", ec) ? 1 : 0;
}
#elif defined(VLK_FORM_fs_last_write_time_get)
// An entry's time is one answer of the layer's look, with the rest of what it says of that entry.
int probe(const char* path, int, void*) {
  std::error_code ec;
  // The remainder can be -1, because the file clock in libstdc++ counts from a point in the future
  // and today's times are negative.
  return static_cast<int>(fs::last_write_time(path, ec).time_since_epoch().count() % 2);
}
#elif defined(VLK_FORM_fs_is_empty)
// A folder's entries are the layer's list.
int probe(const char* path, int, void*) {
  std::error_code ec;
  return fs::is_empty(path, ec) ? 1 : 0;
}
#elif defined(VLK_FORM_fs_read_symlink)
// Where a link leads is the layer's link_target.
int probe(const char* path, int, void*) {
  std::error_code ec;
  // Only one step is followed, and a relative target comes back as it is stored in the link.
  return static_cast<int>(fs::read_symlink(path, ec).native().size());
}
#elif defined(VLK_FORM_fs_temp_directory_path)
// The temporary folder is asked of the environment, and whether it is a folder of the layer's look.
int probe(const char*, int, void*) {
  std::error_code ec;
  return static_cast<int>(fs::temp_directory_path(ec).native().size());
}
#elif defined(VLK_FORM_wordexp)
#include <wordexp.h>
// Word expansion may run a command and reads folders for its patterns.
int probe(const char* path, int, void*) {
  wordexp_t words{};
  const int result = ::wordexp(path, &words, 0);
  ::wordfree(&words);
  return result;
}
#elif defined(VLK_FORM_execveat)
int probe(const char* path, int fd, void*) {
  char* const argv[] = {nullptr};
  // The same null-only array serves as arguments and as environment, so the new program would get
  // neither.
  return ::execveat(fd, path, argv, argv, 0);
}
#elif defined(VLK_FORM_weak_reference)
// A weak reference leaves the name as well ("w" where a strong one leaves "U").
extern "C" int unlink(const char*) noexcept __attribute__((weak));
// A weak symbol that nothing defines has a null address, so the address is tested before the call.
int probe(const char* path, int, void*) { return &::unlink != nullptr ? ::unlink(path) : 1; }
#elif defined(VLK_FORM_syscall_by_number)
// The number of unlink, with no name in the source to read.
int probe(const char* path, int, void*) { return static_cast<int>(::syscall(87, path)); }
#elif defined(VLK_FORM_syscall_in_header)
#include "raw_call.hpp"
// raw_call.hpp is included in this block alone, so that its code reaches no other object.
int probe(const char* path, int, void*) { return static_cast<int>(drop_entry(path)); }
#elif defined(VLK_FORM_inline_system_call)
// The instruction itself, written inline: no symbol at all.
int probe(const char* path, int, void*) {
  // One register carries the call number in and the result out, which is why `result` starts as 87
  // and is bound with "+a". The path goes in rdi, as the x86-64 convention demands.
  long result = 87;
  // The kernel overwrites rcx and r11, and "memory" tells the compiler that the text must be in
  // place before the instruction. Errors come back as negative numbers, such as -2 for a missing
  // entry, and `errno` is not set.
  asm volatile("syscall" : "+a"(result) : "D"(path) : "rcx", "r11", "memory");
  return static_cast<int>(result);
}
#elif defined(VLK_FORM_fs_current_path_set)
int probe(const char* path, int, void*) {
  std::error_code ec;
  // Given a path, this overload changes the working folder of the whole process, and with it what
  // each relative path means.
  fs::current_path(path, ec);
  return ec ? 1 : 0;
}
#elif defined(VLK_FORM_sdl_async_io_from_file)
int probe(const char* path, int, void*) {
  SDL_AsyncIO* io = SDL_AsyncIOFromFile(path, "w");
  return io != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_sdl_load_object)
int probe(const char* path, int, void*) {
  // As with `dlopen`, code of the loaded library can run during this call.
  SDL_SharedObject* object = SDL_LoadObject(path);
  SDL_UnloadObject(object);
  return object != nullptr ? 0 : 1;
}
#elif defined(VLK_FORM_fmt_output_file)
#include <fmt/os.h>
int probe(const char* path, int, void*) {
  // The file is opened inside the fmt library, and a failure throws. Output is buffered and is
  // written out at the latest when `out` is destroyed.
  auto out = fmt::output_file(path);
  out.print("{}", 1);
  return 0;
}
#elif defined(VLK_FORM_bio_new_file)
#include <openssl/bio.h>
int probe(const char* path, int, void*) {
  BIO* file = BIO_new_file(path, "w");
  return file != nullptr ? BIO_free(file) : 1;
}
#elif defined(VLK_FORM_im_file_open)
#include <imgui.h>
#include <imgui_internal.h>
int probe(const char* path, int, void*) {
  ImFileHandle file = ImFileOpen(path, "wb");
  return file != nullptr && ImFileClose(file) ? 0 : 1;
}
#elif defined(VLK_FORM_save_ini_settings_to_disk)
#include <imgui.h>
int probe(const char* path, int, void*) {
  // There is no result to check, and a current ImGui context must exist, since its settings are
  // what is written.
  ImGui::SaveIniSettingsToDisk(path);
  return 0;
}
#elif defined(VLK_FORM_lual_loadfilex)
#include <lauxlib.h>
int probe(const char* path, int, void* handle) {
  // `handle` must be a Lua state. The file is read and compiled but not run, leaving the function
  // or an error message on the stack; a null mode admits both text and binary chunks.
  return luaL_loadfilex(static_cast<lua_State*>(handle), path, nullptr);
}
#else
#error "no probe form chosen"
#endif
