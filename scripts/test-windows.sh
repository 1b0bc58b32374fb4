#!/usr/bin/env bash
# Runs the command-line tests against the Windows build under Wine (after
# scripts/build-windows.sh): the same tables as on Linux, run by the test programs of a Linux
# build with the Windows build's libraries (MuPDF, Tesseract and libvips), in
# build-windows-tests. The outputs are checked here with qpdf, poppler and libvips' tools, from
# outside. Then Tessaro's command line, both windows, and the installer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${FEROLIN_WINDOWS_CACHE:-$HOME/.cache/ferolin-windows}
program=$root/build-windows/stage/ferolin-cli.exe  # as the zip holds it, with tessdata beside it
[ -f "$program" ] || { echo "Zuerst bauen: bash scripts/build-windows.sh"; exit 1; }
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$cache/wine WINEDEBUG=-all
"$wine" wineboot -i >/dev/null 2>&1 || true

tests=$root/build-windows-tests
bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$tests" -G Ninja -DFEROLIN_WITH_VIPS=ON -DFEROLIN_WITH_TESSERACT=ON -DFEROLIN_BUILD_GUI=OFF \
  >/dev/null
cmake --build "$tests" -j "$(nproc)" --target cli_tests make-test-pdf make-test-scan >/dev/null

# The tests call the program with Linux paths, which Wine reads on its drive Z: (the root
# folder). Windows programs end their lines with CR LF; the tables expect LF.
runner=$cache/ferolin-cli-wine
cat >"$runner" <<RUNNER
#!/usr/bin/env bash
errors=\$(mktemp)
trap 'rm -f "\$errors"' EXIT
"$wine" "$program" "\$@" 2>"\$errors" | tr -d '\r'
code=\${PIPESTATUS[0]}
tr -d '\r' <"\$errors" >&2
exit \$code
RUNNER
chmod +x "$runner"
export FEROLIN_CLI_UNDER_TEST=$runner

# What only Linux has: ldd.
linux_only='CliTest.TheProgramStartsWithoutTheImageLibrary'
status=0
"$tests/tests/cli_tests" --gtest_filter="-$linux_only" || status=1

# What only Windows has: names with umlauts and spaces, paths beyond 260 characters, a file
# another program holds open, a write-protected file, the output replacing the input, text
# recognition with the language data beside the program, CR LF in the text export, Ctrl+C
# during a split, images to PDF and Tessaro with libvips' DLL.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$work/hold-file.exe" "$root/tests/windows/hold_file.c"
"$tests/tests/make-test-pdf" "$work/a.pdf" 3 >/dev/null
"$tests/tests/make-test-pdf" "$work/b.pdf" 2 >/dev/null
windows() { echo "Z:${1//\//\\}"; }  # the Windows name of a path here
failures=0
# expect NAME EXIT TEXT ARGUMENT...: ferolin-cli ARGUMENT... ends with EXIT and says TEXT.
expect() {
  local name=$1 code=$2 text=$3
  shift 3
  local said noted got=0
  said=$("$runner" "$@" 2>"$work/noted") || got=$?
  noted=$(cat "$work/noted")
  # A success says nothing on standard error.
  if [ "$got" != "$code" ] || [[ "$said$noted" != *"$text"* ]] || { [ "$code" = 0 ] && [ -n "$noted" ]; }; then
    echo "FEHLER $name: Ende $got (erwartet $code): $said $noted"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}
pages() { qpdf --show-npages "$1" 2>/dev/null || echo 0; }

mkdir -p "$work/Prüfung"
expect "Umlaute und Leerzeichen" 0 "Erfolg" merge -o "$(windows "$work/Prüfung/ä b.pdf")" "$(windows "$work/a.pdf")" \
  "$(windows "$work/b.pdf")"
[ "$(pages "$work/Prüfung/ä b.pdf")" = 5 ] || { echo "FEHLER: ä b.pdf hat nicht 5 Seiten"; failures=$((failures + 1)); }

