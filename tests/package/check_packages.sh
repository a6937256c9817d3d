#!/bin/sh
# Checks of the built Debian packages: check_packages.sh CHECK PACKAGE_DIR
# Exit 77 (skipped) with the reason when a tool or a privilege is missing.
set -eu

check=$1
dir=$(cd "$2" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed (scripts/install-deps.sh installs it)"; }

client=$(ls "$dir"/tessaro_*.deb 2>/dev/null | head -n 1)
tunneld=$(ls "$dir"/tessaro-tunneld_*.deb 2>/dev/null | head -n 1)
devpanel=$(ls "$dir"/tessaro-devpanel_*.deb 2>/dev/null | head -n 1)
[ -n "$client" ] && [ -n "$tunneld" ] && [ -n "$devpanel" ] || fail "packages missing in $dir (run scripts/package.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack() { dpkg-deb -x "$1" "$work/root"; }

case $check in
lintian)
    need lintian
    # Errors fail; warnings are either overridden with their reason in the package's
    # lintian overrides or listed in the README.
    lintian --fail-on error --tag-display-limit 0 "$client" "$tunneld" "$devpanel"
    ;;
desktop)
    need desktop-file-validate
    unpack "$client"
    desktop-file-validate "$work/root/usr/share/applications/app.tessaro.Tessaro.desktop"
    ;;
appstream)
    need appstreamcli
    unpack "$client"
    appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/app.tessaro.Tessaro.metainfo.xml"
    ;;
units)
    need systemd-analyze
    unpack "$tunneld"
    unpack "$devpanel"
    for unit in tessaro-tunneld tessaro-devpanel; do
        file="$work/root/lib/systemd/system/$unit.service"
        # The threshold keeps the controller's hardening from slipping back.
        (cd "$work" && systemd-analyze security --offline=yes --threshold=30 "$file") | tail -n 1
    done
    ;;
contents)
    for deb in "$client" "$tunneld" "$devpanel"; do dpkg-deb -c "$deb" | awk '{print $1, $6}' >> "$work/list"; done
    for path in ./usr/lib/tessaro/tessaro ./usr/lib/tessaro/data/assets/icons/tray_icon.ico ./usr/bin/tessaro \
        ./usr/share/applications/app.tessaro.Tessaro.desktop ./usr/share/metainfo/app.tessaro.Tessaro.metainfo.xml \
        ./usr/share/icons/hicolor/scalable/apps/app.tessaro.Tessaro.svg \
        ./usr/bin/tessaro-tunneld ./lib/systemd/system/tessaro-tunneld.service ./usr/lib/sysusers.d/tessaro.conf \
        ./usr/bin/tessaro-devpanel ./lib/systemd/system/tessaro-devpanel.service ./etc/default/tessaro-devpanel \
        ./usr/share/doc/tessaro/copyright ./usr/share/doc/tessaro-tunneld/changelog.gz; do
        grep -q " $path\$" "$work/list" || grep -q " $path " "$work/list" || fail "$path is in no package"
    done
    for size in 16 22 24 32 48 64 128 256 512; do
        grep -q " ./usr/share/icons/hicolor/${size}x${size}/apps/app.tessaro.Tessaro.png" "$work/list" || fail "no ${size} px icon"
    done
    grep -q '^-rwxr-xr-x ./usr/lib/tessaro/tessaro$' "$work/list" || fail "the client is not executable"
    # Nothing world-writable, nothing set-id.
    ! awk '{print $1}' "$work/list" | grep -q '^.......w.\|^...s\|^......s' || fail "a file is world-writable or set-id"
    [ "$(dpkg-deb -f "$client" Depends | grep -c 'tessaro-tunneld')" = 1 ] || fail "the client does not depend on the controller"
    deps=$(dpkg-deb -f "$tunneld" Depends)
    for dep in wireguard-tools iproute2 nftables wireguard-go; do
        echo "$deps" | grep -q "$dep" || fail "tessaro-tunneld does not depend on $dep"
    done
    dpkg-deb -e "$tunneld" "$work/control"
    for script in postinst prerm postrm; do
        [ -x "$work/control/$script" ] || fail "tessaro-tunneld has no executable $script"
        sh -n "$work/control/$script" || fail "$script is not valid sh"
    done
    unpack "$tunneld"
    grep -q '^g tessaro ' "$work/root/usr/lib/sysusers.d/tessaro.conf" || fail "the sysusers file makes no tessaro group"
    dpkg-deb -e "$devpanel" "$work/devcontrol"
    grep -q '^/etc/default/tessaro-devpanel$' "$work/devcontrol/conffiles" || fail "the devpanel configuration is no conffile"
    ! grep -qs 'enable' "$work/devcontrol/postinst" || fail "the devpanel service must stay off by default"
    echo "contents ok"
    ;;
