// The reader of the record stream (see dwgfile.h). It trusts nothing it
// reads: every count, length, size word, record number, function name and
// reference target is checked against the file and the field tables before
// anything is allocated or copied, and any violation is corrupt data (2050),
// after which every record read is freed and DBread_fault says what was
// wrong where.
//
// A record's fixed part is read into scratch space and moves into the
// record once its length is known. Reference fields hold record numbers
// until every record is read; then each is checked against its field's
// targets and resolved as it passes. The references the program walks
// (DBwalk) are checked as a whole: a record is a member of one chain at
// most, a walk along chains and the parts of terms ends, and so does one
// along owners; a list holds what its owner's field says it may. A
// drawing's read ends with the save's walk from the root, which drops what
// the root does not reach.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>

#include "DB/SOLVE/symbols.h"
#include "DB/context.h"
#include "DB/dwgfile.h"
#include "DB/dwgfile_impl.h"
#include "DB/index_tables.h"
#include "DB/lists.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "EI/ei.h"
#include "EI/memory.h"

using namespace fwfile;

namespace {

// The marks a record just read never carries (save marks and the parity).
constexpr uint32_t kClearedOnRead = DBmark_a | DBmark_b | DBmark_parity;

constexpr int kFailMemory = 87;  // raised when the records do not fit in memory

// What was wrong with a stream that was refused: the message of each kind
// (with a number or a type's name) names the record and the field.
enum Fault_kind : int {
  kUnreadable = 30149,  // "its fields do not read as its type lays them out"
  kBeyond = 30150,      // "it refers to record %ld, beyond the last one"
  kWrongType = 30151,   // "it refers to a %s, which it may not hold"
  kLoop = 30152,        // "following it leads round in a loop"
  kTwoChains = 30153,   // "the record it leads to is on another chain as well"
  kListHolds = 30154,   // "its list holds a %s, which the list may not hold"
  kBadType = 30155,     // "its type %ld is none a drawing file holds"
  kOutOfOrder = 30156,  // "it is numbered %ld, out of order"
  kUnknownFunction = 30161,  // "it names a function the program does not have"
  kMissing = 30162,     // "it refers to no record, though it must"
  kArity = 30163,       // "its count differs from its function's %ld arguments"
  kNoFunction = 30164,   // "it names no function, though it must"
  kNotBack = 30165,     // "the record it refers to does not refer back to it"
  // Faults of the stream as a whole.
  kTooMany = 30157,     // "The file announces more records than it can hold."
  kMore = 30158,        // "The file holds more records than it announces."
  kNoRoot = 30159,      // "The file holds no drawing of its own."
  kNoCount = 30160,     // "The file's record count cannot be read."
};
constexpr int kWarnName = 4059;  // "warn"
constexpr int kMsgRecord = 30147;        // "Record %ld (%s): %s"
constexpr int kMsgRecordField = 30148;   // "Record %ld (%s), field %s: %s"

struct Fault {
  uint32_t record = 0;  // its number in the stream; 0 for the stream as a whole
  int type = 0;
  int field = -1;       // in the type's field table; -1 for the record as a whole
  int kind = 0;
  long detail = 0;      // the number or the type the message names
};

// The fault of the last read that was refused as corrupt.
Fault g_last_fault;

// Scratch space for the fixed part of a record being read, aligned for
// every member and as large as the largest record struct.
struct Scratch {
  std::vector<max_align_t> words;
  char* bytes(size_t n) {
    size_t need = (n + sizeof(max_align_t) - 1) / sizeof(max_align_t);
    if (words.size() < need) words.resize(need);
    return reinterpret_cast<char*>(words.data());
  }
};

struct Reader {
  IOstream* s = nullptr;
  int enc = IObinary;
  long file_size = -1;     // -1 when the stream cannot tell
  uint32_t announced = 0;  // the record count of the stream
  std::vector<Genobj*> table;
  Scratch scratch;
  std::vector<char> text;  // characters of a String being read
  std::unordered_map<std::string, Function*> functions;
  // What a function takes besides values: the spline functions a spline
  // first, "warn" its text second (by the names the file gives).
  enum Arguments : uint8_t { kValues, kSplineFirst, kTextSecond };
  std::unordered_map<const Function*, Arguments> takes;
  Drawing* root_record = nullptr;
  // By record (number - 1): the type and the header link's number, so that
  // chains are checked and walked without touching the records; and the
  // references the walks follow, each a record number with the kinds of
  // walk it takes part in.
  std::vector<uint8_t> types;
  std::vector<uint32_t> nexts;
  std::vector<uint32_t> edge_begin;
  std::vector<uint32_t> edges;
  static constexpr uint32_t kChainEdge = 0x80000000u;   // an L chain's head: the members follow through `nexts`
  static constexpr uint32_t kFollowEdge = 0x40000000u;  // a reference the save's walk follows
  static constexpr uint32_t kDownEdge = 0x20000000u;    // a chain's link or a term's part: never leads back
  static constexpr uint32_t kUpEdge = 0x10000000u;      // an owner: never leads back
  static constexpr uint32_t kNumber = 0x0FFFFFFFu;
  // Where the reader is, for the fault it may find.
  Fault here;

