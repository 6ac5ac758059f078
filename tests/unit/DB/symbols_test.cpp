// Symbols: the name tests, the search rules of the tables, labels, literals
// and formal parameters of equations, the built-in function table and the
// collection of unused symbols.
#include "DB/SOLVE/symbols.h"

#include <string>
#include <vector>

#include "DB/string_record.h"
#include "DB/sweep.h"
#include "EI/memory.h"
#include "EI/separators.h"
#include "solve_fixture.h"

namespace {

using Symbols = DBsolve_test;

// Walks the table from its head through next, so names come out in list order; new symbols are
// pushed on the head, so the newest comes first.
std::vector<std::string> names_of(Genobj* table) {
  std::vector<std::string> out;
  for (Genobj* g = table; g; g = g->next) out.push_back(DBsymbol_name(static_cast<Symbol*>(g)));
  return out;
}

// Compares pointers, not contents. A null head is an empty list and gives false.
bool on_list(const Genobj* r, const Genobj* head) {
  for (; head; head = head->next)
    if (head == r) return true;
  return false;
}

// --- names -------------------------------------------------------------------

TEST_F(Symbols, ValidNames) {
  struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"x", true},
      {"Width_2", true},
      {"2x", false},
      {"_x", false},
      {"", false},
      {"a b", false},
      {"a.b", false},             // '.' only in remote names
      {"a-b", false},             // an operator
      {"a/b", false},
      {"Excel|Sheet1!R1C1", true},
      {"Excel|Book-1!A1", true},  // '-' between '|' and '!'
      {"Excel|C:\\dir/x.xls!A1", true},
      {"Excel|Book!A-1", false},  // after the '!'
      {"Ex-cel|Book!A1", false},  // before the '|'
      {"a|b-c", false},           // no '!' closes the span
      {"$x|y!z", true},           // a remote name may start with anything
      {"-x|y!z", false},
      {"a|b!c[1]$", true},
      {"a|b!c#", false},
  };
  // Each failing case prints its name. Per the table, '-' is taken only between a '|' and a later
  // '!'. After the '!', before the '|', or with no closing '!', it is refused.
  for (const auto& c : cases) EXPECT_EQ(DBis_valid_name(c.name), c.valid) << c.name;
  // A null name is refused, not dereferenced.
  EXPECT_FALSE(DBis_valid_name(nullptr));
  // One of '|' or '!' is enough to make a name remote; a name with neither is ordinary.
  EXPECT_TRUE(DBis_remote_name("a|b"));
  EXPECT_TRUE(DBis_remote_name("b!c"));
  EXPECT_FALSE(DBis_remote_name("abc"));
}

TEST_F(Symbols, EightyOneCharactersAreAcceptedEightyTwoAreTooLong) {
  std::string n81(81, 'v'), n82(82, 'v');
  EXPECT_FALSE(DBname_too_long(n81.c_str()));
  EXPECT_TRUE(DBname_too_long(n82.c_str()));
  // Seeded with -1 so the checks below show that the call wrote the message, 0 on success.
  int message = -1;
  EXPECT_NE(DBequation_variable(n81.c_str(), d, &message), nullptr);
  EXPECT_EQ(message, 0);
  // Over the limit the call gives no parameter and sets message 310, whose text is checked below.
  EXPECT_EQ(DBequation_variable(n82.c_str(), d, &message), nullptr);
  EXPECT_EQ(message, 310);
  // With the create flag at 0, an over-long name finds nothing rather than matching on a prefix.
  EXPECT_EQ(DBfind_symbol(n82.c_str(), 0, -1, &d->variables), nullptr);
  EXPECT_EQ(std::string(EIstring(310)), "Variable name is too long.");
  EXPECT_EQ(std::string(EIstring(311)), "Function name is too long.");
}

TEST_F(Symbols, NumbersUseTheConfiguredDecimalSeparator) {
  struct {
    const char* text;
    bool dot, comma;
  } cases[] = {
      {"12", true, true},   {"1.5", true, false}, {"1,5", false, true}, {".5", true, false},
      {"3.", true, false},  {".", false, false},  {"", false, false},   {"1.2.3", false, false},
      {"1e5", false, false}, {"-1", false, false}, {"x1", false, false},
  };
  // With "." as separator, a number is digits with at most one separator on either side. There is
  // no sign or exponent, and a lone separator is not a number.
  for (const auto& c : cases) EXPECT_EQ(DBis_number(c.text), c.dot) << c.text;
  // With ",", "1,5" becomes a number and "1.5" stops being one. Plain digits pass under both.
  EIset_decimal_separator(",");
  for (const auto& c : cases) EXPECT_EQ(DBis_number(c.text), c.comma) << c.text;
  EIset_decimal_separator("7");  // unusable: back to "."
  EXPECT_STREQ(EIdecimal_separator(), ".");
  EIset_decimal_separator(nullptr);
}

