// Message boxes, system errors, assertions and the failure trap.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EI/ei.h"
#include "EI/shell.h"
#include "EI/message_ids.h"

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

// The printing warning (string 906) that precedes any box while the main
// stream draws on a foreign context. A box can always be shown without an
// owner window here, so the program never has to end for want of one.
void printing_warning() {
  if (EIprinting()) host().message_box(906, EIstring(906), EIstyle_ok);
}

// The core box: counted, with the main stream's output released around it.
int show(int id, const std::string& text, int style) {
  EIbox_count count(false);
  printing_warning();
  int levels = EIrelease_output();
  int button = host().message_box(id, text, style);
  EIrestore_output(levels);
  return map_answer(button);
}

// A box by id: deferred while printing.
int show_by_id(int id, const std::string& text, int style) {
  if (EIprinting()) {
    EIdefer_message(id, text);
    return -1;
  }
  return show(id, text, style);
}

// The stop box of system errors; the counters are not touched.
void system_box(int id, const std::string& text) {
  printing_warning();
  int levels = EIrelease_output();
  host().system_error(id, text);
  EIrestore_output(levels);
}

// The wrappers raise the wrapper depth around the call.
int wrapped(int id, int style) {
  EIbox_count count(true);
  return show_by_id(id, EIstring(id), style);
}
int wrapped_text(const std::string& text, int style) {
  EIbox_count count(true);
  return show(0, text, style);
}
}  // namespace

int EItrap_depth = 0;

EIhost* EIset_host(EIhost* h) {
  EIhost* old = g_host;
  g_host = h;
  return old;
}
EIhost* EIget_host() { return g_host; }

int EImessage_text(const std::string& text, int style) { return show(0, text, style); }
int EImessage(int id, int style) { return show_by_id(id, EIstring(id), style); }
int EImessage_format(int id, int style, std::initializer_list<EIarg> args) {
  return show_by_id(id, EIformat(id, args), style);
}
int EIwarning_deferred(int id, const std::string& text) {
  EIbox_count count(true);
  return show_by_id(id, text, EIstyle_warning);
}
int EIwarning(int id) { return wrapped(id, EIstyle_warning); }
int EIok_cancel(int id) { return wrapped(id, EIstyle_ok_cancel); }
int EIyes_no(int id) { return wrapped(id, EIstyle_yes_no); }
int EIyes_no_cancel(int id) { return wrapped(id, EIstyle_yes_no_cancel); }
int EIyes_no_default_no(int id) { return wrapped(id, EIstyle_yes_no_default_no); }
int EIwarning_system(int id) { return wrapped(id, EIstyle_warning_system); }
int EIwarning_system_text(const std::string& text) { return wrapped_text(text, EIstyle_warning_system); }
int EIok_cancel_system_text(const std::string& text) { return wrapped_text(text, EIstyle_ok_cancel_system); }
int EIyes_no_system_text(const std::string& text) { return wrapped_text(text, EIstyle_yes_no_system); }
int EIyes_no_cancel_system_text(const std::string& text) {
  return wrapped_text(text, EIstyle_yes_no_cancel_system);
}

int EIchoice(int id, int first_id, int second_id) {
  EIbox_count count(false);
  printing_warning();
  int levels = EIrelease_output();
  int answer = host().choice(id, EIstring(id), EIstring(first_id), EIstring(second_id));
  EIrestore_output(levels);
  return answer == 1 ? 1 : 2;
}

void EIstartup_failure(int id) {
  EIbeep();
  host().system_error(id, EIstring(id));
}

void EIsystem_error(const std::string& text) { system_box(0, text); }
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
  system_box(EImsg_assertion, EIformat(EImsg_assertion, {EIsource_name(file), line}));
}

void EIdb_problem(const char* file, int line) {
  EIbeep();
  system_box(EImsg_db_problem, EIformat(EImsg_db_problem, {EIsource_name(file), line}));
}

bool EItrap_armed() { return EItrap_depth > 0; }

void EIraise(int code) {
  if (EItrap_depth > 0) throw EIfailure{code};
  host().exit_program(code);
  std::abort();  // a host whose exit returned
}
