#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quiet: when all
# packages are present it does nothing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build ccache g++ clang-14 clang-format-14 libclang-rt-14-dev pkg-config git
  # Qt 6 and the libraries of the client
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-httpserver-dev
  qt6-svg-dev qt6-websockets-dev qcoro-qt6-dev qtkeychain-qt6-dev
  libsodium-dev libsqlite3-dev
  # the fonts are unpacked from woff2 at build time
  woff2
  # QML runtime modules
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qttest
  qml6-module-qtquick-shapes
  # tunnels, end-to-end tests and benchmarks
  wireguard-go wireguard-tools iproute2 iputils-ping iperf3 curl procps kmod
  # a mock logind on a private bus for the sleep and resume tests
  python3-dbusmock
  # the controller's leak protection, and the probes of its tests
  nftables python3
  # the devpanel's TLS test makes a throwaway certificate
  openssl
  # HTTP load for the devpanel benchmark
  wrk
  # screenshots and the keychain under test
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools libglib2.0-bin
  # building and checking the Debian packages
  dpkg-dev fakeroot lintian desktop-file-utils appstream systemd nftables
  # the accessibility tree check (AT-SPI bus and a client to read it)
  at-spi2-core python3-gi gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
