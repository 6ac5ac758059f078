// formwright-cli: the headless tool.
//
//   dump FILE.fw           every record of the file, one line each (diff-able)
//   check FILE.fw          reads the file, runs the consistency checks (debug
//                          command 961) and prints the record counts (948);
//                          exit status 0 when the checks pass. A file the
//                          reader refuses as corrupt is named with the
//                          record and the field that are wrong
//   resave IN.fw OUT.fw    reads a drawing and writes it again
//   new OUT.fw [POINTS]    writes a new drawing, with POINTS characteristic
//                          points on a grid
//   run SCRIPT.fwx [--open IN.fw] [--save OUT.fw]
//                          runs a macro file on a new drawing (or on the
//                          drawing opened), then saves it if asked; what the
//                          macro prints goes to standard output, and a macro
//                          abandoned by a diagnostic gives a non-zero status
//
// Messages go to standard error as "message N: text"; a file that cannot be
// read or written gives its message and a non-zero exit status.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CC/MACRO/ml.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/dbcheck.h"
#include "DB/dwgdump.h"
#include "DB/dwgfile.h"
#include "CL/startup.h"
#include "EI/config.h"
#include "EI/files.h"
#include "EI/ei.h"
#include "EI/message_ids.h"
#include "headless_host.h"

namespace {

enum { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

int usage() {
  std::fprintf(stderr, "%s\n%s\n", EIstring(30006), EIstring(30057));
  return exit_usage;
}

// After a file was refused as corrupt: which record is wrong, and how.
void say_where_corrupt() {
  std::string fault = DBread_fault();
  if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
}

int dump(const char* path) {
  std::string out;
  if (DBdump_file(path, &out) != 0) {
    say_where_corrupt();
    return exit_failed;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return exit_ok;
}

int check(const char* path) {
  Drawing* d = DBopen_drawing_file(path, nullptr);
  if (!d) {
    say_where_corrupt();
    return exit_failed;
  }
  // The verdict of the checks is the command's output; anything else they
  // report stays on the error stream.
  FWheadless_host& host = FWheadless();
  host.clear();
  host.echo_to_stderr = false;
  int failed = DBcheck_database(d);
  host.echo_to_stderr = true;
  for (const auto& e : host.events()) {
    if (e.id >= 10000 && e.id <= 10004) std::printf("%s\n", e.text.c_str());
    else if (e.kind != FWheadless_host::Event::beep && e.kind != FWheadless_host::Event::prompt)
      std::fprintf(stderr, "message %d: %s\n", e.id, e.text.c_str());
  }
  std::printf("%s\n", DBcount_text(DBcount_records(d)).c_str());
  DBfree_drawing(d);
  return failed == 0 ? exit_ok : exit_failed;
}

int resave(const char* in, const char* out) {
  EIpreview preview;
  Drawing* d = DBopen_drawing_file(in, &preview);
  if (!d) return exit_failed;
  int r = DBsave_drawing_file(d, out, &preview);
  DBfree_drawing(d);
  return r == 0 ? exit_ok : exit_failed;
}

int make_new(const char* out, long points) {
  Drawing* d = DBnew_drawing();
  if (!d) {
    EIwarning(EImsg_drawing_too_big);
    return exit_failed;
  }
  DBset_active_drawing(d);  // the new records take their serial numbers from it
  // A square grid, one drawing unit apart.
  long side = 1;
  while (side * side < points) ++side;
  for (long i = 0; i < points; ++i) {
    if (!DBcreate_cpt(d, static_cast<double>(i % side), static_cast<double>(i / side))) {
      EIwarning(EImsg_drawing_too_big);
      DBfree_drawing(d);
      return exit_failed;
    }
  }
  d->settings.modified = 0;
  int r = DBsave_drawing_file(d, out, nullptr);
  DBfree_drawing(d);
  return r == 0 ? exit_ok : exit_failed;
}

int run_macro(const char* script, const char* in, const char* out) {
  EIpreview preview;
  Drawing* d = in ? DBopen_drawing_file(in, &preview) : DBnew_drawing();
  if (!d) {
    if (!in) EIwarning(EImsg_drawing_too_big);
    return exit_failed;
  }
  DBset_active_drawing(d);
  MLset_output([](const std::string& line) { std::printf("%s\n", line.c_str()); });
  int status = MLrun_file(script) == MLrun_ok ? exit_ok : exit_failed;
  std::fflush(stdout);
  if (status == exit_ok && out && DBsave_drawing_file(d, out, in ? &preview : nullptr) != 0) status = exit_failed;
  MLfree_environment();
  DBfree_drawing(d);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  EIset_host(&FWheadless());
  FWheadless().echo_to_stderr = true;
  EIignore_file_size_signal();  // a save over the size limit fails with its message
  EIapply_settings();
  MLset_source_echo(EIsettings_in_use().source_echo());
  CLinit_core();

  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "dump" && argc == 3) return dump(argv[2]);
  if (command == "check" && argc == 3) return check(argv[2]);
  if (command == "resave" && argc == 4) return resave(argv[2], argv[3]);
  if (command == "new" && (argc == 3 || argc == 4)) {
    long points = 0;
    if (argc == 4) {
      char* end = nullptr;
      points = std::strtol(argv[3], &end, 10);
      if (!end || *end || points < 0 || points > 10000000) return usage();
    }
    return make_new(argv[2], points);
  }
  if (command == "run" && argc >= 3) {
    const char* in = nullptr;
    const char* out = nullptr;
    for (int i = 3; i < argc; i += 2) {
      std::string option = argv[i];
      if (i + 1 >= argc) return usage();
      if (option == "--open") in = argv[i + 1];
      else if (option == "--save") out = argv[i + 1];
      else return usage();
    }
    return run_macro(argv[2], in, out);
  }
  return usage();
}