  [[noreturn]] void corrupt(int kind = kUnreadable, long detail = 0) {
    here.kind = kind;
    here.detail = detail;
    EIraise(DBfail_corrupt);
  }
  void need(int r) {
    if (r != 0) corrupt();
  }
  long remaining() const { return file_size < 0 ? LONG_MAX : file_size - IOposition(s); }

  Genobj* allocate(int type, long length) {
    if (length < 0) corrupt();
    Genobj* r = DBnew_genobj(type, length);
    if (!r) EIraise(kFailMemory);
    table.push_back(r);  // reserved: never throws
    // The pool keeps a reserve; a read that eats into it stops here rather
    // than leave the program nothing to work with.
    if (table.size() % 128 == 0 && !EIglobal_memory_ok()) EIraise(kFailMemory);
    return r;
  }

  Function* lookup(const char* name) {
    auto it = functions.find(name);
    if (it != functions.end()) return it->second;
    Function* f = DBlookup_function(name);
    functions.emplace(name, f);
    if (f) {
      Arguments a = std::strncmp(name, "spline_", 7) == 0 ? kSplineFirst
                    : std::strcmp(name, EIstring(kWarnName)) == 0 ? kTextSecond
                                                                   : kValues;
      takes.emplace(f, a);
    }
    return f;
  }

  void function_field(int type, const DBfield& f, char* at) {
    char name[256];
    need(IOread_function_name(s, enc, name, sizeof name));
    if (!name[0]) {
      store<void*>(at, nullptr);
      return;
    }
    // An unknown name would leave a function none that every evaluation
    // takes for granted.
    Function* fn = lookup(name);
    if (!fn || fn->type != DBfunction) corrupt(kUnknownFunction);
    if (f.kind == DBkind::ref) {
      store<void*>(at, fn);
      return;
    }
    // A routine of a Function record: the same routine of the named one.
    if (type != DBfunction) corrupt();
    std::memcpy(at, reinterpret_cast<char*>(fn) + f.offset, sizeof(void*));
  }

  void field(int type, const DBfield& f, char* at) {
    switch (f.letter) {
      case 'n': case 'i': case '[': {
        int32_t v;
        need(IOread_int(s, enc, &v));
        store(at, v);
        break;
      }
      case 'b': {
        int32_t v;
        need(IOread_bool(s, enc, &v));
        store(at, v);
        break;
      }
      case 'f': {
        int32_t v;
        need(IOread_flag(s, enc, &v));
        store(at, static_cast<uint32_t>(v) & 0xFFFFu);  // a flag word is its low 16 bits
        break;
      }
      case 'I': {
        int32_t v;
        need(IOread_long(s, enc, &v));
        store(at, v);
        break;
      }
      case 'e': case 'g': {
        double v;
        need(IOread_float(s, enc, &v));
        store(at, v);
        break;
      }
      case 'm': {
        uint32_t v;
        need(IOread_pointer(s, enc, &v));
        store(at, static_cast<uint16_t>(v));
        break;
      }
      case 'z': {
        uint32_t v;
        need(IOread_pointer(s, enc, &v));
        store<void*>(at, nullptr);
        break;
      }
      case 'Z': {
        uint32_t v;
        need(IOread_gen_obj(s, enc, &v));
        store<void*>(at, nullptr);
        break;
      }
      case 'D': case 'P': case 'X': case 'p': case 'l': case 'L': {
        // The number stands in the field until every record is read.
        uint32_t v;
        need(IOread_gen_obj(s, enc, &v));
        store(at, static_cast<uintptr_t>(v));
        break;
      }
      case 'F':
        function_field(type, f, at);
        break;
      default:
        corrupt();  // a letter without a reader
    }
  }

