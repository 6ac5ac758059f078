#include "DB/sweep.h"

#include <cstring>
#include <vector>

#include "DB/registry.h"
#include "EI/ei.h"

namespace {
std::vector<void (*)(UTfn_ref<void(Genobj*)>)> g_root_walkers;
}

void DBsweep_begin() {
  DBfor_each_genobj([](Genobj* r) { r->mflg &= ~DBmark_visited; });
}

long DBsweep_from(Genobj* root, UTfn_ref<void(Genobj*)> visit, UTfn_ref<void(Genobj*)> on_free) {
  if (!root) return 0;
  if (!DBis_live(root)) {
    on_free(nullptr);
    return 0;
  }
  long n = 0;
  std::vector<Genobj*> stack;  // explicit: chains and trees can be deep
  auto reach = [&](Genobj* holder, Genobj* target) {
    if (!target) return;
    if (!DBis_live(target)) {
      on_free(holder);
      return;
    }
    if (target->mflg & DBmark_visited) return;
    target->mflg |= DBmark_visited;
    stack.push_back(target);
  };
  root->mflg |= DBmark_visited;
  stack.push_back(root);
  while (!stack.empty()) {
    Genobj* r = stack.back();
    stack.pop_back();
    ++n;
    visit(r);
    if (r->type < 0 || r->type >= DBtype_count) {
      FW_DB_PROBLEM();
      continue;
    }
    if (r->type == DBdrawing) DBcheck_format_tables();
    DBfor_each_ref_field(r, [&](char letter, Genobj** field) {
      Genobj* t;
      std::memcpy(&t, field, sizeof t);
      switch (letter) {
        case 'D': case 'P': case 'X': case 'p':
          reach(r, t);
          break;
        case 'L': {
          // The chain's members are linked through their header `next`. A
          // member may have been reached before through a single reference,
          // so the whole chain is walked; a chain longer than the pool is a
          // loop, which only a corrupt database can hold.
          long steps = 0;
          for (Genobj* m = t; m; m = m->next) {
            if (!DBis_live(m)) {
              on_free(r);
              break;
            }
            if (++steps > DBlive_count()) {
              FW_DB_PROBLEM();
              break;
            }
            reach(r, m);
          }
          break;
        }
        default:
          break;  // l, Z: not followed
      }
    });
  }
  return n;
}

long DBsweep(Genobj* root, UTfn_ref<void(Genobj*)> visit) {
  DBsweep_begin();
  return DBsweep_from(root, visit, [](Genobj*) {});
}

void DBadd_global_roots(void (*each_root)(UTfn_ref<void(Genobj*)>)) { g_root_walkers.push_back(each_root); }

void DBfor_each_global_root(UTfn_ref<void(Genobj*)> visit) {
  for (auto w : g_root_walkers) w(visit);
}
