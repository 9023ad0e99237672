#!/usr/bin/env bash
# Builds the Debian package with CPack and checks what it holds: the control
# fields, the file list, a stripped program, icons of the sizes their folders
# name, a desktop entry and AppStream metadata that their validators pass,
# and the names that tie entry, metadata, icons and program together.
#
#   check_deb.sh BUILD_DIR OUT_DIR VERSION SOURCE_DIR FORTIFIED
#
# FORTIFIED is 0 for a build made without _FORTIFY_SOURCE (Debug).
set -euo pipefail
build_dir=$1 out=$2 version=$3 source_dir=$4 fortified=${5:-1}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=package_test_lib.sh
. "$here/package_test_lib.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps readelf desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# --- (a) build ---------------------------------------------------------------
rm -rf "$out"
mkdir -p "$out"
start=$(now)
if ! (cd "$build_dir" && cpack -G DEB -B "$out" --config CPackConfig.cmake) >"$out/cpack.log" 2>&1; then
  show_file "$out/cpack.log"
  fail "cpack failed"
fi
deb="$out/${package}_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { show_file "$out/cpack.log"; fail "cpack made no $deb"; }
echo "built $deb ($(stat -c %s "$deb") bytes) in $(seconds_since "$start") s"

# --- control fields ----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() { # name value
  [ "$(field "$1")" = "$2" ] || fail "control field $1 is \"$(field "$1")\", not \"$2\""
}
expect_field Package "$package"
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
for name in Maintainer Section Priority Homepage Description; do
  [ -n "$(field "$name")" ] || fail "control field $name is empty"
done
# Computed by dpkg-shlibdeps from the program: every library it links names
# its package, each with a version bound.
depends=$(field Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for lib in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libjavascriptcoregtk-4.1-0 libglib2.0-0 libbrotli1; do
  grep -Fxq "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done
grep -Eq '(^|, )libgtk-3-0 \(>= [0-9.]+\)' <<<"$depends" || fail "Depends has no version bound on libgtk-3-0: $depends"
echo "Depends: $depends"
# The Chinese texts need a CJK face, which Debian's desktops do not install.
recommends=$(field Recommends)
grep -Eq '(^|, )fonts-noto-cjk \| fonts-wqy-microhei(,|$)' <<<"$recommends" \
  || fail "Recommends offers no CJK font: $recommends"
grep -Eq '(^|, )xdg-utils(,|$)' <<<"$recommends" || fail "Recommends lacks xdg-utils: $recommends"
echo "Recommends: $recommends"

# --- file list ---------------------------------------------------------------
expected_files="\
-rwxr-xr-x root/root ./usr/bin/$package
-rw-r--r-- root/root ./usr/share/applications/$app_id.desktop
-rw-r--r-- root/root ./usr/share/doc/$package/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/$package/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/$app_id.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/$app_id.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/$app_id.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/$app_id.svg
-rw-r--r-- root/root ./usr/share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg
-rw-r--r-- root/root ./usr/share/man/man1/$package.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/$app_id.metainfo.xml"
expected_files=$(LC_ALL=C sort -k3 <<<"$expected_files")
actual_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3)
if [ "$actual_files" != "$expected_files" ]; then
  diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
  fail "the package does not hold exactly the expected files (- expected, + found)"
fi
# No folder of the engine's runtime: that belongs to the engine's package.
if dpkg-deb -c "$deb" | grep -q '/usr/lib/Kestrum'; then
  fail "the package ships /usr/lib/Kestrum, which the engine's package owns"
fi

root="$out/root"
dpkg-deb -x "$deb" "$root"

# --- the program -------------------------------------------------------------
program="$root/usr/bin/$package"
readelf -h "$program" | grep -q 'Type:.*DYN\|Type:.*EXEC' || fail "$program is not an ELF program"
if readelf -S -W "$program" | grep -Eq ' \.(symtab|debug_[a-z]+) '; then
  fail "the packaged program is not stripped"
fi
# The class the window announces (WM_CLASS, Wayland app_id) must be the
# name the desktop entry is matched by.
grep -aqF "$app_id" "$program" || fail "the program does not carry its class $app_id"
check_hardening "$program" "$fortified"

# --- icons -------------------------------------------------------------------
png_size() { # file -> "WIDTHxHEIGHT" from the PNG header
  local bytes
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not-a-png"; return; }
  read -r -a bytes < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))x$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))"
}
for size in 32 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "$icon is $(png_size "$icon"), not ${size}x${size}"
done
# The drawings: an SVG each, with a view box; the symbolic one draws only
# filled paths, which is what GTK recolours (strokes, gradients and masks
# would keep their own colours).
check_svg() { # file symbolic(0|1)
  python3 - "$@" <<'PY'
import sys
import xml.etree.ElementTree as ET
path, symbolic = sys.argv[1], sys.argv[2] == "1"
svg = "{http://www.w3.org/2000/svg}"
root = ET.parse(path).getroot()
if root.tag != svg + "svg" or not root.get("viewBox"):
    sys.exit("%s is not an SVG drawing with a view box" % path)
if symbolic:
    drawn = {"path", "clipPath", "defs", "g", "title"}
    for element in root.iter():
        name = element.tag.replace(svg, "")
        if name not in drawn and element is not root:
            sys.exit("%s has a <%s>, which GTK does not recolour" % (path, name))
        if "stroke" in element.attrib or element.get("fill") == "none" or "style" in element.attrib:
            sys.exit("%s has a <%s> drawn other than by its fill" % (path, name))
PY
}
check_svg "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" 0 || fail "the scalable icon is not usable"
check_svg "$root/usr/share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg" 1 || fail "the symbolic icon is not usable"

