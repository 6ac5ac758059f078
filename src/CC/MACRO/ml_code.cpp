// Code blocks: the main block each item is compiled into, the blocks of
// user functions, and what can be read off a block (its operand symbols,
// its text for the tests).
#include <cstdio>
#include <cstring>

#include "CC/MACRO/ml_internal.h"
#include "DB/registry.h"

namespace {

// Holds the main code block, which is made on first use with MLmain_capacity words and then
// reused. MLcode appends one word and returns its index, MLcode_position gives the next index, and
// MLcode_patch rewrites a word already written. The two walkers step through any block's words by
// the operand counts in op_table. They treat a word at or past MLop_count as a built-in with no
// operands.
ML_code_spurt* g_main = nullptr;

struct Op_info {
  const char* name;
  int operands;
};

// Built from the same instruction list, one {name, operands} entry per instruction; the code
// indexes it by opcode.
constexpr Op_info op_table[MLop_count] = {
#define ML_INSTRUCTION_INFO(name, operands) {#name, operands},
    ML_INSTRUCTIONS(ML_INSTRUCTION_INFO)
#undef ML_INSTRUCTION_INFO
};

}  // namespace

// A word past the table, such as a built-in, counts as having 0 operands and the name "?".
int MLoperand_count(uintptr_t op) { return op < MLop_count ? op_table[op].operands : 0; }
const char* MLop_name(uintptr_t op) { return op < MLop_count ? op_table[op].name : "?"; }

ML_code_spurt* MLnew_code_block(int n) {
  long length = DBvariable_length(DBml_code_spurt, n);
  // A negative length means the database refused a block of n words.
  if (length < 0) return nullptr;
  auto* b = static_cast<ML_code_spurt*>(DBnew_genobj(DBml_code_spurt, length));
  if (!b) return nullptr;
  b->capacity = n;
  b->count = 0;
  return b;
}

ML_code_spurt* MLmain_block() { return g_main; }

void MLcode_reset() {
  if (!g_main) {
    g_main = MLnew_code_block(MLmain_capacity);
    if (!g_main) MLfatal(MLmsg_allocate);
  }
  // Only the count is reset; the block and its capacity are kept.
  g_main->count = 0;
}

void MLfree_main_block() {
  if (g_main) DBfree_genobj(g_main);
  g_main = nullptr;
}

int MLcode(MLword w) {
  if (!g_main) MLcode_reset();
  if (g_main->count >= g_main->capacity) MLfatal(MLmsg_program_too_big);
  g_main->words()[g_main->count] = w;
  // Returns the index written: the first call after a reset returns 0, the next 1.
  return g_main->count++;
}

int MLcode_position() { return g_main ? g_main->count : 0; }

void MLcode_patch(int position, MLword w) {
  // Positions outside [0, count) are ignored, so only words already written can change.
  if (g_main && position >= 0 && position < g_main->count) g_main->words()[position] = w;
}

void MLfor_each_operand_symbol(ML_code_spurt* block, int count, UTfn_ref<void(MLsymbol*)> visit) {
  MLword* w = block->words();
  for (int i = 0; i < count;) {
    uintptr_t op = MLu(w[i]);
    if (op >= MLop_count) {  // a built-in command: no operands
      ++i;
      continue;
    }
    switch (op) {
      case MLop_push_symbol:
      case MLop_push_element:
      case MLop_read_number:
      case MLop_call:
        // Operand reads are bounded by count, so an instruction cut short at the end is not read
        // past it.
        if (i + 1 < count) visit(MLsym_of(w[i + 1]));
        break;
      case MLop_declare:
        if (i + 2 < count) visit(MLsym_of(w[i + 2]));
        break;
      default: break;
    }
    // An instruction with 2 operands moves i by 3.
    i += 1 + op_table[op].operands;
  }
}

std::string MLdisassemble(ML_code_spurt* block, int count) {
  std::string out;
  MLword* w = block->words();
  for (int i = 0; i < count;) {
    uintptr_t op = MLu(w[i]);
    out += std::to_string(i) + " ";
    if (op >= MLop_count) {
      out += reinterpret_cast<const MLbuiltin*>(w[i])->name;
      out += "\n";
      ++i;
      continue;
    }
    out += op_table[op].name;
    int n = op_table[op].operands;
    for (int k = 1; k <= n && i + k < count; ++k) {
      MLword o = w[i + k];
      out += " ";
      switch (op) {
        case MLop_push_number: {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.15g", MLsym_of(o)->value.value);
          out += buf;
          break;
        }
        case MLop_push_string:
          out.append(1, '"').append(MLstring_text(MLsym_of(o)->value.handle)).append(1, '"');
          break;
        case MLop_push_symbol:
        case MLop_push_element:
        case MLop_read_number: out += MLsym_of(o)->name; break;
        // The first operand of a call is a symbol; the rest are printed as numbers.
        case MLop_call: out += k == 1 ? MLsym_of(o)->name : std::to_string(MLu(o)); break;
        case MLop_declare: out += k < 3 ? MLsym_of(o)->name : std::to_string(MLu(o)); break;
        case MLop_call_math: out += reinterpret_cast<const MLbuiltin*>(o)->name; break;
        default: out += std::to_string(MLu(o)); break;
      }
    }
    out += "\n";
    i += 1 + n;
  }
  return out;
}
