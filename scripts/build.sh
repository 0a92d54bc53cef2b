#!/usr/bin/env bash
# Configures and builds one configuration: release (default) or asan.
# Usage: scripts/build.sh [release|asan] [ninja targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
shift || true
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELA_SANITIZE=ON -DMORVELA_BUILD_BENCH=OFF) ;;
  *) echo "unknown configuration: $config (release or asan)" >&2; exit 2 ;;
esac
dir=build/$config
# Let clones in other folders (CI's fresh clone) share the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${flags[@]}"
fi
cmake --build "$dir" -j "$(nproc)" ${1:+--target "$@"}
