#!/usr/bin/env bash
# Regenerates every raster image and the word mark from their sources:
#   art/app-tile.svg  -> splash/app-tile.png (184 x 184), icons/32x32.png,
#                        icons/128x128.png, icons/128x128@2x.png (256 x 256),
#                        icons/icon.ico, icons/icon.icns, icons/icon.svg (as it is)
#   art/symbolic.py   -> icons/icon-symbolic.svg
#   art/wordmark.py + Inter Display SemiBold -> splash/wordmark.svg
# Run by hand after changing the artwork; the outputs are committed and the
# build only reads them. Installs its own tools with apt-get when missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tile_src="$root/art/app-tile.svg"
font="/usr/share/fonts/opentype/inter/InterDisplay-SemiBold.otf"

# Debian's own binaries, named in full so that nothing earlier on PATH
# (a different python, a wrapper called convert) takes their place.
python=/usr/bin/python3
rsvg=/usr/bin/rsvg-convert
magick=/usr/bin/convert
png2icns=/usr/bin/png2icns

need=()
[ -x "$rsvg" ] || need+=(librsvg2-bin)
[ -x "$magick" ] || need+=(imagemagick)
[ -x "$png2icns" ] || need+=(icnsutils)
{ [ -x "$python" ] && "$python" -c 'import fontTools' 2>/dev/null; } || need+=(python3 python3-fonttools)
[ -f "$font" ] || need+=(fonts-inter)
if ((${#need[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One rendering per size straight from the vector source: each size is
# drawn at its own resolution rather than scaled down from a large bitmap.
render() { # size output
  "$rsvg" --width "$1" --height "$1" --format png "$tile_src" --output "$2"
}

mkdir -p "$root/splash" "$root/icons"

render 184 "$root/splash/app-tile.png"
render 32 "$root/icons/32x32.png"
render 128 "$root/icons/128x128.png"
render 256 "$root/icons/128x128@2x.png"

for size in 16 24 32 48 64 128 256 512; do
  render "$size" "$work/tile-$size.png"
done

# Windows icon: several sizes in one file, 32-bit colour with alpha.
"$magick" "$work"/tile-{16,24,32,48,64,128,256}.png -define png:format=png32 \
  "$root/icons/icon.ico"

# macOS icon: png2icns picks each entry's type from the image size.
"$png2icns" "$root/icons/icon.icns" "$work"/tile-{16,32,48,128,256,512}.png >/dev/null

# The scalable icon is the source itself; the symbolic one is drawn apart.
cp "$tile_src" "$root/icons/icon.svg"
"$python" "$root/art/symbolic.py" "$root/icons/icon-symbolic.svg"

"$python" "$root/art/wordmark.py" "$font" "$root/splash/wordmark.svg"

echo "artwork regenerated:"
for f in splash/app-tile.png splash/wordmark.svg icons/32x32.png icons/128x128.png \
  icons/128x128@2x.png icons/icon.ico icons/icon.icns icons/icon.svg icons/icon-symbolic.svg; do
  printf '  %-22s %7d bytes\n' "$f" "$(stat -c %s "$root/$f")"
done
