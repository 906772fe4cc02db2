// selftest-crash: crashes on purpose (segmentation fault, abort, or an exception that reaches a
// function that must not throw) so that the crash handler can be seen writing a report. Before
// it crashes it opens nested scopes on the main thread and one on an idle worker thread, and
// installs app facts of its own, so the report shows all of them.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <vlk/cli/command.hpp>
#include <vlk/core/crash.hpp>
#include <vlk/core/log.hpp>

namespace vlk::cli {
namespace {

void worker_main(std::promise<void> ready) {
  crash::use_alternate_signal_stack();
  VLK_LOG_SCOPE("SelftestWorker", "worker={} job={}", 1, "idle");
  ready.set_value();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Starts the idle worker and returns once its scope is open.
void start_worker() {
  std::promise<void> ready;
  std::future<void> opened = ready.get_future();
  std::thread(worker_main, std::move(ready)).detach();
  opened.wait();
}

[[gnu::noinline]] void throw_selftest_exception(const std::string& kind) {
  throw std::runtime_error("selftest: unhandled exception (kind " + kind + ")");
}

[[gnu::noinline]] void crash_now(const std::string& kind) noexcept {
  VLK_LOG_WARN("cli", "selftest-crash: crashing now ({})", kind);
  if (kind == "abort") std::abort();
  // The exception cannot leave this noexcept function: the runtime calls the terminate handler.
  if (kind == "exception") throw_selftest_exception(kind);
  // Read through a volatile, so the compiler neither sees nor removes the bad store.
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

[[gnu::noinline]] void tick_train(int train, int x, int y, const std::string& kind) {
  VLK_LOG_SCOPE("TickTrain", "train={} x={} y={}", train, x, y);
  VLK_LOG_INFO("cli", "selftest-crash: train {} at ({}, {})", train, x, y);
  crash_now(kind);
}

[[gnu::noinline]] void load_map(const std::string& file, int slot, const std::string& kind) {
  VLK_LOG_SCOPE("LoadMap", "file={} slot={}", file, slot);
  VLK_LOG_INFO("cli", "selftest-crash: loading map {} into slot {}", file, slot);
  tick_train(7, 17, 42, kind);
}

int run(const Context& context) {
  const std::string kind = context.args.empty() ? std::string("segv") : std::string(context.args.front());
  if (context.args.size() > 1 || (kind != "segv" && kind != "abort" && kind != "exception")) {
    VLK_LOG_ERROR("cli", "selftest-crash: expected one of segv, abort, exception, got '{}' ({} arguments)", kind,
                  context.args.size());
    return 2;
  }
  VLK_LOG_SCOPE("SelftestCrash", "kind={}", kind);

  // The report keeps the facts of the provider installed so far (the tool's name and command
  // line) and adds this command's own.
  crash::Options options;
  options.report_dir = context.crash_dir;
  options.app_info = [previous = crash::installed_app_info(), kind] {
    crash::AppInfo info = previous ? previous() : crash::AppInfo{};
    info.emplace_back("edition", "selftest");
    info.emplace_back("game date", "1995-04-10");
    info.emplace_back("cash", "123456700");
    info.emplace_back("selftest kind", kind);
    return info;
  };
  options.minidump = true;
  crash::install(options, nullptr);

  start_worker();
  VLK_LOG_INFO("cli", "selftest-crash: starting, kind {}, reports in '{}'", kind, log::path_str(context.crash_dir));
  VLK_LOG_DEBUG("cli", "selftest-crash: debug marker {}", 4711);
  load_map("SELFTEST.MAP", 3, kind);

  VLK_LOG_ERROR("cli", "selftest-crash: still alive after crash kind {}", kind);
  return 1;
}

const Registration kRegistration{
    Command{"selftest-crash", "[segv|abort|exception]", "crash on purpose and write a crash report (test)", &run}};

}  // namespace
}  // namespace vlk::cli