  // One record; false at the end of the stream.
  bool record() {
    uint32_t number;
    if (IOread_gen_obj(s, enc, &number) != 0 || number == 0) return false;
    here = Fault{static_cast<uint32_t>(table.size() + 1), 0, -1};
    if (table.size() >= announced) {
      here.record = 0;
      corrupt(kMore);
    }
    if (number != table.size() + 1) corrupt(kOutOfOrder, number);

    int32_t type, size_word, mflg, sel, chg, serial;
    uint32_t next, attributes;
    need(IOread_int(s, enc, &type));
    need(IOread_int(s, enc, &size_word));
    need(IOread_flag(s, enc, &mflg));
    need(IOread_int(s, enc, &sel));
    need(IOread_flag(s, enc, &chg));
    need(IOread_gen_obj(s, enc, &next));
    need(IOread_gen_obj(s, enc, &attributes));
    need(IOread_long(s, enc, &serial));
    if (!DBvalid_type(type, 0, 0) || !DBtype(type).format) corrupt(kBadType, type);
    size_word &= 0xFFFF;
    here.type = type;

    const DBtype_info& ti = DBtype(type);
    const Layout& lay = layout_of(type);
    here.field = 1;
    if (lay.group_begin < 0 && type != DBstring && size_word != lay.nominal) corrupt();
    char* fixed = scratch.bytes(ti.fixed_size);
    std::memset(fixed, 0, ti.fixed_size);
    char* base = fixed;
    Genobj* rec = nullptr;
    // The fixed part read so far moves into the record once it is made.
    auto make = [&](long length) {
      rec = allocate(type, length);
      std::memcpy(reinterpret_cast<char*>(rec) + sizeof(Genobj), fixed + sizeof(Genobj),
                  ti.fixed_size - sizeof(Genobj));
      base = reinterpret_cast<char*>(rec);
    };

    int32_t count = 0;
    for (uint16_t k = 8; k < ti.field_count; ++k) {
      const DBfield& f = ti.fields[k];
      here.field = k;
      if (f.in_group) {
        // The count, the size word and the bytes left must agree before the
        // room for the group is taken.
        if (count < 0 || size_word != lay.nominal + count * lay.element_width ||
            count * lay.element_width > remaining())
          corrupt();
        make(DBvariable_length(type, count));
        for (long e = 0; e < count; ++e) {
          char* elem = base + ti.var_offset + e * ti.group_stride;
          for (int g = lay.group_begin; g < lay.group_end; ++g) {
            here.field = g;
            field(type, ti.fields[g], elem + ti.fields[g].offset);
          }
        }
        k = static_cast<uint16_t>(lay.group_end - 1);
        continue;
      }
      if (f.letter == 'S') {
        string_text(type, size_word, base, [&](long length) { make(length); });
        continue;
      }
      field(type, f, base + f.offset);
      if (f.letter == '[') count = load<int32_t>(base + f.offset);
    }
    if (!rec) make(ti.fixed_size);
    here.field = -1;
    check_record(type, rec);

    rec->mflg = static_cast<uint32_t>(mflg) & 0xFFFFu & ~kClearedOnRead;
    rec->sel = sel;
    rec->chg = static_cast<uint32_t>(chg) & 0xFFFFu;
    store(&rec->next, static_cast<uintptr_t>(next));
    store(&rec->attributes, static_cast<uintptr_t>(attributes));
    rec->serial = serial;
    types.push_back(static_cast<uint8_t>(type));
    nexts.push_back(next);

    if (enc == IOtext) {
      char rest[8];
      need(IOread_line_quiet(s, rest, sizeof rest));
    }
    return true;
  }

