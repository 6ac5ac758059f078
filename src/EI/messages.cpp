// Message boxes, system errors, assertions and the failure trap.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EI/ei.h"

namespace {
EIhost* g_host = nullptr;

// Without a host (a bug in start-up) nothing can be shown; say so once on the
// error stream rather than crash.
EIhost& host() {
  if (!g_host) {
    static struct Fallback : EIhost {
      int message_box(int, const std::string& text, int) override {
        std::fprintf(stderr, "formwright: %s\n", text.c_str());
        return EIbutton_ok;
      }
      void system_error(int, const std::string& text) override { std::fprintf(stderr, "formwright: %s\n", text.c_str()); }
      void beep() override {}
      void prompt(const std::string&) override {}
      void wait_cursor(bool) override {}
      bool pause_pending() override { return false; }
      void progress_step() override {}
      [[noreturn]] void exit_program(int code) override { std::exit(code); }
    } fallback;
    return fallback;
  }
  return *g_host;
}

int map_answer(int button) {
  switch (button) {
    case EIbutton_ok:
    case EIbutton_yes: return EIanswer_ok;
    case EIbutton_cancel:
    case EIbutton_abort: return EIanswer_cancel;
    case EIbutton_no: return EIanswer_no;
    default:
      FW_ASSERT(false);
      return EIanswer_cancel;
  }
}

int show(int id, const std::string& text, int style) { return map_answer(host().message_box(id, text, style)); }
}  // namespace

int EItrap_depth = 0;

EIhost* EIset_host(EIhost* h) {
  EIhost* old = g_host;
  g_host = h;
  return old;
}
EIhost* EIget_host() { return g_host; }

int EImessage_text(const std::string& text, int style) { return show(0, text, style); }
int EImessage(int id, int style) { return show(id, EIstring(id), style); }
int EImessage_format(int id, int style, std::initializer_list<EIarg> args) {
  return show(id, EIformat(id, args), style);
}
int EIwarning(int id) { return EImessage(id, EIstyle_warning); }
int EIok_cancel(int id) { return EImessage(id, EIstyle_ok_cancel); }
int EIyes_no(int id) { return EImessage(id, EIstyle_yes_no); }
int EIyes_no_cancel(int id) { return EImessage(id, EIstyle_yes_no_cancel); }
int EIyes_no_default_no(int id) { return EImessage(id, EIstyle_yes_no_default_no); }

void EIsystem_error(const std::string& text) { host().system_error(0, text); }
void EIbeep() { host().beep(); }
void EIprompt(const std::string& text) { host().prompt(text); }

int EIpause_pending() { return host().pause_pending() ? 1 : 0; }
void EIprogress_step() { host().progress_step(); }

void EIwait_cursor(bool on) {
  // Only the outermost pair reaches the host.
  static int depth = 0;
  if (on && depth++ == 0) host().wait_cursor(true);
  if (!on && depth > 0 && --depth == 0) host().wait_cursor(false);
}

const char* EIsource_name(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void EIassert(bool condition, const char* file, int line) {
  if (condition) return;
  host().system_error(4011, EIformat(4011, {EIsource_name(file), line}));
}

void EIdb_problem(const char* file, int line) {
  EIbeep();
  host().system_error(4032, EIformat(4032, {EIsource_name(file), line}));
}

bool EItrap_armed() { return EItrap_depth > 0; }

void EIraise(int code) {
  if (EItrap_depth > 0) throw EIfailure{code};
  host().exit_program(code);
  std::abort();  // a host whose exit returned
}
