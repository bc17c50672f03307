#!/usr/bin/env bash
# Installs the built program into a scratch prefix and checks what a desktop
# reads (launcher entry, AppStream metadata, icons), then builds the .deb
# and checks that it unpacks with the same files and declares its
# dependencies.
# Usage: check_install.sh BUILD_DIR BUNDLE_ID WINDOW_CLASS
set -euo pipefail

build="$1"
id="$2"
class="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(
  bin/orvel
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/32x32/apps/$id.png"
  "share/icons/hicolor/128x128/apps/$id.png"
  "share/icons/hicolor/256x256/apps/$id.png"
)

# ---- cmake --install -----------------------------------------------------------
cmake --install "$build" --prefix "$scratch/prefix" > "$scratch/install.log"
for f in "${expected[@]}"; do
  [ -e "$scratch/prefix/$f" ] || fail "not installed: $f"
done
[ -x "$scratch/prefix/bin/orvel" ] || fail "the program is not executable"

desktop="$scratch/prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
grep -qx "StartupWMClass=$class" "$desktop" || fail "StartupWMClass is not $class"
grep -qx "Icon=$id" "$desktop" || fail "the entry does not name the installed icon"
appstreamcli validate --no-net "$scratch/prefix/share/metainfo/$id.metainfo.xml" \
  || fail "appstreamcli rejects the metainfo"

# Each icon has the size of the folder it is in.
for size in 32 128 256; do
  info="$(file "$scratch/prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")"
  [[ "$info" == *"$size x $size"* ]] || fail "icon ${size}x${size} is: $info"
done

# ---- cpack ---------------------------------------------------------------------------
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" > "$scratch/cpack.log") \
  || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$scratch"/pkg/*.deb | head -n1)"
[ -f "$deb" ] || fail "no .deb produced"
dpkg-deb -x "$deb" "$scratch/root"
for f in "${expected[@]}"; do
  [ -e "$scratch/root/usr/$f" ] || fail "not in the package: /usr/$f"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libsoup-3.0-0; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = orvel ] || fail "package name"
echo "ok: installed files validate; $(basename "$deb") unpacks with them; Depends: $depends"
