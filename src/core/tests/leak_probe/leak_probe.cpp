// A throwaway program that leaks on purpose: run under the sanitizer build with the project's
// suppression file, LeakSanitizer must still report the leak, since the suppressions name only
// system libraries.
#include <cstdio>
#include <cstring>

namespace {

// Not inlined, so that its name stands in the allocation's stack.
[[gnu::noinline]] char* vlk_leak_on_purpose() {
  char* block = new char[4096];
  std::memset(block, 0x5a, 4096);
  return block;
}

}  // namespace

int main() {
  char* volatile leaked = vlk_leak_on_purpose();
  std::printf("leaked %d\n", leaked[0]);
  leaked = nullptr;
  return 0;
}
