#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; quick when all are there.
set -euo pipefail

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Other installations may run at the same time (another engineer's, unattended-upgrades): dpkg's
# lock is waited for by apt itself.
apt_get=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=1200 -o Acquire::Retries=3)

# apt-get update takes the lock of the package lists, which apt up to 2.6 (Debian 12) does not wait
# for whatever DPkg::Lock::Timeout says: it fails at once while another update runs. So it is
# tried again until the other one is done, for as long as apt waits for dpkg's lock.
apt_update() {
    local deadline=$((SECONDS + 1200)) output
    while ! output=$("${apt_get[@]}" update -q 2>&1); do
        if [[ $output != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
            printf '%s\n' "$output" >&2
            return 1
        fi
        echo "Waiting for another apt-get update to end ..."
        sleep 5
    done
    printf '%s\n' "$output"
}

# What differs between Debian releases is read from the archive itself. The Firebird packages
# come in series named after the version of the release's client library, whose engine, server and
# tools the client is configured for: the release of src/data/FirebirdEngine.cpp (firebirdReleases)
# that the Debian release carries, 3.0 on Debian 12, 4.0 on Debian 13, which a test holds to what
# is installed.
version_of() {
    local installed
    installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}' "$1" 2>/dev/null || true)
    if [[ $installed == ii* ]]; then
        echo "${installed##* }"
    else
        apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n 's/^Version: //p'
    fi
}
updated=
if [[ -z $(version_of libfbclient2) ]]; then
    apt_update
    updated=1
fi
client=$(version_of libfbclient2)
client=${client#*:}
[[ $client =~ ^([0-9]+\.[0-9]+) ]] || { echo "No Firebird client library (libfbclient2) in the archive" >&2; exit 1; }
firebird=firebird${BASH_REMATCH[1]}
# Qt's SVG plugins have a package of their own from Qt 6.6 on.
svg_plugins=()
[[ -n $(version_of qt6-svg-plugins) ]] && svg_plugins=(qt6-svg-plugins)

packages=(
    cmake ninja-build g++ pkg-config python3 file
    zlib1g-dev qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools qt6-svg-dev "${svg_plugins[@]}" qt6-qpa-plugins libgl-dev libglx-dev libvulkan-dev
    "$firebird-server-core" "$firebird-utils" firebird-dev libfbclient2 "$firebird-server"
    fonts-liberation fonts-dejavu-core
    libbenchmark-dev clang-tidy clang-format
    xvfb xauth xdotool libxtst-dev trayer openbox x11-utils dbus-daemon at-spi2-core python3-pyatspi imagemagick poppler-utils desktop-file-utils
    cups cups-client cups-bsd printer-driver-cups-pdf
    qt6-wayland weston kwin-wayland waybar wayland-utils libwayland-dev wayland-protocols
    lintian appstream man-db dpkg-dev gzip
)

# A name counts as installed when an installed package has it or provides it: a name that apt
# resolves to another package (a virtual one, or one that a later release renamed) is never a
# package of its own, and would otherwise be missing at every run.
declare -A installed=()
while IFS='|' read -r status name provides; do
    [[ $status == ii* ]] || continue
    installed[$name]=1
    IFS=',' read -ra provided <<<"$provides"
    for entry in "${provided[@]}"; do
        entry=${entry# }
        entry=${entry%% *}
        [[ -n $entry ]] && installed[$entry]=1
    done
done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n')
missing=()
for package in "${packages[@]}"; do
    [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
    echo "Nothing to install: the ${#packages[@]} packages the build and the tests need are there."
else
    echo "Installing: ${missing[*]}"
    [[ -n $updated ]] || apt_update
    # The tests start Firebird servers of their own on loopback ports; the package's system
    # service is neither started by the installation nor enabled for the next boot.
    server_new=
    [[ " ${missing[*]} " == *" $firebird-server "* ]] && server_new=1
    policy_made=
    if [[ -n $server_new && ! -e /usr/sbin/policy-rc.d ]]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
        "${sudo_cmd[@]}" chmod 755 /usr/sbin/policy-rc.d
        policy_made=1
        trap '"${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
    fi
    "${apt_get[@]}" install -y -q --no-install-recommends "${missing[@]}"
    if [[ -n $policy_made ]]; then
        "${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d
        trap - EXIT
    fi
    if [[ -n $server_new ]]; then
        if [[ -d /run/systemd/system ]]; then
            "${sudo_cmd[@]}" systemctl disable --now "$firebird.service" >/dev/null 2>&1 || true
        else
            "${sudo_cmd[@]}" deb-systemd-helper disable "$firebird.service" >/dev/null 2>&1 || true
            "${sudo_cmd[@]}" update-rc.d "$firebird" disable >/dev/null 2>&1 || true
        fi
    fi
fi
