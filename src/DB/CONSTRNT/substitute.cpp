// Substitution: the rules that turn a constraint, or a few constraints
// together, into definitions of dependent parameters, so that the solver
// has fewer equations to solve. A point on a horizontal line gets the
// line's y as its own; a point on a circle and a line gets the coordinates
// of their crossing computed; a direction held at unit length and
// perpendicular to another is computed from it.
//
// Each rule has up to three patterns. The constraint being linked is
// matched against each pattern in turn; the other pattern slots are filled
// from the other linked constraints by backtracking (depth at most two),
// looking only at the constraints the index finds under an object already
// bound. The constraints of one application form a ring: taking any of them
// away undoes the definitions of all.
//
// A definition is built from the rule's templates over the bindings: its
// top node (and a constant 2 under it) is made here, everything below is
// borrowed from the residuals on the ring. Undoing a ring frees just the
// nodes that no residual of the ring holds.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "DB/CONSTRNT/constraints.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/funclib.h"
#include "DB/SOLVE/params.h"
#include "EI/ei.h"

namespace {

// --- the rules ----------------------------------------------------------------------

const DBsubst_rule kRules[] = {
    // 0: a = -b
    {1, {{"+ab", 0}}, 2, 1, 1, {"aNb", "bNa"}},
    // 1: one parameter an alias of the other
    {1, {{"-ab", 0}}, 2, 1, 1, {"ba", "ab"}},
    // 2: diameter and radius
    {1, {{"Dab", 0}}, 2, 1, 1, {"a*bW", "b/aW"}},
    // 3: a distance dimension solved for one of its parameters
    {1, {{"Mabc", 0}}, 3, 1, 1, {"b+ac", "a-bc", "c-ba"}},
    // 4, 5: a point on a circle and on a line tangent to it
    {3, {{"Pfghde", 0}, {"Aghabc", 0}, {"Ydefabc", 0}}, 1, 1, 2, {"gJdfba", "hJefab"}},
    {3, {{"Pfghde", 0}, {"Aghabc", 0}, {"Zdefabc", 0}}, 1, 1, 2, {"gIdfba", "hIefab"}},
    // 6: a point on a circle and on a line through its centre
    {3,
     {{"Pfghde", 0}, {"Aghabc", 0}, {"de abc   ", DBpt_on_angcline_constr}},
     1,
     2,
     2,
     {"gJdfab", "hIefba", "gIdfab", "hJefba"}},
    // 7, 8: a point on a circle straight above or beside its centre
    {1, {{"Pabcbd", 0}}, 3, 2, 1, {"c-da", "d-ca", "a-cd", "c+da", "d+ca", "a-dc"}},
    {1, {{"Pacbdb", 0}}, 3, 2, 1, {"c-da", "d-ca", "a-cd", "c+da", "d+ca", "a-dc"}},
    // 9, 10: a unit direction perpendicular to another
    {2, {{"Rabcd", 0}, {"Uab", 0}}, 1, 2, 2, {"aNd", "bc", "ad", "bNc"}},
    {2, {{"Rabcd", 0}, {"Ucd", 0}}, 1, 2, 2, {"cb", "dNa", "cNb", "da"}},
    // 11: the point where two tangent circles touch
    {3, {{"Pcghab", 0}, {"Pfghde", 0}, {"Xabcdef", 0}}, 1, 1, 2, {"gFabcdef", "hFbacedf"}},
};
constexpr int kRuleCount = static_cast<int>(sizeof kRules / sizeof kRules[0]);

constexpr uint32_t kTrial = DBmark_400;

bool g_enabled = true;
int g_last_rule = -1;
long g_candidates = 0;

using Bindings = Genobj* [26];

const char* template_of(const DBsubst_rule& r, int group, int alternative, int t) {
  return r.templates[r.ntemplates * (r.ngroups * alternative + group) + t];
}

Genobj*& bound(Bindings& b, char letter) { return b[letter - 'a']; }

// --- matching -----------------------------------------------------------------------

bool match_geometric(Constraint* c, const DBsubst_pattern& p, Bindings& b) {
  if (c->constr_type != p.geometric_type) return false;
  Genobj* s[DBslot_count];
  if (!DBsubst_geometric_slots(c, s)) return false;
  for (int i = 0; i < 9; ++i) {
    const char ch = p.text[i];
    if (ch == ' ') {
      if (s[i]) return false;
      continue;
    }
    if (!s[i]) return false;
    Genobj*& slot = bound(b, ch);
    if (!slot) slot = s[i];
    else if (slot != s[i]) return false;
  }
  return true;
}

bool match(Constraint* c, const DBsubst_pattern& p, Bindings& b) {
  if (p.geometric_type) return match_geometric(c, p, b);
  return DBmatch_template(c->residual, p.text, b);
}

// A constraint that may fill a pattern slot.
bool candidate(Constraint* c, const DBsubst_pattern& p) {
  if (c->mflg & kTrial) return false;
  if (DBis_inequality_type(c->constr_type)) return false;
  if (!p.geometric_type && (!c->residual || c->substituted_param)) return false;
  return true;
}

// The linked constraints that could fill the pattern: those the index keeps
// under the bound letter with the fewest of them; the whole list when no
// letter of the pattern is bound yet.
std::vector<Constraint*> candidates(Drawing* d, const DBsubst_pattern& p, Bindings& b) {
  const void* tag = p.geometric_type
                        ? DBindex_slot_tag(p.geometric_type)
                        : static_cast<const void*>(DBfunction_by_code(static_cast<unsigned char>(p.text[0])));
  const char* letters = p.geometric_type ? p.text : p.text + 1;
  const Genobj* best = nullptr;
  long best_count = 0;
  for (const char* l = letters; *l; ++l) {
    if (*l < 'a' || *l > 'z' || !bound(b, *l)) continue;
    long n = DBindexed_count(d, tag, bound(b, *l));
    if (!best || n < best_count) {
      best = bound(b, *l);
      best_count = n;
    }
  }
  if (best) return DBindexed_constraints(d, tag, best);
  std::vector<Constraint*> all;
  for (Genobj* g = d->constraints; g; g = g->next)
    if (g->type == DBconstraint) all.push_back(static_cast<Constraint*>(g));
  return all;
}

// --- applying a rule -------------------------------------------------------------------

bool is_free_target(Genobj* g) {
  if (!g || g->type != DBparam) return false;
  auto* p = static_cast<Param*>(g);
  return !p->defining_expression && p->state == DBparam_variable && (p->chg & DBchg_freeze_mask) == 0;
}

bool group_usable(const DBsubst_rule& r, int group, Bindings& b) {
  for (int alt = 0; alt < r.nalternatives; ++alt) {
    for (int t = 0; t < r.ntemplates; ++t) {
      const char* tmpl = template_of(r, group, alt, t);
      Genobj* target = bound(b, tmpl[0]);
      if (!is_free_target(target)) return false;
      for (const char* l = tmpl + 1; *l; ++l) {
        if (*l < 'a' || *l > 'z') continue;
        Genobj* other = bound(b, *l);
        if (!other || DBdepends_on(other, static_cast<Param*>(target))) return false;
      }
    }
  }
  return true;
}

struct Installed {
  Param* target = nullptr;
  Genobj* expression = nullptr;
  const char* tmpl = nullptr;
  Constraint* by = nullptr;
};

void uninstall(Installed& in) {
  if (!in.expression) return;
  DBfree_template_expression(in.expression, in.tmpl + 1);
  in.target->defining_expression = nullptr;
  DBclear_value_current(in.target);
  in.by->substituted_param = nullptr;
  in.expression = nullptr;
}

// Builds a template's definition and installs it; its value in `*value`.
// False when it cannot be built or its value is a math-domain error (it is
// installed all the same, for the caller to take away).
bool install(Installed& in, const char* tmpl, Constraint* by, Bindings& b, Drawing* d, double* value) {
  uninstall(in);
  Genobj* e = DBbuild_from_template(tmpl + 1, b, 26, d);
  if (!e) return false;
  in.target = static_cast<Param*>(bound(b, tmpl[0]));
  in.expression = e;
  in.tmpl = tmpl;
  in.by = by;
  DBclear_math_domain_error();
  *value = DBeval(e);
  const bool ok = !DBmath_domain_error();
  in.target->defining_expression = e;
  DBclear_value_current(in.target);
  by->substituted_param = in.target;
  return ok;
}

// The alternatives of a usable group, cheapest kept. False, with nothing
// left installed, when a definition cannot be made or evaluated.
bool install_group(const DBsubst_rule& r, int group, Constraint* const slots[3], Bindings& b, Drawing* d) {
  Installed in[2];
  double original[2];
  for (int t = 0; t < r.ntemplates; ++t)
    original[t] = static_cast<Param*>(bound(b, template_of(r, group, 0, t)[0]))->value;
  double best_cost = 1e20;
  int best = -1, last = -1;
  auto abandon = [&] {
    for (int t = 0; t < r.ntemplates; ++t) uninstall(in[t]);
    return false;
  };
  for (int alt = 0; alt < r.nalternatives; ++alt) {
    double cost = 0;
    for (int t = 0; t < r.ntemplates; ++t) {
      double v = 0;
      if (!install(in[t], template_of(r, group, alt, t), slots[t], b, d, &v)) return abandon();
      cost += std::fabs(v - original[t]);
    }
    last = alt;
    // The first alternative stands until a cheaper one comes (a cost too
    // large to compare, or not a number, must still leave one chosen).
    if (best < 0 || cost < best_cost) {
      best_cost = cost;
      best = alt;
    }
  }
  if (best != last) {
    for (int t = 0; t < r.ntemplates; ++t) {
      double v = 0;
      if (!install(in[t], template_of(r, group, best, t), slots[t], b, d, &v)) return abandon();
    }
  }
  return true;
}

// Every matched constraint, with the rings they are on already, becomes one
// ring.
void join_ring(Constraint* const slots[3], int n) {
  std::vector<Constraint*> members;
  std::unordered_set<const Constraint*> seen;
  for (int i = 0; i < n; ++i) {
    if (!slots[i]) continue;
    for (Constraint* k : DBring_of(slots[i]))
      if (seen.insert(k).second) members.push_back(k);
  }
  for (size_t i = 0; i < members.size(); ++i) members[i]->ring_link = members[(i + 1) % members.size()];
}

bool apply(const DBsubst_rule& r, Constraint* const slots[3], Bindings& b, Drawing* d) {
  const bool domain_error_before = DBmath_domain_error();
  bool done = false;
  for (int g = 0; g < r.ngroups && !done; ++g) {
    if (!group_usable(r, g, b)) continue;
    done = install_group(r, g, slots, b, d);
  }
  // A definition tried and given up must not leave the flag to a solve.
  DBclear_math_domain_error();
  if (domain_error_before) DBset_math_domain_error();
  if (done) join_ring(slots, r.npatterns);
  return done;
}

// --- the search -------------------------------------------------------------------------

bool fill(const DBsubst_rule& r, Constraint* slots[3], Bindings& b, Drawing* d) {
  int k = 0;
  while (k < r.npatterns && slots[k]) ++k;
  if (k == r.npatterns) return apply(r, slots, b, d);
  const DBsubst_pattern& p = r.patterns[k];
  for (Constraint* c : candidates(d, p, b)) {
    ++g_candidates;
    if (!candidate(c, p)) continue;
    Bindings copy;
    for (int i = 0; i < 26; ++i) copy[i] = b[i];
    if (!match(c, p, copy)) continue;
    c->mflg |= kTrial;
    slots[k] = c;
    const bool done = fill(r, slots, copy, d);
    slots[k] = nullptr;
    c->mflg &= ~kTrial;
    if (done) return true;
  }
  return false;
}

// The definition a ring member installed, less what the ring's residuals
// hold (the arguments it borrowed).
void free_definition(Genobj* def, const std::unordered_set<const Genobj*>& borrowed) {
  std::vector<Genobj*> stack{def}, made;
  std::unordered_set<const Genobj*> seen;
  while (!stack.empty()) {
    Genobj* g = stack.back();
    stack.pop_back();
    if (!g || g->type != DBexpression || borrowed.count(g) || !seen.insert(g).second) continue;
    made.push_back(g);
    auto* e = static_cast<Expression*>(g);
    for (int i = 0; i < e->arg_count && i < 16; ++i) stack.push_back(e->args()[i]);
  }
  for (Genobj* g : made) DBfree_genobj(g);
}

}  // namespace