// --- tables ------------------------------------------------------------------

TEST_F(Symbols, OrdinaryNamesMatchExactlyRemoteNamesWithoutCase) {
  // Arguments: kind, state, name, value, drawing. The remote name is defined as a permanent
  // constant with value 2.
  ASSERT_NE(DBdefine_label(DBlabel, DBparam_variable, "x", 1, d), nullptr);
  ASSERT_NE(DBdefine_label(DBlabel, DBparam_permanent_constant, "Excel|Sheet1!R1C1", 2, d), nullptr);
  // Ordinary names are compared with case, so "X" misses "x". The remote name below is found in
  // any case and keeps the spelling it was defined with.
  EXPECT_EQ(DBfind_symbol("X", 0, -1, &d->variables), nullptr);
  EXPECT_NE(DBfind_symbol("x", 0, -1, &d->variables), nullptr);
  Symbol* remote = DBfind_symbol("EXCEL|sheet1!r1c1", 0, -1, &d->variables);
  ASSERT_NE(remote, nullptr);
  EXPECT_STREQ(DBsymbol_name(remote), "Excel|Sheet1!R1C1");
  EXPECT_EQ(DBlookup_variable("X", d), nullptr);
  EXPECT_EQ(DBlookup_variable("excel|SHEET1!R1C1", d)->value, 2.0);
}

TEST_F(Symbols, MaxLengthLimitsTheComparisonToItsValuePlusOne) {
  // Create flag 1 puts "abcX" in the table as its only entry.
  ASSERT_NE(DBfind_symbol("abcX", 1, -1, &d->variables), nullptr);
  struct {
    const char* name;
    int max_length;
    bool found;
  } cases[] = {
      {"abcX", -1, true}, {"abcY", -1, false}, {"abcY", 2, true},  {"abcY", 3, false},
      {"abZZ", 1, true},  {"abZZ", 2, false},  {"ab", 2, false},   {"abcXtra", 3, true},
  };
  // Worked cases: with 2, three characters are compared, so "abcY" matches "abcX" on "abc". With
  // 3, four are compared and 'Y' differs. "ab" with 2 compares "ab" plus the terminator against
  // "abc" and fails. "abcXtra" with 3 stops after "abcX" and matches.
  for (const auto& c : cases)
    EXPECT_EQ(DBfind_symbol(c.name, 0, c.max_length, &d->variables) != nullptr, c.found)
        << c.name << " " << c.max_length;
}

