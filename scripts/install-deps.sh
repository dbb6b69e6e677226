#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; quick when all are there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config python3
    zlib1g-dev qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools libqt6svg6-dev qt6-qpa-plugins libgl-dev libglx-dev libvulkan-dev
    firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2 firebird3.0-server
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
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    # The tests start Firebird servers of their own on loopback ports; the package's system
    # service is neither started by the installation nor enabled for the next boot.
    server_new=
    [[ " ${missing[*]} " == *" firebird3.0-server "* ]] && server_new=1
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
            "${sudo_cmd[@]}" systemctl disable --now firebird3.0.service >/dev/null 2>&1 || true
        else
            "${sudo_cmd[@]}" deb-systemd-helper disable firebird3.0.service >/dev/null 2>&1 || true
            "${sudo_cmd[@]}" update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
        fi
    fi
fi