const DBsubst_rule* DBsubst_rules(int* count) {
  if (count) *count = kRuleCount;
  return kRules;
}

void DBset_substitution_enabled(bool on) { g_enabled = on; }
bool DBsubstitution_enabled() { return g_enabled; }
int DBlast_substitution_rule() { return g_last_rule; }
long DBsubstitution_candidates_seen() { return g_candidates; }

void DBfind_substitution(Constraint* c, Drawing* d) {
  if (!c || !d || c->substituted_param || !d->settings.recalc || !g_enabled) return;
  if (DBis_inequality_type(c->constr_type)) return;
  for (int ri = 0; ri < kRuleCount; ++ri) {
    const DBsubst_rule& r = kRules[ri];
    for (int j = 0; j < r.npatterns; ++j) {
      const DBsubst_pattern& p = r.patterns[j];
      if (!p.geometric_type && (!c->residual || c->substituted_param)) continue;
      Bindings b = {};
      if (!match(c, p, b)) continue;
      Constraint* slots[3] = {nullptr, nullptr, nullptr};
      slots[j] = c;
      c->mflg |= kTrial;
      const bool done = fill(r, slots, b, d);
      c->mflg &= ~kTrial;
      if (done) {
        g_last_rule = ri;
        return;
      }
    }
  }
}

