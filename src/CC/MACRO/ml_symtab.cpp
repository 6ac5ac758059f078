// The macro language's symbol table, its constants, and the strings and
// arrays that macros make.
//
// Names live in 256 buckets chosen by the hash below and compare exactly.
// Unnamed constants (numbers and strings the lexer reads) are temporaries
// freed after their item, except those read inside a definition: those
// belong to the body being defined and go with it. Every string or array
// record a macro makes is registered here, so that a handle can be told
// apart from the drawing's records and checked before use.
//
// Ownership: a variable owns the string it was assigned (a copy, so that it
// outlives the constant it came from) and the array it was declared with;
// another variable holding the same array only refers to it. What a
// variable owns is freed when the variable gets another value.
#include <cstring>
#include <unordered_set>

#include "CC/MACRO/ml_internal.h"
#include "DB/registry.h"
#include "DB/string_record.h"

MLsymbol* MLtable[MLbuckets] = {};

namespace {

MLsymbol* g_temporaries = nullptr;
MLsymbol* g_pending = nullptr;  // constants of the definition being read
std::unordered_set<const Genobj*> g_strings;
std::unordered_set<const Genobj*> g_arrays;
std::unordered_set<const Genobj*> g_kept;

void free_constant_chain(MLsymbol* s) {
  while (s) {
    MLsymbol* next = s->next;
    MLrelease_value(s);
    delete s;
    s = next;
  }
}

void count_body_refs(MLsymbol* s, int delta) {
  if (!s->body) return;
  MLfor_each_operand_symbol(s->body, s->body->count, [&](MLsymbol* o) { o->refs += delta; });
}

MLsymbol* new_constant(int kind) {
  auto* s = new MLsymbol;
  s->kind = kind;
  s->flags = 2 * MLscoping_level + (MLin_definition ? 0 : 1);
  MLsymbol** chain = MLin_definition ? &g_pending : &g_temporaries;
  s->next = *chain;
  *chain = s;
  return s;
}

}  // namespace

// The hash of a name: each character (a signed byte) shifted left by its
// position modulo 8, summed; the sum plus itself shifted right by 8; the low
// 8 bits.
unsigned MLhash(const char* name, size_t length) {
  int h = 0;
  for (size_t i = 0; i < length; ++i) h += static_cast<int>(static_cast<signed char>(name[i])) << (i % 8);
  h += h >> 8;
  return static_cast<unsigned>(h) & 0xFFu;
}

MLsymbol* MLlookup(const char* name, size_t length) {
  for (MLsymbol* s = MLtable[MLhash(name, length)]; s; s = s->next)
    if (s->name.size() == length && std::memcmp(s->name.data(), name, length) == 0) return s;
  return nullptr;
}

MLsymbol* MLinstall(const char* name, size_t length, int kind) {
  auto* s = new MLsymbol;
  s->name.assign(name, length);
  s->kind = kind;
  s->flags = 2 * MLscoping_level + (MLin_definition ? 0 : 1);
  unsigned h = MLhash(name, length);
  s->next = MLtable[h];
  MLtable[h] = s;
  return s;
}

MLsymbol* MLnew_number_constant(double v) {
  MLsymbol* s = new_constant(MLtok_number);
  s->value = MLnumber(v);
  return s;
}

MLsymbol* MLnew_string_constant(String* text) {
  MLsymbol* s = new_constant(MLtok_string);
  s->value = MLhandle(text);
  s->owned = text;
  return s;
}

void MLfree_temporaries() {
  free_constant_chain(g_temporaries);
  g_temporaries = nullptr;
}

void MLfree_pending_constants() {
  free_constant_chain(g_pending);
  g_pending = nullptr;
}

void MLdefine_body(MLsymbol* symbol, ML_code_spurt* body) {
  count_body_refs(symbol, -1);
  free_constant_chain(symbol->constants);
  if (symbol->body) DBfree_genobj(symbol->body);
  symbol->body = body;
  symbol->constants = g_pending;
  g_pending = nullptr;
  count_body_refs(symbol, +1);
}

void MLmake_subroutine_name(MLsymbol* symbol, int kind) {
  MLrelease_value(symbol);
  symbol->kind = kind;
}

void MLrelease_value(MLsymbol* s) {
  if (s->owned) MLfree_macro_record(s->owned);
  s->owned = nullptr;
  s->value = MLvalue{};
}

void MLstore_variable(MLsymbol* s, const MLvalue& v) {
  if (v.kind == MLkind_handle && v.handle && v.handle != s->owned && MLis_macro_string(v.handle)) {
    const char* text = DBstring_text(static_cast<String*>(v.handle));
    String* copy = MLnew_macro_string(text, std::strlen(text));
    if (!copy) MLfatal(MLmsg_allocate);
    MLrelease_value(s);
    s->value = MLhandle(copy);
    s->owned = copy;
  } else {
    if (s->owned && !(v.kind == MLkind_handle && v.handle == s->owned)) MLrelease_value(s);
    s->value = v;
  }
  s->kind = MLtok_name;
}

