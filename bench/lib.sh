# Shared parts of the benchmark scripts: build, fixtures, timing and the median ratio.
# ROUNDS (default 7) sets how often each command runs.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" >/dev/null
FEROLIN_CLI=$build/ferolin/ferolin-cli
MAKE_PDF=$build/tests/make-test-pdf
MAKE_IMAGE=$build/tests/make-test-image
rounds=${ROUNDS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_pdf() { "$MAKE_PDF" "$1" "$2" "${3:-P}"; }

# make_manual_pdf PATH PAGES: a real manual of PAGES pages, the system's largest manual pages set
# by groff and written by Ghostscript (embedded fonts, thousands of lines of text); generated text
# pages where groff, Ghostscript or the manual pages are missing.
make_manual_pdf() {
  local pages=$2
  if command -v groff >/dev/null && command -v ps2pdf >/dev/null && ls /usr/share/man/man*/*.gz >/dev/null 2>&1; then
    ls -S /usr/share/man/man*/*.gz | head -60 | xargs zcat 2>/dev/null | groff -man -Tps 2>/dev/null >"$work/manual.ps" || true
    ps2pdf "$work/manual.ps" "$work/manual-set.pdf"
    local have
    have=$(qpdf --show-npages "$work/manual-set.pdf")
    local copies=()
    for _ in $(seq $(( (pages + have - 1) / have ))); do copies+=("$work/manual-set.pdf"); done
    qpdf --empty --pages "${copies[@]}" -- "$work/manual-copies.pdf"
    qpdf --empty --pages "$work/manual-copies.pdf" "1-$pages" -- "$1"
  else
    echo "(groff, Ghostscript or manual pages missing: generated text pages instead of a manual)"
    make_pdf "$1" "$pages" "Kapitel "
  fi
}

# make_image_pdf PATH: about 300 MB of scanned pages, 64 pages each holding a 24-megapixel JPEG
# photo as it is.
make_image_pdf() {
  "$build/tests/make-test-photo" "$work/page-photo.jpg" 6000 4000
  local photos=()
  for _ in $(seq 64); do photos+=("$work/page-photo.jpg"); done
  "$FEROLIN_CLI" from-images -o "$1" "${photos[@]}" >/dev/null
}

# Seconds that one run of the command takes.
time_once() {
  local start end
  start=$(date +%s%N)
  eval "$1" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# compare NAME OUR_COMMAND PEER_COMMAND: prints both medians and ours/peer; leaves the medians
# in ours_median and peer_median.
compare() {
  local name=$1 ours=$2 peer=$3 ours_times="" peer_times=""
  eval "$ours" >/dev/null 2>&1; eval "$peer" >/dev/null 2>&1  # warm the caches
  for _ in $(seq "$rounds"); do
    ours_times+="$(time_once "$ours")"$'\n'
    peer_times+="$(time_once "$peer")"$'\n'
  done
  ours_median=$(printf '%s' "$ours_times" | median)
  peer_median=$(printf '%s' "$peer_times" | median)
  printf '%s: ours %.3f s, peer %.3f s, ratio %.2f (median of %d rounds)\n' "$name" "$ours_median" \
    "$peer_median" "$(echo "scale=4; $ours_median / $peer_median" | bc)" "$rounds"
}
