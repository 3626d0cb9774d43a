#!/usr/bin/env bash
# Cross-builds the Windows build's libraries from Debian 12's own source
# packages, static, with MinGW-w64: libjpeg-turbo, libpng, libwebp, libtiff,
# oneTBB, GoogleTest, OpenCV (core, imgproc, imgcodecs), exiv2 and FreeType
# (for the pictures' text). Installs the
# Debian packages it needs when they are missing.
#
# The libraries go to a prefix in a cache outside the source tree,
#   $CROSSWALK_WINDOWS_CACHE (default ~/.cache/crosswalk-windows)/prefix-<key>
# where <key> is a hash of the source versions, the build flags below and
# the cross compiler's version: a second run with the same key does
# nothing, a change of any of them builds a new prefix. The cache lives
# outside the tree so that every clone, export and worktree of the project
# shares it and a `git clean` or a fresh export does not throw it away; it
# lives under the user's home (not /var/cache) so that building needs no
# root once the packages are installed.
#
# Also makes, in the same cache, the ja_JP.UTF-8 locale that gives Wine the
# Japanese code page 932 (locale/), used by the tests.
#
# Prints the prefix's path on standard output, and nothing else; progress
# goes to standard error, each build's output to <cache>/logs/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${CROSSWALK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/crosswalk-windows}"
jobs="${CROSSWALK_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

say() { echo "build-windows-deps: $*" >&2; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# --- Debian packages --------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  libz-mingw-w64-dev wine wine64 nasm dpkg-dev cmake make xz-utils locales
  fonts-ipaexfont-gothic
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  $SUDO apt-get update -qq
  updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Source packages need a deb-src entry; add one for bookworm main, in a file
# of its own, when there is none.
if ! grep -rqsE '^(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  say "adding a deb-src entry for bookworm main"
  $SUDO tee /etc/apt/sources.list.d/crosswalk-bookworm-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  updated=0
fi
if [ "$updated" -eq 0 ] && ! apt-cache showsrc opencv 2>/dev/null | grep -q '^Version:'; then
  $SUDO apt-get update -qq
fi

# --- Sources and their versions --------------------------------------------
# source package, upstream version it must have (the Linux build's).
sources=(
  "libjpeg-turbo 2.1.5"
  "libpng1.6 1.6.39"
  "libwebp 1.2.4"
  "tiff 4.5.0"
  "onetbb 2021.8"
  "googletest 1.12.1"
  "opencv 4.6.0+dfsg"
  "exiv2 0.27.6"
  "freetype 2.12.1+dfsg"
)
declare -A version
for entry in "${sources[@]}"; do
  read -r pkg upstream <<<"$entry"
  v="$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | grep -F -- "$upstream" | sort -V | tail -1)"
  if [ -z "$v" ]; then
    echo "build-windows-deps: no source package $pkg $upstream in the apt sources" >&2
    exit 1
  fi
  version[$pkg]="$v"
done

# --- Build flags -------------------------------------------------------------
# Every flag that changes a library is here, and so in the key.
common_flags=(
  -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DBUILD_SHARED_LIBS=OFF
  # MinGW's import library libz.dll.a ends in .a too: the static libz.a,
  # so that no library (nor OpenCV's exported configuration) names zlib1.dll.
  -DZLIB_USE_STATIC_LIBS=ON
)
jpeg_flags=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON)
png_flags=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON)
webp_flags=(
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF
  -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
)
# TIFF with the codecs Debian's libtiff has that cost nothing more to build
# here (zlib, JPEG, WebP, PixarLog); LZMA, Zstandard, JBIG, LERC and
# libdeflate are left out.
tiff_flags=(
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF
  -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -Dpixarlog=ON -Dwebp=ON
  -Dlzma=OFF -Dzstd=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF
)
tbb_flags=(-DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF)
gtest_flags=(-DBUILD_GMOCK=ON -DINSTALL_GTEST=ON)
opencv_flags=(
  -DBUILD_LIST=core,imgproc,imgcodecs
  -DCPU_BASELINE=SSE2 -DCPU_BASELINE_DISABLE=SSE3
  -DOPENCV_DOWNLOAD_TRIES_LIST=
  -DENABLE_PRECOMPILED_HEADERS=OFF -DBUILD_INFO_SKIP_TIMESTAMP=ON
  -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF
  -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF
  -DBUILD_opencv_world=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF
  -DBUILD_ZLIB=OFF -DBUILD_JPEG=OFF -DBUILD_PNG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF
  -DBUILD_OPENJPEG=OFF -DBUILD_JASPER=OFF -DBUILD_OPENEXR=OFF -DBUILD_TBB=OFF -DBUILD_PROTOBUF=OFF
  -DWITH_JPEG=ON -DWITH_PNG=ON
  -DWITH_TIFF=ON -DWITH_WEBP=ON -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF
  -DWITH_GDAL=OFF -DWITH_GDCM=OFF -DWITH_IMGCODEC_HDR=ON -DWITH_IMGCODEC_SUNRASTER=ON
  -DWITH_IMGCODEC_PXM=ON -DWITH_IMGCODEC_PFM=ON
  -DWITH_TBB=ON -DWITH_OPENMP=OFF -DWITH_PTHREADS_PF=OFF
  -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_LAPACK=OFF -DWITH_EIGEN=OFF
  -DWITH_CUDA=OFF -DWITH_VA=OFF -DWITH_VA_INTEL=OFF -DWITH_OPENVX=OFF -DWITH_HALIDE=OFF
  -DWITH_CAROTENE=OFF -DWITH_ADE=OFF -DWITH_PROTOBUF=OFF -DWITH_QUIRC=OFF -DWITH_ONNX=OFF
  -DWITH_WIN32UI=OFF -DWITH_GTK=OFF -DWITH_QT=OFF -DWITH_OPENGL=OFF -DWITH_VTK=OFF
  -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF -DWITH_MSMF=OFF -DWITH_DSHOW=OFF -DWITH_DIRECTX=OFF
  -DWITH_OPENCL_D3D11_NV=OFF -DWITH_1394=OFF -DWITH_V4L=OFF -DWITH_GPHOTO2=OFF
  -DWITH_OPENNI=OFF -DWITH_OPENNI2=OFF -DWITH_XIMEA=OFF -DWITH_AVFOUNDATION=OFF
  -DWITH_UEYE=OFF -DWITH_ARAVIS=OFF -DWITH_LIBREALSENSE=OFF -DWITH_OBSENSOR=OFF
)
exiv2_flags=(
  -DEXIV2_ENABLE_XMP=OFF -DEXIV2_ENABLE_EXTERNAL_XMP=OFF -DEXIV2_ENABLE_PNG=ON
  -DEXIV2_ENABLE_NLS=OFF -DEXIV2_ENABLE_WEBREADY=OFF -DEXIV2_ENABLE_CURL=OFF
  -DEXIV2_ENABLE_BMFF=ON -DEXIV2_ENABLE_VIDEO=OFF -DEXIV2_ENABLE_PRINTUCS2=ON
  -DEXIV2_BUILD_SAMPLES=OFF -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_BUILD_UNIT_TESTS=OFF
  -DEXIV2_BUILD_DOC=OFF -DEXIV2_ENABLE_LENSDATA=ON -DEXIV2_ENABLE_DYNAMIC_RUNTIME=OFF
  -DEXIV2_TEAM_WARNINGS_AS_ERRORS=OFF -DEXIV2_ENABLE_INIH=OFF
  -DCMAKE_DISABLE_FIND_PACKAGE_Iconv=ON -DCMAKE_DISABLE_FIND_PACKAGE_Intl=ON
)
# FreeType for the TrueType and OpenType fonts, with MinGW's static zlib
# (its own copy of zlib would clash with it in the programs' link) and none
# of its other helpers: no bzip2 or Brotli, no PNG colour glyphs, no
# HarfBuzz.
freetype_flags=(
  -DFT_REQUIRE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE
  -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
)

