// Fonts: realisation of Font records for a stream's mapping, the text
// metrics of text boxes, the symbol face's table, the size lists and the
// compaction of a drawing's font chain.
#include "EG/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <typeindex>

#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/units.h"
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"
#include "DB/genobj.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EG/recording_device.h"
#include "EI/ei.h"

namespace {

// What a Font's handle points at: the font as one kind of device made it at
// one height. Kept for the life of the program and shared, so that a Font
// freed, copied or read from a file never holds a dangling device font.
struct Holder {
  std::type_index device = std::type_index(typeid(void));  // the kind of device that made it
  int device_kind = 0;
  int device_ppi = 0;
  EGfont requested;  // the description asked for
  EGfont font;       // what is selected: the request, or the fallback face
  EGtext_metrics metrics;
  bool fallback = false;
};

// Holders by the request and the device that answered it (two kinds of
// device at one resolution measure differently).
using Holder_key = std::tuple<std::type_index, int, int, std::string, int, int, bool, bool, int>;

std::map<Holder_key, std::unique_ptr<Holder>>& holders() {
  static std::map<Holder_key, std::unique_ptr<Holder>> table;
  return table;
}

Holder_key key_of(const EGdevice& dev, const EGfont& f) {
  return Holder_key{std::type_index(typeid(dev)), dev.kind(), dev.pixels_per_inch_y(), f.face, f.height, f.weight,
                    f.italic, f.underline, f.pitch_family};
}

const Holder* holder_of(const Font* f) { return f ? static_cast<const Holder*>(f->handle) : nullptr; }

const EGdevice* g_measurer = nullptr;
int g_last_pitch_family = 0;

bool is_symbol_face(const Font* f) {
  static const std::string symbol = EIstring(EGmsg_symbol_face);
  return symbol == DBfont_face(f);
}

// The description of a font at a height: the face the device gets (the
// symbol face's stand-in for the symbol font), the weight and the styles.
EGfont describe(const Font* f, int height) {
  EGfont d;
  d.face = is_symbol_face(f) ? EGsymbol_device_face : DBfont_face(f);
  d.height = height;
  d.weight = f->bold ? 700 : 400;
  d.italic = f->italic != 0;
  d.underline = f->underline != 0;
  return d;
}

const EGdevice& measurer() {
  static const EGrecording_device model;
  return g_measurer ? *g_measurer : static_cast<const EGdevice&>(model);
}

// The drawing whose settings size the fonts: the root of a block definition.
Drawing* root_of(Drawing* d) {
  for (int guard = 0; d && d->parent && guard < 1000; ++guard) d = d->parent;
  return d;
}

template <class Fn>
void for_each_font(Drawing* d, Fn fn, int depth = 0) {
  if (!d || depth > 64) return;
  for (Font* f = d->fonts; f; f = f->next_font) fn(f);
  for (Genobj* b = d->blocks; b; b = b->next)
    if (b->type == DBdrawing) for_each_font(static_cast<Drawing*>(b), fn, depth + 1);
}

// Realises against a device: the checks of height and aspect, and the
// fallback face.
const Holder* realize_on(const EGdevice& dev, const EGfont& request) {
  auto& table = holders();
  Holder_key key = key_of(dev, request);
  if (auto it = table.find(key); it != table.end()) return it->second.get();
  auto h = std::make_unique<Holder>();
  h->device = std::type_index(typeid(dev));
  h->device_kind = dev.kind();
  h->device_ppi = dev.pixels_per_inch_y();
  h->requested = request;
  h->font = request;
  h->metrics = dev.font_metrics(request);
  // How far the device's font misses the height and the aspect asked for.
  const int asked = std::abs(request.height);
  const double height_error = asked == 0 ? h->metrics.height : std::fabs(h->metrics.height - asked) / double(asked);
  const EGsize px = dev.pixel_aspect();
  const double a = px.cx > 0 ? double(px.cy) / px.cx : 1.0;
  const double b = h->metrics.digitized_aspect_x > 0 && h->metrics.digitized_aspect_y > 0
                       ? double(h->metrics.digitized_aspect_y) / h->metrics.digitized_aspect_x
                       : a;
  const double aspect_error = std::fabs(b - a) / a;
  if (!(height_error < EGfont_height_error_limit && aspect_error < EGfont_aspect_error_limit)) {
    h->font.face = EIstring(EGmsg_fallback_face);
    h->font.pitch_family = 255;
    h->metrics = dev.font_metrics(h->font);
    h->fallback = true;
    FW_ASSERT(h->metrics.height > 0);  // the fallback face scales to every height
  }
  const Holder* out = h.get();
  table.emplace(key, std::move(h));
  return out;
}

int32_t clamp32(long long v) {
  return static_cast<int32_t>(std::clamp<long long>(v, -2147483647LL, 2147483647LL));
}

// Lines of a text, LF-separated, a CR before the LF dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

// The box measured on the measuring device at `scale`, its top-left at
// `anchor`: as gs_text_box measures one on a drawing device.
EGrect measured_box(const Drawing* d, double scale, EGpoint anchor, const Text_elem* t, std::string_view chars) {
  const EGdevice& dev = measurer();
  EGfont request = describe(t->font, EGfont_height(d, scale, t->font->size));
  const Holder* h = realize_on(dev, request);
  const std::string shown = EGtext_device_chars(t, chars);
  std::vector<std::string_view> lines = lines_of(shown);
  long long widest = 0;
  for (std::string_view line : lines) widest = std::max<long long>(widest, dev.font_text_extent(h->font, line).cx);
  const long long advance = h->metrics.height + h->metrics.external_leading;
  return EGrect{anchor.x, clamp32(anchor.y - advance * static_cast<long long>(lines.size())),
                clamp32(anchor.x + widest), anchor.y};
}

}  // namespace