roundtrip)
    [ "$(id -u)" = 0 ] || skip "the install round trip needs root"
    need apt-get
    for p in tessaro tessaro-tunneld tessaro-devpanel; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
            skip "$p is installed on this machine; the round trip would remove it"
        fi
    done
    for deb in "$client" "$tunneld" "$devpanel"; do dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\.||' | grep -v '/$' >> "$work/files"; done
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q -o DPkg::Lock::Timeout=600 "$client" "$tunneld" "$devpanel" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "install"; }
    while read -r f; do [ -e "$f" ] || [ -L "$f" ] || fail "$f missing after install"; done < "$work/files"
    getent group tessaro >/dev/null || fail "no tessaro group after install"
    [ -L /etc/systemd/system/multi-user.target.wants/tessaro-tunneld.service ] || fail "the controller is not enabled"
    [ ! -e /etc/systemd/system/multi-user.target.wants/tessaro-devpanel.service ] || fail "the devpanel is enabled"
    # While it blocks traffic, the controller still lets the client reach its API.
    grep -Eq '^ExecStart=.* --allow-service [^ ]+:[0-9]+$' /lib/systemd/system/tessaro-tunneld.service \
        || fail "the controller's unit does not let the API through"
    if command -v systemd-analyze >/dev/null 2>&1; then
        systemd-analyze verify /lib/systemd/system/tessaro-tunneld.service /lib/systemd/system/tessaro-devpanel.service \
            || fail "systemd-analyze verify"
    fi
    /usr/bin/tessaro-devpanel --help > /dev/null || fail "the installed devpanel does not run"
    dpkg -r tessaro tessaro-devpanel tessaro-tunneld > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "remove"; }
    [ -e /etc/default/tessaro-devpanel ] || fail "remove took the devpanel configuration (only purge should)"
    dpkg -P tessaro tessaro-devpanel tessaro-tunneld > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge"; }
    while read -r f; do
        if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after purge"; fi
    done < "$work/files"
    for left in /etc/default/tessaro-devpanel /usr/lib/tessaro /usr/share/doc/tessaro /var/lib/tessaro-devpanel /var/lib/tessaro \
        /etc/systemd/system/multi-user.target.wants/tessaro-tunneld.service /etc/systemd/system/tessaro-tunneld.service; do
        [ ! -e "$left" ] && [ ! -L "$left" ] || fail "$left is left after purge"
    done
    # The controller's runtime folder, where the service could have run and left its journal and locks.
    if [ -d /run/systemd/system ]; then
        [ ! -e /run/tessaro ] || fail "/run/tessaro is left after purge: $(ls -A /run/tessaro)"
    fi
    if ls /var/lib/systemd/deb-systemd-helper-enabled 2>/dev/null | grep -q tessaro; then fail "enablement state left after purge"; fi
    if ls -R /var/lib/systemd/deb-systemd-helper-enabled 2>/dev/null | grep -q tessaro; then fail "enablement state left after purge"; fi
    if ls /var/lib/systemd/deb-systemd-helper-masked 2>/dev/null | grep -q tessaro; then fail "mask state left after purge"; fi
    echo "round trip ok: installed, removed and purged; the tessaro group stays"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
