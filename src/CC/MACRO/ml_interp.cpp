// The stack machine: the execution loop, the instructions, and the value
// stack helpers of the built-ins.
//
// The loop never calls itself. Where an instruction runs a piece of code and
// then goes on (a loop's condition and body, a branch, a subroutine), it
// leaves a resume record on the control stack and jumps; the `stop` word
// that ends the piece pops the record and does what comes next, and a
// return drops the records of the subroutine it leaves. The depth of the C++
// stack therefore never grows with the macro.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CC/MACRO/ml_internal.h"
#include "DB/genobj.h"
#include "DB/string_record.h"

// The one machine state: the value stack and its top `sp`, the call frames, the step count and the
// print line being built. MLexecute keeps the stack top in a local and writes it back to `MLm.sp`
// before anything outside the loop reads it.
MLmachine MLm;
// Set just before each built-in's handler runs, so the handler can tell which built-in it was
// entered as.
const MLbuiltin* MLcurrent_builtin = nullptr;

namespace {

// What the `stop` that ends a piece of code does next. One kind covers the outermost piece of an
// MLexecute call; the others cover a while condition or body, an if condition or part, and a
// subroutine body.
enum Resume_kind : int { resume_top, resume_while_cond, resume_while_body, resume_if_cond, resume_if_part, resume_call };
struct Resume {
  int kind;
  MLword* at;  // the instruction's first operand word
};
// Shared control stack of resume records. A call frame remembers its depth so a return can cut it
// back in one step, which also drops the records of any loops the body left open.
std::vector<Resume> g_resume;
// Zero or less means no limit. Steps are counted once per call and once per finished while-body
// pass.
long g_step_limit = 0;

[[noreturn]] void underflow() { MLfatal(MLmsg_stack_underflow); }
[[noreturn]] void overflow() { MLfatal(MLmsg_stack_too_deep); }
[[noreturn]] void bad_type() { MLfatal(MLmsg_bad_data_type); }

void count_step() {
  if (g_step_limit > 0 && ++MLm.steps > g_step_limit) MLfatal(MLmsg_step_limit);
}

// The 32-bit integer of a number: truncated toward zero, wrapped.
int32_t int32_of(double v) {
  // NaN and infinities give 0.
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  // Outside about ±9.2e18 the int64 cast would be undefined, so such values give 0. Inside it the
  // low 32 bits are kept. For example, 3e9 becomes 3000000000 as int64, and reading those bits as
  // int32 gives -1294967296.
  if (v >= 9.2e18 || v <= -9.2e18) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

// Writes the variable's value into the slot `sp`, which may be the slot that held the symbol.
// Undefined names and non-variables are fatal, with different messages.
void evaluate(MLsymbol* s, MLvalue* sp) {
  if (s->kind == MLtok_name) {
    *sp = s->value;
    return;
  }
  if (s->kind == MLtok_undefined) MLfatal(MLmsg_undefined_variable, s->name);
  MLfatal(MLmsg_evaluate_non_variable, s->name);
}

// Stores `*value` in the variable and leaves the assigned value in that same stack slot as the
// expression's result. A number going into a variable that owns no array is written directly and
// makes the name defined.
void assign(MLsymbol* s, MLvalue* value) {
  if (s->kind != MLtok_name && s->kind != MLtok_undefined) MLfatal(MLmsg_assign_non_variable, s->name);
  if (value->kind == MLkind_number && !s->owned) {
    s->value.kind = MLkind_number;
    s->value.value = value->value;
    s->kind = MLtok_name;
    return;
  }
  // A symbol is not a storable value. Other values go through MLstore_variable, and the slot is
  // then reloaded from the variable so the stack shows what was actually stored.
  if (value->kind == MLkind_symbol) bad_type();
  MLstore_variable(s, *value);
  *value = s->value;
}

// The array a variable holds; the diagnostics name the variable.
Genobj* array_of(MLsymbol* s) {
  if (s->kind == MLtok_undefined) MLfatal(MLmsg_undefined_variable, s->name);
  if (s->kind != MLtok_name) MLfatal(MLmsg_evaluate_non_variable, s->name);
  // A non-handle value yields null, which MLis_array rejects, so numbers and strings held by the
  // variable are reported as not arrays.
  Genobj* a = s->value.kind == MLkind_handle ? s->value.handle : nullptr;
  if (!MLis_array(a)) MLfatal(MLmsg_invalid_genobj, s->name);
  return a;
}

long index_of(const MLvalue& v, Genobj* array, MLsymbol* s) {
  if (v.kind != MLkind_number) MLfatal(MLmsg_not_value);
  double i = std::trunc(v.value);
  // The `!(i >= 0)` form also rejects NaN. Truncation means -0.5 becomes index 0, while -1 is out
  // of range. With a length of 10, an index of 9.9 reads element 9 and 10 is fatal.
  if (!(i >= 0) || i >= static_cast<double>(MLarray_length(array))) MLfatal(MLmsg_index_range, s->name);
  return static_cast<long>(i);
}

std::string text_of(const MLvalue& v) {
  if (v.kind == MLkind_number) {
    char buf[40];
    // 15 significant digits: 0.1 prints as "0.1" and 1e20 as "1e+20".
    std::snprintf(buf, sizeof buf, "%.15g", v.value);
    return buf;
  }
  // A null handle prints as "#0", a string object as its text, and any other live object as '#'
  // followed by its serial number.
  if (!v.handle) return "#0";
  if (!DBis_live(v.handle)) MLfatal(MLmsg_freed_handle);
  if (const char* t = MLstring_text(v.handle)) return t;
  return std::string(1, '#').append(std::to_string(v.handle->serial));
}

MLframe& top_frame() {
  // Argument words and returns both come here, so either one outside any call fails with the
  // message naming "return".
  if (MLm.nframes == 0) MLfatal(MLmsg_outside_definition, "return");
  return MLm.frames[MLm.nframes - 1];
}

}  // namespace

void MLset_step_limit(long steps) { g_step_limit = steps; }

// Empties the value stack, the frames, the half-built print line and the resume records.
void MLreset_machine() {
  MLm.sp = MLm.stack;
  MLm.nframes = 0;
  MLm.print_line.clear();
  MLm.print_items = 0;
  g_resume.clear();
}

// --- value stack helpers ------------------------------------------------------------

void MLpush(const MLvalue& v) {
  // Built-ins push through here and MLexecute pushes directly; both stop at `MLstack_capacity`
  // values.
  if (MLm.sp >= MLm.stack + MLstack_capacity) overflow();
  *MLm.sp++ = v;
}
void MLpush_number(double v) { MLpush(MLnumber(v)); }
void MLpush_handle(Genobj* h) { MLpush(MLhandle(h)); }

MLvalue MLpop() {
  if (MLm.sp <= MLm.stack) underflow();
  return *--MLm.sp;
}

double MLpop_number() {
  MLvalue v = MLpop();
  if (v.kind != MLkind_number) MLfatal(MLmsg_not_value);
  return v.value;
}

long MLpop_int() {
  double v = std::trunc(MLpop_number());
  // Clamps to the int32 range after truncation, and NaN gives INT32_MIN. For example, -3.7 gives
  // -3 and 5e9 gives INT32_MAX.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<long>(v);
}

Genobj* MLcheck_live(Genobj* h) {
  if (h && !DBis_live(h)) MLfatal(MLmsg_freed_handle);
  return h;
}

// The value must be a handle. Null passes, but a non-null handle must still be live.
Genobj* MLpop_handle_or_null() {
  MLvalue v = MLpop();
  if (v.kind != MLkind_handle) MLfatal(MLmsg_not_pointer);
  return MLcheck_live(v.handle);
}

Genobj* MLpop_handle() {
  Genobj* h = MLpop_handle_or_null();
  if (!h) MLfatal(MLmsg_null_pointer);
  return h;
}

// --- the execution loop -----------------------------------------------------------------

void MLexecute(MLword* start, MLword* base) {
  // `base` is the word that the jump targets in operand words count from. A call switches it to
  // the callee's body and a return restores the caller's.
  MLword* pc = start;
  MLvalue* sp = MLm.sp;
  MLvalue* const bottom = MLm.stack;
  MLvalue* const limit = MLm.stack + MLstack_capacity;
  // This record makes the `stop` that ends `start`'s code return from this call.
  g_resume.push_back({resume_top, nullptr});

// Binary operations on two numbers: b on top, a below it.
#define ML_OPERANDS()                                    \
  if (sp - bottom < 2) underflow();                      \
  MLvalue& a = sp[-2];                                   \
  const MLvalue& b = sp[-1];                             \
  if ((a.kind | b.kind) != MLkind_number) bad_type();    \
  --sp
// An operand word is read as an unsigned count: a jump offset from `base`, an argument count or a
// shape.
#define ML_TARGET(word) static_cast<long>(MLu(word))

  for (;;) {
    MLword w = *pc++;
    uintptr_t op = MLu(w);
    // Any word at or above `MLop_count` is the address of an MLbuiltin, not an opcode.
    if (op >= MLop_count) {
      // A built-in command: it pops its arguments and pushes its result.
      MLm.sp = sp;
      MLcurrent_builtin = reinterpret_cast<const MLbuiltin*>(w);
      MLcurrent_builtin->handler();
      sp = MLm.sp;
      continue;
    }
    switch (op) {
      case MLop_stop: {
        // Every `stop` consumes exactly one record, so each piece of code must end in one `stop`.
        Resume r = g_resume.back();
        g_resume.pop_back();
        switch (r.kind) {
          case resume_top:
            MLm.sp = sp;
            return;
          // A while instruction's operands are the body offset, then the exit offset, and its
          // condition code follows them inline. A nonzero condition runs the body and records that
          // a body is running; zero jumps to the exit.
          case resume_while_cond: {
            if (sp == bottom) underflow();
            --sp;
            if (sp->kind != MLkind_number) bad_type();
            if (sp->value != 0) {
              g_resume.push_back({resume_while_body, r.at});
              pc = base + ML_TARGET(r.at[0]);
            } else {
              pc = base + ML_TARGET(r.at[1]);
            }
            break;
          }
          case resume_while_body:
            count_step();
            g_resume.push_back({resume_while_cond, r.at});
            // After a body pass the condition is run again from its inline place, after the two
            // operand words.
            pc = r.at + 2;
            break;
          // An if has three operands: the then-part offset, the else-part offset (0 when there is
          // none), and the offset after the whole statement. Its condition follows them inline.
          case resume_if_cond: {
            if (sp == bottom) underflow();
            --sp;
            if (sp->kind != MLkind_number) bad_type();
            if (sp->value != 0) {
              g_resume.push_back({resume_if_part, r.at});
              pc = base + ML_TARGET(r.at[0]);
            } else if (ML_TARGET(r.at[1]) != 0) {
              g_resume.push_back({resume_if_part, r.at});
              pc = base + ML_TARGET(r.at[1]);
            } else {
              pc = base + ML_TARGET(r.at[2]);
            }
            break;
          }
          // Whichever part ran, control continues after the statement.
          case resume_if_part:
            pc = base + ML_TARGET(r.at[2]);
            break;
          case resume_call: {
            // A body is closed by return_none; should one run out, it returns so.
            static MLword return_none[1] = {MLw(MLop_return_none)};
            // A body that ends without a return behaves as if it ran `return_none`. The record is
            // put back only so the stack matches the state inside the body; the return's resize
            // removes it again.
            g_resume.push_back(r);
            pc = return_none;
            break;
          }
        }
        break;
      }
      case MLop_discard:
        if (sp == bottom) underflow();
        --sp;
        break;
      case MLop_push_number:
        if (sp == limit) overflow();
        sp->kind = MLkind_number;
        sp->value = MLsym_of(*pc++)->value.value;
        ++sp;
        break;
      case MLop_push_symbol: {
        if (sp == limit) overflow();
        MLsymbol* s = MLsym_of(*pc++);
        // The symbol is consumed by the next word; the two common pairs are
        // done at once.
        uintptr_t next = MLu(*pc);
        // `push_symbol` followed by `evaluate` becomes the value in the same slot. Followed by
        // `assign`, the value already on top is stored and stays as the result. Anything else
        // leaves the symbol itself on the stack for a later word.
        if (next == MLop_evaluate) {
          ++pc;
          evaluate(s, sp);
          ++sp;
        } else if (next == MLop_assign) {
          ++pc;
          if (sp == bottom) underflow();
          assign(s, sp - 1);
        } else {
          sp->kind = MLkind_symbol;
          sp->handle = reinterpret_cast<Genobj*>(s);
          ++sp;
        }
        break;
      }
      case MLop_push_string:
        if (sp == limit) overflow();
        *sp++ = MLsym_of(*pc++)->value;
        break;
      case MLop_evaluate:
        if (sp == bottom) underflow();
        if (sp[-1].kind != MLkind_symbol) bad_type();
        evaluate(reinterpret_cast<MLsymbol*>(sp[-1].handle), sp - 1);
        break;
      case MLop_assign: {
        if (sp - bottom < 2) underflow();
        if (sp[-1].kind != MLkind_symbol) bad_type();
        --sp;
        assign(reinterpret_cast<MLsymbol*>(sp->handle), sp - 1);
        break;
      }
      case MLop_push_argument: {
        // Argument numbers start at 1: `$2` reads `first_arg[1]`. A number beyond the count the
        // caller passed is fatal.
        long n = ML_TARGET(*pc++);
        MLframe& f = top_frame();
        if (n < 1 || n > f.nargs) MLfatal(MLmsg_not_enough_arguments, f.symbol->name);
        if (sp == limit) overflow();
        *sp++ = f.first_arg[n - 1];
        break;
      }
      case MLop_assign_argument: {
        long n = ML_TARGET(*pc++);
        MLframe& f = top_frame();
        if (n < 1 || n > f.nargs) MLfatal(MLmsg_not_enough_arguments, f.symbol->name);
        if (sp == bottom) underflow();
        // The value stays on the stack as the assignment's result.
        f.first_arg[n - 1] = sp[-1];
        break;
      }
      case MLop_push_element: {
        MLsymbol* s = MLsym_of(*pc++);
        if (sp == bottom) underflow();
        Genobj* a = array_of(s);
        long i = index_of(sp[-1], a, s);
        // A string-typed array holds doubles in 8-byte slots of its characters, so element i lies
        // at byte 8*i; element 3, for example, occupies bytes 24 to 31. memcpy avoids alignment
        // assumptions. Any other array holds handles in its words.
        if (a->type == DBstring) {
          double v;
          std::memcpy(&v, DBstring_chars(static_cast<String*>(a)) + 8 * i, sizeof v);
          sp[-1] = MLnumber(v);
        } else {
          sp[-1] = MLhandle(static_cast<ML_code_spurt*>(a)->words()[i]);
        }
        break;
      }
      case MLop_assign_element: {
        // Stack layout below the top: the index, then the value, then the array's symbol on top.
        // All three are replaced by the stored value.
        if (sp - bottom < 3) underflow();
        if (sp[-1].kind != MLkind_symbol) bad_type();
        MLsymbol* s = reinterpret_cast<MLsymbol*>(sp[-1].handle);
        MLvalue v = sp[-2];
        Genobj* a = array_of(s);
        long i = index_of(sp[-3], a, s);
        if (a->type == DBstring) {
          if (v.kind != MLkind_number) bad_type();
          std::memcpy(DBstring_chars(static_cast<String*>(a)) + 8 * i, &v.value, sizeof v.value);
        } else {
          // In a handle array the number 0 stands for the null handle. Any other number is a type
          // error.
          if (v.kind == MLkind_number && v.value == 0) v = MLhandle(nullptr);
          if (v.kind != MLkind_handle) bad_type();
          v.handle = MLkeep_value(MLcheck_live(v.handle));
          static_cast<ML_code_spurt*>(a)->words()[i] = v.handle;
        }
        sp -= 3;
        *sp++ = v;
        break;
      }
      case MLop_declare: {
        MLsymbol* type = MLsym_of(pc[0]);
        MLsymbol* s = MLsym_of(pc[1]);
        // Operands are the element type's symbol, the variable and the shape. The size comes from
        // the stack.
        long shape = ML_TARGET(pc[2]);
        pc += 3;
        if (shape != 1) MLfatal(MLmsg_bad_shape);
        if (sp == bottom) underflow();
        --sp;
        if (sp->kind != MLkind_number) bad_type();
        bool handles;
        if (type->kind == MLtok_int || type->kind == MLtok_double) handles = false;
        else if (type->kind == MLtok_handle) handles = true;
        else MLfatal(MLmsg_bad_decl_class_run);
        if (s->kind != MLtok_name && s->kind != MLtok_undefined) MLfatal(MLmsg_assign_non_variable, s->name);
        double n = std::trunc(sp->value);
        // The size is truncated and must lie from 1 to 8,000,000, so 2.9 makes 2 elements. NaN and
        // values below 1 are fatal.
        if (!(n >= 1) || n > 8.0e6) MLfatal(MLmsg_array_size, s->name);
        Genobj* array = MLnew_array(handles, static_cast<long>(n));
        if (!array) MLfatal(MLmsg_array_size, s->name);
        // The variable's old value is released before it takes ownership of the new array.
        MLrelease_value(s);
        s->value = MLhandle(array);
        s->owned = array;
        s->kind = MLtok_name;
        break;
      }
      case MLop_call: {
        MLsymbol* s = MLsym_of(pc[0]);
        long k = ML_TARGET(pc[1]);
        pc += 2;
        // Operands are the callee's symbol and its argument count `k`. The top `k` stack values
        // are the arguments and stay in place; `first_arg` points at the lowest of them.
        if (MLm.nframes >= MLframe_capacity) MLfatal(MLmsg_call_too_deep, s->name);
        if (sp - bottom < k) underflow();
        count_step();
        MLframe& f = MLm.frames[MLm.nframes++];
        // The frame stores where to resume (the word after the operands), the caller's `base`, the
        // arguments and the resume depth before the call's own record is pushed.
        f = MLframe{s, pc, base, sp - k, static_cast<int>(k), static_cast<int>(g_resume.size())};
        if (!s->body) {
          // A name whose definition never completed: it returns at once.
          if (s->kind == MLtok_funcname) MLfatal(MLmsg_func_no_value, s->name);
          // Dropping the arguments and the frame leaves the stack as a procedure returning nothing
          // would. A function in this state is fatal instead, because it would owe a value.
          sp = f.first_arg;
          --MLm.nframes;
          break;
        }
        g_resume.push_back({resume_call, nullptr});
        base = pc = s->body->words();
        break;
      }
      case MLop_return_value:
      case MLop_return_none: {
        MLframe& f = top_frame();
        MLvalue v{};
        if (op == MLop_return_value) {
          if (sp == bottom) underflow();
          v = *--sp;
          if (f.symbol->kind == MLtok_procname) {
            // The stack top is written back before the call out of the loop.
            MLm.sp = sp;
            MLwarning(MLmsg_proc_returns_value, f.symbol->name);
          }
        } else if (f.symbol->kind == MLtok_funcname) {
          MLfatal(MLmsg_func_no_value, f.symbol->name);
        }
        // Cutting `sp` back to `first_arg` drops the arguments and anything the body left above
        // them. The return value, if any, then takes the first argument's slot.
        sp = f.first_arg;
        pc = f.return_pc;
        base = f.return_base;
        g_resume.resize(static_cast<size_t>(f.resume_depth));
        --MLm.nframes;
        if (op == MLop_return_value) *sp++ = v;
        break;
      }
      case MLop_while_loop:
        // `pc` still points at the first operand word, which the resume record keeps; the
        // condition code starts after the operands.
        g_resume.push_back({resume_while_cond, pc});
        pc += 2;
        break;
      case MLop_if_branch:
        g_resume.push_back({resume_if_cond, pc});
        pc += 3;
        break;
      case MLop_call_math: {
        auto* fn = reinterpret_cast<const MLbuiltin*>(*pc++);
        if (sp == bottom) underflow();
        if (sp[-1].kind != MLkind_number) bad_type();
        // The operand word is the MLbuiltin whose `math` function is applied to the top value in
        // place.
        sp[-1].value = fn->math(sp[-1].value);
        break;
      }
      case MLop_read_number: {
        MLsymbol* s = MLsym_of(*pc++);
        if (s->kind != MLtok_name && s->kind != MLtok_undefined) MLfatal(MLmsg_assign_non_variable, s->name);
        if (sp == limit) overflow();
        double v = 0;
        // The result is 1 when a number was read, 0 at the end of input, and -1 for other text.
        // That last case warns and stores 0. The variable always receives a value, and the stack
        // receives 1 only when a number was read.
        int got = MLread_input_number(&v);
        if (got < 0) {
          MLm.sp = sp;
          MLwarning(MLmsg_non_number_read, s->name);
          v = 0;
        }
        MLvalue number = MLnumber(v);
        MLstore_variable(s, number);
        *sp++ = MLnumber(got > 0 ? 1 : 0);
        break;
      }
      case MLop_add: { ML_OPERANDS(); a.value = a.value + b.value; break; }
      case MLop_subtract: { ML_OPERANDS(); a.value = a.value - b.value; break; }
      case MLop_multiply: { ML_OPERANDS(); a.value = a.value * b.value; break; }
      // The divisor is checked before the operands are combined, so dividing by zero is fatal
      // rather than producing an infinity.
      case MLop_divide: {
        if (sp - bottom < 2) underflow();
        if (sp[-1].kind != MLkind_number) bad_type();
        if (sp[-1].value == 0) MLfatal(MLmsg_division_by_zero);
        ML_OPERANDS();
        a.value = a.value / b.value;
        break;
      }
      case MLop_power: { ML_OPERANDS(); a.value = std::pow(a.value, b.value); break; }
      case MLop_negate:
        if (sp == bottom) underflow();
        if (sp[-1].kind != MLkind_number) bad_type();
        sp[-1].value = -sp[-1].value;
        break;
      case MLop_greater: { ML_OPERANDS(); a.value = a.value > b.value; break; }
      case MLop_greater_equal: { ML_OPERANDS(); a.value = a.value >= b.value; break; }
      case MLop_less: { ML_OPERANDS(); a.value = a.value < b.value; break; }
      case MLop_less_equal: { ML_OPERANDS(); a.value = a.value <= b.value; break; }
      case MLop_equal:
      case MLop_not_equal: {
        if (sp - bottom < 2) underflow();
        MLvalue& a = sp[-2];
        const MLvalue& b = sp[-1];
        if ((a.kind | b.kind) > MLkind_handle) bad_type();
        bool same;
        if (a.kind == MLkind_number && b.kind == MLkind_number) same = a.value == b.value;
        else if (a.kind == MLkind_handle && b.kind == MLkind_handle) same = a.handle == b.handle;
        else {
          // A handle against a number: only the null handle equals 0, so that
          // a walk's result can be tested against its end.
          const MLvalue& h = a.kind == MLkind_handle ? a : b;
          const MLvalue& n = a.kind == MLkind_handle ? b : a;
          same = h.handle == nullptr && n.value == 0;
        }
        --sp;
        // `not_equal` inverts `same`: 5 and 5 give 1 for equal and 0 for not equal.
        a = MLnumber((op == MLop_equal) == same ? 1 : 0);
        break;
      }
      case MLop_logical_and: { ML_OPERANDS(); a.value = (a.value != 0 && b.value != 0) ? 1 : 0; break; }
      case MLop_logical_or: { ML_OPERANDS(); a.value = (a.value != 0 || b.value != 0) ? 1 : 0; break; }
      case MLop_logical_not:
        if (sp == bottom) underflow();
        if (sp[-1].kind != MLkind_number) bad_type();
        sp[-1].value = sp[-1].value == 0 ? 1 : 0;
        break;
      case MLop_bit_or: { ML_OPERANDS(); a.value = int32_of(a.value) | int32_of(b.value); break; }
      case MLop_bit_and: { ML_OPERANDS(); a.value = int32_of(a.value) & int32_of(b.value); break; }
      case MLop_shift_left: {
        ML_OPERANDS();
        // The shift is done on unsigned bits and the count is masked to 0–31, so 1 << 33 gives 2
        // and a bit shifted into the sign position makes the value negative.
        a.value = static_cast<int32_t>(static_cast<uint32_t>(int32_of(a.value)) << (int32_of(b.value) & 31));
        break;
      }
      // A right shift of a negative int32 is arithmetic in C++20, so -8 >> 1 gives -4.
      case MLop_shift_right: { ML_OPERANDS(); a.value = int32_of(a.value) >> (int32_of(b.value) & 31); break; }
      case MLop_bit_not:
        if (sp == bottom) underflow();
        if (sp[-1].kind != MLkind_number) bad_type();
        sp[-1].value = ~int32_of(sp[-1].value);
        break;
      case MLop_print_item: {
        if (sp == bottom) underflow();
        --sp;
        if (sp->kind == MLkind_symbol) bad_type();
        // Items on one line are separated by single spaces. The line is written only by
        // `print_end`, which also starts the next one empty.
        if (MLm.print_items++ > 0) MLm.print_line += ' ';
        MLm.print_line += text_of(*sp);
        break;
      }
      case MLop_print_end:
        MLwrite_output(MLm.print_line);
        MLm.print_line.clear();
        MLm.print_items = 0;
        break;
      default:
        MLfatal(MLmsg_bad_data_type);
    }
  }
#undef ML_OPERANDS
#undef ML_TARGET
}

// --- math functions ----------------------------------------------------------------------

double MLmilltime(double) {
  using namespace std::chrono;
  auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The argument is ignored. Milliseconds since the epoch are cut to their low 32 bits and read as
  // a signed number, so the value wraps and may be negative.
  return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now))));
}
