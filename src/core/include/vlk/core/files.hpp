#pragma once
// The one place that opens, writes, replaces and walks files from outside the program. Every
// module reads and writes outside files through these functions, so the edge cases are handled
// once:
// - nothing blocks: a FIFO, device or socket is refused (or, for a path the user named, opened
//   without waiting), never opened in a way that waits for a peer;
// - nothing is half written: a file is staged beside its target, synced and renamed over it; a
//   folder is staged beside its target, synced and exchanged with it, and the old one stays whole
//   until the new one is in place;
// - nothing is left behind for ever: staging names carry the writer's process id and start time,
//   so a later run can tell a dead writer's leftovers from a live writer's work even when the
//   process id has been given to another program since;
// - every failure says why, in the system's words ("No space left on device", "File too large")
//   or in the layer's own ("a FIFO, not a regular file").
// A call fails in one of two ways: it throws FileError, or, in its try_ form (for a caller that
// goes on after a failure), returns a Result holding the FileError that it would have thrown.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vlk::files {

// What a function does when the last component of its path is a symbolic link.
enum class Links : std::uint8_t {
  // A path the user named (an --out file, an export): like cp, the file at the end of the links
  // is read or replaced in its own folder and the links stay. A link to nothing is refused.
  follow,
  // A file in the program's own folders (saves, settings, the data folder): a link there is
  // refused, never followed, so nothing outside the folder is touched.
  refuse,
};

// The error of every function of this layer: the path, what failed (`action`: "cannot open",
// "cannot remove"), the errno value (`code`) and why, as a sentence (`reason`). Its text is
// "{path}: {action}: {reason}" (or "{path}: {reason}" without an action); `reason` is the
// system's text for `code`, or the layer's own for a refusal (then `code` is 0 or the errno that
// the refusal stands for).
class FileError : public std::runtime_error {
 public:
  FileError(const std::filesystem::path& path, std::string_view action, std::string reason, int code = 0);

  const std::filesystem::path& path() const noexcept { return path_; }
  const std::string& action() const noexcept { return action_; }
  const std::string& reason() const noexcept { return reason_; }
  int code() const noexcept { return code_; }
  // Nothing is there (ENOENT): for a reader that gives a missing file a meaning of its own.
  bool missing() const noexcept;

 private:
  std::filesystem::path path_;
  std::string action_;
  std::string reason_;
  int code_ = 0;
};

// What a try_ function gives: its value, or the FileError that the function without try_ throws.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value is a result
  Result(FileError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: so is a failure

  explicit operator bool() const noexcept { return state_.index() == 0; }
  // The value; only when there is one.
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // The value, or the failure thrown.
  T& value() & {
    if (!*this) throw error();
    return **this;
  }
  // The failure; only when there is one.
  const FileError& error() const { return std::get<1>(state_); }
  // The call failed because nothing is there (FileError::missing).
  bool missing() const noexcept { return state_.index() == 1 && std::get<1>(state_).missing(); }

 private:
  std::variant<T, FileError> state_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(FileError error) : error_(std::move(error)) {}  // NOLINT: a failure is a result

  explicit operator bool() const noexcept { return !error_; }
  void value() const {
    if (error_) throw *error_;
  }
  const FileError& error() const { return *error_; }
  bool missing() const noexcept { return error_ && error_->missing(); }

 private:
  std::optional<FileError> error_;
};

// The system's text for an errno value ("No space left on device").
std::string system_reason(int code);

// The path as the player knows it, for messages: a path in or below the staging folder of a
// FolderReplacer that is still being written is given with its target in the staging folder's
// place (".SAV01.new-<stamp>-0/AV.DAT" is "SAV01/AV.DAT"), so that a message names the slot, map
// or bundle rather than the hidden folder. Any other path is returned as it is. FileError's text
// and log::path_str show paths this way.
std::filesystem::path shown_path(const std::filesystem::path& path);

// What kind of entry a file system object is.
enum class Kind : std::uint8_t { missing, regular, folder, link, fifo, socket, device, other };

Kind kind_of_mode(mode_t mode) noexcept;