TEST_F(Symbols, CreatingPushesACopyOfTheNameOnTheHead) {
  char name[] = "first";
  // Creation pushes the new symbol on the table's head with a null value. Its class depends on the
  // table: DBsym_builtin_function in the variables table, DBsym_user_function in the functions
  // table.
  Symbol* a = DBfind_symbol(name, 1, -1, &d->variables);
  name[0] = 'F';  // the symbol keeps its own copy
  Symbol* b = DBfind_symbol("second", 1, -1, &d->variables);
  EXPECT_EQ(names_of(d->variables), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(a->value, nullptr);
  EXPECT_EQ(a->symbol_class, DBsym_builtin_function);
  // With the create flag, an existing name returns the same symbol and adds no duplicate.
  EXPECT_EQ(DBfind_symbol("second", 1, -1, &d->variables), b);  // found, not made twice
  Symbol* f = DBfind_symbol("f", 1, -1, &d->functions);
  EXPECT_EQ(f->symbol_class, DBsym_user_function);
  EXPECT_EQ(DBfind_symbol("nothing", 0, -1, &d->variables), nullptr);
}

TEST_F(Symbols, AnUndoneCreationTakesTheSymbolAndItsNameAway) {
  // Creation inside a command is recorded on its undo chain. One DBundo takes the symbol off the
  // table, and the next puts the same object back.
  command();
  Symbol* s = DBfind_symbol("temp", 1, -1, &d->variables);
  ASSERT_NE(s, nullptr);
  DBundo(d);
  EXPECT_EQ(d->variables, nullptr);
  DBundo(d);  // redo
  EXPECT_EQ(d->variables, s);
  // Undone again, so the symbol is off the table and held only by the chain that the next command
  // drops.
  DBundo(d);
  command();  // the chain goes, and frees what it owns: the fixture checks
}

TEST_F(Symbols, DefineLabelGivesTheSymbolOneParameter) {
  // The symbol's class becomes DBsym_parameter, its value is a new Param, and that Param is pushed
  // on the head of d->params.
  Symbol* s = DBdefine_label(DBlabel, DBparam_variable, "w", 4.0, d);
  ASSERT_NE(s, nullptr);
  auto* p = static_cast<Param*>(s->value);
  EXPECT_EQ(s->symbol_class, DBsym_parameter);
  EXPECT_EQ(p->kind, DBlabel);
  EXPECT_EQ(p->value, 4.0);
  EXPECT_EQ(d->params, p);
  // Defining an existing name returns the existing symbol. The first Param stays, and the new
  // kind, state and value are ignored.
  EXPECT_EQ(DBdefine_label(DBvirgin_label, DBparam_constant, "w", 9.0, d), s);
  EXPECT_EQ(s->value, p);  // kept
  EXPECT_EQ(p->value, 4.0);
}

// --- equation names ------------------------------------------------------------

TEST_F(Symbols, ANewEquationVariableStartsAt0577) {
  // dde is seeded with 7 so the test shows the call overwrote it.
  int message = -1, dde = 7;
  Param* x = DBequation_variable("x", d, &message, &dde);
  ASSERT_NE(x, nullptr);
  // A new name gets the starting value 0.577 and stays a virgin label until its equation is
  // accepted.
  EXPECT_EQ(x->value, 0.577);
  EXPECT_EQ(x->kind, DBvirgin_label);
  EXPECT_EQ(x->state, DBparam_variable);
  EXPECT_EQ(dde, -1);  // no link for an ordinary name
  // The dde pointer may be left out. The existing Param is returned and no second one is made.
  EXPECT_EQ(DBequation_variable("x", d, &message), x);
  EXPECT_EQ(DBlookup_variable("x", d), x);
}

TEST_F(Symbols, ARemoteNameIsAConstantWhoseLinkIsRequestedAtOnce) {
  int message = -1, dde = 7;
  Param* r = DBequation_variable("Excel|Sheet1!R1C1", d, &message, &dde);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, DBlabel);
  EXPECT_EQ(r->state, DBparam_permanent_constant);
  EXPECT_EQ(r->value, 0.577);
  EXPECT_EQ(dde, 0);  // asked; links with other programs are not there yet
  // The lookup ignores case for remote names, so this finds r. dde is then -1 because nothing new
  // was requested.
  EXPECT_EQ(DBequation_variable("excel|sheet1!r1c1", d, &message, &dde), r);
  EXPECT_EQ(dde, -1);  // the same reference: no second request
}

TEST_F(Symbols, AnInvalidNameGivesNoParameterAndTheParsersOwnError) {
  int message = -1;
  // An invalid name gives null and message 0, unlike the 310 of an over-long name. No symbol is
  // created.
  EXPECT_EQ(DBequation_variable("a-b", d, &message), nullptr);
  EXPECT_EQ(message, 0);
  EXPECT_EQ(d->variables, nullptr);
}

TEST_F(Symbols, LiteralsAreUnnamedConstants) {
  // A literal is pushed on d->params only; no symbol names it.
  Param* p = DBnew_literal(2.5, d);
  EXPECT_EQ(p->kind, DBlabel);
  EXPECT_EQ(p->state, DBparam_permanent_constant);
  EXPECT_EQ(p->value, 2.5);
  EXPECT_EQ(d->params, p);
  EXPECT_EQ(d->variables, nullptr);
}

