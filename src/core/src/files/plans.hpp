#pragma once
// What the writer of a folder's files (write_entries) and the readers of such a folder
// (FolderRead) share: the hidden names, the plan's lines, the folder's lock, and the one
// judgement of what a folder holds of stopped writes.
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>

namespace vlk::files::detail {

inline constexpr std::string_view kPrefix = ".velkor-";
inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kPlanSuffix = ".plan";
inline constexpr std::string_view kPlanHeader = "velkor files 1";
inline constexpr std::uint64_t kPlanLimit = 1u << 20;
// The most bytes of an untrusted name that a message shows.
inline constexpr std::size_t kShownName = 120;

// Whether `name` is one of this layer's hidden names with `suffix`: a plain name at the folder's
// top.
bool of_shape(std::string_view name, std::string_view suffix);

// The parts of a path below the folder; empty when a part is empty, "." or "..", or the path
// holds a byte that a plan's line cannot carry.
std::vector<std::string> parts_of(std::string_view path);

// One line of a plan.
struct PlanLine {
  enum class Verb : std::uint8_t {
    put,     // the temporary file takes the path, replacing what is there
    create,  // the temporary file takes the path, which the writer's look found free: never replaces
    remove,  // the name at the folder's top goes
  };
  Verb verb = Verb::put;
  std::string temp;                // put, create: the temporary file's name at the folder's top
  std::string path;                // as the plan gives it
  std::vector<std::string> parts;  // its parts below the folder
  bool places() const noexcept { return verb != Verb::remove; }
};

// The plan's text for its lines.
std::string plan_text(const std::vector<PlanLine>& lines);
// The lines of a plan text; nullopt for a text that is no plan (no header: an empty file among
// them). A plan is outside input, so a line that no write of this layer's makes (a temporary name
// that is no plain name of this layer's, a path with an empty, "." or ".." part, a removal below
// the folder's top) is passed over, as is a cut last line (a plan is written whole).
std::optional<std::vector<PlanLine>> parse_plan(std::string_view text);

// statx of an entry of an open folder (never followed) or of the open folder itself: 0 or the
// errno. The mask holds the type, mode, owner, size and times.
int stat_at(int dir, const std::string& name, struct statx& out);
int stat_fd(int fd, struct statx& out);
std::int64_t changed_ns(const struct statx& info);

// The folder's lock, taken on an open folder: shared by a reader for all of its read, exclusive
// by a writer from its first look to its last rename, so that a plan found while it is held is
// one of a writer that is gone. A lock of the open folder, which each reader and writer opens
// anew, so it orders two threads of one process as it orders two processes. Released with its
// owner.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  ~FolderLock();

  // 0 once held (also where the system has no such lock: the caller goes on without it);
  // EWOULDBLOCK when another program held it until `deadline`; EINTR when a signal ended the
  // wait. A wait is told once in the log, with `who` ("writing into", for the line "another
  // program is writing into {folder}").
  int take(int fd, const std::filesystem::path& folder, bool exclusive,
           std::chrono::steady_clock::time_point deadline);

 private:
  int fd_ = -1;
};

// Whom a judgement is for: a reader follows the plans of this user, of the folder's owner and of
// root; a writer only its own user's.
enum class Judge : std::uint8_t { reader, writer };

// A plan that the judgement follows; a line whose temporary file is no longer there as the plan
// user's own (it took its name already) has its `temp` cleared.
struct StoppedPlan {
  std::string name;
  uid_t owner = 0;
  std::vector<PlanLine> lines;
  // None of its temporary files is left: its write put its first file in place, made its
  // removals and put the rest, so only the plan itself is left.
  bool done() const noexcept {
    return std::none_of(lines.begin(), lines.end(), [](const PlanLine& line) { return !line.temp.empty(); });
  }
};

// What a folder holds of this layer's writes, judged under its lock from one listing of its top:
// the one judgement that readers read by and writers act on.
struct Holding {
  FolderState state = FolderState::whole;
  // For `unreadable` and `foreign`: the one line, naming the plan and what clears it.
  std::optional<FileError> refusal;
  // The plans followed, oldest first.
  std::vector<StoppedPlan> plans;
  // Plans of the judge's own user that cannot be read (a writer goes on and removes them once its
  // own files are in place).
  std::vector<std::string> unreadable_own;
  // Temporary files of the judge's own user that no followed plan needs (writes stopped before
  // their plans, or plans done), which a writer removes once its files are in place.
  std::vector<std::string> loose;
  // Files at a plan's name that hold no plan (an empty file, no header): passed over.
  std::vector<std::string> not_plans;
  // The set as the followed plans will leave it: a path below the folder that is read from a
  // temporary file at the top, and the names at the top that are gone.
  std::map<std::string, std::string> puts;
  std::set<std::string> removed;
};

// Judges the open folder `top` (`top_info` its statx) whose top lists as `listed`.
Holding judge_folder(const std::filesystem::path& folder, int top, const struct statx& top_info,
                     const std::vector<Entry>& listed, Judge judge);

// Names each file at a plan's name that holds no plan in the log, once for each folder and name
// while the program runs, however often the folder is read or written.
void tell_not_plans(const std::filesystem::path& folder, const std::vector<std::string>& names);


}  // namespace vlk::files::detail
