#pragma once
// The undo history: undo and redo work on bytes, not on inverse commands. A document keeps its
// whole map as a file image (16 byte slots); the difference between the image before and after an
// edit step is stored as runs of changed bytes, undo writes the old bytes back and redo the new
// ones, and the document rebuilds its model from the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/save_set.hpp>

namespace vlk::editor {

inline constexpr std::size_t kImageSlots = 16;

// Slots 0..12 hold the map files in save-file order (MB.DAT .. AV.DAT); 13 the catalogue
// extension, 14 the piece layer, 15 the extra buses (each may be empty).
using FileImage = std::array<std::vector<std::uint8_t>, kImageSlots>;

// One stretch of changed bytes. `before` and `after` have equal lengths for a run in place; a
// whole-file run (offset 0, unequal lengths) holds a file's complete old and new contents.
struct Run {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
  bool operator==(const Run&) const = default;
};

// All runs of one slot, ascending and not overlapping. `file` is the slot number 0..15; 13..15
// mean the image's own slots, not the save files of those numbers.
struct FileDiff {
  save::SaveFile file = save::SaveFile::mb;
  std::vector<Run> runs;
  bool operator==(const FileDiff&) const = default;
};

// One undoable step: its label, the text forms of the commands that ran in it, and the changed
// slots in slot order.
struct Step {
  std::string label;
  std::vector<std::string> commands;
  std::vector<FileDiff> diffs;

  // The accounted size: 80, the label, 32 plus the text per command, 32 per diff, 56 plus both
  // sides per run (content sizes, not allocations).
  std::size_t bytes() const noexcept;
  bool operator==(const Step&) const = default;
};

struct HistoryLimits {
  std::size_t max_bytes = 268435456;
  std::size_t min_steps = 200;
};

// The diffs from `before` to `after`, in slot order; empty when the images are equal. Changes
// separated by fewer than `gap` equal bytes share one run. A map file (slots 0..12) that changes
// length is stored as one whole-file run and logged.
std::vector<FileDiff> diff(const FileImage& before, const FileImage& after, std::size_t gap);
// Writes the diffs' new bytes (`forward`) or old bytes into `image`. False (logged) when they do
// not fit the image; then nothing was written.
bool apply(FileImage& image, const std::vector<FileDiff>& diffs, bool forward);
// "MB.DAT" .. "AV.DAT" for slots 0..12, "catalogue extension", "piece layer", "extra buses"; "?"
// beyond.
std::string_view image_file_name(std::size_t slot) noexcept;

// The steps of one document, oldest first, with a cursor: the steps before it are applied (can
// be undone), the steps from it on are undone (can be redone). Holds at most `max_bytes` of steps
// but never fewer than `min_steps` steps because of that budget.
class History {
 public:
  explicit History(HistoryLimits limits = {}) : limits_(limits) {}

  // Drops the undone steps, appends the step and evicts the oldest ones over the budget.
  void push(Step step);
  // The step to undo (the cursor moves back) or none at the start. Valid until the next push or
  // clear.
  const Step* undo() noexcept;
  // The step to redo (the cursor moves on) or none at the end.
  const Step* redo() noexcept;
  bool can_undo() const noexcept { return cursor_ > 0; }
  bool can_redo() const noexcept { return cursor_ < steps_.size(); }
  // Removes every step; `dropped` keeps its count.
  void clear() noexcept;

  const std::deque<Step>& steps() const noexcept { return steps_; }
  std::size_t cursor() const noexcept { return cursor_; }
  std::size_t bytes() const noexcept { return bytes_; }
  std::size_t dropped() const noexcept { return dropped_; }
  const HistoryLimits& limits() const noexcept { return limits_; }

 private:
  HistoryLimits limits_;
  std::deque<Step> steps_;
  std::size_t cursor_ = 0;
  std::size_t bytes_ = 0;
  std::size_t dropped_ = 0;
};

}  // namespace vlk::editor
