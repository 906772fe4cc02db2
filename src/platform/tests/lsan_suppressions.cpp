// LeakSanitizer reads these suppressions from the test program itself. SDL's start-up connects to
// the system's D-Bus library, which keeps one internal buffer (about 1 KiB) until the process ends.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
