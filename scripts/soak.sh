#!/usr/bin/env bash
# Long random-input soak of the widgets, then the memory check of gizmo drags. Builds what it runs.
#
#   scripts/soak.sh [--asan] [--widget vistora|plenart|gyrell|all] [--seed N] [--events N] [--drag-steps N]
#
# Without --seed a random seed is used; it is printed first. A failure prints the widget, the seed, the event it
# was found at and the last actions (also when the process dies under the sanitizers), with the command that
# replays it. --asan runs the AddressSanitizer + UndefinedBehaviorSanitizer build (much slower).
# --drag-steps 0 skips the memory check (10000 drag steps by default; it runs only in the release build, where
# the sanitizers' own bookkeeping does not blur resident memory).
set -euo pipefail
cd "$(dirname "$0")/.."

config=release
widget=all
seed=$(( (RANDOM << 15 | RANDOM) % 1000000 ))
events=20000
drag_steps=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) config=asan; shift ;;
    --widget) widget=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --events) events=$2; shift 2 ;;
    --drag-steps) drag_steps=$2; shift 2 ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh >/dev/null
bash scripts/build.sh "$config" morvela-soak
soak=build/$config/bin/morvela-soak
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "soak.sh: seed $seed, $events events, widget $widget ($config build)"
status=0
xvfb-run -a -s "-screen 0 1600x1200x24" "$soak" --widget "$widget" --seed "$seed" --events "$events" || status=$?
if [ "$status" -ne 0 ]; then
  echo "soak.sh: FAILED with seed $seed; replay: scripts/soak.sh $( [ "$config" = asan ] && echo '--asan ')--widget $widget --seed $seed --events $events" >&2
  exit "$status"
fi
if [ "$drag_steps" -gt 0 ] && [ "$config" = release ]; then
  xvfb-run -a -s "-screen 0 1600x1200x24" "$soak" --drag-memory "$drag_steps"
fi
