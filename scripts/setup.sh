#!/usr/bin/env bash
# Installs everything needed to build, run and test Ferolin and Tessaro on Debian 12 (run as root).
# Packages already present are skipped, so a second run costs only the dpkg check.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libwxgtk3.2-dev libgtk-3-dev
  libmupdf-dev libturbojpeg0-dev libjbig2dec0-dev libopenjp2-7-dev libgumbo-dev libmujs-dev
  libharfbuzz-dev libfreetype-dev
  libqpdf-dev libpoppler-cpp-dev libvips-dev
  libtesseract-dev tesseract-ocr tesseract-ocr-deu tesseract-ocr-eng tesseract-ocr-osd
  libgtest-dev libgmock-dev
  qpdf mupdf-tools poppler-utils libvips-tools ghostscript img2pdf groff-base
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-gi python3-pyatspi gir1.2-atspi-2.0 gir1.2-gtk-3.0
  locales bc time wx3.2-i18n
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The GUI tests also run under a German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