// ---------------------------------------------------------------------------
// Heights and realisation.

int EGfont_height(const Drawing* d, double scale, int points) {
  const double upi = d ? units_per_inch(d->settings.unit) : 1.0;
  const double drawing_scale = d && d->settings.scale > 0 ? d->settings.scale : 1.0;
  const double v =
      std::trunc(points * 1.3333333333333333 * (upi * scale) / drawing_scale * 0.013888888888888888 + 0.5);
  if (!std::isfinite(v)) return 0;
  return -static_cast<int>(std::clamp(v, -32767.0, 32767.0));
}

int font_realize(GraphicsStream* gs, Font* font, Drawing* drawing) {
  if (!FW_ASSERT(gs != nullptr && font != nullptr && gs->drawing_active && !gs->is_metafile)) return 0;
  font->symbol_font = is_symbol_face(font) ? 1 : 0;
  EGdevice* dev = EGtarget(gs);
  if (!dev) return 0;
  EGfont request = describe(font, EGfont_height(root_of(drawing), gs->scale, font->size));
  request.pitch_family = font_pitch_family(request.face.c_str(), gs);
  font->handle = const_cast<Holder*>(realize_on(*dev, request));
  return 1;
}

int fonts_realize_all(Drawing* drawing, GraphicsStream* gs) {
  Drawing* root = root_of(drawing);
  if (!root || !gs || gs->is_metafile) return 0;
  const bool began = !gs->drawing_active;
  if (began && !gs_begin(gs)) return 0;
  for_each_font(root, [&](Font* f) { font_realize(gs, f, root); });
  if (began) gs_end(gs);
  // The cached boxes of texts are in the main window's logical units: a new
  // mapping makes them stale, so they are measured again when next needed.
  if (gs == EGmain_stream() && root->grelem_set)
    for (Genobj* g = root->grelem_set->texts; g; g = g->next)
      if (DBis_text(g->type)) static_cast<Text_elem*>(g)->box = Text_box{-1, -1, -1, -1};
  return 1;
}

void fonts_free_all(Drawing* drawing) {
  Drawing* root = root_of(drawing ? drawing : DBactive_drawing());
  for_each_font(root, [](Font* f) { f->handle = nullptr; });
}

int font_pitch_family(const char* face, GraphicsStream* gs) {
  EGdevice* dev = gs ? EGtarget(gs) : nullptr;
  const int p = dev ? dev->font_pitch_family(face ? face : "") : measurer().font_pitch_family(face ? face : "");
  if (p >= 0) g_last_pitch_family = p;
  return g_last_pitch_family;
}

const EGfont* EGrealized_font(const Font* font) {
  const Holder* h = holder_of(font);
  return h ? &h->font : nullptr;
}