  // The fault of `kind` at the field of record `r` at `offset` (in a group
  // element with `in_group`).
  [[noreturn]] void at_field(const Genobj* r, size_t offset, int kind, long detail = 0, bool in_group = false) {
    const DBtype_info& ti = DBtype(r->type);
    for (uint16_t k = 0; k < ti.field_count; ++k)
      if (ti.fields[k].in_group == in_group && ti.fields[k].offset == offset) here.field = k;
    corrupt(kind, detail);
  }

  // What a record's fields must agree on beyond their own values.
  void check_record(int type, Genobj* r) {
    switch (type) {
      case DBexpression: {
        // Every evaluation takes an expression's function and its arity's
        // arguments for granted.
        auto* e = static_cast<Expression*>(r);
        if (!e->function) at_field(r, offsetof(Expression, function), kNoFunction);
        if (e->arg_count != e->function->arity) at_field(r, offsetof(Expression, arg_count), kArity, e->function->arity);
        break;
      }
      default:
        break;
    }
  }

  // The S field of a String: the record's capacity comes from its length
  // word, which counts each line feed of the text once more.
  template <class Make>
  void string_text(int type, int32_t size_word, char*& base, Make make) {
    if (type != DBstring) corrupt();  // no other type holds characters
    long limit = std::min<long>(INT16_MAX + 1L, remaining() > 0 ? remaining() : 1);
    if (text.size() < static_cast<size_t>(INT16_MAX) + 1) text.resize(INT16_MAX + 1);
    long n;
    need(IOread_string(s, enc, text.data(), limit, &n));
    int32_t word = load<int32_t>(base + offsetof(String, length));
    long capacity = word - line_feeds(text.data(), n);
    if (word < 0 || capacity < n || size_word != layout_of(DBstring).nominal + word) corrupt();
    make(DBvariable_length(DBstring, capacity));
    auto* str = reinterpret_cast<String*>(base);
    str->length = static_cast<int32_t>(capacity);
    std::memcpy(DBstring_chars(str), text.data(), static_cast<size_t>(n));
  }

