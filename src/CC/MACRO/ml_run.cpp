// The run driver: setting the environment up (keywords, built-ins, the
// library script), running a file, a string or a text item by item, the
// diagnostics, the output of `print`, and what other modules ask of the
// environment (retargeting handles, the sweep's roots).
//
// A run arms the failure trap; a fatal diagnostic (or Cancel on a warning)
// raises it, and the run is abandoned: the input closed, the definition in
// progress and the temporaries dropped, the code block emptied. Variables
// and user functions stay.
#include <deque>
#include <string>

#include "CC/MACRO/ml.h"
#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_properties.h"
#include "DB/DRAWING/drawing.h"
#include "DB/dwgfile.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "UT/iostream.h"
#include "DB/lists.h"

extern const unsigned char FWres_macro_library[];
extern const unsigned long FWres_macro_library_size;

int MLscoping_level = 0;
int MLitem_line = 0;

namespace {

constexpr int library_resource = 2550;
constexpr char library_name[] = "MCLDEFS";
// The keywords, in table order, with their token kinds.
constexpr struct {
  const char* name;
  int kind;
} keywords[] = {
    {"proc", MLtok_proc},   {"func", MLtok_func},     {"return", MLtok_return}, {"if", MLtok_if},
    {"else", MLtok_else},   {"while", MLtok_while},   {"print", MLtok_print},   {"read", MLtok_read},
    {"int", MLtok_int},     {"handle", MLtok_handle}, {"double", MLtok_double},
};

struct Source {
  enum Kind { file, text, library } kind;
  std::string what;  // the path or the text
};

bool g_initialized = false;
bool g_running = false;
std::deque<Source> g_queue;
void (*g_output)(const std::string&) = nullptr;
std::string g_library;

void roots(UTfn_ref<void(Genobj*)> visit) {
  if (g_initialized) MLfor_each_record(visit);
}

// Eight blocks of 4096 bytes must be had (and are given back at once).
bool memory_reserve_ok() {
  void* blocks[8] = {};
  bool ok = true;
  for (void*& b : blocks) {
    b = EIalloc(4096);
    if (!b) ok = false;
  }
  for (void* b : blocks)
    if (b) EIfree(b);
  return ok;
}

bool open_source(const Source& s) {
  switch (s.kind) {
    case Source::file:
      if (MLopen_file_input(s.what.c_str())) return true;
      DBshow_file_error(MLinput_error());
      return false;
    case Source::text: MLopen_text_input(s.what); return true;
    case Source::library:
      if (MLopen_resource_input(library_resource, library_name)) return true;
      EIwarning(MLmsg_no_library);
      return false;
  }
  return false;
}

// Parses and runs the items of the current input to its end.
void run_items() {
  ML_code_spurt* main = MLmain_block();
  for (;;) {
    MLreset_machine();
    MLcode_reset();
    main = MLmain_block();
    if (!MLparse()) return;
    EIprogress_step();
    MLexecute(main->words(), main->words());
    MLfree_temporaries();
  }
}

void abandon() {
  MLparser_reset();
  MLfree_pending_constants();
  MLfree_temporaries();
  MLreset_machine();
  MLclose_input();
  g_queue.clear();
}

// Runs `first` and whatever is queued meanwhile.
int run_sources(const Source& first) {
  g_running = true;
  int result = MLrun_ok;
  MLm.steps = 0;
  MLclear_defaults();
  MLbuiltins_begin_run();
  MLitem_line = 0;
  MLset_input_name(first.kind == Source::file      ? first.what
                   : first.kind == Source::library ? std::string(library_name)
                                                   : std::string(EIstring(MLmsg_string_input)));
  int code = EItrap([&] {
    if (!memory_reserve_ok()) MLfatal(MLmsg_preallocate);
    Source s = first;
    for (;;) {
      if (open_source(s)) {
        run_items();
        MLclose_input();
      } else {
        result = MLrun_no_input;
      }
      if (g_queue.empty()) break;
      s = g_queue.front();
      g_queue.pop_front();
    }
  });
  if (code != 0) {
    abandon();
    result = MLrun_abandoned;
  }
  EItrap([&] {
    MLelements_end_run();
    MLconstraints_end_run();
  });
  MLbuiltins_end_run();
  MLclear_defaults();
  MLreset_machine();
  if (ML_code_spurt* main = MLmain_block()) main->count = 0;
  g_running = false;
  return result;
}

bool initialize() {
  static bool roots_registered = false;
  if (!roots_registered) {
    DBadd_global_roots(roots);
    roots_registered = true;
  }
  long length = DBvariable_length(DBml_eval_stack, MLstack_capacity);
  auto* stack = static_cast<ML_eval_stack*>(DBnew_genobj(DBml_eval_stack, length));
  ML_code_spurt* main = MLnew_code_block(MLmain_capacity);
  if (!stack || !main) {
    if (stack) DBfree_genobj(stack);
    if (main) DBfree_genobj(main);
    EIwarning(MLmsg_allocate);
    return false;
  }
  DBfree_genobj(main);  // the code block proper is made by MLcode_reset
  stack->capacity = MLstack_capacity;
  MLm.stack_record = stack;
  MLm.stack = stack->entries();
  MLreset_machine();
  MLscoping_level = 0;
  MLin_definition = false;
  MLset_terminator('\n');
  MLpicking_tolerance = MLinitial_picking_tolerance;
  for (const auto& k : keywords) MLinstall(k.name, std::char_traits<char>::length(k.name), k.kind);
  for (const MLbuiltin* b = MLbuiltins(); b->name; ++b) {
    size_t n = std::char_traits<char>::length(b->name);
    MLsymbol* s = MLlookup(b->name, n);  // `int` is a keyword already
    if (!s) s = MLinstall(b->name, n, b->kind);
    s->builtin = b;
  }
  g_initialized = true;
  int result = run_sources(Source{Source::library, {}});
  if (result == MLrun_no_input) {
    MLfree_environment();
    return false;
  }
  return true;
}

int run(const Source& s) {
  if (g_running) {
    g_queue.push_back(s);
    return MLrun_queued;
  }
  if (!g_initialized && !initialize()) return MLrun_no_input;
  return run_sources(s);
}

}  // namespace