bool EGfont_fell_back(const Font* font) {
  const Holder* h = holder_of(font);
  return h && h->fallback;
}

// ---------------------------------------------------------------------------
// Texts.

int EGselect_text_font(GraphicsStream* gs, Text_elem* text) {
  if (!text || !text->font || !gs) return 0;
  EGdevice* dev = EGtarget(gs);
  if (!dev) return 0;
  Drawing* d = root_of(DBactive_drawing());
  const int height = EGfont_height(d, gs->scale, text->font->size);
  const Holder* h = holder_of(text->font);
  const bool current = h && h->requested.height == height && h->device == std::type_index(typeid(*dev)) &&
                       h->device_kind == dev->kind() && h->device_ppi == dev->pixels_per_inch_y();
  if (!current) {
    if (gs->is_metafile) {
      // A picture has no faces of its own: it records the description.
      text->font->symbol_font = is_symbol_face(text->font) ? 1 : 0;
      dev->select_font(describe(text->font, height));
      return 1;
    }
    if (!font_realize(gs, text->font, d)) return 0;
    h = holder_of(text->font);
  }
  dev->select_font(h->font);
  return 1;
}

std::string EGtext_device_chars(const Text_elem* text, std::string_view chars) {
  if (text && text->font && is_symbol_face(text->font)) return EGsymbol_text(chars);
  return std::string(chars);
}

int EGtext_extent(Text_elem* text, const char* chars, int* width, int* height) {
  if (!text || !text->font || !chars || !width || !height) return 0;
  Drawing* d = root_of(DBactive_drawing());
  // The database turns the box into drawing units by the scale of the
  // drawing's view: the font is sized for that same scale.
  double scale = d && std::isfinite(d->dwg_to_gs_scale) && d->dwg_to_gs_scale > 0 ? d->dwg_to_gs_scale : 100.0;
  EGrect box = measured_box(d, scale, EGpoint{0, 0}, text, chars);
  *width = box.xmax - box.xmin;
  *height = box.ymax - box.ymin;
  return 1;
}

int EGrecompute_text_boxes(Drawing* drawing, GraphicsStream* gs) {
  if (!drawing || !gs || !gs->mapped || !drawing->grelem_set) return 0;
  Drawing* root = root_of(drawing);
  for (Genobj* g = drawing->grelem_set->texts; g; g = g->next) {
    if (!DBis_text(g->type)) continue;
    auto* t = static_cast<Text_elem*>(g);
    if (!t->font) continue;
    EGpoint anchor = gs_dwg_to_lp_no_beep(gs, DBpoint{t->x, t->y});
    EGrect box = measured_box(root, gs->scale, anchor, t, DBtext_string(t));
    t->box.top = box.ymax;
    t->box.left = box.xmin;
    t->box.bottom = box.ymin;
    t->box.right = box.xmax;
  }
  return 1;
}

void EGset_measuring_device(const EGdevice* device) { g_measurer = device; }
const EGdevice* EGmeasuring_device() { return g_measurer; }

// ---------------------------------------------------------------------------
// The symbol face.
//
// The bytes of a text in the symbol face "Formwright GD&T" and what they
// show. Lower-case letters and a few signs are the symbols of geometric
// dimensioning and tolerancing; capitals and digits stay themselves, so a
// feature-control frame reads "j", "n", "0.1", "m", "A" for
// position, diameter, 0.1, at maximum material, datum A.
//
//   byte  symbol                          code point
//   a     angularity                      U+2220 ∠
//   b     perpendicularity                U+27C2 ⟂
//   c     flatness                        U+23E5 ⏥
//   d     profile of a surface            U+2313 ⌓
//   e     concentricity                   U+25CE ◎
//   f     parallelism                     U+2225 ∥
//   g     circularity                     U+25CB ○
//   h     circular runout                 U+2197 ↗
//   i     symmetry                        U+232F ⌯
//   j     position                        U+2316 ⌖
//   k     profile of a line               U+2312 ⌒
//   l     least material condition        U+24C1 Ⓛ
//   m     maximum material condition      U+24C2 Ⓜ
//   n     diameter                        U+2300 ⌀
//   o     degree                          U+00B0 °
//   p     projected tolerance zone        U+24C5 Ⓟ
//   q     plus or minus                   U+00B1 ±
//   r     cylindricity                    U+232D ⌭
//   s     regardless of feature size      U+24C8 Ⓢ
//   t     total runout                    U+2330 ⌰
//   u     straightness                    U+23E4 ⏤
//   v     counterbore, spotface           U+2334 ⌴
//   w     countersink                     U+2335 ⌵
//   x     depth                           U+21A7 ↧
//   y     conical taper                   U+2332 ⌲
//   z     slope                           U+2333 ⌳
//   #     square                          U+25A1 □
//   %     all around                      U+25CB ○ (on a leader's bend)
//   &     free state                      U+24BB Ⓕ
//   <     arc length                      U+2322 ⌢
//   =     centre line                     U+2104 ℄