// One look at the entry at a path: one answer of the system (statx; two for a followed link, the
// link's and its end's), so that everything it gives belongs to one entry, also what this process
// may do with it, which is judged from that answer's mode and owner.
struct PathInfo {
  // The entry itself (Links::refuse: a link is a link), or with Links::follow what a link in the
  // last component names, through every further link: `missing` for a link to nothing.
  Kind kind = Kind::missing;
  bool link = false;  // the entry is a symbolic link (with either rule)
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, in nanoseconds since the epoch
  std::int64_t ctime_ns = 0;  // status change time, likewise
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  mode_t mode = 0;  // the type and permission bits
  uid_t owner = 0;
  // Whether this process may write or execute it, judged as an open by its effective ids is:
  // the owner's, group's (the supplementary groups too) or others' bits, root's rules (any write,
  // an execution that some execute bit allows), no write to an immutable file. A read-only file
  // system or an access control list beyond the mode is told by the open itself. False for a
  // link that is not followed and for what is missing.
  bool may_write = false;
  bool may_execute = false;
};
// The entry at `path`. Nothing there (no such entry, or a file where a folder on the way should
// be) is an answer, kind `missing`; so is, with Links::follow, a link that leads nowhere. What
// keeps the system from telling throws FileError: "cannot look at it" (a folder on the way that
// may not be searched, a name too long) or, with Links::follow, "cannot follow the link" (a loop
// of links, a folder on the link's way that may not be searched), each with the system's reason.
PathInfo look_at(const std::filesystem::path& path, Links links = Links::refuse);
Result<PathInfo> try_look_at(const std::filesystem::path& path, Links links = Links::refuse);
// look_at(path, links).kind.
inline Kind kind_at(const std::filesystem::path& path, Links links = Links::refuse) { return look_at(path, links).kind; }

// Why an entry of this kind is not a regular file, for the layer's messages: "a FIFO, not a
// regular file", "a folder, not a regular file", "a socket, not a regular file", "a device, not a
// regular file", "a symbolic link", "missing".
std::string not_regular_reason(Kind kind);
// Whether the entry of a look at `path` can be read as a regular file (a regular file, or with
// Links::follow a link that ends at one). Throws FileError ("cannot read it as a file") with the
// kind's reason ("a symbolic link" for a link not followed), for a followed link with what it ends
// at ("a symbolic link to a FIFO, not a regular file", "a symbolic link to nothing"); its code is
// ENOENT for what is missing (a link to nothing too: FileError::missing), EISDIR for a folder and
// ELOOP for a link not followed.
void check_regular(const PathInfo& info, const std::filesystem::path& path);
Result<void> try_check_regular(const PathInfo& info, const std::filesystem::path& path);

// ---- questions about paths, each over look_at ----

// Whether `a` and `b` name one entry (the same device and inode), each looked at with `links`:
// one path spelt two ways or through links (Links::follow), or two hard links of one file. False
// when either is missing (with Links::follow also a link to nothing). Throws look_at's FileError.
bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b, Links links);
Result<bool> try_same_entry(const std::filesystem::path& a, const std::filesystem::path& b, Links links);

// The text of the symbolic link at `link` (where it leads, relative to the link's folder unless it
// is absolute), the link itself never followed. Throws FileError ("cannot read the link":
// "missing", "not a symbolic link" with EINVAL, or the system's reason).
std::filesystem::path link_target(const std::filesystem::path& link);
Result<std::filesystem::path> try_link_target(const std::filesystem::path& link);

// `path` made absolute (from the process's current folder) with every symbolic link on its way
// followed and every "." and ".." taken away, each entry looked at in turn, as far as its entries
// are there (a link to nothing is followed to the name it gives); from the first missing entry on
// (also below a file) the rest is added as written, lexically normal: where a file of that name
// would be made. Throws FileError ("cannot resolve it") when an
// entry on the way cannot be looked at or a link cannot be read (a folder that may not be
// searched), and with ELOOP after 40 links.
std::filesystem::path resolved_path(const std::filesystem::path& path);
Result<std::filesystem::path> try_resolved_path(const std::filesystem::path& path);

// ---- descriptors ----

// An open file descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept;
  void reset() noexcept;

 private:
  int fd_ = -1;
};

// ---- reading ----