long=$work/$(printf 'Ordner_mit_einem_langen_Namen_%02d/' 1 2 3 4 5 6 7 8)
mkdir -p "$long"
expect "Pfad über 260 Zeichen" 0 "Erfolg" rotate "$(windows "$work/a.pdf")" "$(windows "${long}gedreht.pdf")" 90
[ "$(pages "${long}gedreht.pdf")" = 3 ] || { echo "FEHLER: langer Pfad nicht geschrieben"; failures=$((failures + 1)); }

cp "$work/a.pdf" "$work/offen.pdf"
before=$(md5sum <"$work/offen.pdf")
"$wine" "$work/hold-file.exe" "$(windows "$work/offen.pdf")" 20 >"$work/hold.out" &
for _ in $(seq 40); do grep -q offen "$work/hold.out" 2>/dev/null && break; sleep 0.5; done
expect "von einem anderen Programm geöffnet" 1 "in einem anderen Programm geöffnet" rotate "$(windows "$work/b.pdf")" \
  "$(windows "$work/offen.pdf")" 90
[ "$(md5sum <"$work/offen.pdf")" = "$before" ] || { echo "FEHLER: offen.pdf verändert"; failures=$((failures + 1)); }
wait

cp "$work/a.pdf" "$work/geschützt.pdf"
chmod a-w "$work/geschützt.pdf"
expect "schreibgeschützt" 1 "ist schreibgeschützt und wird nicht ersetzt" rotate "$(windows "$work/b.pdf")" \
  "$(windows "$work/geschützt.pdf")" 90

cp "$work/a.pdf" "$work/selbst.pdf"
expect "Ausgabe gleich Eingabe" 0 "Erfolg" remove-pages "$(windows "$work/selbst.pdf")" "$(windows "$work/selbst.pdf")" 1
[ "$(pages "$work/selbst.pdf")" = 2 ] || { echo "FEHLER: selbst.pdf hat nicht 2 Seiten"; failures=$((failures + 1)); }
"$tests/tests/make-test-scan" "$work/scan.pdf" 1 >/dev/null
expect "Texterkennung" 0 "Text auf 1 von 1 Seite(n) erkannt" ocr "$(windows "$work/scan.pdf")" \
  "$(windows "$work/durchsuchbar.pdf")"
pdftotext "$work/durchsuchbar.pdf" - | grep -q "Sehr geehrte Frau Müller" ||
  { echo "FEHLER: durchsuchbar.pdf trägt den erkannten Text nicht"; failures=$((failures + 1)); }
expect "Textexport" 0 "Erfolg" text "$(windows "$work/a.pdf")" "$(windows "$work/text.txt")"
lines=$(wc -l <"$work/text.txt")
[ "$lines" -gt 3 ] && [ "$(grep -c $'\r$' "$work/text.txt")" = "$lines" ] ||
  { echo "FEHLER: text.txt endet seine Zeilen nicht mit CR LF"; failures=$((failures + 1)); }
# Ctrl+C (Wine delivers SIGINT to the program as a console Ctrl+C) while a split writes its files:
# the files written so far are removed.
"$tests/tests/make-test-pdf" "$work/gross.pdf" 1500 >/dev/null
mkdir "$work/teile"
"$wine" "$program" split "$(windows "$work/gross.pdf")" "$(windows "$work/teile")" >/dev/null 2>&1 &
split=$!
for _ in $(seq 120); do [ "$(ls "$work/teile" | wc -l)" -gt 20 ] && break; sleep 0.25; done
written=$(ls "$work/teile" | wc -l)
kill -INT "$split"
wait "$split" || true
[ "$written" -gt 0 ] && [ -z "$(ls -A "$work/teile")" ] && echo "ok Strg+C beim Teilen ($written Dateien entfernt)" ||
  { echo "FEHLER: Strg+C beim Teilen ließ $(ls -A "$work/teile" | wc -l) Dateien zurück"; failures=$((failures + 1)); }
