#!/usr/bin/env bash
# Renders the skin artwork from the SVG sources in this folder into the skin
# tree and builds the program icon. The rendered files are committed, so the
# build never needs this script; run it after editing a source.
# Needs rsvg-convert (Debian: librsvg2-bin), ImageMagick's convert and the
# Noto Sans CJK SC font (Debian: fonts-noto-cjk).
set -euo pipefail
ART="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SKIN="$(dirname "$ART")"
THEME="$SKIN/themes/default"

render() {  # render SOURCE.svg DESTINATION.png [size]
  local src="$ART/$1" dst="$2"
  if [ $# -ge 3 ]; then
    rsvg-convert -w "$3" -h "$3" "$src" -o "$dst"
  else
    rsvg-convert "$src" -o "$dst"
  fi
}

for name in bg bg2 bg4 bt1 bt2 bt3 guanbi guanbi2 common_choose xk1 tishi \
            Pb_Bkg_Green Pb_Green shadow; do
  render "$name.svg" "$THEME/clipmorph/$name.png"
done
render icon.svg "$THEME/clipmorph/logo.png" 24
render bk_shadow.svg "$THEME/public/bk/bk_shadow.png"
render bg_image_mask.svg "$THEME/public/bk/bg_image_mask.png"
for bar in vscroll hscroll; do
  for part in thumb_normal thumb_hovered bk_hovered; do
    render "${bar}_$part.svg" "$THEME/public/${bar}bar/$part.png"
  done
done

# Icon group: 16 px from the simplified mark, the larger sizes from the full one.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
render icon-small.svg "$tmp/16.png"
for size in 32 48 256; do
  render icon.svg "$tmp/$size.png" "$size"
done
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/256.png" "$SKIN/icon/app.ico"