// A regular file opened for reading: opened without waiting (a FIFO, device or folder in its
// place is refused with its reason) and, with Links::refuse, without following a link in the
// last component. Throws FileError ("cannot open": "missing", the kind's reason or the system's).
struct ReadableFile {
  Fd fd;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
ReadableFile open_for_reading(const std::filesystem::path& path, Links links = Links::follow);

// Reads up to `out.size()` bytes at `offset`; returns the count (less only at the end of the
// file). Throws FileError ("cannot read") with the system's reason.
std::size_t read_at(const ReadableFile& file, std::span<std::uint8_t> out, std::uint64_t offset,
                    const std::filesystem::path& shown);

// A regular file at `relative` ('/' between folders) below the folder `base`, opened component by
// component without following a link anywhere below `base` (a file swapped for a link after a
// walk is refused rather than followed); empty, "." and ".." components are refused. Throws
// FileError with the full path.
ReadableFile open_below(const std::filesystem::path& base, std::string_view relative);

// The whole of an opened file; a file larger than `limit` (or one that grows past it while read)
// is refused with its size. Throws FileError ("cannot read").
std::vector<std::uint8_t> read_all(const ReadableFile& file, std::uint64_t limit, const std::filesystem::path& shown);

// At most `count` bytes from the start of a regular file (fewer when it is shorter), opened as
// open_for_reading. For readers that refuse a file by what its first bytes show, or that take one
// byte more than their limit to tell a file that is too large. Throws FileError.
std::string read_start(const std::filesystem::path& path, std::uint64_t count, Links links = Links::follow);

// The whole file, at most `limit` bytes (a larger one is refused with its size): the layer's one
// reader of whole files, for a small file from outside (a sidecar, a settings file, a replay's
// description, a slot's picture). Throws FileError ("cannot open" with "missing", the kind's or
// the system's reason, "cannot read" with "<n> bytes, more than <limit>" or the system's); the
// try_ form throws std::bad_alloc only when memory for `limit` bytes cannot be had.
std::string read_file(const std::filesystem::path& path, std::uint64_t limit, Links links = Links::follow);
Result<std::string> try_read_file(const std::filesystem::path& path, std::uint64_t limit, Links links = Links::follow);

// The most bytes of a script of steps that the programs read (a game script, an editor script, a
// map edit script): one is written by hand or made by a tool, and each of its bytes takes far
// more memory once its steps are parsed, so a larger file is refused with its size.
inline constexpr std::uint64_t kScriptFileLimit = 8 * 1024 * 1024;

// ---- writing files ----

// A file written in pieces: the pieces go to a temporary file beside the target, and `commit`
// syncs it and renames it over the target, so the target holds either its earlier content or all
// of the new bytes, never a part. A replaced file keeps its permission bits. A replacer destroyed
// without `commit` removes its temporary file; so does SIGINT, SIGTERM or SIGHUP ending the
// program meanwhile, and the temporary files that killed writers left beside the target go when
// a new one is made there. In the target's place:
// - a regular file or nothing: replaced as above;
// - a link: refused with Links::refuse; with Links::follow the file it names is replaced in its
//   own folder;
// - a FIFO, device or socket: refused with Links::refuse; with Links::follow (a path the user
//   named, /dev/stdout or a pipe read by another program) written in place, opened without
//   waiting: a FIFO that no program reads is refused ("a FIFO that no program reads");
// - a folder: refused.
// `commit` syncs the file before the rename and its folder after it, and a failed sync fails the
// write. In the staging folder of a FolderReplacer (or below it) the staging folder as a whole is
// what appears at once: a file whose name is free there is written under that name, with no
// temporary file and no rename (one destroyed without `commit` is removed), and both syncs are
// left to the replacer's commit, which syncs every staged file and folder once before the swap; a
// name already taken there is replaced through a temporary file as elsewhere. A file written in
// place is synced too when it is a regular file. Throws FileError: "cannot create file",
// "cannot open its folder for the sync" (a folder that this user may write but not read, whose
// rename could never be synced: refused before anything is written), "writing {n} bytes failed",
// "cannot replace the file", each with its reason; the target is then unchanged and nothing is
// left behind. Only "cannot sync its folder" comes after the rename: the new file is in place,
// but a crash may still bring the old one back.
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& path, Links links = Links::follow);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);
  // Writes over bytes already written, from `offset` on (a header completed at the end). Throws
  // FileError when they lie beyond the bytes written or the write fails.
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // The bytes written so far.
  std::uint64_t size() const noexcept { return written_; }
  // The temporary file that `commit` renames, for reading the written bytes back before the
  // commit (a check of what reached the file): in a staging folder, the file under its own name
  // when it is written there; empty when the target is written in place.
  std::filesystem::path staged_path() const;
  // The permission bits the new file gets (instead of the replaced file's, or the usual ones for
  // a new file); for a special file written in place nothing changes. Throws FileError.
  void set_permissions(mode_t bits);
  void commit();
  // As commit, for a target that must not exist: whatever lies under its name (also what another
  // program put there after this file was begun) stays, and the commit is refused with "File
  // exists" (code EEXIST); nothing is left behind then.
  void commit_new();

 private:
  void open_in_place(int flags);
  void discard() noexcept;
  void place_new();
  [[noreturn]] void fail(std::string_view action, int code);

  std::filesystem::path path_;  // as the caller named it, for messages
  std::string name_;            // the file's name in its folder (after following links)
  std::string temp_;            // the temporary file's name in that folder; empty when in place
  int dir_fd_ = -1;
  int fd_ = -1;
  int slot_ = -1;  // the temporary file's entry in the list that the signal handler removes
  std::uint64_t written_ = 0;
  std::uint64_t writeback_ = 0;  // bytes handed to the disk's writeback so far
  bool replace_ = true;          // false: commit_new, the target must not exist
  bool deferred_ = false;        // in a FolderReplacer's staging folder, whose commit syncs it
  bool named_ = false;           // written under its own name in a staging folder, not yet committed
  std::filesystem::path folder_;  // the temporary file's folder
};

// Writes the whole of `bytes` to `path` through an AtomicFile.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, Links links = Links::follow);
void write_file(const std::filesystem::path& path, std::string_view text, Links links = Links::follow);

