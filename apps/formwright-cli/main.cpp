// formwright-cli: the headless tool.
//
//   dump FILE.fw           every record of the file, one line each (diff-able)
//   check FILE.fw          reads the file, runs the consistency checks (debug
//                          command 961) and prints the record counts (948);
//                          exit status 0 when the checks pass
//   resave IN.fw OUT.fw    reads a drawing and writes it again
//   new OUT.fw [POINTS]    writes a new drawing, with POINTS characteristic
//                          points on a grid
//
// Messages go to standard error as "message N: text"; a file that cannot be
// read or written gives its message and a non-zero exit status.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/dbcheck.h"
#include "DB/dwgdump.h"
#include "DB/dwgfile.h"
#include "DB/startup.h"
#include "EI/ei.h"
#include "headless_host.h"

namespace {

enum { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

int usage() {
  std::fprintf(stderr, "%s\n", EIstring(30006));
  return exit_usage;
}

int dump(const char* path) {
  std::string out;
  if (DBdump_file(path, &out) != 0) return exit_failed;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return exit_ok;
}

int check(const char* path) {
  Drawing* d = DBopen_drawing_file(path, nullptr);
  if (!d) return exit_failed;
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
    EIwarning(87);
    return exit_failed;
  }
  DBset_active_drawing(d);  // the new records take their serial numbers from it
  // A square grid, one drawing unit apart.
  long side = 1;
  while (side * side < points) ++side;
  for (long i = 0; i < points; ++i) {
    if (!DBcreate_cpt(d, static_cast<double>(i % side), static_cast<double>(i / side))) {
      EIwarning(87);
      DBfree_drawing(d);
      return exit_failed;
    }
  }
  d->settings.modified = 0;
  int r = DBsave_drawing_file(d, out, nullptr);
  DBfree_drawing(d);
  return r == 0 ? exit_ok : exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
  EIset_host(&FWheadless());
  FWheadless().echo_to_stderr = true;
  DBinit_database();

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
  return usage();
}
