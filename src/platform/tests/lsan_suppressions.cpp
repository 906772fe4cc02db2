// LeakSanitizer reads these suppressions from the test program itself. SDL's start-up connects to
// the system's D-Bus library, which keeps one internal buffer (about 1 KiB) until the process ends.
// SDL 3.2's zenity file dialog starts its worker thread without detaching it, so the thread's
// record (about 130 bytes a dialog) is never freed (platform_tests unwinds allocation stacks the
// slow way, since SDL is built without frame pointers, to reach the function named here).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:SDL_Zenity_ShowFileDialogWithProperties\n";
}