// Copies the regular file at `from` (opened as open_for_reading with `links`: never waiting on a
// FIFO or device) to `to` through an AtomicFile with Links::refuse, with the permission bits of
// `from`, so that `to` holds all of the copy or what it held before. Without `replace` the copy
// takes the name only when nothing lies there (AtomicFile::commit_new). Throws FileError ("cannot
// open", "cannot read", or the AtomicFile's errors for `to`); nothing is left beside `to` then.
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to, Links links = Links::follow,
               bool replace = true);

// A file opened for appending (a log): created when missing and never waiting. With
// Links::refuse (a file of the program's own) never through a link, and a FIFO or anything else
// that is no regular file refused with its reason. With Links::follow (a log the user named)
// links are followed, and a device or a FIFO is written in place as AtomicFile does: a FIFO that
// no program reads is refused ("a FIFO that no program reads"), a folder or socket always.
// Throws FileError ("cannot open").
Fd open_for_appending(const std::filesystem::path& path, bool truncate = false, Links links = Links::refuse);

// Writes all of `bytes` to an open descriptor, `shown` being what it is written to for messages.
// Throws FileError ("writing {n} bytes failed") with the system's reason.
void write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& shown);
Result<void> try_write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& shown);

// ---- folders ----

// Makes the folder and its missing parents (links on the way are followed: a user's path may hold
// them). Throws FileError ("cannot create folder") with the system's reason, or the kind of what
// stands in its place.
void make_folders(const std::filesystem::path& folder);
// As make_folders, for a writer that takes back what it made when it fails: returns the highest
// folder that this call made (empty when the folder was there already).
std::filesystem::path make_missing_folders(const std::filesystem::path& folder);
// Removes the empty folders from `deepest` up to `highest` (one of its parents, or itself), as a
// failed writer takes back the folders that make_missing_folders made: a folder that holds
// anything now (another program's file) stays, and so do the folders above it, and so does
// anything that is no folder (a link is never followed); nothing when `highest` is empty. Throws
// FileError ("cannot remove") when a folder that holds nothing cannot be removed.
void remove_made_folders(const std::filesystem::path& deepest, const std::filesystem::path& highest);
Result<void> try_remove_made_folders(const std::filesystem::path& deepest, const std::filesystem::path& highest);

// Makes the one folder `folder` in its existing parent: false when an entry of that name is there
// (a claim of the name: of two programs making it, one gets true). Throws FileError ("cannot
// create folder").
bool make_new_folder(const std::filesystem::path& folder);

// Makes a folder for its owner alone (0700; missing parents as make_folders) or takes the one
// there, which must be a folder of this user's (a link is refused, never followed); its
// permission bits are made 0700. Throws FileError: "cannot create folder", "cannot use the
// folder" ("a symbolic link", "not a folder", "it belongs to another user"), "cannot make it
// private".
void make_private_folder(const std::filesystem::path& folder);

// The folder's entries and the renames in it reach the disk (for a folder in or below a
// FolderReplacer's staging folder, with the replacer's commit). Throws FileError ("cannot sync")
// with the system's reason.
void sync_folder(const std::filesystem::path& folder);

// Gives the entry at `from` (a file, link or folder: never followed) the name `to` on the same
// file system, in one step. With `replace` a file or link at `to` is replaced (a folder there is
// refused); without it anything at `to` is refused with "File exists" (code EEXIST), also what
// another program puts there at the same moment: where the system cannot rename without
// replacing, a file or link gets the new name as a hard link, which never replaces, before the
// old name goes. Throws FileError ("cannot
// rename to {to}" at `from`) with the system's reason; nothing has changed then.
void rename_entry(const std::filesystem::path& from, const std::filesystem::path& to, bool replace = false);

// Removes the entry at `path` (a file, a link or a folder with everything below it), never
// following a link, not even one put in a folder's place during the removal: a link is removed,
// not what it names. Nothing there counts as removed. What cannot be removed stays, the rest
// goes; then it throws FileError ("cannot remove") for the first entry that stays, with the
// system's reason. Logs nothing.
void remove_tree(const std::filesystem::path& path);
Result<void> try_remove_tree(const std::filesystem::path& path);

