#!/usr/bin/env bash
# The main job: installs what is missing, builds, and starts the demo host.
# Without a display it runs under Xvfb, writes a screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the demo and the libraries it links; scripts/test.sh builds everything.
bash scripts/build.sh release morvela-demo
demo=build/release/bin/morvela-demo
if [ ! -x "$demo" ]; then
  echo "run-demo: $demo was not built" >&2
  exit 1
fi
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}
if [ -n "${DISPLAY:-}" ] && [ "$#" -eq 0 ]; then
  exec "$demo"
fi
shot=${MORVELA_SCREENSHOT:-$PWD/build/demo-screenshot.png}
# The demo prints the path it wrote.
xvfb-run -a -s "-screen 0 1600x1000x24" "$demo" --screenshot "$shot" "$@"
