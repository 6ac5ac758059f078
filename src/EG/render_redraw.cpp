// Element rendering, the redraw machine: the full redraw in its steps, one
// element per step so that it can stop for the Pause key and resume where it
// stopped (redraw_step, redraw_all, and the resumable redraw of a window that
// the idle loop drives), the redraw of the elements a command changed with
// the highlight pass (redraw_changed), and the interruption state. What each
// element looks like is the drawers' (render_drawers.cpp).
//
// The full redraw is a small machine over explicit frames rather than
// recursion: a block instance pushes a frame for its block's drawing with
// the instance's transform, so nesting of blocks costs a frame, not stack,
// and an idle redraw can stop and resume anywhere inside a block.
#include "EG/render.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "EG/prims.h"
#include "EG/render_impl.h"
#include "EI/ei.h"

using namespace fwrender;

namespace {

// ---------------------------------------------------------------------------
// Engine state of this layer.

struct Render_state {
  int interrupted = 0;
  int suppress = 0;
  int sync_depth = 0;
};
Render_state& rs() {
  static Render_state s;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The full redraw.

namespace {

struct Frame {
  Drawing* d = nullptr;
  uint64_t dseq = 0;
  int step = EGstep_celems;
  int started = 0;
  Genobj* cursor = nullptr;
  uint64_t cseq = 0;
  uint64_t epoch = ~0ull;  // the free epoch at which the frame was last found alive
  int hl_class = 0;  // the highlight pass walks the classes in turn
  Xform xf;
  std::unordered_set<const Genobj*> covered;  // construction circles under object circles
};

Frame frame_for(Drawing* d, const Xform& xf) {
  Frame f;
  f.d = d;
  f.dseq = DBsequence_of(d);
  f.xf = xf;
  return f;
}

// Nothing freed since the frame and its cursor were last seen alive: they
// are alive still (the pool's set of live records is not asked each step).
bool frame_alive(const Frame& f) {
  return f.epoch == DBfree_epoch() || (DBis_live(f.d) && DBsequence_of(f.d) == f.dseq);
}

const int kHighlightClasses[] = {DBclass_celems, DBclass_oelems, DBclass_dims,     DBclass_texts,
                                 DBclass_regions, DBclass_instances, DBclass_cpts};
constexpr int kHighlightClassCount = 7;

Genobj* step_head(const Frame& f) {
  switch (f.step) {
    case EGstep_celems: return DBclass_chain(f.d, DBclass_celems);
    case EGstep_hatching:
    case EGstep_regions: return DBclass_chain(f.d, DBclass_regions);
    case EGstep_dims: return DBclass_chain(f.d, DBclass_dims);
    case EGstep_oelems: return DBclass_chain(f.d, DBclass_oelems);
    case EGstep_cpts: return DBclass_chain(f.d, DBclass_cpts);
    case EGstep_texts: return DBclass_chain(f.d, DBclass_texts);
    case EGstep_instances: return DBclass_chain(f.d, DBclass_instances);
    case EGstep_highlight: return DBclass_chain(f.d, kHighlightClasses[f.hl_class]);
    default: return nullptr;
  }
}

// The walk is a chain through records spread over memory, and drawing an
// element reads the records it leads to one after the other. Asked for all
// at once here, they arrive together instead of each in turn; the next
// element (with the pool's link block in front of it, whose sequence number
// the step reads) is fetched while this one is drawn.
void fetch_ahead(const Genobj* e) {
  if (e->next) {
    const char* n = reinterpret_cast<const char*>(e->next);
    __builtin_prefetch(n - 32);
    __builtin_prefetch(n);
    __builtin_prefetch(n + 64);
    __builtin_prefetch(n + 128);
  }
  if (DBis_dim(e->type)) {
    auto* dim = static_cast<const Dimension*>(e);
    __builtin_prefetch(dim->value);
    if (dim->dim_text) __builtin_prefetch(dim->dim_text->text);
    if (const List* l = dim->elements) {
      __builtin_prefetch(l->data);
      if (l->next) __builtin_prefetch(l->next->data);
    }
  } else if (e->type == DBdim_text) {
    auto* t = static_cast<const Dim_text*>(e);
    __builtin_prefetch(t->text);
    if (t->dimension) {
      __builtin_prefetch(t->dimension);
      __builtin_prefetch(reinterpret_cast<const char*>(t->dimension) + 64);
    }
  }
}

// The next element of the frame's list; none when it is exhausted. A cursor
// that was freed meanwhile sends the list back to its start.
Genobj* next_element(Frame& f, GraphicsStream* gs) {
  Genobj* e;
  if (!f.started) {
    EGselect_defaults(gs);
    f.started = 1;
    e = step_head(f);
  } else if (!f.cursor) {
    e = nullptr;
  } else if (f.epoch == DBfree_epoch() || (DBis_live(f.cursor) && DBsequence_of(f.cursor) == f.cseq)) {
    e = f.cursor->next;
  } else {
    e = step_head(f);
  }
  f.cursor = e;
  if (e) fetch_ahead(e);
  f.cseq = e ? DBsequence_of(e) : 0;
  f.epoch = DBfree_epoch();  // the frame was found alive before this step, its cursor just now
  return e;
}

}  // namespace

struct EGredraw {
  std::vector<Frame> frames;
  bool decorations = true;  // origin, ghost and highlights: only a window's own drawing has them
};

EGredraw* EGnew_redraw(Drawing* drawing) {
  auto* r = new EGredraw;
  if (drawing) r->frames.push_back(frame_for(drawing, Xform{}));
  return r;
}

void EGfree_redraw(EGredraw* redraw) { delete redraw; }

int EGredraw_step_of(const EGredraw* r) { return r && !r->frames.empty() ? r->frames.back().step : EGstep_done; }
Genobj* EGredraw_cursor(const EGredraw* r) { return r && !r->frames.empty() ? r->frames.back().cursor : nullptr; }
int EGredraw_depth(const EGredraw* r) { return r ? static_cast<int>(r->frames.size()) : 0; }

namespace {

void advance(Frame& f, bool decorations) {
  f.started = 0;
  f.cursor = nullptr;
  f.cseq = 0;
  f.hl_class = 0;
  ++f.step;
  if (!decorations && (f.step == EGstep_origin || f.step == EGstep_ghost)) ++f.step;
  if (!decorations && f.step == EGstep_highlight) f.step = EGstep_done;
}

void mark_covered_circles(Frame& f) {
  f.covered.clear();
  for (Genobj* e = DBclass_chain(f.d, DBclass_oelems); e; e = e->next) {
    if (e->type != DBocircle) continue;
    auto* o = static_cast<Ocircle*>(e);
    if (o->ccircle && o->line_info.weight >= o->ccircle->line_info.weight) f.covered.insert(o->ccircle);
  }
}

bool on_frames(const EGredraw* r, const Drawing* d) {
  for (const Frame& f : r->frames)
    if (f.d == d) return true;
  return false;
}

// One element of a list step.
void step_element(EGredraw* r, Frame& f, GraphicsStream* gs, Genobj* e) {
  switch (f.step) {
    case EGstep_hatching:
      if (e->type == DBregion) hatch_region(f.d, gs, static_cast<Region*>(e));
      return;
    case EGstep_instances: {
      // Descends into the block: its drawing becomes the top frame.
      if (e->type != DBinst_block || !DBis_visible(f.d, e)) return;
      auto* inst = static_cast<Inst_block*>(e);
      Drawing* block = inst->block;
      if (!block || !DBis_live(block) || block->type != DBdrawing) return;
      if (!FW_ASSERT(!on_frames(r, block))) return;  // a block that holds itself
      Xform xf = compose(f.xf, instance_xform(inst));
      r->frames.push_back(frame_for(block, xf));
      return;
    }
    case EGstep_highlight:
      if (e->sel > 0) draw_grelem(f.d, gs, EGmode_highlight, e);
      return;
    default:
      // A fresh picture shows no highlight until the highlight pass.
      e->chg &= ~EGchg_highlighted;
      if (f.step == EGstep_celems && e->type == DBccircle && f.covered.count(e)) return;
      draw_grelem(f.d, gs, EGmode_draw, e);
      return;
  }
}

}  // namespace

int redraw_step(Drawing* drawing, GraphicsStream* gs, EGredraw* r) {
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr && r != nullptr)) return 1;
  rs().interrupted = 0;
  if (r->frames.empty() || r->frames.front().d != drawing || !frame_alive(r->frames.front())) {
    r->frames.clear();
    r->frames.push_back(frame_for(drawing, Xform{}));
  }
  // A block freed meanwhile: back to the instance that led into it.
  while (r->frames.size() > 1 && !frame_alive(r->frames.back())) r->frames.pop_back();
  Frame& f = r->frames.back();
  const bool decorations = r->decorations && r->frames.size() == 1;
  Xform saved = g_xform;
  g_xform = f.xf;
  bool complete = false;
  switch (f.step) {
    case EGstep_origin:
      // The grid comes with snapping; the origin marker is drawn here.
      if (decorations) draw_origin(f.d, gs);
      advance(f, decorations);
      break;
    case EGstep_ghost:  // no ghost image exists before dragging does
      advance(f, decorations);
      break;
    case EGstep_done:
      if (r->frames.size() > 1)
        r->frames.pop_back();
      else
        complete = true;
      break;
    default: {
      if (f.step < EGstep_celems || f.step > EGstep_highlight) {
        f.step = EGstep_done;
        break;
      }
      if (!f.started && f.step == EGstep_celems) mark_covered_circles(f);
      Genobj* e = next_element(f, gs);
      // The highlight pass skips unselected elements without a step each.
      while (e && f.step == EGstep_highlight && e->sel <= 0) e = next_element(f, gs);
      if (e) {
        step_element(r, f, gs, e);  // may push a frame: f is not used after this
      } else if (f.step == EGstep_highlight && f.hl_class + 1 < kHighlightClassCount) {
        ++f.hl_class;
        f.started = 0;
      } else {
        advance(f, decorations);
      }
      break;
    }
  }
  g_xform = saved;
  if (complete) return 1;
  if (rs().suppress || EIpause_pending()) {
    rs().interrupted = 1;
    return 1;
  }
  return 0;
}