compiler_version="$(x86_64-w64-mingw32-g++-posix -dumpfullversion) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix) $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
key_text="$(
  for entry in "${sources[@]}"; do read -r pkg _ <<<"$entry"; echo "$pkg ${version[$pkg]}"; done
  echo "compiler $compiler_version"
  echo "common ${common_flags[*]}"
  echo "jpeg ${jpeg_flags[*]}"
  echo "png ${png_flags[*]}"
  echo "webp ${webp_flags[*]}"
  echo "tiff ${tiff_flags[*]}"
  echo "tbb ${tbb_flags[*]}"
  echo "gtest ${gtest_flags[*]}"
  echo "opencv ${opencv_flags[*]}"
  echo "exiv2 ${exiv2_flags[*]}"
  echo "freetype ${freetype_flags[*]}"
  cat "$toolchain" "$root/cmake/find-threads.cmake" | sha256sum | cut -c1-16
)"
key="$(printf '%s\n' "$key_text" | sha256sum | cut -c1-16)"
prefix="$cache/prefix-$key"

# --- The ja_JP.UTF-8 locale for Wine's code page 932 -------------------------
locale_dir="$cache/locale"
if [ ! -f "$locale_dir/ja_JP.UTF-8/LC_CTYPE" ]; then
  say "making the ja_JP.UTF-8 locale in $locale_dir"
  mkdir -p "$locale_dir"
  localedef -i ja_JP -f UTF-8 "$locale_dir/ja_JP.UTF-8" 2>/dev/null || [ -f "$locale_dir/ja_JP.UTF-8/LC_CTYPE" ]
