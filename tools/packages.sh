# Installs the Debian packages that are missing from the list given as
# arguments: as root with apt-get, otherwise through sudo. Sourced by ./run,
# ./test and .ci/run.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building and running the program needs (the lab's plots: Qt Charts, whose
# CMake files need Qt OpenGL's though Debian's package does not pull it in; and
# Qt SVG for saving them as SVG).
RUN_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev fonts-arphic-uming fonts-dejavu-core fonts-dejavu-extra libqt6svg6)
# What the tests and benchmarks add: a virtual X server and a way to drive it
# from outside, Google Benchmark, numpy, PyWavelets and scikit-image for the reference
# tables and the comparison, Pillow for the student's script that
# vantorel-batch is compared with, clang's libFuzzer and sanitizer runtimes; for
# the Debian package: dpkg-shlibdeps (dpkg-dev, which needs file), lintian,
# desktop-file-validate, man's warnings and xprop for the window's icon; for
# the session's pointer and accessibility checks: XFixes, a private D-Bus
# with the AT-SPI buses, and D-Bus from Python; ccache, through which the
# builds of ./test and CI compile (cmake/Ccache.cmake).
TEST_PACKAGES=(xvfb xauth xdotool fontconfig libbenchmark-dev python3-numpy python3-pywt python3-pil python3-skimage clang libclang-rt-14-dev
  dpkg-dev file lintian desktop-file-utils man-db x11-utils libxfixes3 dbus-daemon at-spi2-core python3-dbus ccache)
