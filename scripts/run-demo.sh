#!/usr/bin/env bash
# The main job: installs what is missing, builds, and starts the demo host.
# Without a display it runs under Xvfb, writes a screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
demo=build/release/bin/morvela-demo
if [ ! -x "$demo" ]; then
  echo "Built the host library (build/release). The demo host arrives with the 3D viewer; nothing to start yet."
  exit 0
fi
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}
if [ -n "${DISPLAY:-}" ] && [ "$#" -eq 0 ]; then
  exec "$demo"
fi
shot=${MORVELA_SCREENSHOT:-$PWD/build/demo-screenshot.png}
# The demo prints the path it wrote.
xvfb-run -a -s "-screen 0 1600x1000x24" "$demo" --screenshot "$shot" "$@"
