#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the program needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j2 --target baldwin baldwin-render
exec ./build/baldwin