char32_t EGsymbol_of(unsigned char byte) {
  static const char32_t letters[26] = {
      0x2220, 0x27C2, 0x23E5, 0x2313, 0x25CE, 0x2225, 0x25CB, 0x2197, 0x232F, 0x2316, 0x2312, 0x24C1, 0x24C2,
      0x2300, 0x00B0, 0x24C5, 0x00B1, 0x232D, 0x24C8, 0x2330, 0x23E4, 0x2334, 0x2335, 0x21A7, 0x2332, 0x2333,
  };
  if (byte >= 'a' && byte <= 'z') return letters[byte - 'a'];
  switch (byte) {
    case '#': return 0x25A1;
    case '%': return 0x25CB;
    case '&': return 0x24BB;
    case '<': return 0x2322;
    case '=': return 0x2104;
    default: return 0;
  }
}

std::string EGsymbol_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char b : bytes) {
    char32_t c = EGsymbol_of(b);
    if (c == 0) c = b;  // ASCII, or a Latin-1 byte
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Sizes.

std::vector<int> EGfont_sizes(const char* face) {
  std::vector<int> sizes = measurer().font_sizes(face ? face : "");
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

int EGnext_font_size(const char* face, int size, int direction) {
  std::vector<int> sizes = EGfont_sizes(face);
  if (direction > 0) {
    for (int s : sizes)
      if (s > size) return s;
  } else if (direction < 0) {
    for (auto it = sizes.rbegin(); it != sizes.rend(); ++it)
      if (*it < size) return *it;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The chain.

namespace {

bool same_font(const Font* a, const Font* b) {
  return a->size == b->size && a->bold == b->bold && a->italic == b->italic && a->underline == b->underline &&
         std::strcmp(DBfont_face(a), DBfont_face(b)) == 0;
}

template <class Fn>
void for_each_text(Drawing* d, Fn fn) {
  if (!d || !d->grelem_set) return;
  for (Genobj* g = d->grelem_set->texts; g; g = g->next)
    if (DBis_text(g->type)) fn(static_cast<Text_elem*>(g));
}

// A record leaves the drawing: the undo chain keeps it while it records,
// otherwise it goes at once.
void drop(Genobj* r) {
  if (!r) return;
  if (DBundo_recording())
    DBnote_removed(r);
  else
    DBfree_genobj(r);
}

}  // namespace

void fonts_compact(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return;
  // 1. Each font with a later twin hands its texts to the twin.
  for (Font* f = d->fonts; f; f = f->next_font) {
    Font* twin = nullptr;
    for (Font* g = f->next_font; g && !twin; g = g->next_font)
      if (same_font(f, g)) twin = g;
    if (!twin) continue;
    FW_ASSERT(twin != f);
    for_each_text(d, [&](Text_elem* t) {
      if (t->font == f) DBset_ref(&t->font, twin);
    });
    if (d->fonts == f) DBset_default_font(d, twin);
  }
  // 2. The fonts in use: every text's and the default.
  std::vector<Font*> used;
  for_each_text(d, [&](Text_elem* t) {
    if (t->font) used.push_back(t->font);
  });
  if (d->fonts) used.push_back(d->fonts);
  std::sort(used.begin(), used.end());
  // 3. The others leave the chain with their names.
  Font* before = nullptr;
  for (Font* f = d->fonts; f;) {
    Font* next = f->next_font;
    if (std::binary_search(used.begin(), used.end(), f)) {
      before = f;
    } else {
      if (before)
        DBset_ref(&before->next_font, next);
      else
        DBset_ref(&d->fonts, next);
      String* name = f->name;
      drop(f);
      drop(name);
    }
    f = next;
  }
}
