// Parameters: creation on the drawing's list, kinds and states, the freeness
// test, making a parameter constant, the refresh after undo, parameter sets.
#include "DB/SOLVE/params.h"

#include "DB/CONSTRNT/constraints.h"
#include "DB/pending_hooks.h"
#include "solve_fixture.h"

namespace {

using Params = DBsolve_test;

TEST_F(Params, NewParametersGoOnTheFrontOfTheListWithNothingElseSet) {
  // DBnew_param pushes onto d->params, so the newer b is the head and links to a. DBfirst_param
  // and DBnext_param walk from that head. Apart from kind, state and value, every field starts
  // empty.
  Param* a = DBnew_param(DBradius, DBparam_variable, 2.5, d);
  Param* b = DBnew_param(DBdim_value, DBparam_constant, -1.0, d);
  EXPECT_EQ(d->params, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(DBfirst_param(d), b);
  EXPECT_EQ(DBnext_param(d), a);
  EXPECT_EQ(a->kind, DBradius);
  EXPECT_EQ(a->state, DBparam_variable);
  EXPECT_EQ(a->value, 2.5);
  EXPECT_EQ(a->saved_value, 0.0);
  EXPECT_EQ(a->defining_expression, nullptr);
  EXPECT_EQ(a->solver_link, nullptr);
  EXPECT_EQ(a->chg & DBchg_freeze_mask, 0u);

  Param* loose = DBnew_param(DBcoefficient, DBparam_permanent_constant, 1.0, nullptr);
  EXPECT_EQ(d->params, b);  // no drawing: on no list
  DBfree_genobj(loose);
}

TEST_F(Params, KindNamesFollowTheTable) {
  const char* names[] = {"DBxcoordinate", "DBycoordinate", "DBdim_value", "DBangle",
                         "DBradius",      "DBcoefficient", "DBA",         "DBB",
                         "DBC",           "DBlabel",       "DBvirgin_label", "DBformal_parameter"};
  // Each kind below DBparam_kind_count maps to its enumerator's spelling. Kinds out of range on
  // either side give "?".
  for (int k = 0; k < DBparam_kind_count; ++k) EXPECT_STREQ(DBparam_kind_name(k), names[k]) << k;
  EXPECT_STREQ(DBparam_kind_name(12), "?");
  EXPECT_STREQ(DBparam_kind_name(-1), "?");
  EXPECT_EQ(DBformal_parameter, 11);
  EXPECT_EQ(DBparam_permanent_constant, 2);
}

TEST_F(Params, OnlyAVariableAtLevelZeroIsFree) {
  struct {
    int state;
    uint32_t level;
    bool free;
  } cases[] = {
      {DBparam_variable, 0, true},           {DBparam_variable, DBchg_frozen_prop, false},
      {DBparam_variable, DBchg_frozen_user, false}, {DBparam_constant, 0, false},
      {DBparam_permanent_constant, 0, false},
  };
  for (const auto& c : cases) {
    Param* p = DBnew_param(DBxcoordinate, c.state, 0, d);
    p->chg |= c.level;
    // A parameter is free only in the variable state with no freeze bit set. Either the propagated
    // or the user freeze level stops it, and a null pointer is not free.
    EXPECT_EQ(DBparam_is_free(p), c.free) << c.state << " " << c.level;
  }
  EXPECT_FALSE(DBparam_is_free(nullptr));
}

TEST_F(Params, MakingAnIndependentParameterConstantIsUndoable) {
  Param* p = DBnew_param(DBdim_value, DBparam_variable, 3, d);
  command();
  // The call returns 1 and records the state change in the open command, so undo brings back the
  // variable state.
  EXPECT_EQ(DBmake_param_constant(p), 1);
  EXPECT_EQ(p->state, DBparam_constant);
  DBundo(d);
  EXPECT_EQ(p->state, DBparam_variable);
}

TEST_F(Params, ADependentParameterGivesUpItsDefinitionToBecomeConstant) {
  // q - p = 0 makes p an alias of q. Made constant, p hands the definition
  // over: the constraint is linked again and now defines q.
  Param* q = DBnew_param(DBxcoordinate, DBparam_variable, 1, d);
  Param* p = DBnew_param(DBdim_value, DBparam_variable, 1, d);
  Constraint* c = DBnew_constraint(DBbuild_from_template("-ab", {q, p}, d), nullptr, nullptr, nullptr);
  // Linking the constraint substitutes p by q, which sets p's defining_expression to q.
  DBlink_constraint(d, c);
  ASSERT_EQ(p->defining_expression, q);
  command();
  // When p becomes constant, the constraint is relinked to substitute q, now defined by p. It
  // stays at the head of d->constraints, also after undo.
  EXPECT_EQ(DBmake_param_constant(p), 1);
  EXPECT_EQ(p->state, DBparam_constant);
  EXPECT_EQ(p->defining_expression, nullptr);
  EXPECT_EQ(c->substituted_param, q);
  EXPECT_EQ(q->defining_expression, p);
  EXPECT_EQ(d->constraints, c);
  DBundo(d);
  EXPECT_EQ(p->state, DBparam_variable);
  EXPECT_EQ(d->constraints, c);

  // A definition no constraint of the drawing gave is an internal error;
  // the parameter stays as it is.
  Param* r = DBnew_param(DBlabel, DBparam_variable, 1, d);
  r->defining_expression = q;
  // r's definition was set by hand. The call returns 0, raises report 4011 and leaves r variable.
  EXPECT_EQ(DBmake_param_constant(r), 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  EXPECT_EQ(r->state, DBparam_variable);
  r->defining_expression = nullptr;
}

TEST_F(Params, RefreshClearsEveryValueCurrentFlag) {
  Param* a = DBnew_param(DBlabel, DBparam_variable, 0, d);
  Param* b = DBnew_param(DBlabel, DBparam_variable, 0, d);
  DBset_value_current(a);
  DBset_value_current(b);
  a->mflg |= DBparam_moved;
  // The refresh clears the value-current flag on each parameter of d and leaves other mflg bits
  // such as DBparam_moved.
  DBrefresh_param_values(d);
  EXPECT_FALSE(DBvalue_current(a));
  EXPECT_FALSE(DBvalue_current(b));
  EXPECT_NE(a->mflg & DBparam_moved, 0u);  // other flags stay
}

TEST_F(Params, ASetOwnsItsParameters) {
  Param_set* set = DBnew_param_set();
  EXPECT_EQ(DBparam_set_count(set), 0);
  // Each added parameter goes on the front of the set's list, so the one with value 2 comes first.
  // DBfree_param_set frees the set together with its parameters.
  DBparam_set_add(set, DBnew_param(DBcoefficient, DBparam_variable, 1, nullptr));
  DBparam_set_add(set, DBnew_param(DBcoefficient, DBparam_variable, 2, nullptr));
  EXPECT_EQ(DBparam_set_count(set), 2);
  EXPECT_EQ(set->params->value, 2.0);  // newest first
  DBfree_param_set(set);                // the fixture checks nothing is left
}

}  // namespace
