// The Variables dialog's model (see variables_dialog.h).
#include "CL/dialogs/variables_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/symbols.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/pending_hooks.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/separators.h"
#include "EI/message_ids.h"
#include "DB/olists.h"

namespace {

// Message id whose text is a name prefix; variables whose names start with it are left out of the
// list.
constexpr int prefix_new_id = 4044;
// Width in characters above which a value's fixed-notation text is replaced by %lg.
constexpr int fixed_width_limit = 20;
constexpr int max_decimals = 9;

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  // The first pass only measures. `again` is a copy because a va_list cannot be reused once
  // vsnprintf has consumed it.
  int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out;
  // A format error (negative length) or an empty result gives the empty string.
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

bool same_name(const char* wanted, const std::string& have) {
  // Names for which DBis_remote_name holds compare ignoring case; others must match exactly.
  return DBis_remote_name(wanted) ? strcasecmp(wanted, have.c_str()) == 0 : have == wanted;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Reads a whole number: the configured decimal separator stands for '.',
// which is accepted too. Blanks around it are allowed, nothing else.
bool read_value(const char* s, double* out) {
  std::string text(s);
  const char* sep = EIdecimal_separator();
  if (std::strcmp(sep, ".") != 0) {
    size_t at = text.find(sep);
    // Only the first separator is replaced, so a second one makes strtod stop early and the
    // trailing check fail.
    if (at != std::string::npos) text.replace(at, std::strlen(sep), ".");
  }
  const char* begin = text.c_str();
  while (blank(*begin)) ++begin;
  if (!*begin) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(begin, &end);
  // Text with no number at its start is refused, as are out-of-range values (ERANGE).
  if (end == begin || errno == ERANGE) return false;
  while (blank(*end)) ++end;
  if (*end) return false;
  *out = v;
  return true;
}

int ndigits_of(const Drawing* d) { return d ? d->settings.ndigits : 3; }

}  // namespace

std::string CLvariables_line_text(char mark, const char* name, double value, int ndigits) {
  int decimals = std::clamp(ndigits, 0, max_decimals);
  std::string fixed = format("%.*lf", decimals, value);
  // Only the number's width is checked, not the mark or the name. Example with ndigits 3: 12.5
  // fits as "12.500", while 1e20 in fixed notation is 25 characters, so it shows as "1e+20".
  if (static_cast<int>(fixed.size()) > fixed_width_limit) return format("%c %s = %.*lg", mark, name, decimals, value);
  return format("%c %s = %.*lf", mark, name, decimals, value);
}

void CLvariables_load(CLvariables_dialog& dialog, Drawing* drawing) {
  dialog.drawing = drawing;
  dialog.lines.clear();
  if (!drawing) return;
  const char* prefix = EIstring(prefix_new_id);
  const size_t prefix_len = std::strlen(prefix);
  for (Genobj* g = drawing->variables; g; g = g->next) {
    // Only symbols whose value is a parameter are listed; other variables are skipped.
    if (g->type != DBsymbol) continue;
    auto* s = static_cast<Symbol*>(g);
    if (!s->value || s->value->type != DBparam) continue;
    const char* name = DBsymbol_name(s);
    if (prefix_len && std::strncmp(name, prefix, prefix_len) == 0) continue;
    CLvariable_line line;
    line.symbol = s;
    line.param = static_cast<Param*>(s->value);
    line.name = name;
    line.text = CLvariables_line_text(' ', name, line.param->value, ndigits_of(drawing));
    dialog.lines.push_back(std::move(line));
  }
  // By name, letter case aside; names that differ only in case keep a fixed
  // order between them.
  std::stable_sort(dialog.lines.begin(), dialog.lines.end(), [](const CLvariable_line& a, const CLvariable_line& b) {
    // Example: "b", "A", "a" sort as "A", "a", "b". The comparison ignores case first, then byte
    // order breaks the tie, so upper case comes first.
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
}

int CLvariables_find(const CLvariables_dialog& dialog, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < dialog.lines.size(); ++i)
    if (same_name(name, dialog.lines[i].name)) return static_cast<int>(i);
  return -1;
}

int CLvariables_set(CLvariables_dialog& dialog, const char* text) {
  // [blanks] ['*'] [blanks] name [blanks] '=' value
  const char* s = text ? text : "";
  while (blank(*s)) ++s;
  // The '*' that a set line shows is accepted and ignored, so a shown line can be typed back.
  if (*s == '*') ++s;
  while (blank(*s)) ++s;
  const char* name_start = s;
  while (*s && !blank(*s) && *s != '=') ++s;
  std::string name(name_start, s);
  while (blank(*s)) ++s;
  double value = 0;
  // Example: "* len = 2,5" with ',' as the separator sets len to 2.5, and its line shows '*'.
  if (name.empty() || *s != '=' || !read_value(s + 1, &value)) {
    EIwarning(351);
    return 351;
  }
  int index = CLvariables_find(dialog, name.c_str());
  if (index < 0) {
    EIwarning(354);
    return 354;
  }
  CLvariable_line& line = dialog.lines[static_cast<size_t>(index)];
  // Only a user freeze refuses; other freeze levels let the value be typed.
  if (DBfreeze_level(line.param) == DBchg_frozen_user) {
    EIwarning(4071);
    return 4071;
  }
  // Nothing reaches the drawing yet; the typed value waits for Recalc.
  line.set = true;
  line.typed = value;
  line.text = CLvariables_line_text('*', line.name.c_str(), value, ndigits_of(dialog.drawing));
  return 0;
}

int CLvariables_unset(CLvariables_dialog& dialog, int index) {
  if (index < 0 || index >= static_cast<int>(dialog.lines.size())) return 0;
  CLvariable_line& line = dialog.lines[static_cast<size_t>(index)];
  line.set = false;
  line.typed = 0.0;
  line.text = CLvariables_line_text(' ', line.name.c_str(), line.param->value, ndigits_of(dialog.drawing));
  return 1;
}

int CLvariables_recalc(CLvariables_dialog& dialog) {
  Drawing* d = dialog.drawing;
  // Without a drawing, no solve is attempted and DBno_solution is returned.
  if (!FW_ASSERT(d != nullptr)) return DBno_solution;

  // The holds: a constant with the typed value and variable - constant = 0.
  // They exist only for this solve, so nothing about them is recorded.
  struct Hold {
    Param* constant;
    Constraint* equality;
  };
  std::vector<Hold> holds;
  int result = DBsolved;
  DBsolve_report report;
  {
    DBundo_pause pause;
    for (const CLvariable_line& line : dialog.lines) {
      if (!line.set) continue;
      Param* constant = DBnew_param(DBcoefficient, DBparam_permanent_constant, line.typed, d);
      if (!constant) {
        result = DBno_solution;
        break;
      }
      Constraint* equality = DBmake_equality(line.param, constant, d);
      holds.push_back({constant, equality});
      // A hold whose equality failed is still pushed, so its constant is freed below.
      if (!equality) {
        result = DBsolver_not_available;
        break;
      }
    }
  }
  if (result == DBsolved) {
    // The solve is the command: its new values are one undoable change.
    DBend_undo();
    DBbegin_undo();
    result = DBsolve_drawing(d, &report);
  }
  {
    DBundo_pause pause;
    // Holds are removed on every result, failures included, so the drawing keeps none of them.
    for (const Hold& h : holds) {
      if (h.equality) FW_ASSERT(DBremove_constraint(h.equality, d));
      OLunlink(h.constant, &d->params);
      DBfree_genobj(h.constant);
    }
  }

  if (result == DBover_constrained) EIwarning(353);
  else if (result == DBinterrupted) EIwarning(EImsg_interrupted);
  else if (result != DBsolved && report.out_of_memory) EIwarning(EImsg_solve_out_of_memory);
  else if (result != DBsolved) EIwarning(350);
  else CLvariables_reset_all(dialog);
  return result;
}
