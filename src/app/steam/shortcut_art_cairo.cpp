// The Linux painter: cairo draws the launcher's colours and its icon (embedded in the program as
// PNG bytes), pango lays out the text with the system's fonts.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/steam/launcher_icon.hpp"
#include "app/steam/shortcut_art.hpp"

namespace tw::app {
namespace {

// With these deleters the early error returns in paint release whatever was created up to that
// point.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
// A PangoLayout is a GObject, so it is released by dropping a reference.
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Feeds the embedded PNG to cairo's stream reader.
struct ByteSource {
  // Borrowed, not owned: it points into the embedded icon and moves forward as cairo reads.
  const unsigned char* data;
  size_t left;
};

cairo_status_t read_bytes(void* closure, unsigned char* out, unsigned int length) {
  auto* source = static_cast<ByteSource*>(closure);
  // cairo needs exactly the length it asks for, so a short read is an error: with 10 bytes left, a
  // request for 16 copies nothing. The check also keeps left from wrapping below zero.
  if (length > source->left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, source->data, length);
  source->data += length;
  source->left -= length;
  return CAIRO_STATUS_SUCCESS;
}

// cairo hands over the PNG in pieces, in order; closure is the string that paint returns.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void background(cairo_t* cr, int w, int h) {
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0x14 / 255.0, 0x1b / 255.0, 0x22 / 255.0);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0x05 / 255.0, 0x08 / 255.0, 0x0b / 255.0);
  cairo_set_source(cr, fill);
  cairo_paint(cr);
  // The context holds its own reference since cairo_set_source, so this drops only the local one.
  cairo_pattern_destroy(fill);
  // A glow of the accent colour behind the icon's side.
  cairo_pattern_t* glow = cairo_pattern_create_radial(w * 0.3, h * 0.35, 0, w * 0.3, h * 0.35, std::max(w, h) * 0.7);
  // On the 600×900 portrait the glow is centred at (180, 315) with a radius of 630. It fades from
  // 0.22 opacity to nothing, so no edge shows at the rim.
  cairo_pattern_add_color_stop_rgba(glow, 0, 0x4f / 255.0, 0xcf / 255.0, 0xdf / 255.0, 0.22);
  cairo_pattern_add_color_stop_rgba(glow, 1, 0x4f / 255.0, 0xcf / 255.0, 0xdf / 255.0, 0.0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
}

void draw_icon(cairo_t* cr, cairo_surface_t* icon, double x, double y, double size, double alpha = 1.0) {
  const int iw = cairo_image_surface_get_width(icon);
  // Guards the division by the icon's width below.
  if (iw <= 0) return;
  // Save and restore keep the shift and scale away from the text drawn later on the same context.
  cairo_save(cr);
  // The shift comes before the scale so that x and y count canvas pixels; the other way round they
  // would be multiplied by size / iw.
  cairo_translate(cr, x, y);
  cairo_scale(cr, size / iw, size / iw);
  cairo_set_source_surface(cr, icon, 0, 0);
  // The filter belongs to the current source pattern, so it can only be set once the icon is the
  // source.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// Draws `text` in a box `width` wide whose top is at `y`, wrapped and centred or left-aligned;
// returns the height used.
int draw_text(cairo_t* cr, std::string_view text, double x, double y, int width, const char* font, double size_px,
              bool centre, double r, double g, double b, int max_lines = 3) {
  // An empty kicker takes no height, so only the caller's gap remains: on the portrait the title
  // then starts at 560 + 0 + 14 = 574.
  if (text.empty()) return 0;
  Layout layout(pango_cairo_create_layout(cr));
  PangoFontDescription* desc = pango_font_description_from_string(font);
  // An absolute size is in device units, so the text keeps its pixel size whatever the font
  // resolution of the system.
  pango_font_description_set_absolute_size(desc, size_px * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), desc);
  // The layout made its own copy of the description.
  pango_font_description_free(desc);
  pango_layout_set_width(layout.get(), width * PANGO_SCALE);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  // A negative height counts lines per paragraph instead of Pango units: -3 allows three lines,
  // and the ellipsis set below cuts off the rest.
  pango_layout_set_height(layout.get(), -max_lines);
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout.get(), centre ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  // The length is passed because a string_view need not end in a null byte.
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  int tw = 0, th = 0;
  // Measured after wrapping, so the returned height lets the caller place the next text below this
  // one.
  pango_layout_get_pixel_size(layout.get(), &tw, &th);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
  return th;
}