  // Every reference number must name a record read, of a type its field
  // may hold, and each is resolved as it passes. Then the walks of the
  // program: a chain holds the types its head may, a record is a member of
  // one chain at most, no walk along chains, terms or owners comes back to
  // where it began, and a list's cells hold what its head says. The
  // references the walks follow are kept, for these checks and for
  // keep_reachable.
  void resolve_references() {
    const uint32_t n = static_cast<uint32_t>(table.size());
    std::vector<uint32_t> chained(n, 0);  // the chain a record is a member of; 0 for none
    uint32_t chains = 0;
    Fault twice;  // the first record met on a second chain
    struct List_head {
      uint32_t holder;
      int field;
      uint32_t first;
    };
    std::vector<List_head> lists;
    bool walks = false;
    edge_begin.reserve(n + 1);
    edges.reserve(2 * static_cast<size_t>(n));
    for (uint32_t i = 0; i < n; ++i) {
      Genobj* r = table[i];
      const DBfield* fields = DBtype(r->type).fields;
      here = Fault{i + 1, r->type, -1};
      edge_begin.push_back(static_cast<uint32_t>(edges.size()));
      for_each_ref(r, [&](int k, char letter, char* at) {
        const uintptr_t number = load<uintptr_t>(at);
        if (number == 0) {
          if (fields[k].required) {
            here.field = k;
            corrupt(kMissing);
          }
          return;
        }
        here.field = k;
        if (number > n) corrupt(kBeyond, static_cast<long>(number));
        const DBfield& f = fields[k];
        const uint32_t m = static_cast<uint32_t>(number);
        if (letter == 'L') {
          const uint32_t chain = ++chains;
          for (uint32_t c = m; c; c = nexts[c - 1]) {
            if (c > n) corrupt(kBeyond, c);
            if (!(f.targets & DBtype_bit(types[c - 1]))) corrupt(kWrongType, types[c - 1]);
            if (chained[c - 1] == chain) corrupt(kLoop);
            if (chained[c - 1]) {  // the rest is the other chain's
              if (!twice.record) twice = here;
              break;
            }
            chained[c - 1] = chain;
          }
          edges.push_back(m | kChainEdge);
        } else {
          if (!(f.targets & DBtype_bit(types[m - 1]))) corrupt(kWrongType, types[m - 1]);
          uint32_t kinds = letter == 'D' || letter == 'P' || letter == 'X' || letter == 'p' ? kFollowEdge : 0;
          switch (f.walk) {
            case DBwalk::head:
            case DBwalk::link:
              if (chained[m - 1] && !twice.record) twice = here;
              chained[m - 1] = ++chains;
              if (f.walk == DBwalk::link) kinds |= kDownEdge;
              if (f.holds) lists.push_back(List_head{i, k, m});
              break;
            case DBwalk::part: kinds |= kDownEdge; break;
            case DBwalk::owner: kinds |= kUpEdge; break;
            case DBwalk::none: break;
          }
          walks = walks || (kinds & (kDownEdge | kUpEdge));
          if (kinds) edges.push_back(m | kinds);
        }
        store<Genobj*>(at, table[m - 1]);
      });
    }
    edge_begin.push_back(static_cast<uint32_t>(edges.size()));
    if (walks) {
      no_loops(kDownEdge);
      no_loops(kUpEdge);
    }
    if (twice.record) {
      here = twice;
      corrupt(kTwoChains);
    }
    for (const List_head& l : lists) {
      const uint64_t holds = DBtype(table[l.holder]->type).fields[l.field].holds;
      for (List* c = static_cast<List*>(table[l.first - 1]); c; c = c->next) {
        if (c->data && !(holds & DBtype_bit(c->data->type))) {
          here = Fault{l.holder + 1, table[l.holder]->type, l.field};
          corrupt(kListHolds, c->data->type);
        }
      }
    }
  }

  // What records that refer to each other must agree on, where the
  // program relies on it.
  void check_agreements() {
    for (uint32_t i = 0; i < table.size(); ++i) {
      Genobj* r = table[i];
      here = Fault{i + 1, r->type, -1};
      switch (r->type) {
        case DBfillet: {
          // A fillet is at an end of each of its lines (kept after every solve).
          auto* f = static_cast<Fillet*>(r);
          if (f->line1->fillet1 != f && f->line1->fillet2 != f) at_field(r, offsetof(Fillet, line1), kNotBack);
          if (f->line2->fillet1 != f && f->line2->fillet2 != f) at_field(r, offsetof(Fillet, line2), kNotBack);
          break;
        }
        case DBoline: {
          // A line's fillet joins it (deleting the fillet clears the line's end).
          auto* l = static_cast<Oline*>(r);
          if (l->fillet1 && l->fillet1->line1 != l && l->fillet1->line2 != l)
            at_field(r, offsetof(Oline, fillet1), kNotBack);
          if (l->fillet2 && l->fillet2->line1 != l && l->fillet2->line2 != l)
            at_field(r, offsetof(Oline, fillet2), kNotBack);
          break;
        }
        case DBexpression: {
          // Arguments are values, but for a spline function's spline and the
          // text of "warn".
          auto* e = static_cast<Expression*>(r);
          for (int a = 0; a < e->arg_count; ++a) {
            const int t = e->args()[a]->type;
            if (t == DBparam || t == DBexpression) continue;
            const Arguments takes_also = takes[e->function];
            if ((t == DBspline && a == 0 && takes_also == kSplineFirst) ||
                (t == DBstring && a == 1 && takes_also == kTextSecond))
              continue;
            at_field(r, offsetof(Expression_arg, arg), kWrongType, t, true);
          }
          break;
        }
        default:
          break;
      }
    }
    here = Fault{};
  }