// --- diagnostics ---------------------------------------------------------------------------

void MLerror(int message_id, const std::string& detail, bool fatal) {
  int style = fatal ? EIstyle_stop : EIstyle_ok_cancel;
  int answer =
      detail.empty()
          ? EImessage_format(MLmsg_format, style, {EIstring(message_id), MLinput_name(), MLitem_line})
          : EImessage_format(MLmsg_format_detail, style, {EIstring(message_id), detail, MLinput_name(), MLitem_line});
  if (fatal || answer == EIanswer_cancel) EIraise(MLabandon_code);
}

void MLfatal(int message_id, const std::string& detail) {
  MLerror(message_id, detail, true);
  EIraise(MLabandon_code);  // MLerror never returns from a fatal diagnostic
}

void MLwarning(int message_id, const std::string& detail) { MLerror(message_id, detail, false); }

void MLnot_available(const std::string& what) { MLfatal(MLmsg_not_available, what); }

// --- running -----------------------------------------------------------------------------------

void MLregister_library() {
  g_library.assign(reinterpret_cast<const char*>(FWres_macro_library), FWres_macro_library_size);
  if (!g_library.empty() && g_library.back() != '\n') g_library += '\n';
  g_library += "\n# The properties (PN_ constants), from the property table.\n";
  g_library += MLproperty_library_lines;
  IOadd_text_resource(library_resource, g_library.data(), static_cast<long>(g_library.size()));
}

int MLrun_file(const char* path) { return run(Source{Source::file, path ? path : ""}); }

int MLrun_text(const std::string& text) { return run(Source{Source::text, text}); }

int MLrun_string(String* string) {
  const char* text = DBstring_text(string);
  return run(Source{Source::text, text ? text : ""});
}

bool MLrun_extension(int command_id) {
  (void)command_id;  // the extension table is filled by add_extension, which is not available yet
  return false;
}

bool MLinitialized() { return g_initialized; }

void MLfree_environment() {
  if (g_running && g_initialized) return;
  MLfree_symbols();
  MLbuiltins_free();
  MLfree_main_block();
  if (MLm.stack_record) DBfree_genobj(MLm.stack_record);
  MLm.stack_record = nullptr;
  MLm.stack = MLm.sp = nullptr;
  MLm.nframes = 0;
  MLclear_defaults();
  MLscoping_level = 0;
  MLin_definition = false;
  MLset_terminator('\n');
  MLparser_reset();
  g_queue.clear();
  g_initialized = false;
  UTflush_node_pool();
}

// --- output ----------------------------------------------------------------------------------------

void MLset_output(void (*write_line)(const std::string& line)) { g_output = write_line; }

void MLwrite_output(const std::string& line) {
  if (g_output) g_output(line);
  else EIprompt(line);
}

// --- the merge -----------------------------------------------------------------------------------

int MLretarget_handles(Genobj* from, Genobj* to) {
  if (!from) return 1;
  MLfor_each_symbol([&](MLsymbol* s) {
    if (s->value.kind == MLkind_handle && s->value.handle == from) s->value.handle = to;
  });
  MLfor_each_record([&](Genobj* r) {
    if (r->type == DBml_code_spurt && MLis_array(r)) {
      auto* a = static_cast<ML_code_spurt*>(r);
      for (int i = 0; i < a->capacity; ++i)
        if (a->words()[i] == from) a->words()[i] = to;
    } else if (r->type == DBlist && static_cast<List*>(r)->data == from) {
      static_cast<List*>(r)->data = to;
    }
  });
  if (MLm.stack)
    for (MLvalue* v = MLm.stack; v < MLm.sp; ++v)
      if (v->kind == MLkind_handle && v->handle == from) v->handle = to;
  MLbuiltins_retarget(from, to);
  return 1;
}