// One entry of a folder as listed or walked.
struct Entry {
  std::string name;         // its name in its folder
  Kind kind = Kind::other;  // the entry itself, or with Links::follow what a link names
  bool link = false;        // the entry is a symbolic link
  std::string path;         // below the walk's root, '/' between folders (the name in a list)
  int depth = 1;            // 1 for the root's own entries
  // false: a folder below the root that this user may not list, or a file of a walk whose size
  // cannot be asked (look_at tells why)
  bool readable = true;
  // A regular file's size and modification time (with Links::follow, those of the file a link
  // names), as a walk or list_folder found them; 0 for anything else, and from Folder::entries.
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// What a walk does after an entry.
enum class Visit : std::uint8_t {
  next,  // goes on, into the entry when it is a folder within the depth
  skip,  // goes on without entering the entry
  stop,  // ends the walk
};

struct WalkOptions {
  // refuse: a link is given as a link. follow: a link is given as what it names (a link to
  // nothing stays a link). Either way a link to a folder is never entered, so that no walk leaves
  // its root or runs in circles.
  Links links = Links::refuse;
  int max_depth = 1;  // 1: the root's own entries
  std::uint64_t max_entries = UINT64_MAX;
};

// Walks the folder `root` (taken through a link, as a path the user named): the entries of each
// folder in name order, each before what it holds, every folder opened relative to its parent
// without following a link. The one error rule: a folder that cannot be opened or listed, the
// root or one below it, throws FileError ("cannot open folder", "cannot list") with the system's
// reason, except a folder below the root that this user may not read, which is given with
// `readable` false and not entered; more than `max_entries` entries throw FileError ("cannot
// list": "more than {n} files and folders"). A visitor's exception ends the walk as it is.
void walk(const std::filesystem::path& root, const WalkOptions& options,
          const std::function<Visit(const Entry& entry)>& visit);

// The entries of a folder in name order (a walk of depth 1 with `links`). Where no folder is (no
// entry, or a file where it or a folder on the way should be) there are none; a folder that
// cannot be opened or listed (also a loop of links) throws walk's FileError.
std::vector<Entry> list_folder(const std::filesystem::path& folder, Links links = Links::refuse);
Result<std::vector<Entry>> try_list_folder(const std::filesystem::path& folder, Links links = Links::refuse);

// Whether two names are one when ASCII letters are compared without their case.
bool same_ignoring_case(std::string_view a, std::string_view b) noexcept;

// The entry that is `name` when ASCII letters are compared without case: `name` itself when it is
// there, else the first such; null when there is none.
const Entry* find_ignoring_case(std::span<const Entry> entries, std::string_view name) noexcept;
// The same among the entries of `folder` (in name order): only entries of `kind` count (with
// Links::follow, a link counts as what it names), all of them for Kind::other. Nullopt when there
// is none, also when the folder is not there; a folder that cannot be listed throws as
// list_folder.
std::optional<std::string> find_ignoring_case(const std::filesystem::path& folder, std::string_view name,
                                              Kind kind = Kind::regular, Links links = Links::follow);

// An open folder, for walks that must not be led outside their root by links: every child is
// opened relative to its parent without following a link.
class Folder {
 public:
  // Throws FileError ("cannot open folder") when the path is no folder (or, with Links::refuse,
  // a link to one).
  static Folder open(const std::filesystem::path& path, Links links = Links::follow);
  // The folder open as `fd` (the descriptor is duplicated), shown as `path`. Throws FileError.
  static Folder of_descriptor(int fd, const std::filesystem::path& path);

  const std::filesystem::path& path() const noexcept { return path_; }
  int fd() const noexcept { return fd_.get(); }

  // The entries in name order, without "." and "..": each entry's own kind. Throws FileError
  // ("cannot list").
  std::vector<Entry> entries() const;
  // A child folder (never through a link). Throws FileError.
  Folder child(const std::string& name) const;
  // A regular file in the folder (never through a link), as open_for_reading. Throws FileError.
  ReadableFile open_file(const std::string& name) const;

 private:
  Fd fd_;
  std::filesystem::path path_;
};

// walk for a folder open already (an entry's `path` is below it): the walk stays in that folder
// even when its path names another one meanwhile.
void walk(const Folder& root, const WalkOptions& options, const std::function<Visit(const Entry& entry)>& visit);

// ---- reading a folder that write_entries writes into ----

// What a folder holds of the writes of write_entries, judged under the folder's lock (shared for
// a reader, exclusive for a writer), so that no such write runs meanwhile. Only writers move a
// folder from one state to another; a reader reads each as it is.
enum class FolderState : std::uint8_t {
  // No plan: the files under their names are one set. Temporary files of a write stopped before
  // its plan was in place are passed over (the old set is whole).
  whole,
  // Plans of writes stopped after them: the set is as they will leave it, which a reader reads
  // and the next write of the plan's own user makes so.
  stopped,
  // A plan that cannot be read (an I/O error, larger than a plan may be): what the set is cannot
  // be told, and a reader refuses the folder; the next write of its user clears it.
  unreadable,
  // A plan of a user whose plans are not followed (a reader follows its own user's, the folder
  // owner's and root's; a writer only its own user's): refused, and left for that user.
  foreign,
};

struct ReadOptions {
  // How the folder's own path is taken: a path the user named is followed through links.
  Links links = Links::follow;
  // When a wait for a live writer ends; none: 10 s from the open. One deadline serves several
  // reads that share one wait (the packages of a mods folder).
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// One read of a folder of the user's into which write_entries writes (a map or save folder, a mod
// package): the folder is opened once, its lock held shared for the whole read, its top listed
// once, and every file opened through the open folder, so that no reader reads half of one set
// and half of another. A write stopped after its plan is read as finished: a name it puts is read
// from its temporary file, a name it removes is absent, and the writers' hidden files are passed
// over. A read never changes anything in the folder, so it works on a read-only folder or file
// system too.
class FolderRead {
 public:
  // Throws FileError: "cannot open folder" (missing, not a folder, the system's reason), "cannot
  // list", "another program is writing into it" (code EWOULDBLOCK: a live writer held the folder
  // past the deadline; EINTR: a signal ended the wait), or the one line of a plan that is not read
  // (FolderState unreadable or foreign), which names the plan and what clears it. A file at a
  // plan's name that holds no plan is passed over and named once in the log.
  static FolderRead open(const std::filesystem::path& folder, const ReadOptions& options = {});
  static Result<FolderRead> try_open(const std::filesystem::path& folder, const ReadOptions& options = {});
  // A read of a folder whose lock the caller holds already (a writer's check of what it wrote),
  // through the caller's open folder.
  static FolderRead under_lock(const Folder& folder);
  static Result<FolderRead> try_open_under_lock(const Folder& folder);

