// Field-by-field comparison of two record graphs (see compare.h).
#include "DB/compare.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "DB/records.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/sweep.h"

namespace {

// The records reachable from `root`, in allocation order, with their
// positions.
struct Graph {
  std::vector<Genobj*> records;
  std::unordered_map<const Genobj*, long> position;

  explicit Graph(Genobj* root) {
    DBsweep(root, [&](Genobj* r) { records.push_back(r); });
    // Sorted by sequence number, so that index i of one graph pairs with index i of the other
    // whatever order the sweep visits them in.
    std::sort(records.begin(), records.end(),
              [](const Genobj* x, const Genobj* y) { return DBsequence_of(x) < DBsequence_of(y); });
    // Positions start at 1, leaving 0 for a null reference and for a record outside the graph,
    // which number() both answer with 0.
    for (long i = 0; i < static_cast<long>(records.size()); ++i) position.emplace(records[i], i + 1);
  }
  long number(const Genobj* r) const {
    auto it = position.find(r);
    return it == position.end() ? 0 : it->second;
  }
};

template <class T>
T load(const char* at) {
  T v;
  // Read through memcpy, so a field is read at any offset without treating the record's bytes as a
  // T.
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The marks a file keeps.
constexpr uint32_t kPersistentMarks = 0xFFFFu & ~(DBmark_a | DBmark_b | DBmark_visited | DBmark_parity |
                                                 DBmark_scratch | DBmark_200 | DBmark_400 | DBmark_800 |
                                                 DBmark_1000 | DBmark_2000 | DBmark_4000);

}  // namespace

bool DBcompare_graphs(Genobj* a, Genobj* b, std::string* difference) {
  Graph ga(a);
  Graph gb(b);
  auto differ = [&](std::string why) {
    if (difference) *difference = std::move(why);
    return false;
  };
  if (ga.records.size() != gb.records.size())
    return differ("record counts " + std::to_string(ga.records.size()) + " and " + std::to_string(gb.records.size()));

  for (size_t i = 0; i < ga.records.size(); ++i) {
    Genobj* x = ga.records[i];
    Genobj* y = gb.records[i];
    std::string where = "record " + std::to_string(i + 1) + " (" + DBdebug_name(x->type) + ")";
    if (x->type != y->type) return differ(where + ": types " + std::to_string(x->type) + " and " + std::to_string(y->type));
    const DBtype_info& ti = DBtype(x->type);
    if (!ti.fields) continue;
    const char* bx = reinterpret_cast<const char*>(x);
    const char* by = reinterpret_cast<const char*>(y);

    long count = 0;
    auto compare_field = [&](const DBfield& f, uint16_t k, const char* px, const char* py, long element) -> bool {
      std::string name = where;
      name.append(" field ").append(std::to_string(k));
      if (element >= 0) name.append("[").append(std::to_string(element)).append("]");
      switch (f.letter) {
        case 'Z': case 'z':
          return true;
        case 'D': case 'P': case 'X': case 'p': case 'l': case 'L': {
          // References are compared by the position of their target, not its address, so two
          // graphs of the same shape in different memory compare equal.
          long nx = ga.number(load<const Genobj*>(px));
          long ny = gb.number(load<const Genobj*>(py));
          if (nx != ny) return differ(name + ": references to #" + std::to_string(nx) + " and #" + std::to_string(ny));
          return true;
        }
        case 'e': case 'g':
          // Bitwise, so 0.0 and -0.0 differ while a NaN equals a NaN of the same bits.
          if (std::memcmp(px, py, sizeof(double)) != 0)
            return differ(name + ": " + std::to_string(load<double>(px)) + " and " + std::to_string(load<double>(py)));
          return true;
        case 'S':
          if (std::strcmp(DBstring_text(static_cast<const String*>(x)), DBstring_text(static_cast<const String*>(y))) != 0)
            return differ(name + ": texts differ");
          return true;
        case 'm':
          if (load<uint16_t>(px) != load<uint16_t>(py)) return differ(name + ": values differ");
          return true;
        case 'F':
          if (load<const void*>(px) != load<const void*>(py)) return differ(name + ": functions differ");
          return true;
        default: {
          uint32_t vx = load<uint32_t>(px), vy = load<uint32_t>(py);
          if (k == 1) return true;  // the length the allocator gave
          // Field 2 holds the marks; only those in kPersistentMarks are compared.
          if (k == 2) vx &= kPersistentMarks, vy &= kPersistentMarks;
          if (f.letter == '[') count = static_cast<int32_t>(vx);
          // The 16-bit letters keep their low 16 bits in a file.
          if (f.letter != 'I') vx &= 0xFFFFu, vy &= 0xFFFFu;
          if (vx != vy) return differ(name + ": " + std::to_string(vx) + " and " + std::to_string(vy));
          // The group count is taken from the first record's value, which at this point equals the
          // second's.
          if (f.letter == '[') count = static_cast<int32_t>(vx);
          return true;
        }
      }
    };

    for (uint16_t k = 0; k < ti.field_count; ++k) {
      const DBfield& f = ti.fields[k];
      if (!f.in_group) {
        if (!compare_field(f, k, bx + f.offset, by + f.offset, -1)) return false;
        continue;
      }
      // The group is the run of in_group fields starting at k; it repeats `count` times, each copy
      // `group_stride` bytes after the last, from var_offset.
      uint16_t end = k;
      while (end < ti.field_count && ti.fields[end].in_group) ++end;
      // `count` comes from the last '[' field met in this record, 0 when none came before;
      // checking it against both records' room keeps the reads inside them.
      if (count > DBgroup_capacity(x) || count > DBgroup_capacity(y)) return differ(where + ": group beyond its room");
      // For a count of 2 and a run of three fields, six comparisons are made, named like "field
      // 5[1]" for the second copy of field 5.
      for (long e = 0; e < count; ++e) {
        const char* ex = bx + ti.var_offset + e * ti.group_stride;
        const char* ey = by + ti.var_offset + e * ti.group_stride;
        for (uint16_t g = k; g < end; ++g)
          if (!compare_field(ti.fields[g], g, ex + ti.fields[g].offset, ey + ti.fields[g].offset, e)) return false;
      }
      // Resumes after the run, as the loop's ++k lands on `end`.
      k = static_cast<uint16_t>(end - 1);
    }
  }
  // Every pair matched; `*difference` is left as it was.
  return true;
}
