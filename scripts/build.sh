#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in Release and installs OVIXProject.vst3 into
# ~/.vst3, the folder Linux hosts scan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ovix_install_packages

build="$OVIX_ROOT/build/release"
ovix_configure "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(ovix_jobs)"

bundle="$build/plugin/OVIXProject_artefacts/Release/VST3/OVIXProject.vst3"
if [ -d "$bundle" ]; then
    mkdir -p "$HOME/.vst3"
    rm -rf "$HOME/.vst3/OVIXProject.vst3"
    cp -R "$bundle" "$HOME/.vst3/"
    echo "Installed $HOME/.vst3/OVIXProject.vst3"
fi
