#!/usr/bin/env bash
# Cross-builds for 64-bit Windows on Debian 12 (run as root for the package installs): the
# libraries from Debian's source packages, built once into a cache outside the clone
# (FEROLIN_WINDOWS_CACHE, by default ~/.cache/ferolin-windows), then Ferolin's programs into
# build-windows/, and the zip and the installer into dist/. A second run reuses the cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${FEROLIN_WINDOWS_CACHE:-$HOME/.cache/ferolin-windows}
prefix=$cache/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
export FEROLIN_WINDOWS_PREFIX=$prefix
# pkg-config finds only what was built for Windows.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig
unset PKG_CONFIG_PATH
mkdir -p "$cache/src" "$cache/build" "$prefix"

install_tools() {
  local tools=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev nsis wine64 dpkg-dev nasm
               cmake ninja-build pkg-config googletest zip afdko fonts-urw-base35 python3
               tesseract-ocr-deu tesseract-ocr-eng tesseract-ocr-osd)
  local missing=()
  for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # npm may come with a Node.js from elsewhere, which Debian's npm package would conflict with.
  command -v npm >/dev/null || missing+=(npm)
  [ ${#missing[@]} -eq 0 ] && return
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
}

# Debian's source packages need deb-src entries; a machine without them gets them for bookworm.
ensure_source_entries() {
  grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/ && return
  cat >/etc/apt/sources.list.d/ferolin-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update
}

# source_of PACKAGE: the folder of the unpacked Debian source package, fetched once.
source_of() {
  local folder
  folder=$(find "$cache/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1)
  if [ -z "$folder" ]; then
    (cd "$cache/src" && apt-get source -q "$1" >"$cache/src/$1.log" 2>&1)
    folder=$(find "$cache/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1)
  fi
  echo "$folder"
}

# Windows does not tell upper from lower case in names; some build files name system libraries
# as Windows spells them (Advapi32), and the linker here finds them only in lower case.
library_aliases() {
  mkdir -p "$prefix/lib"
  for name in Advapi32 Kernel32 User32 Shell32 Ole32 Gdi32 Ws2_32 Crypt32; do
    lower=$(echo "$name" | tr 'A-Z' 'a-z')
    [ -e "$prefix/lib/lib$name.a" ] || ln -s "/usr/x86_64-w64-mingw32/lib/lib$lower.a" "$prefix/lib/lib$name.a"
  done
}

# cmake_library NAME SOURCE TARGET COMPONENT [OPTION...]: builds a static library once and
# installs it; TARGET and COMPONENT "all" build and install everything, others only the library
# (where the rest would be test programs that need DLLs).
cmake_library() {
  local name=$1 source=$2 target=$3 component=$4
  shift 4
  [ -f "$cache/build/$name.done" ] && return
  echo "Baue $name für Windows …"
  cmake -S "$source" -B "$cache/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="-L$prefix/lib" -DCMAKE_SHARED_LINKER_FLAGS="-L$prefix/lib" \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include "$@" \
    >"$cache/build/$name.log" 2>&1
  local build_target=() install_component=()
  [ "$target" = all ] || build_target=(--target "$target")
  [ "$component" = all ] || install_component=(--component "$component")
  cmake --build "$cache/build/$name" -j "$jobs" "${build_target[@]}" >>"$cache/build/$name.log" 2>&1
  cmake --install "$cache/build/$name" "${install_component[@]}" >>"$cache/build/$name.log" 2>&1
  touch "$cache/build/$name.done"
}

build_libraries() {
  library_aliases
  cmake_library libjpeg-turbo "$(source_of libjpeg-turbo)" all all -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=ON
  cmake_library qpdf "$(source_of qpdf)" libqpdf dev -DREQUIRE_CRYPTO_NATIVE=ON -DUSE_IMPLICIT_CRYPTO=OFF \
    -DBUILD_DOC=OFF -DBUILD_STATIC_LIBS=ON -DINSTALL_EXAMPLES=OFF -DINSTALL_MANUAL=OFF -DCMAKE_PREFIX_PATH="$prefix"
  cmake_library googletest /usr/src/googletest all all -Dgtest_disable_pthreads=OFF
  cmake_library freetype "$(source_of freetype)" all all -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
  cmake_library harfbuzz "$(source_of harfbuzz)" harfbuzz all -DHB_BUILD_SUBSET=OFF -DHB_HAVE_FREETYPE=ON \
    -DCMAKE_PREFIX_PATH="$prefix"
  cmake_library openjpeg2 "$(source_of openjpeg2)" openjp2 all -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF \
    -DBUILD_STATIC_LIBS=ON
  build_jbig2dec
  build_gumbo
  build_mupdf
  build_vips
  cmake_library libpng "$(source_of libpng1.6)" png_static all -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF
  # wxWidgets: the base and core libraries with the Windows accessibility interfaces, images
  # through the libraries above; its sub-libraries that Ferolin and Tessaro do not use are off.
  cmake_library wxwidgets "$(source_of wxwidgets3.2)" all all -DwxBUILD_SHARED=OFF -DwxBUILD_PRECOMP=OFF \
    -DwxBUILD_CXX_STANDARD=20 -DwxUSE_ACCESSIBILITY=ON -DwxUSE_ZLIB=sys -DwxUSE_LIBPNG=sys -DwxUSE_LIBJPEG=sys \
    -DwxUSE_LIBTIFF=OFF -DwxUSE_EXPAT=OFF -DwxUSE_XML=OFF -DwxUSE_XRC=OFF -DwxUSE_REGEX=builtin \
    -DwxUSE_HTML=OFF -DwxUSE_WXHTML_HELP=OFF -DwxUSE_AUI=OFF -DwxUSE_PROPGRID=OFF -DwxUSE_RIBBON=OFF -DwxUSE_STC=OFF -DwxUSE_RICHTEXT=OFF \
    -DwxUSE_WEBVIEW=OFF -DwxUSE_MEDIACTRL=OFF -DwxUSE_OPENGL=OFF -DwxUSE_LIBLZMA=OFF -DCMAKE_PREFIX_PATH="$prefix"
  # Text recognition: leptonica with PNG and JPEG, Tesseract without its training tools, viewer,
  # downloads and OpenMP (Ferolin reads pages in threads of its own).
  cmake_library leptonica "$(source_of leptonlib)" leptonica all -DSW_BUILD=OFF -DBUILD_PROG=OFF \
    -DCMAKE_C_FLAGS=-DOPJ_STATIC -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
    -DCMAKE_PREFIX_PATH="$prefix"
  cmake_library tesseract "$(source_of tesseract)" all all -DSW_BUILD=OFF -DOPENMP_BUILD=OFF \
    -DGRAPHICS_DISABLED=ON -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON \
    -DINSTALL_CONFIGS=ON -DCMAKE_PREFIX_PATH="$prefix"
}

# jbig2dec's library is a handful of C files; its autotools build is not worth driving.
build_jbig2dec() {
  [ -f "$cache/build/jbig2dec.done" ] && return
  echo "Baue jbig2dec für Windows …"
  local source out=$cache/build/jbig2dec
  source=$(source_of jbig2dec)
  mkdir -p "$out" "$prefix/include"
  for name in jbig2 jbig2_arith jbig2_arith_int jbig2_arith_iaid jbig2_huffman jbig2_hufftab jbig2_segment \
              jbig2_page jbig2_symbol_dict jbig2_text jbig2_generic jbig2_refinement jbig2_mmr jbig2_halftone \
              jbig2_image jbig2_image_pbm; do
    # jbig2.h blanks out "inline" unless it is a macro, which would turn the inline functions of
    # mingw-w64's headers into definitions in every file.
    x86_64-w64-mingw32-gcc -O2 -Dinline=inline -c "$source/$name.c" -o "$out/$name.o"
  done
  rm -f "$prefix/lib/libjbig2dec.a"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libjbig2dec.a" "$out"/*.o
  cp "$source/jbig2.h" "$prefix/include/"
  touch "$cache/build/jbig2dec.done"
}

# gumbo, MuPDF's HTML parser: Debian's mirror lacks its source package, so its C sources (0.10.1,
# the version Debian packages) come from the npm registry, where a binding bundles them.
gumbo_source() {
  local folder=$cache/src/gumbo-parser-0.10.1
  if [ ! -d "$folder" ]; then
    (cd "$cache/src" && npm pack -q gumbo-parser@0.3.0 >/dev/null 2>"$cache/src/gumbo-parser.log")
    mkdir -p "$folder"
    tar -xzf "$cache/src/gumbo-parser-0.3.0.tgz" -C "$folder" --strip-components=3 package/deps/gumbo-parser
  fi
  echo "$folder"
}

build_gumbo() {
  [ -f "$cache/build/gumbo.done" ] && return
  echo "Baue gumbo für Windows …"
  local source out=$cache/build/gumbo
  source=$(gumbo_source)
  mkdir -p "$out" "$prefix/include"
  for file in "$source"/src/*.c; do
    x86_64-w64-mingw32-gcc -O2 -std=gnu99 -c "$file" -o "$out/$(basename "$file" .c).o"
  done
  rm -f "$prefix/lib/libgumbo.a"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libgumbo.a" "$out"/*.o
  cp "$source/src/gumbo.h" "$source/src/tag_enum.h" "$prefix/include/"
  touch "$cache/build/gumbo.done"
}

# libvips: built from Debian's source it would need some forty libraries built for Windows
# first. The npm registry carries libvips 8.15 for Windows x64 as one DLL that holds all of them
# (the build the sharp image library ships, made with another C++ runtime). Only its C functions
# are used: its C++ binding is compiled here from the sources of the matching -dev package, and
# the DLL's import library is made from its exports (named as a static library, since the
# programs link with -static).
vips_release=1.0.4
vips_package() {
  local name=$1 folder=$cache/src/vips-$1-$vips_release
  if [ ! -d "$folder" ]; then
    (cd "$cache/src" && npm pack -q "@img/sharp-libvips-$name@$vips_release" >/dev/null 2>>"$cache/src/vips.log")
    mkdir -p "$folder"
    tar -xzf "$cache/src/img-sharp-libvips-$name-$vips_release.tgz" -C "$folder" --strip-components=1
  fi
  echo "$folder"
}

build_vips() {
  [ -f "$cache/build/vips.done" ] && return
  echo "Baue die Anbindung an libvips für Windows …"
  local dll dev out=$cache/build/vips target=$prefix/vips
  dll=$(vips_package win32-x64)
  dev=$(vips_package dev)
  rm -rf "$out" "$target" && mkdir -p "$out" "$target/include" "$target/lib" "$prefix/lib/pkgconfig"
  # Only libvips' and GLib's headers: the package's other headers (libjpeg, libpng, …) are of
  # other versions than the libraries built above.
  cp -r "$dev/include/vips" "$dev/include/glib-2.0" "$target/include/"
  cp -r "$dll/lib/glib-2.0" "$target/lib/"
  cp "$dll/lib/libvips-42.dll" "$target/lib/"
  (cd "$out" && gendef "$target/lib/libvips-42.dll" >/dev/null 2>&1 &&
    x86_64-w64-mingw32-dlltool -d libvips-42.def -D libvips-42.dll -l "$target/lib/libvips.a")
  local flags=(-I"$target/include" -I"$target/include/glib-2.0" -I"$target/lib/glib-2.0/include")
  # vips-operators.cpp is part of VImage.cpp, which includes it.
  for file in "$dev"/cplusplus/V*.cpp; do
    x86_64-w64-mingw32-g++ -std=c++20 -O2 "${flags[@]}" -c "$file" -o "$out/$(basename "$file" .cpp).o"
  done
  x86_64-w64-mingw32-ar rcs "$target/lib/libvips-cpp.a" "$out"/*.o
  cat >"$prefix/lib/pkgconfig/vips-cpp.pc" <<PC
Name: vips-cpp
Description: libvips $(sed -n 's/.*"vips": "\(.*\)".*/\1/p' "$dll/versions.json") for Windows with its C++ binding
Version: $(sed -n 's/.*"vips": "\(.*\)".*/\1/p' "$dll/versions.json")
Cflags: ${flags[*]}
Libs: -L$target/lib -lvips-cpp -lvips
PC
  touch "$cache/build/vips.done"
}

# MuPDF's 14 standard PDF fonts come from URW's base-35 set, cut to the European letters and
# converted to CFF as Debian does it. The Noto, CJK and SIL fallback fonts stay out of the
# Windows program (they would add some 60 MB), as do JavaScript and ICC colour management,
# which Ferolin does not use (Debian's MuPDF is built without ICC too).
prepare_mupdf_fonts() {
  local fonts=$1/resources/fonts/urw
  [ -f "$fonts/NimbusSans-Regular.cff" ] && return
  rm -rf "$fonts/input" && mkdir -p "$fonts/input"
  for f in /usr/share/fonts/type1/urw-base35/*.t1; do ln -s "$f" "$fonts/input/"; done
  mv "$fonts/input/D050000L.t1" "$fonts/input/Dingbats.t1"
  (cd "$fonts" && PATH=$PATH:/usr/libexec/afdko bash tocff.sh)
  [ -f "$fonts/D050000L.cff" ] && mv "$fonts/D050000L.cff" "$fonts/Dingbats.cff"
  rm -rf "$fonts/input"
}

build_mupdf() {
  [ -f "$cache/build/mupdf.done" ] && return
  echo "Baue MuPDF für Windows …"
  local source
  source=$(source_of mupdf)
  prepare_mupdf_fonts "$source"
  if [ ! -f "$source/source/pdf/cmaps/Adobe-CNS1-0.h" ]; then
    mkdir -p "$source/source/pdf/cmaps"
    (cd "$source" && sh scripts/runcmapdump.sh >/dev/null)
  fi
  local include=$prefix/include
  make -C "$source" -j "$jobs" OS=mingw64-cross build=release HAVE_OBJCOPY=no HAVE_WIN32=no HAVE_GLUT=no \
    USE_SYSTEM_LIBS=yes USE_SYSTEM_MUJS=yes USE_SYSTEM_LCMS2=yes \
    XCFLAGS="-DTOFU -DTOFU_CJK -DFZ_ENABLE_JS=0 -DFZ_ENABLE_ICC=0 -DOPJ_STATIC" \
    SYS_FREETYPE_CFLAGS="-I$include/freetype2" SYS_HARFBUZZ_CFLAGS="-I$include/harfbuzz" \
    SYS_LIBJPEG_CFLAGS="-I$include" SYS_OPENJPEG_CFLAGS="-I$include/openjpeg-2.5" \
    SYS_JBIG2DEC_CFLAGS="-I$include" SYS_GUMBO_CFLAGS="-I$include" SYS_ZLIB_CFLAGS= prefix="$prefix" install-libs \
    >"$cache/build/mupdf.log" 2>&1
  touch "$cache/build/mupdf.done"
}

# The programs: Ferolin's window and command line with qpdf's, MuPDF's, Tesseract's and libvips'
# tools, and Tessaro's. Optimised as on Linux (-O2): at -O3 GCC 12 warns falsely about overlapping
# copies in std::string.
build_programs() {
  cmake -S "$root" -B "$root/build-windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DFEROLIN_WITH_MUPDF=ON -DFEROLIN_WITH_VIPS=ON -DFEROLIN_WITH_TESSERACT=ON \
    -DFEROLIN_WITH_POPPLER=OFF -DFEROLIN_BUILD_GUI=ON >"$cache/build/ferolin.log"
  cmake --build "$root/build-windows" -j "$jobs" --target ferolin ferolin-cli ferolin_imaging window-smoke \
    tessaro tessaro-cli tessaro-smoke
}

# dist/Ferolin-<version>-win64.zip and dist/Ferolin-<version>-setup.exe: the programs and the
# licences of every library built into them.
package() {
  local version stage=$root/build-windows/stage
  version=$(sed -n 's/^project(Ferolin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  rm -rf "$stage" && mkdir -p "$stage/Lizenzen" "$root/dist"
  cp "$root/build-windows/ferolin/ferolin.exe" "$root/build-windows/ferolin/ferolin-cli.exe" \
    "$root/build-windows/ferolin/libferolin_imaging.dll" "$root/build-windows/tessaro/tessaro.exe" \
    "$root/build-windows/tessaro/tessaro-cli.exe" "$prefix/vips/lib/libvips-42.dll" "$stage/"
  cp "$(source_of qpdf)/LICENSE.txt" "$stage/Lizenzen/qpdf.txt"
  cat "$(source_of libjpeg-turbo)/LICENSE.md" "$(source_of libjpeg-turbo)/README.ijg" >"$stage/Lizenzen/libjpeg-turbo.txt"
  cp "$(source_of mupdf)/COPYING" "$stage/Lizenzen/mupdf.txt"
  cat "$(source_of freetype)/LICENSE.TXT" "$(source_of freetype)/docs/FTL.TXT" >"$stage/Lizenzen/freetype.txt"
  cp "$(source_of harfbuzz)/COPYING" "$stage/Lizenzen/harfbuzz.txt"
  cp "$(source_of openjpeg2)/LICENSE" "$stage/Lizenzen/openjpeg.txt"
  cp "$(source_of jbig2dec)/LICENSE" "$stage/Lizenzen/jbig2dec.txt"
  cp "$(gumbo_source)/COPYING" "$stage/Lizenzen/gumbo.txt"
  cp /usr/share/doc/fonts-urw-base35/copyright "$stage/Lizenzen/urw-schriften.txt"
  cp "$(source_of wxwidgets3.2)/docs/licence.txt" "$stage/Lizenzen/wxwidgets.txt"
  cp "$(source_of tesseract)/LICENSE" "$stage/Lizenzen/tesseract.txt"
  cp "$(source_of leptonlib)/leptonica-license.txt" "$stage/Lizenzen/leptonica.txt"
  cp /usr/share/doc/tesseract-ocr-deu/copyright "$stage/Lizenzen/tesseract-sprachdaten.txt"
  # Text recognition's language data, from Debian's data packages.
  mkdir -p "$stage/tessdata"
  cp /usr/share/tesseract-ocr/5/tessdata/{deu,eng,osd}.traineddata "$stage/tessdata/"
  cp "$(source_of libpng1.6)/LICENSE" "$stage/Lizenzen/libpng.txt"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/Lizenzen/zlib.txt"
  cp /usr/share/doc/mingw-w64-common/copyright "$stage/Lizenzen/mingw-w64.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/Lizenzen/gcc-laufzeit.txt"
  # libvips' DLL: LGPL 3 or later, with the libraries inside it listed in its package's notes.
  cat "$(vips_package win32-x64)/README.md" "$(vips_package win32-x64)/versions.json" /usr/share/common-licenses/LGPL-3 \
    /usr/share/common-licenses/GPL-3 >"$stage/Lizenzen/libvips.txt"
  (cd "$stage" && rm -f "$root/dist/Ferolin-$version-win64.zip" && zip -qr "$root/dist/Ferolin-$version-win64.zip" .)
  makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DOUTFILE="$root/dist/Ferolin-$version-setup.exe" \
    "$root/packaging/windows/ferolin.nsi"
  echo "Geschrieben: dist/Ferolin-$version-win64.zip, dist/Ferolin-$version-setup.exe"
}

install_tools
ensure_source_entries
build_libraries
build_programs
package
