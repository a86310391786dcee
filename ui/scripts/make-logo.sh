#!/usr/bin/env bash
# Draws the page's logo, static/TWlogo-small.png (44 × 44): a hexagonal frame around a receiver
# dot sending two signal arcs, in the accent cyan. Drawn at 4× and scaled down for smooth edges.
# Needs ImageMagick (/usr/bin/convert). The PNG is committed; run this only to change the mark.
set -euo pipefail
cd "$(dirname "$0")/.."
S=176
# A circular band (an arc of width w) as a filled polygon: centre x y, radius, width, from and
# to angle in degrees (clockwise from the right, so 270 is straight up). Stroking a thick open
# line instead makes ImageMagick 6 close it with a chord.
band() {
  awk -v cx="$1" -v cy="$2" -v r="$3" -v w="$4" -v a="$5" -v b="$6" 'BEGIN {
    pi = atan2(0, -1); out = "polygon"; ro = r + w / 2; ri = r - w / 2;
    for (t = a; t <= b + 0.001; t += 3) out = out sprintf(" %.2f,%.2f", cx + ro * cos(t * pi / 180), cy + ro * sin(t * pi / 180));
    for (t = b; t >= a - 0.001; t -= 3) out = out sprintf(" %.2f,%.2f", cx + ri * cos(t * pi / 180), cy + ri * sin(t * pi / 180));
    print out }'
}
/usr/bin/convert -size ${S}x${S} xc:none \
  -fill '#05080b' -stroke '#4fcfdf' -strokewidth 9 \
  -draw "polygon 88,8 157,48 157,128 88,168 19,128 19,48" \
  -fill none -stroke '#1e8fa0' -strokewidth 3 \
  -draw "polygon 88,26 141,57 141,119 88,150 35,119 35,57" \
  -stroke none -fill '#9fe6f2' -draw "$(band 88 116 50 9 216 324)" \
  -fill '#4fcfdf' -draw "$(band 88 116 30 9 212 328)" \
  -fill '#e8f8fb' -draw "circle 88,116 88,126" \
  -resize 44x44 -strip PNG32:static/TWlogo-small.png