void MLpurge_symbols(int level) {
  // The item being run refers to some names too: they must outlive it.
  std::unordered_set<const MLsymbol*> in_item;
  if (ML_code_spurt* main = MLmain_block())
    MLfor_each_operand_symbol(main, main->count, [&](MLsymbol* o) { in_item.insert(o); });
  for (MLsymbol*& head : MLtable) {
    for (MLsymbol** link = &head; *link;) {
      MLsymbol* s = *link;
      bool purgeable = (s->kind == MLtok_name || s->kind == MLtok_undefined) && (s->flags >> 1) >= level;
      if (!purgeable) {
        link = &s->next;
        continue;
      }
      MLrelease_value(s);
      if (s->refs > 0 || in_item.count(s)) {
        // Code still names it: it stays, without a value.
        s->kind = MLtok_undefined;
        link = &s->next;
        continue;
      }
      *link = s->next;
      delete s;
    }
  }
}

void MLfree_symbols() {
  for (MLsymbol*& head : MLtable) {
    while (head) {
      MLsymbol* s = head;
      head = s->next;
      MLrelease_value(s);
      free_constant_chain(s->constants);
      if (s->body) DBfree_genobj(s->body);
      delete s;
    }
  }
  MLfree_temporaries();
  MLfree_pending_constants();
  // Arrays no variable owns any more, and strings no one owns.
  std::unordered_set<const Genobj*> rest = g_arrays;
  rest.insert(g_strings.begin(), g_strings.end());
  for (const Genobj* r : rest) MLfree_macro_record(const_cast<Genobj*>(r));
}

// --- strings and arrays -------------------------------------------------------

bool MLis_macro_string(const Genobj* r) { return r && g_strings.count(r) != 0; }
bool MLis_array(const Genobj* r) { return r && g_arrays.count(r) != 0; }

String* MLnew_macro_string(const char* text, size_t length) {
  String* s = DBnew_string(static_cast<long>(length), nullptr);
  if (!s) return nullptr;
  std::memcpy(DBstring_chars(s), text, length);
  g_strings.insert(s);
  return s;
}

Genobj* MLkeep_value(Genobj* h) {
  if (!h || !MLis_macro_string(h) || g_kept.count(h)) return h;
  const char* text = DBstring_text(static_cast<String*>(h));
  String* copy = MLnew_macro_string(text, std::strlen(text));
  if (!copy) MLfatal(MLmsg_allocate);
  g_kept.insert(copy);
  return copy;
}

bool MLis_kept(const Genobj* r) { return r && g_kept.count(r) != 0; }

std::vector<Genobj*> MLkept_strings() {
  std::vector<Genobj*> all;
  all.reserve(g_kept.size());
  for (const Genobj* r : g_kept) all.push_back(const_cast<Genobj*>(r));
  return all;
}

void MLfree_macro_record(Genobj* r) {
  if (!r) return;
  g_kept.erase(r);
  g_strings.erase(r);
  g_arrays.erase(r);
  DBfree_genobj(r);
}

Genobj* MLnew_array(bool handles, long n) {
  Genobj* a = nullptr;
  if (handles) {
    long length = DBvariable_length(DBml_code_spurt, n);
    if (length < 0 || n > INT32_MAX) return nullptr;
    auto* block = static_cast<ML_code_spurt*>(DBnew_genobj(DBml_code_spurt, length));
    if (!block) return nullptr;
    block->capacity = block->count = static_cast<int32_t>(n);
    a = block;
  } else {
    if (n > INT32_MAX / 8) return nullptr;
    a = DBnew_string(8 * n, nullptr);  // the payload is zero: every element 0.0
  }
  if (a) g_arrays.insert(a);
  return a;
}

long MLarray_length(const Genobj* a) {
  if (!a) return 0;
  if (a->type == DBml_code_spurt) return static_cast<const ML_code_spurt*>(a)->capacity;
  return static_cast<const String*>(a)->length / 8;
}

const char* MLstring_text(const Genobj* r) {
  if (!r || r->type != DBstring || MLis_array(r)) return nullptr;
  return DBstring_text(static_cast<const String*>(r));
}

void MLfor_each_record(UTfn_ref<void(Genobj*)> visit) {
  for (const Genobj* r : g_strings) visit(const_cast<Genobj*>(r));
  for (const Genobj* r : g_arrays) visit(const_cast<Genobj*>(r));
  MLfor_each_symbol([&](MLsymbol* s) {
    if (s->body) visit(s->body);
  });
  if (MLm.stack_record) visit(MLm.stack_record);
  if (ML_code_spurt* main = MLmain_block()) visit(main);
  MLbuiltins_for_each_record(visit);
}
