#!/bin/sh
# Runs the controller under the settings of its systemd unit that apply without systemd as
# PID 1: CapabilityBoundingSet (root keeps only those), NoNewPrivileges, UMask, and
# ProtectSystem=strict (everything but /proc, /sys and /dev read-only in a mount namespace
# of its own) with the unit's runtime folders and the socket's folder writable. The rest
# of the unit (device policy, system-call filter, kernel protections) is rated offline.
# Environment: UNIT (the unit file), TUNNELD (the controller); arguments go to the controller.
set -eu
value() { sed -n "s/^$1=//p" "$UNIT" | tail -n 1; }
[ "$(value ProtectSystem)" = strict ] || { echo "unit_sandbox: the unit is not ProtectSystem=strict" >&2; exit 1; }
[ "$(value NoNewPrivileges)" = yes ] || { echo "unit_sandbox: the unit allows new privileges" >&2; exit 1; }
caps=$(value CapabilityBoundingSet | tr 'A-Z' 'a-z' | sed 's/cap_/+/g; s/ /,/g')
mask=$(value UMask)
writable=
for d in $(value RuntimeDirectory); do writable="$writable /run/$d"; done
prev=
for a in "$@"; do
    [ "$prev" = --socket ] && writable="$writable $(dirname "$a")"
    prev=$a
done
export SANDBOX_WRITABLE="$writable" SANDBOX_CAPS="$caps" SANDBOX_UMASK="$mask"
exec unshare --mount --propagation private /bin/sh -eu -c '
for d in $SANDBOX_WRITABLE; do mkdir -p "$d"; mount --bind "$d" "$d"; done
findmnt -rn -o TARGET | while read -r m; do
    case $m in /proc|/proc/*|/sys|/sys/*|/dev|/dev/*) continue ;; esac
    keep=no
    for d in $SANDBOX_WRITABLE; do [ "$m" = "$d" ] && keep=yes; done
    [ $keep = yes ] || mount -o remount,bind,ro "$m"
done
umask "$SANDBOX_UMASK"
exec setpriv --bounding-set=-all,$SANDBOX_CAPS --inh-caps=-all --no-new-privs -- "$TUNNELD" "$@"
' unit_sandbox "$@"