# A photo of a signed sheet: grey paper, a dark wavy stroke across its middle.
python3 - "$work/foto.png" <<'PHOTO'
import math, struct, sys, zlib
width, height = 900, 600
rows = []
for y in range(height):
    row = bytearray(b"\0")
    for x in range(width):
        centre = height / 2 + 40 * math.sin(x / 25)
        ink = width / 3 < x < 2 * width / 3 and abs(y - centre) < 3
        row += bytes((30, 30, 70) if ink else (215 - 20 * x // width,) * 3)
    rows.append(bytes(row))
chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PHOTO
vips copy "$work/foto.png" "$work/Foto ä.jpg"
expect "Bilder zu PDF" 0 "Erfolg: 2 Bild(er) zu PDF zusammengefügt" from-images -o "$(windows "$work/Bilder ü.pdf")" \
  "$(windows "$work/Foto ä.jpg")" "$(windows "$work/foto.png")"
[ "$(pdfimages -list "$work/Bilder ü.pdf" | grep -c ' image ')" = 2 ] ||
  { echo "FEHLER: Bilder ü.pdf trägt nicht beide Bilder"; failures=$((failures + 1)); }
# tessaro-cli: the signature cut out of the photo as a PNG with transparency.
said=$("$wine" "$root/build-windows/stage/tessaro-cli.exe" "$(windows "$work/Foto ä.jpg")" \
  "$(windows "$work/Unterschrift ö.png")" 2>"$work/noted" | tr -d '\r') || true
[[ "$said" == "Signatur erkannt."* && ! -s "$work/noted" ]] && [ "$(vipsheader -f bands "$work/Unterschrift ö.png")" = 4 ] &&
  echo "ok Tessaro auf der Befehlszeile" ||
  { echo "FEHLER Tessaro auf der Befehlszeile: $said $(cat "$work/noted")"; failures=$((failures + 1)); }
# Tessaro replaces a file, given a relative name (from the folder it runs in).
cp "$work/foto.png" "$work/ersetzt.png"
(cd "$work" && "$wine" "$root/build-windows/stage/tessaro-cli.exe" "Foto ä.jpg" "ersetzt.png" >/dev/null 2>"$work/noted") &&
  [ ! -s "$work/noted" ] && [ "$(vipsheader -f bands "$work/ersetzt.png")" = 4 ] && echo "ok Tessaro ersetzt eine Datei" ||
  { echo "FEHLER Tessaro ersetzt eine Datei: $(cat "$work/noted")"; failures=$((failures + 1)); }
# Tessaro leaves a write-protected PNG, and one another program holds open, as they were.
tessaro_refuses() {
  local name=$1 text=$2 target=$3 said before
  before=$(md5sum <"$target")
  said=$("$wine" "$root/build-windows/stage/tessaro-cli.exe" "$(windows "$work/Foto ä.jpg")" "$(windows "$target")" \
    2>&1 | tr -d '\r') || true
  [[ "$said" == *"$text"* ]] && [ "$(md5sum <"$target")" = "$before" ] && echo "ok Tessaro: $name" ||
    { echo "FEHLER Tessaro $name: $said"; failures=$((failures + 1)); }
}
cp "$work/foto.png" "$work/geschützt.png"
chmod a-w "$work/geschützt.png"
tessaro_refuses "schreibgeschützt" "ist schreibgeschützt und wird nicht ersetzt" "$work/geschützt.png"
cp "$work/foto.png" "$work/offen.png"
"$wine" "$work/hold-file.exe" "$(windows "$work/offen.png")" 10 >"$work/hold.out" &
for _ in $(seq 40); do grep -q offen "$work/hold.out" 2>/dev/null && break; sleep 0.5; done
tessaro_refuses "von einem anderen Programm geöffnet" "in einem anderen Programm geöffnet" "$work/offen.png"
wait
leftovers=$(find "$work" -name '.*' -o -name '*.tmp' | grep -v '^\.$' || true)
[ -z "$leftovers" ] || { echo "FEHLER: liegen geblieben: $leftovers"; failures=$((failures + 1)); }

# The window under Wine on its own display: its tabs and menu, every control's name as MSAA gives
# it to a screen reader, and a merge through the merge tab, whose file qpdf checks here.
# Wine's session from the steps above has no display; the window needs one of its own.
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
if ! smoke=$(bash "$root/scripts/with-display.sh" "$wine" "$root/build-windows/tests/windows/window-smoke.exe" \
  "$(windows "$work/a.pdf")" "$(windows "$work/b.pdf")" "$(windows "$work/Fenster.pdf")" 2>"$work/fenster.err" |
  tr -d '\r'); then
  failures=$((failures + 1))
  grep -v '^PE\|^ELF\|dbus-daemon' "$work/fenster.err" | head -20
fi
echo "$smoke" | sed 's/^/Fenster: /'
[[ "$smoke" == *"ok Status: Erfolg"* && "$smoke" != *FEHLER* ]] ||
  { echo "FEHLER: der Fenstertest lief nicht durch"; failures=$((failures + 1)); }
[ "$(pages "$work/Fenster.pdf")" = 5 ] && qpdf --check "$work/Fenster.pdf" >/dev/null ||
  { echo "FEHLER: Fenster.pdf ist nicht die Zusammenfügung"; failures=$((failures + 1)); }

# Tessaro's window: its controls' names through MSAA, a photo opened and the PNG saved, as the
# user does with Ctrl+O and Ctrl+S.
cp "$root/build-windows/stage/libvips-42.dll" "$root/build-windows/tests/windows/"
if ! smoke=$(bash "$root/scripts/with-display.sh" "$wine" "$root/build-windows/tests/windows/tessaro-smoke.exe" \
  "$(windows "$work/Foto ä.jpg")" "$(windows "$work/Fenster ü.png")" 2>"$work/tessaro.err" | tr -d '\r'); then
  failures=$((failures + 1))
  grep -v '^PE\|^ELF\|dbus-daemon' "$work/tessaro.err" | head -20
fi
echo "$smoke" | sed 's/^/Tessaro: /'
[[ "$smoke" == *"ok Speichern: PNG gespeichert"* && "$smoke" != *FEHLER* ]] &&
  [ "$(vipsheader -f bands "$work/Fenster ü.png" 2>/dev/null)" = 4 ] ||
  { echo "FEHLER: Tessaros Fenstertest lief nicht durch"; failures=$((failures + 1)); }

# The installer installs for the current user, the installed program runs, and the uninstaller
# leaves nothing behind.
setup=$(ls "$root"/dist/Ferolin-*-setup.exe 2>/dev/null | head -1)
if [ -n "$setup" ]; then
  installed=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Ferolin
  menu="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Ferolin"
  "$wine" "$setup" /S /CurrentUser
  version=$("$wine" "$installed/ferolin-cli.exe" --version 2>/dev/null | tr -d '\r' || true)
  [[ "$version" == Ferolin* && -f "$installed/ferolin.exe" && -f "$installed/tessaro.exe" && -f "$menu/Ferolin.lnk" &&
     -f "$menu/Ferolin (Befehlszeile).lnk" && -f "$menu/Tessaro.lnk" ]] && echo "ok Installation" ||
    { echo "FEHLER: Installation ($version)"; failures=$((failures + 1)); }
  "$wine" "$installed/Deinstallieren.exe" /S /CurrentUser
  for _ in $(seq 30); do [ -e "$installed" ] || break; sleep 0.5; done
  [ ! -e "$installed" ] && [ ! -e "$menu" ] && echo "ok Deinstallation" ||
    { echo "FEHLER: Deinstallation ließ etwas zurück"; failures=$((failures + 1)); }
else
  echo "FEHLER: kein Installationsprogramm in dist/ (bash scripts/build-windows.sh)"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || status=1
exit $status
