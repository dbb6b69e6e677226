#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; quick when all are there.
set -euo pipefail

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# What differs between Debian releases is read from the archive itself. The Firebird packages
# come in series named after the version of the release's client library: 3.0 on Debian 12,
# 4.0 on Debian 13, whose engine, server and tools the client is configured for.
version_of() {
    local installed
    installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}' "$1" 2>/dev/null || true)
    if [[ $installed == ii* ]]; then
        echo "${installed##* }"
    else
        apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n 's/^Version: //p'
    fi
}
[[ -n $(version_of libfbclient2) ]] || "${sudo_cmd[@]}" apt-get update -q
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

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    [[ "$status" == ii* ]] || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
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
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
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
