/*
 * Gives the fixed pixel size for each kind of artwork; a value outside the enumeration yields 0×0.
 */
#include "app/steam/shortcut_art.hpp"

namespace tw::app {

ArtSize shortcut_art_size(ShortcutArtKind kind) {
  switch (kind) {
    case ShortcutArtKind::portrait: return {600, 900};
    case ShortcutArtKind::capsule: return {920, 430};
    case ShortcutArtKind::hero: return {1920, 620};
    case ShortcutArtKind::logo: return {1280, 720};
    case ShortcutArtKind::icon: return {256, 256};
  }
  return {};
}

}  // namespace tw::app
