// The painter of a build without a drawing library (Windows): every image fails, so a shortcut
// is added without artwork and the caller says so.
#include "app/steam/shortcut_art.hpp"

namespace tw::app {
namespace {

class NoPainter final : public ShortcutArtPainter {
 public:
  std::expected<std::string, std::string> paint(ShortcutArtKind, std::string_view, std::string_view) const override {
    return std::unexpected(std::string("this build draws no artwork"));
  }
};

}  // namespace

std::unique_ptr<ShortcutArtPainter> make_shortcut_art_painter() { return std::make_unique<NoPainter>(); }

}  // namespace tw::app