  // No walk along the references of one kind comes back to a record it has
  // passed: a depth-first walk from every record, which meets no record
  // still on its own path.
  void no_loops(uint32_t kind) {
    const uint32_t n = static_cast<uint32_t>(table.size());
    std::vector<uint8_t> state(n, 0);  // 0 not met, 1 on the path, 2 done
    std::vector<std::pair<uint32_t, uint32_t>> path;  // a record and its next edge
    for (uint32_t start = 0; start < n; ++start) {
      if (state[start]) continue;
      state[start] = 1;
      path.emplace_back(start, edge_begin[start]);
      while (!path.empty()) {
        const uint32_t r = path.back().first;
        const uint32_t e = path.back().second;
        if (e == edge_begin[r + 1]) {
          state[r] = 2;
          path.pop_back();
          continue;
        }
        path.back().second = e + 1;
        if (!(edges[e] & kind)) continue;
        const uint32_t t = (edges[e] & kNumber) - 1;
        if (state[t] == 1) loop_at(r, table[t], kind);
        if (state[t] == 0) {
          state[t] = 1;
          path.emplace_back(t, edge_begin[t]);
        }
      }
    }
  }

  // The fault of a loop, at the field of record `r` that leads back to `to`.
  [[noreturn]] void loop_at(uint32_t r, const Genobj* to, uint32_t kind) {
    here = Fault{r + 1, table[r]->type, -1};
    const DBfield* fields = DBtype(table[r]->type).fields;
    for_each_ref(table[r], [&](int k, char, char* at) {
      const DBwalk w = fields[k].walk;
      const bool of_kind = kind == kUpEdge ? w == DBwalk::owner : w == DBwalk::link || w == DBwalk::part;
      if (here.field < 0 && of_kind && load<Genobj*>(at) == to) here.field = k;
    });
    corrupt(kLoop);
  }

  // With `drawing`, chooses the root (the first drawing, passed over while
  // it is a block member) and drops what it does not reach, together with
  // the references to that.
  void read_all(bool drawing) {
    here = Fault{};
    if (IOread_uns_long(s, enc, &announced) != 0) corrupt(kNoCount);
    // Every record takes at least its number and its header.
    if ((file_size >= 0 && announced > static_cast<unsigned long>(remaining()) / 26) || announced > kNumber)
      corrupt(kTooMany);
    table.reserve(announced);
    types.reserve(announced);
    nexts.reserve(announced);
    while (record()) {
    }
    resolve_references();
    check_agreements();
    if (drawing) keep_reachable(choose_root());
  }

  long choose_root() {
    long root = -1;
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i]->type != DBdrawing) continue;
      if (root < 0 || (table[static_cast<size_t>(root)]->chg & DBchg_block_member)) root = static_cast<long>(i);
    }
    // A stream without a drawing, or whose drawing belongs to another, is no
    // drawing file.
    if (root < 0 || static_cast<Drawing*>(table[static_cast<size_t>(root)])->parent) {
      here = Fault{};
      corrupt(kNoRoot);
    }
    root_record = static_cast<Drawing*>(table[static_cast<size_t>(root)]);
    return root;
  }

  // The walk of a save over the references kept by resolve_references.
  // Whatever it does not reach is freed, and references to it become none.
  void keep_reachable(long root) {
    const size_t n = table.size();
    std::vector<char> reached(n, 0);
    std::vector<uint32_t> stack{static_cast<uint32_t>(root)};
    reached[static_cast<size_t>(root)] = 1;
    size_t count = 1;
    auto visit = [&](uint32_t number) {
      if (reached[number - 1]) return;
      reached[number - 1] = 1;
      ++count;
      stack.push_back(number - 1);
    };
    while (!stack.empty()) {
      uint32_t i = stack.back();
      stack.pop_back();
      if (types[i] == DBdrawing) DBcheck_format_tables();
      for (uint32_t e = edge_begin[i]; e < edge_begin[i + 1]; ++e) {
        const uint32_t t = edges[e];
        if (t & kChainEdge) {
          for (uint32_t m = t & kNumber; m; m = nexts[m - 1]) visit(m);
        } else if (t & kFollowEdge) {
          visit(t & kNumber);
        }
      }
    }
    if (count == n) return;
    for (size_t i = 0; i < n; ++i)
      if (reached[i]) table[i]->mflg |= DBmark_visited;
    for (size_t i = 0; i < n; ++i) {
      if (!reached[i]) continue;
      for_each_ref(table[i], [&](int, char, char* at) {
        Genobj* t = load<Genobj*>(at);
        if (t && !(t->mflg & DBmark_visited)) store<Genobj*>(at, nullptr);
      });
    }
    for (size_t i = 0; i < n; ++i) {
      if (reached[i]) {
        table[i]->mflg &= ~DBmark_visited;
        continue;
      }
      DBfree_genobj(table[i]);
      table[i] = nullptr;
    }
  }

  void free_all() {
    for (Genobj* r : table)
      if (r) DBfree_genobj(r);
    table.clear();
  }
};

