#!/usr/bin/env bash
# The Debian package made from this build: CPack builds it into a temporary
# folder, then its file list, owners and permissions, control fields, desktop
# entry, manual pages, installed documents and lintian's verdict are checked,
# and the programs it holds are unpacked and run: vantorel-batch against the
# build's own, vantorel's command line with no display, and vantorel given a
# picture on a private X server, where its window must carry the icon.
# Usage: check-package.sh CPACK BUILD_DIR BUILD_VANTOREL_BATCH SOURCE_DIR
set -euo pipefail
cpack=$1 build=$2 built_batch=$3 source=$4
python=/usr/bin/python3   # Debian's own, whatever python3 comes first on PATH

tmp=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- Build the package ------------------------------------------------------
"$cpack" -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; }
version=$("$built_batch" --version)
[[ $version =~ ^vantorel-batch\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "vantorel-batch --version printed \"$version\""
version=${BASH_REMATCH[1]}
arch=$(dpkg --print-architecture)
deb=$tmp/out/vantorel_${version}_${arch}.deb
[ -f "$deb" ] || { ls -l "$tmp/out" >&2; fail "no $(basename "$deb")"; }
echo "package: $(basename "$deb")"

# --- Control fields ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantorel ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", the programs say $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is \"$(field Architecture)\""
for name in Section Priority Maintainer Description; do
  [ -n "$(field "$name")" ] || fail "no $name field"
done
depends=$(field Depends)
echo "Depends: $depends"
# libqt6gui6 and libc6 come from dpkg-shlibdeps, and so do the lab's plots'
# Qt Charts and Qt SVG (libqt6charts6, libqt6svg6); the fonts and the SVG
# icon plugin are declared by hand, since no binary links them.
for package in libc6 libqt6gui6 libqt6widgets6 libqt6charts6 fonts-arphic-uming fonts-dejavu-core fonts-dejavu-extra \
  libqt6svg6; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package"
done

# --- Files, owners and permissions ------------------------------------------
dpkg-deb -c "$deb" >"$tmp/contents"
for path in usr/bin/vantorel usr/bin/vantorel-batch \
  usr/share/applications/vantorel.desktop \
  usr/share/icons/hicolor/scalable/apps/vantorel.svg \
  usr/share/man/man1/vantorel.1.gz usr/share/man/man1/vantorel-batch.1.gz \
  usr/share/doc/vantorel/copyright usr/share/doc/vantorel/changelog.gz \
  usr/share/doc/vantorel/README.md usr/share/doc/vantorel/docs/guide.md \
  usr/share/doc/vantorel/docs/performance.md usr/share/doc/vantorel/docs/performance-log.md \
  usr/share/doc/vantorel/docs/developing.md \
  usr/share/doc/vantorel/LICENSE \
  usr/share/doc/vantorel/samples/zoneplate.bmp; do
  grep -qE " \./$path\$" "$tmp/contents" || fail "the package lacks /$path"
done
# Everything root's; programs 755, other files 644, folders 755.
awk '$2 != "root/root" { print "owner: " $0 }
     $6 ~ /^\.\/usr\/bin\/./ && $1 != "-rwxr-xr-x" { print "mode: " $0 }
     $6 !~ /^\.\/usr\/bin\/./ && $1 ~ /^-/ && $1 != "-rw-r--r--" { print "mode: " $0 }
     $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode: " $0 }' "$tmp/contents" >"$tmp/bad-files"
[ ! -s "$tmp/bad-files" ] || { cat "$tmp/bad-files" >&2; fail "files with another owner or mode"; }

# --- lintian: no error --------------------------------------------------------
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
cat "$tmp/lintian"
! grep -q '^E: ' "$tmp/lintian" || fail "lintian reports errors"

# --- What the package installs ------------------------------------------------
root=$tmp/root
dpkg -x "$deb" "$root"
entry=$root/usr/share/applications/vantorel.desktop
desktop-file-validate "$entry" >"$tmp/desktop" 2>&1 \
  || { cat "$tmp/desktop" >&2; fail "desktop-file-validate refuses the desktop entry"; }
# Not even a hint (such as more than one main category).
[ ! -s "$tmp/desktop" ] || { cat "$tmp/desktop" >&2; fail "desktop-file-validate has something to say"; }
# "Open with" hands the entry one file, which vantorel opens at start.
grep -qx 'Exec=vantorel %f' "$entry" || fail "the menu entry does not start vantorel with the file given (%f)"
grep -qx 'Icon=vantorel' "$entry" || fail "the menu entry has another icon"
mime_types=$(sed -n 's/^MimeType=//p' "$entry")
for type in image/bmp image/x-bmp; do
  [[ ";$mime_types" == *";$type;"* ]] || fail "the menu entry does not declare $type (MimeType=$mime_types)"
done

# README and the user guide as the source has them, with their pictures
# beside them and every link and heading found.
"$python" "$(dirname "$0")/check-docs.py" "$root" "$source" || fail "the installed documents show or link what is not there"

# The manual pages format without a warning, and vantorel-batch's names
# every option that its --help names.
for page in vantorel vantorel-batch; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "$page.1: $out"
  # Every file of the package a page names is installed.
  for path in $(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null \
    | grep -oE '/usr/[^ ]*vantorel[^ ]*' | sed 's/[.,;:)]*$//' | sort -u); do
    [ -e "$root$path" ] || fail "$page.1 names $path, which the package does not install"
  done
done
zcat "$root/usr/share/man/man1/vantorel-batch.1.gz" >"$tmp/batch.1"
for option in $("$built_batch" --help | grep -oE -- '(^| )--?[a-z]+' | sort -u); do
  # roff writes each - of an option as \-
  grep -qE -- "$(sed 's/-/\\\\-/g' <<<"$option")([^a-z]|\$)" "$tmp/batch.1" \
    || fail "vantorel-batch.1 does not describe $option"
done
# ... and every operation of the program's table, which the message of an
# unknown operation lists, as an item of its own (".BI histogram= BAND : FILE"
# formats as "histogram=BAND:FILE"), as --help does.
# (It ends with status 2, a wrong command line.)
operations=$({ "$built_batch" p.bmp nothing-known 2>&1 || true; } | sed -n 's/.*(the operations are \([^)]*\)).*/\1/p' \
  | sed 's/ and /, /; s/, /\n/g')
[ "$(wc -w <<<"$operations")" -ge 14 ] || fail "the unknown operation's message lists no operations: $operations"
LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$tmp/batch.1" 2>/dev/null | col -b >"$tmp/batch.txt"
"$built_batch" --help >"$tmp/batch-help.txt"
# An operation's own commas and brackets (explain=ROW,COLUMN[:FILE]) are
# part of it: the list is split at ", " alone, and each is matched as text.
while IFS= read -r operation; do
  pattern=$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$operation")
  grep -qE "^ +$pattern( |\$)" "$tmp/batch.txt" || fail "vantorel-batch.1 does not describe $operation"
  grep -qE "^  $pattern( |\$)" "$tmp/batch-help.txt" || fail "vantorel-batch --help does not describe $operation"
done

# --- The unpacked vantorel's command line, with no display -------------------
packaged=$root/usr/bin/vantorel
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
[ "$(nodisplay "$packaged" --version)" = "vantorel $version" ] || fail "the packaged vantorel --version differs"
nodisplay "$packaged" --help >"$tmp/help" || fail "the packaged vantorel --help ended with status $?"
head -n1 "$tmp/help" | grep -q '^Usage: vantorel ' || fail "the packaged vantorel --help printed no usage"
status=0
nodisplay "$packaged" --bogus >"$tmp/bogus.out" 2>"$tmp/bogus.err" || status=$?
[ $status -eq 2 ] && [ ! -s "$tmp/bogus.out" ] && [ "$(wc -l <"$tmp/bogus.err")" -eq 1 ] \
  || fail "the packaged vantorel --bogus: status $status, $(cat "$tmp/bogus.out" "$tmp/bogus.err")"

# --- The unpacked vantorel-batch gives what the build's gives -----------------
packaged_batch=$root/usr/bin/vantorel-batch
[ "$("$packaged_batch" --version)" = "vantorel-batch $version" ] || fail "the packaged vantorel-batch --version differs"
mkdir "$tmp/pictures" "$tmp/built" "$tmp/packaged"
# A 24 x 20 gray picture, 8 bits with a gray palette, rows bottom-up.
"$python" - "$tmp/pictures/grid.bmp" <<'PY'
import struct, sys
w, h = 24, 20
stride = (w + 3) & ~3
pixels = b"".join(bytes((x * 11 + y * y * 3 + (x ^ y) * 7) % 256 for x in range(w)) + bytes(stride - w)
                  for y in reversed(range(h)))
palette = b"".join(bytes((v, v, v, 0)) for v in range(256))
offset = 14 + 40 + len(palette)
header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
open(sys.argv[1], "wb").write(header + info + palette + pixels)
PY
for which in built packaged; do
  program=$built_batch
  [ $which = packaged ] && program=$packaged_batch
  (cd "$tmp/$which" &&
    "$program" --stdout "$tmp/pictures/grid.bmp" haar haar unhaar show=bands.png >decimal.txt &&
    "$program" --stdout --hex "$tmp/pictures/grid.bmp" haar reset >hex.txt) \
    || fail "the $which vantorel-batch failed"
done
for file in decimal.txt hex.txt bands.png; do
  [ -s "$tmp/built/$file" ] || fail "the build's vantorel-batch wrote no $file"
  cmp "$tmp/built/$file" "$tmp/packaged/$file" || fail "$file differs between the build's and the packaged vantorel-batch"
done

# --- The unpacked vantorel opens a picture given to it and shows its icon -------
# On a private X server, started as the menu entry starts it with a file
# from elsewhere: "1.txt" appears beside the picture with the listing that
# vantorel-batch gives after the open. The main window must carry
# _NET_WM_ICON, drawn from the SVG (so libqt6svg6's plugin did its work):
# the means' gray at the top left, a dark detail band at the top right.
exec 5>"$tmp/display"
Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=:$(head -n1 "$tmp/display")
mkdir -m 700 "$tmp/home" "$tmp/runtime"
(cd "$tmp/home" && HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime QT_QPA_PLATFORM=xcb \
  exec "$packaged" "$tmp/pictures/grid.bmp") >"$tmp/vantorel.log" 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vantorel$' | head -n1) \
  || { cat "$tmp/vantorel.log" >&2; fail "the packaged vantorel showed no main window"; }
for _ in $(seq 300); do
  [ -e "$tmp/pictures/1.txt" ] && break
  sleep 0.1
done
"$packaged_batch" --stdout "$tmp/pictures/grid.bmp" >"$tmp/opened.txt"
cmp -s "$tmp/pictures/1.txt" "$tmp/opened.txt" \
  || { cat "$tmp/vantorel.log" >&2; fail "vantorel grid.bmp wrote no 1.txt beside the picture, or another one"; }
[ ! -e "$tmp/home/1.txt" ] || fail "vantorel grid.bmp wrote 1.txt into the folder it was started in"
xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON >"$tmp/icon"
"$python" - "$tmp/icon" <<'PY' || { cat "$tmp/vantorel.log" >&2; fail "the main window does not carry Vantorel's icon"; }
import re, sys
text = open(sys.argv[1]).read()
if "=" not in text:
    sys.exit("no _NET_WM_ICON: " + text.strip())
values = [int(v) for v in re.findall(r"\d+", text.split("=", 1)[1])]
images, k = [], 0
while k + 2 <= len(values):
    w, h = values[k], values[k + 1]
    images.append((w, h, values[k + 2:k + 2 + w * h]))
    k += 2 + w * h
w, h, argb = max(images, key=lambda image: image[0])
if w < 32 or len(argb) != w * h:
    sys.exit(f"icon images {[(i[0], i[1]) for i in images]}")
def pixel(x, y):  # in the SVG's 64-unit coordinates
    p = argb[int(y * h / 64) * w + int(x * w / 64)]
    return p >> 24, (p >> 16) & 255, (p >> 8) & 255, p & 255
means, band = pixel(8, 8), pixel(58, 8)
print("icon", w, "x", h, "means", means, "band", band)
if not (means[0] == 255 and all(120 <= c <= 160 for c in means[1:])):
    sys.exit(f"the means quadrant is {means}")
if not (band[0] == 255 and all(c <= 70 for c in band[1:])):
    sys.exit(f"the detail band is {band}")
PY
echo "package checked"
