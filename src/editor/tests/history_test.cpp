/*
 * Checks how two file images become byte runs, how those runs are applied in either direction, and
 * how a bounded list of steps handles undo, redo and eviction. The diff half builds images slot by
 * slot, passes them through diff() and compares the run shapes or feeds the runs back through
 * apply(). The history half uses steps that carry just a label, so their cost is easy to predict
 * and budget limits can be hit exactly. Log capture objects are created before the call whose
 * messages they count. The random round trip starts from a fixed seed, so a failing round can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <vlk/editor/history.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The test bodies are members of a test class whose own Run() hides the run type.
using ByteRun = vlk::editor::Run;

// Slots other than the given one stay default-constructed, that is empty, so a diff between two
// such images has nothing to report for them.
FileImage image_with(std::size_t slot, Bytes bytes) {
  FileImage image;
  image[slot] = std::move(bytes);
  return image;
}

// One slot of `size` zero bytes before and with the given positions set to 1 after.
std::vector<FileDiff> diff_of_changes(std::size_t size, const std::vector<std::size_t>& changed, std::size_t gap) {
  // Slot 2 is the one whose diffs come back as SaveFile::mh, which the gap test asserts.
  const FileImage before = image_with(2, Bytes(size, 0));
  FileImage after = before;
  for (const std::size_t i : changed) after[2][i] = 1;
  return diff(before, after, gap);
}

// The length is taken from the `before` bytes. It describes in-place runs, where both sides are
// equally long; a run that only adds bytes would show length 0.
struct RunShape {
  std::uint32_t offset;
  std::size_t length;
  bool operator==(const RunShape&) const = default;
};

// Flattens the runs of all files into one list and loses which file they came from, so callers
// check the file separately.
std::vector<RunShape> shapes(const std::vector<FileDiff>& diffs) {
  std::vector<RunShape> out;
  for (const FileDiff& d : diffs) {
    for (const ByteRun& run : d.runs) out.push_back({run.offset, run.before.size()});
  }
  return out;
}

TEST(EditorHistoryDiff, RunsFollowTheMergeGap) {
  struct Case {
    std::vector<std::size_t> changed;
    std::size_t gap;
    std::vector<RunShape> runs;
  };
  // Two changes share a run when their distance is at most the gap. Positions 10 and 18 are 8
  // apart, so gap 8 gives one run of 18 - 10 + 1 = 9 bytes, while 10 and 19 are 9 apart and stay
  // two runs of 1. With gap 0 even direct neighbours stay separate. The cases with 31 cover a run
  // that ends on the last byte of the 32.
  const std::vector<Case> table = {
      {{}, 8, {}},
      {{5}, 8, {{5, 1}}},
      {{10, 18}, 8, {{10, 9}}},
      {{10, 19}, 8, {{10, 1}, {19, 1}}},
      {{3, 4, 5}, 0, {{3, 1}, {4, 1}, {5, 1}}},
      {{3, 4, 5}, 8, {{3, 3}}},
      {{31}, 8, {{31, 1}}},
      {{25, 31}, 8, {{25, 7}}},
  };
  for (const Case& c : table) {
    const std::vector<FileDiff> diffs = diff_of_changes(32, c.changed, c.gap);
    EXPECT_EQ(shapes(diffs), c.runs) << c.changed.size() << " changes, gap " << c.gap;
    // The case without changes yields no diffs at all, so there is no first run to look at.
    if (!diffs.empty()) {
      ASSERT_EQ(diffs.size(), 1u);
      EXPECT_EQ(diffs[0].file, save::SaveFile::mh);
      // A run carries the equal bytes between its changes on both sides.
      const ByteRun& run = diffs[0].runs[0];
      EXPECT_EQ(run.before, Bytes(run.before.size(), 0));
      // A run starts and ends on a changed byte; equal bytes appear only between changes and never
      // pad the ends.
      EXPECT_EQ(run.after.front(), 1);
      EXPECT_EQ(run.after.back(), 1);
    }
  }
}

TEST(EditorHistoryDiff, ChangedLengthIsOneWholeFileRun) {
  {
    testing::LogCapture log;
    // The first four bytes are equal on both sides and still go into the run: once the lengths
    // differ, the run starts at 0 and holds both contents completely.
    const std::vector<FileDiff> diffs = diff(image_with(0, Bytes(4, 7)), image_with(0, Bytes(6, 7)), 8);
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].file, save::SaveFile::mb);
    ASSERT_EQ(diffs[0].runs.size(), 1u);
    EXPECT_EQ(diffs[0].runs[0], (ByteRun{0, Bytes(4, 7), Bytes(6, 7)}));
    EXPECT_EQ(log.count("diff: MB.DAT has 4 bytes before and 6 after; stored as one run"), 1u);
  }
  {
    testing::LogCapture log;
    // An empty slot that gains content is also one whole-file run, with an empty `before`, but it
    // is stored without a log message.
    const std::vector<FileDiff> diffs = diff(FileImage{}, image_with(13, Bytes{1, 2, 3}), 8);
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].file, static_cast<save::SaveFile>(13));
    EXPECT_EQ(diffs[0].runs, (std::vector<ByteRun>{{0, {}, {1, 2, 3}}}));
    EXPECT_EQ(log.count("diff:"), 0u);
  }
}

// Byte values are limited to 0..2 so that independent images still agree in many places, which
// gives runs with equal bytes inside them. At least about a quarter of the slots come out empty,
// which exercises the whole-file runs.
FileImage random_image(std::mt19937_64& rng) {
  FileImage image;
  for (Bytes& file : image) {
    file.resize(rng() % 4 == 0 ? 0 : rng() % 300);
    for (std::uint8_t& b : file) b = static_cast<std::uint8_t>(rng() % 3);
  }
  return image;
}

// b: a changed copy of a, with some bytes changed and now and then a slot of another length.
FileImage changed_copy(const FileImage& a, std::mt19937_64& rng) {
  FileImage b = a;
  for (Bytes& file : b) {
    if (rng() % 8 == 0) {
      // The resize keeps the common start and fills any growth with zeros. It may also pick the
      // old length, which leaves the slot unchanged.
      file.resize(rng() % 300);
    } else if (!file.empty()) {
      // A write may store the value that is already there, so a slot can stay equal in spite of
      // several writes. The modulo needs a file that is not empty, which the branch ensures.
      for (std::size_t n = rng() % 12; n > 0; --n) file[rng() % file.size()] = static_cast<std::uint8_t>(rng() % 3);
    }
  }
  return b;
}

TEST(EditorHistoryDiff, AppliesForwardAndBackward) {
  std::mt19937_64 rng(105);
  for (int round = 0; round < 300; ++round) {
    const FileImage a = random_image(rng);
    const FileImage b = round % 5 == 0 ? random_image(rng) : changed_copy(a, rng);
    const std::size_t gap = rng() % 12;
    const std::vector<FileDiff> diffs = diff(a, b, gap);
    // The check runs in both directions: equal images must give no diffs, and differing ones must
    // give at least one.
    EXPECT_EQ(diffs.empty(), a == b);
    FileImage forward = a;
    ASSERT_TRUE(apply(forward, diffs, true));
    EXPECT_EQ(forward, b) << "round " << round;
    FileImage backward = b;
    ASSERT_TRUE(apply(backward, diffs, false));
    EXPECT_EQ(backward, a) << "round " << round;
  }
}

TEST(EditorHistoryDiff, MismatchingWholeFileRunLeavesTheImageUntouched) {
  FileImage before;
  before[1] = Bytes(20, 0);
  before[14] = Bytes{1, 2};
  FileImage after = before;
  after[1][3] = 9;                     // an in-place run that fits either way
  after[14] = Bytes{1, 2, 3};          // a whole-file run
  const std::vector<FileDiff> diffs = diff(before, after, 8);
  ASSERT_EQ(diffs.size(), 2u);
  FileImage changed = after;
  // Three bytes long, like the content the step left, so a comparison of lengths alone would
  // accept it; the refusal depends on the bytes.
  changed[14] = Bytes{4, 4, 4};        // no longer what the step left there
  const FileImage kept = changed;
  testing::LogCapture log;
  EXPECT_FALSE(apply(changed, diffs, false));
  // The run in slot 1 could be undone by itself. That it was not shows that one mismatch holds
  // back the other files of the step as well.
  EXPECT_EQ(changed, kept);
  EXPECT_EQ(log.count("undo data for piece layer does not match the current file"), 1u);
  // Forward, the whole-file run must find its `before`.
  FileImage wrong_start = before;
  wrong_start[14] = Bytes{7};
  EXPECT_FALSE(apply(wrong_start, diffs, true));
}

TEST(EditorHistoryDiff, RunOutsideTheFileOrSlotIsRefused) {
  FileImage image = image_with(0, Bytes(4, 0));
  const FileImage kept = image;
  testing::LogCapture log;
  // The run covers bytes 3 and 4, but a file of 4 bytes ends at index 3.
  EXPECT_FALSE(apply(image, {FileDiff{save::SaveFile::mb, {ByteRun{3, {0, 0}, {1, 1}}}}}, true));
  EXPECT_EQ(log.count("undo run 3+2 lies outside MB.DAT (4 bytes)"), 1u);
  // The slots are numbered 0 to 15, so 16 is the first number outside. The diff has no runs and is
  // refused for its file number alone.
  EXPECT_FALSE(apply(image, {FileDiff{static_cast<save::SaveFile>(16), {}}}, true));
  EXPECT_EQ(log.count("undo data names file 16 of 16"), 1u);
  EXPECT_EQ(image, kept);
}

TEST(EditorHistory, ImageFileNames) {
  EXPECT_EQ(image_file_name(0), "MB.DAT");
  EXPECT_EQ(image_file_name(12), "AV.DAT");
  EXPECT_EQ(image_file_name(13), "catalogue extension");
  EXPECT_EQ(image_file_name(14), "piece layer");
  EXPECT_EQ(image_file_name(15), "extra buses");
}

// Without commands and diffs a step costs 80 bytes plus its label, so "a" counts as 81 and "dd" as
// 82.
Step step_named(std::string label) {
  Step step;
  step.label = std::move(label);
  return step;
}

TEST(EditorHistory, StepBytesOfAWorkedExample) {
  Step step;
  step.label = "paint";                                  // 80 + 5
  step.commands = {"set_height x=1 y=2 height=3", "ab"};  // 32 + 27, 32 + 2
  step.diffs = {FileDiff{save::SaveFile::mh, {ByteRun{4, {1, 2}, {3, 4}}, ByteRun{9, {5}, {6}}}},  // 32, 56 + 4, 56 + 2
                FileDiff{save::SaveFile::av, {}}};                                        // 32
  // The parts add up to 360. A run costs 56 plus the bytes of both its sides, and a diff without
  // runs still costs its own 32.
  EXPECT_EQ(step.bytes(), 85u + 59u + 34u + 32u + 60u + 58u + 32u);
}

TEST(EditorHistory, UndoRedoAndPushDropsTheUndoneSteps) {
  History history;
  EXPECT_EQ(history.undo(), nullptr);
  EXPECT_EQ(history.redo(), nullptr);
  for (const char* label : {"a", "b", "c"}) history.push(step_named(label));
  EXPECT_EQ(history.cursor(), 3u);
  EXPECT_EQ(history.redo(), nullptr);
  EXPECT_EQ(history.cursor(), 3u);
  // Both calls return the step they passed over: undo moves the cursor back from behind it, redo
  // moves forward across it. Undo, redo and undo around "b" therefore name "b" three times.
  EXPECT_EQ(history.undo()->label, "c");
  EXPECT_EQ(history.undo()->label, "b");
  EXPECT_TRUE(history.can_redo());
  EXPECT_EQ(history.redo()->label, "b");
  EXPECT_EQ(history.undo()->label, "b");
  // The cursor stands at 1 here, yet the two undone steps are still held and still counted: 3 * 81
  // = 243.
  EXPECT_EQ(history.bytes(), 3 * 81u);
  // With the cursor at 1 the push discards "b" and "c" and stores "dd" at index 1, so the total
  // falls to 81 + 82 = 163.
  history.push(step_named("dd"));
  ASSERT_EQ(history.steps().size(), 2u);
  EXPECT_EQ(history.steps()[1].label, "dd");
  EXPECT_EQ(history.cursor(), 2u);
  EXPECT_EQ(history.bytes(), 81u + 82u);
  EXPECT_FALSE(history.can_redo());
}

TEST(EditorHistory, BudgetEvictsOnlyAboveTheMinimumSteps) {
  // The first limit is the byte budget, the second the number of steps that stay regardless of it.
  // One byte is exceeded by the first push, so only the minimum of 200 holds eviction back.
  History history(HistoryLimits{1, 200});
  for (int i = 0; i < 200; ++i) history.push(step_named(std::to_string(i)));
  EXPECT_EQ(history.steps().size(), 200u);
  EXPECT_EQ(history.dropped(), 0u);
  EXPECT_EQ(history.cursor(), 200u);
  // Step 201 makes one eviction possible. The oldest step, "0", goes, and the cursor drops with it
  // so that it still points behind the newest step.
  history.push(step_named("last"));
  EXPECT_EQ(history.steps().size(), 200u);
  EXPECT_EQ(history.steps().front().label, "1");
  EXPECT_EQ(history.cursor(), 200u);
  EXPECT_EQ(history.dropped(), 1u);
  std::size_t sum = 0;
  for (const Step& s : history.steps()) sum += s.bytes();
  EXPECT_EQ(history.bytes(), sum);
  // A single step above the budget is kept.
  History floor(HistoryLimits{10, 1});
  floor.push(step_named("big"));
  EXPECT_EQ(floor.steps().size(), 1u);
}

TEST(EditorHistory, ClearKeepsDropped) {
  // With a minimum of one step, the second push evicts "a". That gives clear() a nonzero count to
  // preserve.
  History history(HistoryLimits{1, 1});
  history.push(step_named("a"));
  history.push(step_named("b"));
  EXPECT_EQ(history.dropped(), 1u);
  history.clear();
  EXPECT_TRUE(history.steps().empty());
  EXPECT_EQ(history.cursor(), 0u);
  EXPECT_EQ(history.bytes(), 0u);
  EXPECT_EQ(history.dropped(), 1u);
}

}  // namespace
}  // namespace vlk::editor