// The active drawing gives new records their serial numbers and parity; a
// record read keeps the ones of its file.
struct No_active_drawing {
  Drawing* saved = DBctx().active_drawing;
  No_active_drawing() { DBctx().active_drawing = nullptr; }
  ~No_active_drawing() { DBctx().active_drawing = DBis_live(saved) ? saved : nullptr; }
};

// Reads the whole stream into `rd.table`; 0, or the message shown and every
// record freed.
int read_stream(Reader& rd, bool drawing) {
  No_active_drawing quiet;
  g_last_fault = Fault{};
  int code = EItrap([&] { rd.read_all(drawing); });
  if (code == 0) return 0;
  if (code == DBfail_corrupt) g_last_fault = rd.here;
  rd.free_all();
  EIwarning(code == kFailMemory ? 87 : 2050);
  return -1;
}

Reader make_reader(IOstream* s, int enc) {
  Reader rd;
  rd.s = s;
  rd.enc = enc;
  long size = IOsize(s);
  rd.file_size = size >= 0 ? size : -1;
  return rd;
}

}  // namespace

int DBread_records(IOstream* s, int encoding, std::vector<Genobj*>* records) {
  if (!FW_ASSERT(s && records && (encoding == IObinary || encoding == IOtext))) return -1;
  Reader rd = make_reader(s, encoding);
  if (read_stream(rd, false) != 0) return -1;
  *records = std::move(rd.table);
  return 0;
}

List* DBread_object_list(IOstream* s, int encoding, int* failed) {
  if (failed) *failed = 0;
  std::vector<Genobj*> records;
  if (DBread_records(s, encoding, &records) != 0) {
    if (failed) *failed = 1;
    return nullptr;
  }
  List* list = nullptr;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    List* node = UTcons(*it, list);
    if (!node) {
      UTfree_list(list);
      for (Genobj* r : records) DBfree_genobj(r);
      EIwarning(87);
      if (failed) *failed = 1;
      return nullptr;
    }
    list = node;
  }
  return list;
}

Drawing* DBread_drawing(IOstream* s, int encoding) {
  if (!FW_ASSERT(s && (encoding == IObinary || encoding == IOtext))) return nullptr;
  Reader rd = make_reader(s, encoding);
  if (read_stream(rd, true) != 0) return nullptr;
  return rd.root_record;
}

std::string DBread_fault() {
  const Fault& f = g_last_fault;
  if (f.kind == 0) return "";
  if (f.record == 0) return EIstring(f.kind);
  std::string what;
  switch (f.kind) {
    case kWrongType:
    case kListHolds:
      what = EIformat(f.kind, {DBdebug_name(static_cast<int>(f.detail))});
      break;
    default:
      what = EIformat(f.kind, {f.detail});
  }
  const DBtype_info& ti = DBtype(f.type);
  const char* name = f.field >= 0 && f.field < ti.field_count ? ti.fields[f.field].name : nullptr;
  if (f.field < 0 || f.field >= ti.field_count)
    return EIformat(kMsgRecord, {static_cast<long>(f.record), DBdebug_name(f.type), what});
  return EIformat(kMsgRecordField, {static_cast<long>(f.record), DBdebug_name(f.type),
                                    name ? std::string(name) : "f" + std::to_string(f.field), what});
}