namespace fwrender {

int redraw_with(Drawing* d, GraphicsStream* gs, const Xform& xf, bool window_decorations) {
  EGredraw r;
  r.decorations = window_decorations;
  r.frames.push_back(frame_for(d, xf));
  ++rs().sync_depth;
  while (!redraw_step(d, gs, &r)) {
  }
  --rs().sync_depth;
  // Nothing resumes a synchronous redraw: its stop is over once it returns.
  rs().interrupted = 0;
  return EGredraw_step_of(&r) == EGstep_done && r.frames.size() == 1;
}

}  // namespace fwrender

int redraw_all(Drawing* drawing, GraphicsStream* gs) {
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr)) return 0;
  return redraw_with(drawing, gs, g_xform, true);
}

int EGsync_redraw_depth() { return rs().sync_depth; }

void draw_object_elements(Drawing* drawing, GraphicsStream* gs) {
  if (!FW_ASSERT(drawing != nullptr && gs != nullptr)) return;
  EGselect_defaults(gs);
  for (Genobj* e = DBclass_chain(drawing, DBclass_oelems); e; e = e->next) draw_grelem(drawing, gs, EGmode_draw, e);
  EGselect_defaults(gs);
  for (Genobj* e = DBclass_chain(drawing, DBclass_instances); e; e = e->next) draw_grelem(drawing, gs, EGmode_draw, e);
}