fi
if [ ! -f "$locale_dir/en_US.UTF-8/LC_CTYPE" ]; then
  mkdir -p "$locale_dir"
  localedef -i en_US -f UTF-8 "$locale_dir/en_US.UTF-8" 2>/dev/null || [ -f "$locale_dir/en_US.UTF-8/LC_CTYPE" ]
fi

if [ -f "$prefix/.complete" ]; then
  say "libraries up to date in $prefix"
  echo "$prefix"
  exit 0
fi

# --- Fetch and unpack ---------------------------------------------------------
src="$cache/src"
# As root, apt's download user cannot write to the cache under root's home.
sandbox=""
if [ "$(id -u)" -eq 0 ]; then sandbox="-o APT::Sandbox::User=root"; fi
mkdir -p "$src" "$cache/logs"
unpacked() { # pkg -> folder of the unpacked source
  local pkg="$1" v="${version[$1]}"
  v="${v#*:}"  # no epoch in file names
  echo "$src/$pkg-$v"
}
for entry in "${sources[@]}"; do
  read -r pkg _ <<<"$entry"
  dir="$(unpacked "$pkg")"
  [ -d "$dir" ] && continue
  say "fetching $pkg ${version[$pkg]}"
  v="${version[$pkg]}"
  dsc="${pkg}_${v#*:}.dsc"
  (cd "$src" && { [ -f "$dsc" ] || apt-get source -qq --download-only $sandbox "$pkg=$v" >/dev/null; } &&
    dpkg-source --no-check -x "$dsc" "$dir.tmp" >/dev/null && mv "$dir.tmp" "$dir")
done

# --- Build ---------------------------------------------------------------------
# A library built into this prefix before (a run that stopped at a later
# one) is kept: the key covers every library's version and flags.
mkdir -p "$prefix"
work="$cache/work"
export CROSSWALK_WINDOWS_PREFIX="$prefix"

build() { # name source-dir flags...
  local name="$1" dir="$2"
  shift 2
  local start=$SECONDS
  if [ -f "$prefix/.built-$name" ]; then return 0; fi
  say "building $name"
  rm -rf "$work/$name"
  if ! { cmake -S "$dir" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
           -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "${common_flags[@]}" "$@" &&
         cmake --build "$work/$name" -j "$jobs" &&
         cmake --install "$work/$name"; } >"$cache/logs/$name.log" 2>&1; then
    tail -40 "$cache/logs/$name.log" >&2
    echo "build-windows-deps: building $name failed; the whole output is in $cache/logs/$name.log" >&2
    exit 1
  fi
  rm -rf "$work/$name"
  touch "$prefix/.built-$name"
  say "built $name in $((SECONDS - start)) s"
}

build libjpeg-turbo "$(unpacked libjpeg-turbo)" "${jpeg_flags[@]}"
build libpng "$(unpacked libpng1.6)" "${png_flags[@]}"
build libwebp "$(unpacked libwebp)" "${webp_flags[@]}"
build libtiff "$(unpacked tiff)" "${tiff_flags[@]}" \
  -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a"
build onetbb "$(unpacked onetbb)" "${tbb_flags[@]}"
build googletest "$(unpacked googletest)" "${gtest_flags[@]}"
build opencv "$(unpacked opencv)" "${opencv_flags[@]}" \
  -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" \
  -DPNG_PNG_INCLUDE_DIR="$prefix/include" -DPNG_LIBRARY="$prefix/lib/libpng16.a" \
  -DWEBP_INCLUDE_DIR="$prefix/include" -DWEBP_LIBRARY="$prefix/lib/libwebp.a" \
  -DTIFF_INCLUDE_DIR="$prefix/include" \
  -DTIFF_LIBRARY="$prefix/lib/libtiff.a;$prefix/lib/libwebp.a;$prefix/lib/libjpeg.a;/usr/x86_64-w64-mingw32/lib/libz.a" \
  -DTBB_DIR="$prefix/lib/cmake/TBB" -DCMAKE_PROJECT_INCLUDE="$root/cmake/find-threads.cmake"
build exiv2 "$(unpacked exiv2)" "${exiv2_flags[@]}"
build freetype "$(unpacked freetype)" "${freetype_flags[@]}"

printf '%s\n' "$key_text" >"$prefix/key.txt"
touch "$prefix/.complete"
# Older prefixes of this cache are of no more use.
for old in "$cache"/prefix-*; do
  [ "$old" = "$prefix" ] || rm -rf "$old"
done
say "libraries ready in $prefix"
echo "$prefix"
