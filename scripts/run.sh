#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the programs need (nothing only the tests use), builds them and starts
# the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run
cmake -S . -B build -G Ninja
cmake --build build -j2 --target baldwin baldwin-render
exec ./build/baldwin
