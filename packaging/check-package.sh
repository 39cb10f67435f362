#!/usr/bin/env bash
# Builds the Debian package and checks it the way a machine meets it: lintian and the desktop's
# validators, `dpkg -i`, the installed programs forwarding a fax, then `dpkg -r` (only the data
# folder may stay) and `dpkg --purge` (nothing may stay). Changes the machine while it runs, so
# it needs root and refuses to touch a tovalde package someone else installed; the package is
# purged again however the check ends. Run after ./test.sh, which builds the tests it runs.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"
state=/var/lib/tovalde
started=$(date +%s)

fail() {
    echo "check-package: $*" >&2
    exit 1
}
installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' tovalde 2>/dev/null || true)" = installed ]
}
known() {
    dpkg-query -W tovalde >/dev/null 2>&1
}

[ "$(id -u)" -eq 0 ] || fail "needs root: it installs the package into this machine"
known && fail "a tovalde package is already on this machine; remove it first"
[ -e "$state" ] && fail "$state exists without the package; it would not be a fresh install"
getent group tovalde >/dev/null && fail "the group tovalde exists without the package"

"$top/package.sh"
debs=("$build"/package/tovalde_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $build/package"
deb=${debs[0]}

echo "== lintian"
lintian_status=0
lintian_output=$(lintian --fail-on error --display-info "$deb" 2>&1) || lintian_status=$?
printf '%s\n' "$lintian_output" | grep -v 'running with root privileges' || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors"

cleanup() {
    if known; then
        echo "== purging the package after a failed check"
        dpkg --purge tovalde >/dev/null || true
    fi
}
trap cleanup EXIT

echo "== dpkg -i"
dpkg -i "$deb"
mapfile -t files < <(dpkg-query -L tovalde)

echo "== installed desktop entries and AppStream data"
mapfile -t entries < <(printf '%s\n' "${files[@]}" | grep '^/usr/share/applications/.*\.desktop$')
[ ${#entries[@]} -eq 2 ] || fail "expected two desktop entries, found ${#entries[@]}"
desktop-file-validate "${entries[@]}"
mapfile -t metainfo < <(printf '%s\n' "${files[@]}" | grep '^/usr/share/metainfo/.*\.xml$')
[ ${#metainfo[@]} -eq 1 ] || fail "expected one AppStream file, found ${#metainfo[@]}"
appstreamcli validate --no-net "${metainfo[@]}"

echo "== the data folder"
[ "$(stat -c '%G %a' "$state")" = "tovalde 2775" ] ||
    fail "$state is $(stat -c '%U:%G %a' "$state"), not root:tovalde 2775"

echo "== the installed programs"
QT_QPA_PLATFORM=offscreen TOVALDE_INSTALLED_PREFIX=/usr TOVALDE_INSTALLED_STATE_DIR="$state" \
    "$build/tests/packaging/test_installed_programs"
[ -s "$state/KmBell.inf" ] || fail "the installed programs did not keep their pager entries in $state"

echo "== dpkg -r: only the data folder stays"
dpkg -r tovalde
left=()
for path in "${files[@]}"; do
    # Folders other packages share (/usr/bin, /usr/share/icons/...) stay; files never do.
    if [ -L "$path" ] || [ -f "$path" ]; then
        left+=("$path")
    elif [ -d "$path" ] && [[ "$path" == */tovalde ]]; then
        left+=("$path")
    fi
done
[ ${#left[@]} -eq 0 ] || fail "left after dpkg -r: ${left[*]}"
[ -s "$state/KmBell.inf" ] || fail "dpkg -r removed the pager entries in $state"

echo "== dpkg --purge: nothing stays"
dpkg --purge tovalde
[ ! -e "$state" ] || fail "$state is still there after the purge"
! getent group tovalde >/dev/null || fail "the group tovalde is still there after the purge"
trap - EXIT

echo "== figures"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes," \
    "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "check took $(($(date +%s) - started)) s"
