#pragma once
// A save set written as one whole folder: the files go into a new folder beside the target, which
// takes the target's place in one step when every file is complete and on disk. A write stopped
// part way (a full disk, a file-size limit, a refusal) leaves the target as it was, byte for
// byte, or no target when there was none, and nothing beside it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/save_set.hpp>

namespace vlk::save {

struct FolderWrite {
  // The entries of the folder being replaced that the new folder keeps (a path below the folder,
  // '/' between folders, as files::FolderReplacer::carry_over names it); when empty, the new
  // folder holds only what the set and `extra` write.
  std::function<bool(std::string_view path)> keep;
  // Writes more files into the new folder (given as its path) before it is checked and put in
  // place; what it throws fails the write, with the thrown text in the report.
  std::function<void(const std::filesystem::path& staging)> extra;
  // Looks at the complete new folder before it takes the target's place: false keeps the target
  // as it is (the caller says why), without an issue in the report.
  std::function<bool(const std::filesystem::path& staging)> check;
};

// The names that writing the set as `kind` puts into a folder: the table files, the marker of
// the kind (SAV, or MAP for a set that has it) and the sidecar when the set has one.
std::vector<std::string> written_names(const SaveSet& set, WriteKind kind);

// Whether a folder written as `kind` keeps the entry `path` of the folder it replaces: every entry
// but the files that would make it the other kind of folder (CI.DAT, CE.DAT, CJ.DAT and the
// marker SAV beside a map; the marker MAP beside a save), in any letter case.
bool kept_beside(std::string_view path, WriteKind kind);

// Writes the set as the folder `folder` (its missing parents are made), through a new folder
// beside it with the entries `options.keep` accepts carried over from the present one. Refused
// with the target unchanged: a target that is anything but a folder (a link, a FIFO, a file), and
// a folder in the target under the name of a written file, in any letter case (its content would
// be lost). A link, FIFO or other special file under a written name is replaced itself, never
// written through. Failures go into `report` (its issues name the
// files as they lie in `folder`, never the staging folder, with the system's reason); nothing
// throws for I/O. True when the new folder took the target's place.
bool write_whole_folder(const SaveSet& set, const std::filesystem::path& folder, WriteKind kind, IoReport& report,
                        const FolderWrite& options = {});

}  // namespace vlk::save
