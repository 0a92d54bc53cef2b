#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer. Each test program runs under its own Xvfb.
# MORVELA_SKIP_ASAN=1 runs the release tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export LIBGL_ALWAYS_SOFTWARE=1
configs=(release)
[ "${MORVELA_SKIP_ASAN:-0}" = 1 ] || configs+=(asan)
for config in "${configs[@]}"; do
  echo "== $config: build"
  bash scripts/build.sh "$config"
  echo "== $config: tests"
  (cd "build/$config" && ctest --output-on-failure --timeout 900)
done