void DBsubstitute_all(Drawing* d) {
  if (!d) return;
  std::vector<Constraint*> list;
  for (Genobj* g = d->constraints; g; g = g->next)
    if (g->type == DBconstraint) list.push_back(static_cast<Constraint*>(g));
  for (Constraint* c : list)
    if (!c->substituted_param) DBfind_substitution(c, d);
}

std::vector<Constraint*> DBring_of(Constraint* c) {
  std::vector<Constraint*> ring;
  if (!c) return ring;
  std::unordered_set<const Constraint*> seen;
  for (Constraint* k = c; k && seen.insert(k).second; k = k->ring_link) {
    if (!FW_ASSERT(k->type == DBconstraint)) break;
    ring.push_back(k);
  }
  return ring;
}

void DBundo_ring(Constraint* c) {
  if (!c || (!c->ring_link && !c->substituted_param)) return;
  std::vector<Constraint*> ring = DBring_of(c);
  std::unordered_set<const Genobj*> borrowed;
  for (Constraint* k : ring) {
    Genobj* r = k->residual;
    if (!r) continue;
    borrowed.insert(r);
    if (r->type == DBexpression) {
      auto* e = static_cast<Expression*>(r);
      for (int i = 0; i < e->arg_count && i < 16; ++i) borrowed.insert(e->args()[i]);
    }
  }
  for (Constraint* k : ring) {
    if (Param* p = k->substituted_param) {
      if (p->defining_expression) free_definition(p->defining_expression, borrowed);
      p->defining_expression = nullptr;
      DBclear_value_current(p);
      k->substituted_param = nullptr;
    }
    k->ring_link = nullptr;
  }
}

int DBgive_up_substitution(Constraint* c, Drawing* drawing) {
  if (!FW_ASSERT(c != nullptr && drawing != nullptr)) return 0;
  DBundo_ring(c);
  return 1;
}