  FolderRead(FolderRead&& other) noexcept;
  FolderRead& operator=(FolderRead&& other) noexcept;
  FolderRead(const FolderRead&) = delete;
  FolderRead& operator=(const FolderRead&) = delete;
  ~FolderRead();

  const std::filesystem::path& path() const noexcept;
  const Folder& folder() const noexcept;
  FolderState state() const noexcept;
  // The top's entries in name order as the set is: each with what it is, a link as what it names
  // (`link` set; a link to nothing stays Kind::link), a regular file with its size and time; a
  // name a stopped write puts as its temporary file.
  const std::vector<Entry>& entries() const noexcept;
  // The entry at `relative` ('/' between folders) as look_at gives it with `links` for the last
  // component, no link followed above it: missing for what a stopped write removes and for the
  // writers' hidden files. Fails as look_at, or for a path that is no path below the folder.
  Result<PathInfo> try_look(std::string_view relative, Links links = Links::follow) const;
  // A regular file of the set, opened as open_for_reading with `links` for its last component.
  // Throws FileError with the full path.
  ReadableFile open_file(std::string_view relative, Links links = Links::follow) const;
  // The whole of such a file, at most `limit` bytes (read_all's refusal for more).
  Result<std::vector<std::uint8_t>> try_read(std::string_view relative, std::uint64_t limit,
                                             Links links = Links::follow) const;
  // walk of the set (an entry's `path` below the folder), as it is: the writers' hidden files
  // passed over, a name a stopped write puts given as its file (a missing folder on its way as a
  // folder), one it removes left out.
  void walk(const WalkOptions& options, const std::function<Visit(const Entry& entry)>& visit) const;

 struct State;  // the read's own, in the file layer

