// A drawing to build small designs in for the parameter, symbol and freeze
// tests: active, recording off until a test starts a command, and freed with
// everything in it at the end.
#pragma once

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "DB/lists.h"
#include "DB/olists.h"
#include "db_fixture.h"

struct DBsolve_test : DBtest {
  Drawing* d = nullptr;
  void SetUp() override {
    DBtest::SetUp();
    DBset_no_undo_option(false);
    d = DBnew_drawing();
    DBset_active_drawing(d);
  }
  void TearDown() override {
    DBend_undo();
    DBfree_drawing(d);
    UTflush_node_pool();
    DBtest::TearDown();
  }
  // A command: the previous chain goes, this one records.
  void command() {
    DBend_undo();
    DBbegin_undo();
  }

  Char_pt* point(double x = 0, double y = 0) {
    auto* p = DBnew<Char_pt>(DBchar_pt);
    p->xparam = DBnew_param(DBxcoordinate, DBparam_variable, x, d);
    p->yparam = DBnew_param(DBycoordinate, DBparam_variable, y, d);
    DBadd(d, p);
    return p;
  }
  Oline* line(Char_pt* a, Char_pt* b) {
    auto* l = DBnew<Oline>(DBoline);
    l->pt1 = a;
    l->pt2 = b;
    DBadd(d, l);
    return l;
  }
  Hcline* hline(double y) {
    auto* l = DBnew<Hcline>(DBhcline);
    l->coord = DBnew_param(DBycoordinate, DBparam_variable, y, d);
    DBadd(d, l);
    return l;
  }
  Ccircle* ccircle(Char_pt* centre, double r) {
    auto* c = DBnew<Ccircle>(DBccircle);
    c->center = centre;
    c->radius = DBnew_param(DBradius, DBparam_variable, r, d);
    DBadd(d, c);
    return c;
  }
  Spline* spline(std::initializer_list<Char_pt*> points) {
    auto* s = static_cast<Spline*>(DBnew_genobj(DBspline, DBvariable_length(DBspline, static_cast<long>(points.size()))));
    s->npoints = static_cast<int32_t>(points.size());
    int i = 0;
    for (Char_pt* p : points) s->points()[i++] = p;
    DBadd(d, s);
    return s;
  }
  // An expression node holding `args` (its function is of no concern to the
  // walks); owned by whatever refers to it.
  Expression* expression(std::initializer_list<Genobj*> args) {
    auto* e = static_cast<Expression*>(DBnew_genobj(DBexpression, DBvariable_length(DBexpression, static_cast<long>(args.size()))));
    e->arg_count = static_cast<int32_t>(args.size());
    int i = 0;
    for (Genobj* a : args) e->args()[i++] = a;
    return e;
  }
  // A constraint on the drawing's list, put there directly: linking is the
  // constraint layer's.
  Constraint* constraint(Genobj* residual, Genobj* e1 = nullptr, Genobj* e2 = nullptr) {
    auto* c = DBnew<Constraint>(DBconstraint);
    c->residual = residual;
    c->element1 = e1;
    c->element2 = e2;
    d->constraints = OLpush(c, d->constraints);
    return c;
  }
};