# --- desktop entry -----------------------------------------------------------
desktop="$root/usr/share/applications/$app_id.desktop"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed: $report"
[ -z "$report" ] || fail "desktop-file-validate reported: $report"
echo "desktop-file-validate: no errors, warnings or hints"

entry() { # key -> value in [Desktop Entry]
  awk -F= -v key="$1" '/^\[/ { group = $0 } group == "[Desktop Entry]" && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$desktop"
}
expect_entry() { # key value
  [ "$(entry "$1")" = "$2" ] || fail "desktop entry $1 is \"$(entry "$1")\", not \"$2\""
}
expect_entry Type Application
expect_entry Name Kestrum
expect_entry Comment "Kestrum desktop: native window for the local workbench (assistant, engine, isolated Vela agent)"
expect_entry Exec "$package"
expect_entry Icon "$app_id"
expect_entry Terminal false
expect_entry StartupWMClass "$app_id"
for key in 'Name[zh_CN]' 'Comment[zh_CN]' Categories; do
  [ -n "$(entry "$key")" ] || fail "desktop entry has no $key"
done
[ -x "$root/usr/bin/$(entry Exec | cut -d' ' -f1)" ] || fail "Exec= names no program of the package"

# --- AppStream metadata ------------------------------------------------------
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
report=$(appstreamcli validate --no-net --strict --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
echo "appstreamcli validate: $report"
report=$(appstreamcli validate-tree --no-net --strict --pedantic "$root" 2>&1) || fail "appstreamcli validate-tree: $report"
echo "appstreamcli validate-tree: $report"

# The values the metadata links by, read with a real XML parser.
read_metainfo() {
  python3 - "$metainfo" <<'EOF'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
release = root.find("releases/release")
print(root.findtext("id", ""))
print(root.findtext("launchable[@type='desktop-id']", ""))
print(release.get("version", "") if release is not None else "")
print(root.findtext("provides/binary", ""))
for image in root.iterfind("screenshots/screenshot/image"):
    print(image.text.strip(), "%sx%s" % (image.get("width"), image.get("height")), file=sys.stderr)
EOF
}
read_metainfo >"$out/metainfo-values" 2>"$out/screenshots" || { show_file "$out/screenshots"; fail "cannot read $metainfo"; }
{ read -r meta_id; read -r meta_launchable; read -r meta_release; read -r meta_binary; } <"$out/metainfo-values"
[ "$meta_id" = "$app_id" ] || fail "metainfo id is \"$meta_id\", not $app_id"
[ "$meta_launchable" = "$app_id.desktop" ] || fail "metainfo launchable is \"$meta_launchable\", not $app_id.desktop"
[ "$meta_release" = "$version" ] || fail "the newest metainfo release is \"$meta_release\", not the package version $version"
[ "$meta_binary" = "$package" ] || fail "metainfo provides binary \"$meta_binary\", not $package"

# Each screenshot is a docs/ image of the source tree, published under the
# homepage, with the size the metadata states.
shots=0
while read -r url size; do
  shots=$((shots + 1))
  [[ "$url" == https://kestrum.app/docs/*.png ]] || fail "screenshot $url is not an image under https://kestrum.app/docs/"
  image="$source_dir/docs/${url#https://kestrum.app/docs/}"
  [ -f "$image" ] || fail "screenshot $url has no $image in the source tree"
  [ "$(png_size "$image")" = "$size" ] || fail "screenshot $image is $(png_size "$image"), the metadata says $size"
done <"$out/screenshots"
((shots > 0)) || fail "the metadata shows no screenshot"

# --- copyright ---------------------------------------------------------------
# DEP-5: each Files: pattern names files of the source tree.
copyright="$root/usr/share/doc/$package/copyright"
mapfile -t patterns < <(sed -n 's/^Files: *//p' "$copyright" | tr ' ' '\n' | sed '/^$/d')
((${#patterns[@]} > 0)) || fail "the copyright file names no files"
for pattern in "${patterns[@]}"; do
  matches=$(cd "$source_dir" && compgen -G "$pattern" | head -n 1) || true
  [ -n "$matches" ] || fail "copyright names \"$pattern\", which is no file of the source tree"
done
echo "copyright: ${patterns[*]}"

# --- changelog ---------------------------------------------------------------
first=$(gzip -dc "$root/usr/share/doc/$package/changelog.gz" | head -n 1)
[[ "$first" == "$package ($version) "* ]] || fail "the changelog starts with \"$first\", not version $version"

echo "package checks passed"
