#pragma once
// Refuses and counts the file system calls of one thread, for tests that show that a piece of work
// touches no file (x86-64 Linux only).

#if defined(__x86_64__)

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vlk::testing {

// Refuses and counts the file system calls of the thread that sets it up (and of the threads that
// thread starts afterwards): a seccomp filter traps them, and the handler of the trap notes the
// call and makes it fail with EPERM. Reading and writing open descriptors (the log) stay free.
// The calls that `set_here` is given to make are counted too, but made: the handler makes the
// call again with a mark in its sixth argument (which none of these calls reads), and the filter
// lets a call with the mark pass.
struct FileCallTrap {
  static constexpr std::size_t kKept = 32;
  static constexpr std::uint32_t kMark = 0x564c4b21;
  static inline std::atomic<std::size_t> calls{0};
  static inline std::array<std::atomic<long>, kKept> numbers{};
  static inline std::array<long, 8> made{};  // 0: no more

  static void trapped(int, siginfo_t* info, void* context) {
    const std::size_t n = calls.fetch_add(1);
    if (n < kKept) numbers[n] = info->si_syscall;
    greg_t* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    if (std::find(made.begin(), made.end(), static_cast<long>(info->si_syscall)) != made.end()) {
      const int saved = errno;
      const long result = ::syscall(info->si_syscall, regs[REG_RDI], regs[REG_RSI], regs[REG_RDX], regs[REG_R10],
                                    regs[REG_R8], static_cast<long>(kMark));
      regs[REG_RAX] = result == -1 ? -errno : result;
      errno = saved;
      return;
    }
    regs[REG_RAX] = -EPERM;
  }

  // Throws when the filter cannot be set.
  static void set_here(std::initializer_list<long> make = {}) {
    if (make.size() >= made.size()) throw std::runtime_error("too many calls to make");
    made.fill(0);
    std::copy(make.begin(), make.end(), made.begin());
    struct sigaction action {};
    action.sa_sigaction = trapped;
    action.sa_flags = SA_SIGINFO;
    if (::sigaction(SIGSYS, &action, nullptr) != 0) throw std::runtime_error("sigaction");
    const std::vector<long> refused = {
        SYS_open,     SYS_openat,   SYS_creat,     SYS_stat,        SYS_lstat,   SYS_newfstatat, SYS_statx,
        SYS_access,   SYS_faccessat, SYS_faccessat2, SYS_mkdir,    SYS_mkdirat,     SYS_rmdir,   SYS_rename,     SYS_renameat,
        SYS_renameat2, SYS_unlink,  SYS_unlinkat,  SYS_link,        SYS_linkat,  SYS_symlink,    SYS_symlinkat,
        SYS_readlink, SYS_readlinkat, SYS_getdents64, SYS_fsync,   SYS_fdatasync, SYS_chmod,    SYS_fchmodat,
        SYS_truncate, SYS_utimensat, SYS_chdir};
    std::vector<sock_filter> program;
    for (const long number : make) {
      // This call with the mark passes; without it, it is trapped.
      program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 4));
      program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 5 * sizeof(std::uint64_t)));
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kMark, 0, 1));
      program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
      program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const long number : refused) {
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
      program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
      throw std::runtime_error(fmt::format("seccomp: {}", std::strerror(errno)));
    }
  }

  static std::string seen() {
    std::string out;
    for (std::size_t n = 0; n < std::min<std::size_t>(calls, kKept); ++n) out += fmt::format(" {}", numbers[n].load());
    return out;
  }
};

}  // namespace vlk::testing

#endif
