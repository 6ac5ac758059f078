// A drawing to build construction geometry in: active, recording off until a
// test starts a command, freed with everything in it (its point tree too).
#pragma once

#include <cmath>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/CELEM/intersect.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/grelem.h"
#include "DB/rangetree.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "DB/lists.h"
#include "DB/olists.h"
#include "db_fixture.h"

struct DBcelem_test : DBtest {
  Drawing* d = nullptr;
  void SetUp() override {
    UTflush_node_pool();  // the spare nodes count as live records
    DBtest::SetUp();
    DBset_no_undo_option(false);
    d = DBnew_drawing();
    DBset_active_drawing(d);
  }
  void TearDown() override {
    DBfeedback_clear();
    DBend_undo();
    DBcpt_tree_free(d);
    DBfree_drawing(d);
    UTflush_node_pool();
    DBtest::TearDown();
  }
  // A command: the previous chain goes, this one records.
  void command() {
    DBend_undo();
    DBbegin_undo();
  }

  Char_pt* pt(double x, double y) { return DBcreate_cpt(d, x, y); }

  // A line made through a scratch point that is not kept.
  template <class Make>
  auto through(double x, double y, Make make) {
    Char_pt* p = DBnew_cpt(d, x, y);
    auto* line = make(p);
    DBdiscard_new_param(d, p->yparam);
    DBdiscard_new_param(d, p->xparam);
    DBfree_genobj(p);
    DBinsert(d, line);
    return line;
  }
  Hcline* hline(double y) {
    return through(0, y, [&](Char_pt* p) { return DBnew_hcline(d, p); });
  }
  Vcline* vline(double x) {
    return through(x, 0, [&](Char_pt* p) { return DBnew_vcline(d, p); });
  }
  // A chang of the drawing with variable parameters (no norm constraint).
  Chang* chang(double a, double b) {
    Chang* c = DBnew_chang(d, a, b, 0);
    DBadd(d, c);
    return c;
  }
  // The line a·x + b·y + c = 0 on `ch`, through the point (x, y).
  Ang_cline* aline(Chang* ch, double x, double y) {
    return through(x, y, [&](Char_pt* p) { return DBnew_acline(d, p, ch); });
  }
  Ccircle* circle(Char_pt* centre, double r) {
    Ccircle* c = DBnew_ccircle(d, centre, r);
    DBinsert(d, c);
    return c;
  }
  Ccircle* circle(double x, double y, double r) { return circle(pt(x, y), r); }

  // A constraint put on the drawing's list directly (linking is the
  // constraint layer's), relating two records.
  Constraint* relate(int type, Genobj* e1, Genobj* e2) {
    auto* c = DBnew<Constraint>(DBconstraint);
    c->constr_type = type;
    c->element1 = e1;
    c->element2 = e2;
    d->constraints = OLpush(c, d->constraints);
    return c;
  }

  static long length(const Genobj* chain) {
    long n = 0;
    for (; chain; chain = chain->next) ++n;
    return n;
  }
  long cpt_count() const { return length(d->grelem_set->cpts); }
  long celem_count() const { return length(d->grelem_set->celems); }
  long param_count() const { return length(d->params); }
  long chang_count() const { return length(d->changs); }
};
