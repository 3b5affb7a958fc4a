// Linked only into the page's stepping builds (Step): the import that the
// build's probes call at every line of the lesson's code, with the probe's
// number and where the running function keeps its locals. It is declared and
// called here once, from a function the program exports and never calls, so
// that the linker keeps the import and the probes find it already there.
extern "C" __attribute__((import_module("console"), import_name("step"))) void console_step(
    int probe, unsigned frame);

extern "C" __attribute__((export_name("console_step_kept"))) void console_step_kept() {
  console_step(-1, 0);
}
