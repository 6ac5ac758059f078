// What the equation fuzzer does with one input, shared with the unit test
// that replays the inputs it found, so that both run the same steps.
//
// First the whole input is parsed on a new drawing without undo recording:
// a tree or a message placed inside the text, and a refused text leaves no
// record. Then each line of the input becomes an equation of another
// drawing, committed in an undo step of its own (so that definitions,
// calls and redefinitions of user functions meet each other); the first
// equation is edited to the last line's text and that edit undone. The
// drawing must pass the database checks, and freeing it must leave no
// record behind. The answer is empty, or what went wrong.
#pragma once

#include <string>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/TEXTELEM/text.h"
#include "DB/dbcheck.h"
#include "DB/delete.h"
#include "DB/genobj.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "headless_host.h"

inline std::string FWrun_equation_input(const std::string& text) {
  constexpr int kAssertion = 4011, kDb_problem = 4032;
  constexpr size_t kMost_lines = 6;
  FWheadless().clear();
  const long live = DBlive_count();

  // The parse alone.
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  DBequation_parse parse;
  const long before = DBlive_count();
  if (DBparse_equation(text.c_str(), DBeq_plain, d, &parse) != 0) {
    if (parse.message == 0 || parse.result) return "a refused parse without its message, or with a result";
    if (parse.position < 0 || parse.position > static_cast<long>(text.size())) return "an error outside the text";
    if (DBlive_count() != before) return "a refused parse left records behind";
  } else if (parse.result && parse.result->type == DBexpression) {
    // A residual belongs to no drawing until a constraint holds it.
    (void)DBeval(parse.result);
    DBfree_expression(parse.result);
  }
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
  if (DBlive_count() != live) return "the parse left records behind";

  // The lines as equations of one drawing, each in its own undo step.
  std::vector<std::string> lines;
  for (size_t at = 0; lines.size() < kMost_lines;) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  d = DBnew_drawing();
  DBset_active_drawing(d);
  std::vector<Equation*> equations;
  std::vector<std::string> accepted;
  for (size_t i = 0; i < lines.size(); ++i) {
    DBend_undo();  // as every command starts
    DBbegin_undo();
    Equation* e = DBnew_equation({0, -static_cast<double>(i)});
    if (e && !DBinsert(d, e)) {
      DBfree_genobj(e);
      e = nullptr;
    }
    if (e) {
      if (DBcommit_equation(e, lines[i].c_str(), DBeq_plain) == 0) {
        DBreplace_text_string(e, DBnew_string(lines[i].c_str()), 0);
        equations.push_back(e);
        accepted.push_back(lines[i].c_str());  // as far as the text goes
      } else {
        DBdelete_element(d, e);
      }
    }
    DBstop_undo();
  }
  if (equations.size() > 1) {
    DBend_undo();
    DBbegin_undo();
    const int m = DBcommit_equation(equations.front(), lines.back().c_str(), DBeq_plain);
    if (m == 0) DBreplace_text_string(equations.front(), DBnew_string(lines.back().c_str()), 0);
    DBstop_undo();
    if (m == 0) {
      DBundo(d);
      const char* now = DBstring_text(equations.front()->text);
      if (!now || accepted.front() != now) return "an undone edit did not bring the old text back";
    }
  }
  DBend_undo();
  const int failed_checks = DBcheck_database(d);
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);

  for (const auto& ev : FWheadless().events())
    if (ev.id == kAssertion || ev.id == kDb_problem) return "an internal assertion: " + ev.text;
  if (failed_checks) return "the database checks failed";
  if (DBlive_count() != live) return "the equations left records behind";
  return "";
}