 private:
  explicit FolderRead(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Why a read or write of such a folder did nothing while another program held it (the reason of
// its FileError, which names the folder): "another program is writing into it; nothing was
// written" (or "read"), with "the wait was ended, " before "nothing" when a signal ended the wait.
std::string held_reason(bool write, bool ended);

// ---- processes ----

// A process as a later run can recognise it: its id and its start time (clock ticks since boot,
// with a short mark of the boot it belongs to), so that a process id given to another program
// after the first ended, or after a reboot, is not taken for the first.
struct ProcessStamp {
  pid_t pid = 0;
  std::uint64_t start = 0;  // 0: unknown
  std::uint32_t boot = 0;   // 0: unknown

  // "<pid>.<start>.<boot in hex>", the form staging names carry.
  std::string text() const;
  static std::optional<ProcessStamp> parse(std::string_view text);
};

ProcessStamp this_process();
// Whether the process runs (a process of another user counts).
bool process_alive(pid_t pid) noexcept;
// Whether the very process of the stamp runs: its id runs and, where the stamp knows them, with
// the same start time in the same boot.
bool process_alive(const ProcessStamp& stamp);

// ---- staging beside a target ----

// A hidden sibling of `target` named ".<name>.<word>-<stamp>-<n>" for this process. The name is
// cut where the whole would be longer than a folder entry may be.
std::filesystem::path staging_path(const std::filesystem::path& target, std::string_view word, int n);

// The staging siblings of `target` with this word ("new", "old") whose writer is gone: this
// layer's names ".<name>.<word>-<stamp>-<n>" of a process that no longer runs (or of this process,
// when `own` is true: the caller knows that no write of its own runs), and an earlier release's
// ".<name>.<word>-<pid>-<n>" whose process is gone or started after the leftover was last changed.
// Sorted by name.
std::vector<std::filesystem::path> staging_leftovers(const std::filesystem::path& target, std::string_view word,
                                                     bool own = true);

// Removes the temporary files that AtomicFile writers that are gone left in `folder` (a kill
// leaves them) and returns how many went: each AtomicFile does this in the folder it writes in,
// a FolderReplacer beside its target, and a folder's owner inside the folders it keeps (a save
// slot written file by file) when it starts. Where nothing can be swept (no folder) none went.
// What cannot be removed stays and the rest goes; then it throws FileError for the first that
// stays ("cannot remove"), or for the folder that cannot be listed ("cannot list"), with the
// system's reason.
std::size_t sweep_temporaries(const std::filesystem::path& folder);
Result<std::size_t> try_sweep_temporaries(const std::filesystem::path& folder);

// Every staging leftover of a dead writer in `parent`, whatever its target: the sweep that a
// folder's owner runs at start so that nothing waits until the same name is written again.
std::vector<std::filesystem::path> staging_leftovers_in(const std::filesystem::path& parent, bool own = false);

// An old folder moved aside by a writer that is gone, while its target is missing: the only whole
// copy, which staging_leftovers_in keeps for the target's owner to put back.
struct StrandedAside {
  std::filesystem::path aside;
  std::filesystem::path target;  // `parent` / the target's name as the staging name holds it
};
// Those of `parent`, sorted by the aside's name (the same target may have several).
std::vector<StrandedAside> stranded_asides_in(const std::filesystem::path& parent, bool own = false);

// Deals with what stopped writes of `target` left beside it (entries of staging_leftovers and of
// its "old" word, of writers that are gone; this process's own are not touched): while the target
// is missing, the newest old folder moved aside goes back in its place, being the only whole copy;
// every other leftover is removed. Each step is logged. Returns how many entries were put back or
// removed. What cannot be done stays for a later sweep and the rest is done; then it throws
// FileError for the first step that failed ("cannot remove", "cannot rename to ...") or for the
// folder that cannot be listed. FolderReplacer runs it before it stages a new folder, so that the
// next write of a target finds what a killed writer left.
std::size_t sweep_staging(const std::filesystem::path& target);
Result<std::size_t> try_sweep_staging(const std::filesystem::path& target);
// The same for every target in `parent`, with the temporary files of AtomicFile writers that are
// gone: the sweep that a folder's owner runs at start.
std::size_t sweep_staging_in(const std::filesystem::path& parent);
Result<std::size_t> try_sweep_staging_in(const std::filesystem::path& parent);

// Puts the complete folder `staged` in the place of `target`. Where the file system can, both
// names are exchanged at once, so `target` always names a whole folder and the former target ends
// up under `staged`; elsewhere `target` is first renamed to `aside` (renamed back when the second
// rename fails). Anything in the target's place that is not a folder (a file, a link) is moved as
// it is, never written through, when `replace_other` is true, and refused otherwise. (A file
// staged for a file's place is put there the same way.) Returns where
// the former target now lies, or an empty path when there was none. Throws FileError ("cannot put
// the new folder in place") with `target` unchanged.
std::filesystem::path swap_in_folder(const std::filesystem::path& staged, const std::filesystem::path& target,
                                     const std::filesystem::path& aside, bool replace_other = false);

// A folder written anew beside its target and swapped in by `commit`. The staging folder is a
// fresh hidden sibling (staging_path with the word "new"; the target's missing parent folders are
// created for it), made after sweep_staging has dealt with the target's leftovers and
// sweep_temporaries with the dead writers' temporary files beside it; a replacer
// destroyed without `commit` removes it together with the parents it created. Throws FileError for
// what cannot be done, "cannot open its folder for the sync" among it (a parent that this user may
// write but not read, where the swap could never be synced); the target is then unchanged.
class FolderReplacer {
 public:
  explicit FolderReplacer(const std::filesystem::path& target, bool replace_other = false);
  FolderReplacer(const FolderReplacer&) = delete;
  FolderReplacer& operator=(const FolderReplacer&) = delete;
  ~FolderReplacer();

  const std::filesystem::path& target() const noexcept { return target_; }
  // The folder to write the new content into.
  const std::filesystem::path& staging() const noexcept { return staging_; }

  // Syncs the staged files and the staging folder, puts the staging folder in the target's place
  // (swap_in_folder), syncs the parent folder and removes the former target. Throws FileError
  // with the target unchanged, except "cannot sync {parent}" after the swap (the new folder is in
  // place, but a crash may still bring the old one back).
  void commit();

 private:
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path staging_;
  std::filesystem::path created_;  // the highest parent folder created for the staging folder
  bool replace_other_ = false;
  bool committed_ = false;
};

// ---- a program's own files in a folder of the user's ----

// A file that write_entries puts into a folder: its path below the folder ('/' between folders;
// no empty, "." or ".." part) and its bytes.
struct NewFile {
  std::string path;
  std::span<const std::uint8_t> bytes;
};

// How a write_entries failed: `placed` of its `files` files had taken their names (0: the folder
// holds what it held, unless `planned`; `files`: every new file is in place and only a removal or
// a sync failed).
struct EntriesFailure {
  FileError error;
  std::size_t placed = 0;
  std::size_t files = 0;
  // The write was refused before anything was written: by a look at the folder (the writer's
  // judge, whose reason is its text, or another user's stopped write there), or because another
  // program held the folder for all of the wait ("another program is writing into it; nothing
  // was written"). The error names the folder, and its reason never names it again.
  enum class Refused : std::uint8_t { no, judged, busy };
  Refused refused = Refused::no;
  // The write stopped with its plan in place: readers read the new set, and this user's next
  // write into the folder puts the files that wait in place.
  bool planned = false;

  // What is on disk, for a line that names the folder already: "nothing was changed", "{placed}
  // of {files} files of the new set took their names and the others wait under temporary names
  // beside them; every reader reads the new set, and the next write into the folder by this user
  // puts them in place", "every file of the new set is in place".
  std::string on_disk() const;
  // For a line that names the folder already: the failed entry below `folder` (none for the
  // folder itself), what failed and why, "; " and on_disk; for a refusal its reason alone.
  std::string text(const std::filesystem::path& folder) const;
};

// What a writer sees of the folder it writes into: its top as it is once stopped writes are
// finished, looked at through the folder the write opened and under its lock, so that no other
// writer changes it before the write's files take their names.
struct EntriesLook {
  const std::filesystem::path& folder;  // as the caller named it
  const Folder& open;                   // the folder the write goes into
  std::span<const Entry> entries;       // its top's entries in name order, without the writers' hidden files
  // A regular file at the top (never through a link) of at most `limit` bytes.
  Result<std::string> read(const std::string& name, std::uint64_t limit) const;
};

// What a writer decides once it has looked: a refusal, which leaves the folder as it was, or the
// names at the folder's top to remove (regular files only; anything else of such a name stays).
struct EntriesDecision {
  std::optional<std::string> refusal;
  std::vector<std::string> removals;
};

struct EntriesOptions {
  // Called once, under the folder's lock, before anything is written; none: nothing is removed.
  std::function<EntriesDecision(const EntriesLook&)> judge;
  // How long a write waits while another program holds the folder; a signal ends the wait.
  std::chrono::milliseconds wait = std::chrono::seconds(10);
  // Called once every file is in place, still under the folder's lock, with a read of the folder
  // that the write went into (through the open folder, wherever its path now leads), or with why
  // it cannot be read: a writer's check of what it left.
  std::function<void(const Result<FolderRead>&)> check;
};

// Writes `files` into the folder `folder` (made with its parents when missing), touching nothing
// else there but the removals its judge names: the folder is never moved, replaced or given
// another owner, and every other entry (another program's file written meanwhile among them)
// stays as it is. The folder is opened once, without following a link, and every step goes
// through that open folder: a folder renamed or swapped for a link meanwhile gets the write where
// it went, and no other folder is read or changed (the parent only when the folder is missing:
// an earlier release's writer may have left it moved aside, which goes back first).
// - The folder's lock is held exclusively from the first look to the last rename (readers hold it
//   shared while they read): what stopped writes left is judged as every reader judges it
//   (FolderState), the judge looks, the files are written and take their names, so that two
//   writers act one after the other on what the other left. While another program holds the lock
//   the write says so in the log, waits at most `wait` (a signal ends the wait) and is then
//   refused (Refused::busy).
// - Each file is written and synced under a temporary name (".velkor-<random>.part") at the top
//   of the folder; then a plan naming each temporary file, its name and the removals is put
//   beside them (".velkor-<random>.plan"), and only then do the files take their names, a file,
//   link or special file under a name being replaced itself (never written through); a name that
//   the look found free is taken only while it is free, so that what another program put there
//   meanwhile stays (the write then stops and says so). A replaced file keeps its permission bits,
//   and with root its owner; a file or folder that root makes takes the owner of the folder it is
//   made in, given through its descriptor (root's plan stays root's).
// - Before the plan is in place everything that would keep a file from its name is refused: a
//   folder under a file's name, something else under a folder's, an immutable or append-only
//   file or folder, a folder that this user may not write or that lies on another file system.
//   Such a failure, or one while the files are written (a full disk, a file-size limit), removes
//   what the write made and leaves the folder as it was (`placed` 0).
// - A stop at any later moment (a kill, a failed rename) leaves a set that every reader reads as
//   finished, and that the next write of the same user (root: root's) finishes with its own
//   rights. Another user's stopped write is never followed or removed: the write is refused with
//   the line that names its plan (Refused::judged). A plan of this user's that cannot be finished
//   or read keeps no write from the folder: it goes, with its temporary files, once the newer
//   write's files are in place.
// Nullopt on success.
std::optional<EntriesFailure> write_entries(const std::filesystem::path& folder, std::span<const NewFile> files,
                                            const EntriesOptions& options = {});

// Whether `name` is one of the hidden files that write_entries makes at a folder's top (a
// temporary file or a plan), which a reader of the folder passes over.
bool is_entries_leftover(std::string_view name) noexcept;

}  // namespace vlk::files
