// What a drawing holds, as text that two states can be compared by, whatever
// the order of its chains: every record reachable from it with its type, its
// references (by allocation sequence), a graphic element's layer and a
// parameter's value. Left out: the selection (undo does not record it), the
// substitutions (linking works them out again), the point index (Range Tree
// records, built again when needed) and parameters that nothing but the
// parameter chain refers to (garbage that the next command collects).
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "DB/genobj.h"
#include "DB/records.h"
#include "DB/registry.h"
#include "DB/sweep.h"

inline std::string FWdrawing_snapshot(Drawing* d) {
  auto target = [](Genobj** f) {
    Genobj* t;
    std::memcpy(&t, f, sizeof t);
    return t && t->type == DBrange_tree ? nullptr : t;
  };
  std::set<const Genobj*> referred;
  DBsweep(d, [&](Genobj* r) {
    DBfor_each_ref_field(r, [&](char letter, Genobj** f) {
      if (letter != 'L' && letter != 'l' && letter != 'Z') referred.insert(target(f));
    });
  });
  std::map<uint64_t, std::string> lines;
  DBsweep(d, [&](Genobj* r) {
    if (r->type == DBrange_tree || (r->type == DBparam && !referred.count(r))) return;
    std::string s = std::to_string(r->type) + ":";
    DBfor_each_ref_field(r, [&](char letter, Genobj** f) {
      if (letter == 'L' || letter == 'l' || letter == 'Z') return;
      if (letter == 'X' && (r->type == DBparam || r->type == DBconstraint)) return;
      Genobj* t = target(f);
      s += " " + std::string(1, letter) + (t ? std::to_string(DBsequence_of(t)) : "-");
    });
    if (r->type == DBparam) s += " v" + std::to_string(static_cast<Param*>(r)->value);
    if (DBis_grelem(r->type)) s += " layer" + std::to_string(static_cast<Grelem*>(r)->layer);
    lines[DBsequence_of(r)] = s;
  });
  std::string out;
  for (auto& [seq, s] : lines) out += std::to_string(seq) + " " + s + "\n";
  return out;
}
