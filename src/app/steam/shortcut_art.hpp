// Artwork of a shortcut in Steam's library: the images Steam shows for a non-Steam entry, drawn
// from the launcher's own icon with the entry's title. The drawing sits behind this interface so
// that the files around it stay free of any graphics library; each build links one painter
// (cairo and pango on Linux).
//
// Thread safety: paint may be called from any thread; painters keep no state between calls.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tw::app {

enum class ShortcutArtKind { portrait, capsule, hero, logo, icon };

struct ArtSize {
  int width = 0;
  int height = 0;
};

// Steam's sizes: the portrait 600×900, the wide capsule 920×430, the hero 1920×620, the logo
// (drawn over the hero, transparent) 1280×720, the list icon 256×256.
ArtSize shortcut_art_size(ShortcutArtKind kind);

class ShortcutArtPainter {
 public:
  virtual ~ShortcutArtPainter() = default;
  // The PNG bytes of `kind` at its size, with `title` (one line, such as a profile's name) and
  // `kicker` (a smaller line above it; may be empty). Error: the library's text.
  virtual std::expected<std::string, std::string> paint(ShortcutArtKind kind, std::string_view kicker,
                                                        std::string_view title) const = 0;
};

// The painter of this build.
std::unique_ptr<ShortcutArtPainter> make_shortcut_art_painter();

}  // namespace tw::app
