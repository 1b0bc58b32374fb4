#!/usr/bin/env bash
# Runs the command-line tests against the Windows build under Wine (after
# scripts/build-windows.sh): the same tables as on Linux, run by the test programs of the build
# without MuPDF and libvips (build-minimal), whose ferolin-cli does what the Windows build does
# so far. The outputs are checked here with qpdf and poppler, from outside.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${FEROLIN_WINDOWS_CACHE:-$HOME/.cache/ferolin-windows}
program=$root/build-windows/ferolin/ferolin-cli.exe
[ -f "$program" ] || { echo "Zuerst bauen: bash scripts/build-windows.sh"; exit 1; }
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$cache/wine WINEDEBUG=-all
"$wine" wineboot -i >/dev/null 2>&1 || true

BUILD_DIR=$root/build-minimal bash "$root/scripts/build.sh" -DFEROLIN_WITH_MUPDF=OFF -DFEROLIN_WITH_VIPS=OFF \
  -DFEROLIN_WITH_TESSERACT=OFF >/dev/null

# The tests call the program with Linux paths, which Wine reads on its drive Z: (the root
# folder). Windows programs end their lines with CR LF; the tables expect LF.
runner=$cache/ferolin-cli-wine
cat >"$runner" <<RUNNER
#!/usr/bin/env bash
set -o pipefail
"$wine" "$program" "\$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
RUNNER
chmod +x "$runner"
export FEROLIN_CLI_UNDER_TEST=$runner

# What only Linux has (ldd), and what reads text, which needs MuPDF or poppler: the Windows
# build does not carry them yet (text export, its progress, the printed labels of form fields).
linux_only='CliTest.TheProgramStartsWithoutTheImageLibrary'
needs_text='CliTest.ConversionCommands:CliTest.ProgressOnlyWhenAskedForOutsideATerminal:CliTest.FormCommands'
status=0
"$root/build-minimal/tests/cli_tests" --gtest_filter="-$linux_only:$needs_text" || status=1
exit $status