// ---------------------------------------------------------------------------
// A window's resumable redraw.

namespace {

struct Window_redraw {
  GraphicsStream* gs = nullptr;
  EGredraw* redraw = nullptr;
  bool has_area = false;
  EGrect area;
};

std::vector<Window_redraw>& window_redraws() {
  static std::vector<Window_redraw> w;
  return w;
}

Window_redraw* window_redraw(const GraphicsStream* gs) {
  for (Window_redraw& w : window_redraws())
    if (w.gs == gs) return &w;
  return nullptr;
}

EGrect united(const EGrect& a, const EGrect& b) {
  return EGrect{std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax), std::max(a.ymax, b.ymax)};
}

}  // namespace

void EGstart_window_redraw(Drawing* drawing, GraphicsStream* gs, const EGrect* area) {
  if (!FW_ASSERT(gs != nullptr)) return;
  Window_redraw* w = window_redraw(gs);
  if (!w) {
    window_redraws().push_back(Window_redraw{});
    w = &window_redraws().back();
    w->gs = gs;
  }
  // A paint while one is under way: the two areas are drawn afresh together.
  bool was_running = w->redraw != nullptr;
  if (!area)
    w->has_area = false;
  else if (!was_running)
    w->has_area = true, w->area = *area;
  else if (w->has_area)
    w->area = united(w->area, *area);
  EGfree_redraw(w->redraw);
  w->redraw = EGnew_redraw(drawing);
  rs().interrupted = 0;
}