TEST_F(Symbols, AcceptedEquationsCommitTheirLabelsRejectedOnesLoseThem) {
  Param* kept = DBequation_variable("kept", d, nullptr);
  ASSERT_NE(kept, nullptr);
  // Commit turns each virgin label into a label and returns how many it changed, here one.
  EXPECT_EQ(DBcommit_virgin_labels(d), 1);
  EXPECT_EQ(kept->kind, DBlabel);

  Param* fresh = DBequation_variable("fresh", d, nullptr);
  Param* other = DBequation_variable("other", d, nullptr);
  ASSERT_TRUE(fresh && other);
  // Discard removes each symbol whose Param is still virgin, together with that Param, and returns
  // the count. Earlier committed labels survive.
  EXPECT_EQ(DBdiscard_virgin_labels(d), 2);
  EXPECT_EQ(names_of(d->variables), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(d->params, kept);  // the virgin parameters went with their symbols
  EXPECT_EQ(kept->next, nullptr);

  Symbol* label = DBdefine_label(DBvirgin_label, DBparam_variable, "dimlabel", 1, d);
  // DBcommit_label does the same for one symbol's Param.
  DBcommit_label(label);
  EXPECT_EQ(static_cast<Param*>(label->value)->kind, DBlabel);
}

TEST_F(Symbols, FormalParametersHideVariablesUntilTheDefinitionEnds) {
  Param* x = DBdefine_label(DBlabel, DBparam_variable, "x", 5, d) ? DBlookup_variable("x", d) : nullptr;
  // The second argument is the position in the argument list: x is 0, y is 1.
  Symbol* fx = DBdefine_formal_parameter("x", 0, d);
  Symbol* fy = DBdefine_formal_parameter("y", 1, d);
  ASSERT_TRUE(fx && fy);
  Param* px = DBlookup_variable("x", d);
  Param* py = DBlookup_variable("y", d);
  EXPECT_NE(px, x);  // inside the body "x" is the formal
  EXPECT_EQ(px->kind, DBformal_parameter);
  EXPECT_EQ(py->state, DBparam_constant);  // never counted as free
  EXPECT_EQ(DBformal_position(px), 0);
  EXPECT_EQ(DBformal_position(py), 1);
  // A Param that is not a formal gives -1.
  EXPECT_EQ(DBformal_position(x), -1);

  // The body keeps its formals; a failed definition lets them go too.
  EXPECT_EQ(DBremove_formal_parameters(d, 0), 2);
  EXPECT_EQ(DBlookup_variable("x", d), x);
  EXPECT_EQ(DBlookup_variable("y", d), nullptr);
  EXPECT_TRUE(on_list(px, d->params));
  DBdefine_formal_parameter("z", 0, d);
  Param* pz = DBlookup_variable("z", d);
  EXPECT_EQ(DBremove_formal_parameters(d, 1), 1);
  EXPECT_FALSE(on_list(pz, d->params));
  // A negative position is refused with null.
  EXPECT_EQ(DBdefine_formal_parameter("bad", -1, d), nullptr);
}

// --- functions ---------------------------------------------------------------

TEST_F(Symbols, BuiltInFunctionsAreFoundInTheGlobalTable) {
  // On a table of its own: start-up filled the real one.
  Genobj* start_up_table = *DBfunction_table();
  *DBfunction_table() = nullptr;
  auto* sin_fn = DBnew<Function>(DBfunction);
  sin_fn->arity = 1;
  // Adding returns the new symbol, non-null on success. Lookup by name then gives back the
  // Function.
  ASSERT_NE(DBadd_builtin_function("sin", sin_fn), nullptr);
  EXPECT_EQ(DBlookup_function("sin"), sin_fn);
  EXPECT_EQ(DBlookup_function("cos"), nullptr);
  bool rooted = false;
  // The table's symbols are among the global roots, so the sweep does not collect them.
  DBfor_each_global_root([&](Genobj* r) { rooted |= r->type == DBsymbol; });
  EXPECT_TRUE(rooted);  // the sweep keeps the table alive
  // Freeing empties the table, so the name is no longer found.
  DBfree_function_table();
  EXPECT_EQ(*DBfunction_table(), nullptr);
  EXPECT_EQ(DBlookup_function("sin"), nullptr);
  *DBfunction_table() = start_up_table;
}

TEST_F(Symbols, UserFunctionsAreLookedUpInTheDrawingsTable) {
  Symbol* f = DBfind_symbol("area", 1, -1, &d->functions);
  f->value = DBnew_literal(1, nullptr);
  // User functions come from d->functions and are matched with case. They are not visible as
  // variables.
  EXPECT_EQ(DBlookup_user_function("area", d), f);
  EXPECT_EQ(DBlookup_user_function("Area", d), nullptr);
  EXPECT_EQ(DBlookup_variable("area", d), nullptr);
}

// --- collection --------------------------------------------------------------

TEST_F(Symbols, DeletingTheLastUserOfAVariableRemovesItAtTheNextCollection) {
  Param* x = DBequation_variable("x", d, nullptr);
  Param* y = DBequation_variable("y", d, nullptr);
  // Committed so they are labels. Virgin ones would be discarded rather than kept while used.
  DBcommit_virgin_labels(d);
  // "both" reaches x, a literal and, through a nested expression, y. only_x reaches x alone. With
  // both in place nothing is unused.
  Constraint* both = constraint(expression({x, DBnew_literal(2, d), expression({y})}));
  Constraint* only_x = constraint(x);
  EXPECT_EQ(DBcollect_unused_symbols(d), 0);

  // Remove the constraint that used y, as the delete pass would.
  OLunlink(both, &d->constraints);
  // The nested expression holding y is argument 2, freed before its parent and the constraint.
  // After this, y has no user left.
  auto* e = static_cast<Expression*>(both->residual);
  DBfree_genobj(e->args()[2]);
  DBfree_genobj(e);
  DBfree_genobj(both);

  // Only y is collected, and its Param leaves d->params. x is still reached through only_x.
  EXPECT_EQ(DBcollect_unused_symbols(d), 1);
  EXPECT_EQ(names_of(d->variables), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(on_list(y, d->params));  // its parameter went with it (and was freed)
  EXPECT_EQ(only_x->residual, x);
}

TEST_F(Symbols, ParametersReachedThroughADefinitionOrASplineCount) {
  // a is reached only through dependent's defining expression. b and c become the point's
  // coordinates below, reached through the spline. All three are still used, so none is collected.
  Param* a = DBequation_variable("a", d, nullptr);
  Param* b = DBequation_variable("b", d, nullptr);
  Param* c = DBequation_variable("c", d, nullptr);
  Param* dependent = DBnew_param(DBxcoordinate, DBparam_variable, 0, d);
  dependent->defining_expression = expression({a});
  Char_pt* p = point();
  Spline* s = spline({p, point(), point()});
  constraint(expression({dependent, s}));
  // b and c sit in a spline's point: reached through the spline argument.
  OLunlink(p->xparam, &d->params);
  OLunlink(p->yparam, &d->params);
  Param* old_x = p->xparam;
  Param* old_y = p->yparam;
  p->xparam = b;
  p->yparam = c;
  DBfree_genobj(old_x);
  DBfree_genobj(old_y);
  EXPECT_EQ(DBcollect_unused_symbols(d), 0);
  EXPECT_EQ(names_of(d->variables).size(), 3u);
}

TEST_F(Symbols, AFunctionStaysWhileAnEquationDefinesIt) {
  Symbol* f = DBfind_symbol("f", 1, -1, &d->functions);
  Param* body = DBnew_literal(3, d);
  f->value = body;
  auto* eq = DBnew<Equation>(DBequation);
  // While an equation's object is the function, the function counts as used.
  eq->object = f;
  DBadd(d, eq);
  EXPECT_EQ(DBcollect_unused_symbols(d), 0);
  EXPECT_EQ(d->functions, f);
  eq->object = nullptr;  // the definition was deleted
  // With the object cleared, the function is collected and d->functions empties. Its body Param is
  // left on d->params.
  EXPECT_EQ(DBcollect_unused_symbols(d), 1);
  EXPECT_EQ(d->functions, nullptr);
  EXPECT_TRUE(on_list(body, d->params));  // a body is the delete pass's to free
}

TEST_F(Symbols, CollectionIsUndoneWithTheCommand) {
  Symbol* x = DBdefine_label(DBlabel, DBparam_variable, "x", 1, d);
  Param* px = static_cast<Param*>(x->value);
  command();
  // x has no user, so collection removes it inside the command. The removal is recorded for undo.
  EXPECT_EQ(DBcollect_unused_symbols(d), 1);
  EXPECT_EQ(d->variables, nullptr);
  // Undo puts back the same symbol, its name and its Param on d->params.
  DBundo(d);
  ASSERT_EQ(d->variables, x);
  EXPECT_STREQ(DBsymbol_name(x), "x");  // the name was kept for the undo
  EXPECT_EQ(x->value, px);
  EXPECT_TRUE(on_list(px, d->params));
  DBundo(d);  // redo: gone again, and freed with the chain
  EXPECT_EQ(d->variables, nullptr);
  command();
}

TEST_F(Symbols, CollectionGoesOnWhenMemoryForUndoRunsOut) {
  for (const char* n : {"a", "b", "c"}) DBdefine_label(DBlabel, DBparam_variable, n, 1, d);
  command();
  // The third allocation fails, so undo cannot be recorded for every symbol.
  EIset_fail_at(3, true);  // the third undo record cannot be made
  // Collection still removes all three symbols and their Params, and reports message 186 once.
  EXPECT_EQ(DBcollect_unused_symbols(d), 3);
  EIreset_memory_faults();
  EXPECT_EQ(FWheadless().count(186), 1);
  EXPECT_EQ(d->variables, nullptr);
  EXPECT_EQ(d->params, nullptr);
  command();  // what the chain kept is freed with it: the fixture checks
}

}  // namespace