class CairoPainter final : public ShortcutArtPainter {
 public:
  std::expected<std::string, std::string> paint(ShortcutArtKind kind, std::string_view kicker,
                                                std::string_view title) const override {
    const ArtSize size = shortcut_art_size(kind);
    const int w = size.width, h = size.height;
    // A new ARGB32 surface starts fully transparent, and the logo and the icon stay so because
    // they skip background. On failure cairo returns a surface in an error state, not null, hence
    // the status check.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(surface.get()))));
    }
    const std::string_view png = launcher_icon_png();
    ByteSource source{reinterpret_cast<const unsigned char*>(png.data()), png.size()};
    Surface icon(cairo_image_surface_create_from_png_stream(read_bytes, &source));
    if (cairo_surface_status(icon.get()) != CAIRO_STATUS_SUCCESS) {
      return std::unexpected("the launcher's icon: " + std::string(cairo_status_to_string(cairo_surface_status(icon.get()))));
    }
    Context cr(cairo_create(surface.get()));
    cairo_t* c = cr.get();
    constexpr double kFrost[] = {0xf4 / 255.0, 0xfa / 255.0, 0xfc / 255.0};
    constexpr double kArc[] = {0x4f / 255.0, 0xcf / 255.0, 0xdf / 255.0};
    switch (kind) {
      case ShortcutArtKind::portrait: {
        background(c, w, h);
        // The icon spans 120 to 480 across and 150 to 510 down, which leaves 50 pixels above the
        // text at 560.
        draw_icon(c, icon.get(), (w - 360) / 2.0, 150, 360);
        int y = 560;
        y += draw_text(c, kicker, 40, y, w - 80, "Sans Bold", 30, true, kArc[0], kArc[1], kArc[2], 1) + 14;
        draw_text(c, title, 40, y, w - 80, "Sans Bold", 58, true, kFrost[0], kFrost[1], kFrost[2]);
        break;
      }
      case ShortcutArtKind::capsule: {
        background(c, w, h);
        // The icon ends at x = 340 and the text starts at 380; its box is 920 - 420 = 500 wide,
        // leaving 40 pixels at the right.
        draw_icon(c, icon.get(), 40, (h - 300) / 2.0, 300);
        int y = 110;
        y += draw_text(c, kicker, 380, y, w - 420, "Sans Bold", 28, false, kArc[0], kArc[1], kArc[2], 1) + 10;
        draw_text(c, title, 380, y, w - 420, "Sans Bold", 56, false, kFrost[0], kFrost[1], kFrost[2]);
        break;
      }
      case ShortcutArtKind::hero:
        // Steam draws the logo over the hero's lower left, so the hero carries no text.
        background(c, w, h);
        // Placed at (1160, -70), the 760-pixel icon reaches down to 690 on a canvas 620 high, so
        // 70 pixels are cropped at both top and bottom.
        draw_icon(c, icon.get(), w - 760, -70, 760, 0.35);
        break;
      case ShortcutArtKind::logo: {
        draw_icon(c, icon.get(), 20, (h - 320) / 2.0, 320);
        int y = 230;
        y += draw_text(c, kicker, 380, y, w - 400, "Sans Bold", 44, false, kArc[0], kArc[1], kArc[2], 1) + 12;
        // Two lines at most here, since this is the largest type.
        draw_text(c, title, 380, y, w - 400, "Sans Bold", 84, false, kFrost[0], kFrost[1], kFrost[2], 2);
        break;
      }
      case ShortcutArtKind::icon:
        draw_icon(c, icon.get(), 0, 0, w);
        break;
    }
    // Finishes pending drawing before the pixels are read for the PNG.
    cairo_surface_flush(surface.get());
    std::string out;
    if (const auto status = cairo_surface_write_to_png_stream(surface.get(), append_bytes, &out);
        status != CAIRO_STATUS_SUCCESS) {
      return std::unexpected(std::string(cairo_status_to_string(status)));
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<ShortcutArtPainter> make_shortcut_art_painter() { return std::make_unique<CairoPainter>(); }

}  // namespace tw::app