int EGwindow_redraw_pending(const GraphicsStream* gs) {
  const Window_redraw* w = window_redraw(gs);
  return w && w->redraw ? 1 : 0;
}

int EGcontinue_window_redraw(Drawing* drawing, GraphicsStream* gs, long budget_steps) {
  Window_redraw* w = window_redraw(gs);
  if (!w || !w->redraw) return 1;
  if (!drawing) {
    EGforget_window_redraw(gs);
    return 1;
  }
  if (!gs_begin(gs)) return -1;
  EGdevice* dev = EGtarget(gs);
  if (dev && w->has_area) dev->set_clip_rect(&w->area);
  int stopped = 0;
  for (long i = 0; i < budget_steps && !stopped; ++i) stopped = redraw_step(drawing, gs, w->redraw);
  const bool complete = stopped && !rs().interrupted;
  const bool interrupted = stopped && rs().interrupted;
  // The stop is over with this slice: the state stays for the next one, and
  // invalidations meanwhile must not be lost.
  rs().interrupted = 0;
  if (dev) dev->set_clip_rect(nullptr);
  gs_end(gs);
  if (complete) {
    // Everything painted meanwhile joined this redraw: nothing waits now.
    if (gs->window) gs->window->validate(nullptr);
    EGforget_window_redraw(gs);
  }
  return complete ? 1 : interrupted ? -1 : 0;
}

void EGforget_window_redraw(GraphicsStream* gs) {
  auto& all = window_redraws();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].gs != gs) continue;
    EGfree_redraw(all[i].redraw);
    all.erase(all.begin() + static_cast<long>(i));
    return;
  }
}

// ---------------------------------------------------------------------------
// After a command.

void redraw_changed(Drawing* drawing, GraphicsStream* gs) {
  if (!FW_ASSERT(drawing != nullptr)) return;
  if (!gs) gs = EGmain_stream();
  if (!gs || !gs_begin(gs)) return;
  Xform saved = g_xform;
  g_xform = Xform{};
  const int order[] = {DBclass_celems, DBclass_dims, DBclass_oelems, DBclass_texts,
                       DBclass_regions, DBclass_cpts, DBclass_instances};
  for (int c : order) {
    EGselect_defaults(gs);
    for (Genobj* e = DBclass_chain(drawing, c); e; e = e->next) {
      uint32_t state = e->chg & DBchg_redraw_mask;
      if (state == 0) continue;
      bool counts = c != DBclass_celems || state == DBchg_new || state == DBchg_changed;
      if (!counts) continue;
      draw_grelem(drawing, gs, EGmode_draw, e);
      // New and changed become drawn; a kept state stays.
      if (state == DBchg_new || state == DBchg_changed) e->chg &= ~DBchg_redraw_mask;
    }
  }
  // The highlight pass: each highlight brought into line with its selection.
  for (int c : kHighlightClasses) {
    for (Genobj* e = DBclass_chain(drawing, c); e; e = e->next) {
      bool selected = e->sel > 0;
      bool highlighted = (e->chg & EGchg_highlighted) != 0;
      if (selected != highlighted) draw_grelem(drawing, gs, EGmode_highlight, e);
      e->chg &= ~EGchg_deselected;
    }
  }
  g_xform = saved;
  gs_end(gs);
}

// ---------------------------------------------------------------------------
// Interruption.

int EGredraw_interrupted() { return rs().suppress || rs().interrupted ? 1 : 0; }
void EGset_suppress_draw(int on) { rs().suppress = on ? 1 : 0; }
int EGdraw_suppressed() { return rs().suppress; }
void EGreset_render_state() {
  rs() = Render_state{};
  g_xform = Xform{};
}
