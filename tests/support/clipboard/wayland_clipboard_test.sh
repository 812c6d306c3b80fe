#!/usr/bin/env bash
# Measures who can put text on the clipboard of a headless sway, read back with
# wl-paste the way a native Wayland program pastes it. Runs inside
# scripts/wayland-session. Usage: wayland_clipboard_test.sh <clipboard_owner>
#
# Must work, or the measurement itself is broken: wl-copy (data-control), a
# Wayland client with the focus, an Xwayland client while an X11 window has the
# focus. The rest is printed as measured: what the compositor allows there is
# its own choice, and the app's design follows from it.
set -uo pipefail
owner=${1:?usage: wayland_clipboard_test.sh <clipboard_owner>}
[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "run me under scripts/wayland-session" >&2; exit 2; }
tmp=$(mktemp -d /tmp/parlovox-clipboard.XXXXXX)
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
}
trap 'stop_all; rm -rf "$tmp"' EXIT
failures=0
n=0

# start PLATFORM WANTED ARGS...: runs clipboard_owner on the Qt platform until it
# prints the line WANTED (bounded); its other lines go to the log.
start() {
  local platform=$1 wanted=$2
  shift 2
  n=$((n + 1))
  local out="$tmp/owner$n.out"
  QT_QPA_PLATFORM=$platform "$owner" "$@" >"$out" 2>"$tmp/owner$n.err" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q "^$wanted" "$out" && return 0
    sleep 0.1
  done
  echo "clipboard_owner ($platform $*) did not print \"$wanted\" within 10s:" >&2
  cat "$out" "$tmp/owner$n.err" >&2
  return 1
}
# wait_for_line WANTED: the same for the owner started last.
wait_for_line() {
  for _ in $(seq 100); do
    grep -q "^$1" "$tmp/owner$n.out" && return 0
    sleep 0.1
  done
  echo "clipboard_owner did not print \"$1\" within 10s:" >&2
  cat "$tmp/owner$n.out" "$tmp/owner$n.err" >&2
  return 1
}
# Gives the Wayland selection to wl-copy first, so a read of the new text shows
# that the new owner reached the Wayland side, not an earlier one.
reset() {
  wl-copy --foreground "stale $n" &
  pids+=($!)
  for _ in $(seq 50); do [ "$(paste)" = "stale $n" ] && return 0; sleep 0.1; done
  echo "wl-copy did not take the clipboard" >&2
  return 1
}
paste() { timeout 5 wl-paste --no-newline 2>/dev/null; }
# measure NAME EXPECTED MUST TEXT: reads the clipboard until TEXT shows (bounded).
measure() {
  local name=$1 must=$2 text=$3 got=""
  for _ in $(seq 20); do
    got=$(paste)
    [ "$got" = "$text" ] && break
    sleep 0.1
  done
  if [ "$got" = "$text" ]; then
    printf 'clipboard: %-62s reaches wl-paste\n' "$name"
  else
    printf 'clipboard: %-62s does NOT reach wl-paste (read "%s")\n' "$name" "$got"
    [ "$must" = must ] && failures=$((failures + 1))
  fi
}

# A scenario that cannot even be set up means the harness is broken.
broken() {
  printf 'clipboard: %-62s could not be set up\n' "$1"
  failures=$((failures + 1))
}

# Before any X11 window ever had the focus: sway gives Xwayland its seat only
# when an X11 window first takes the focus.
name="Xwayland client, no window, before any X11 focus"
if reset && start xcb "ready" "$name"; then measure "$name" may "$name"; else broken "$name"; fi
stop_all

name="wl-copy (wlr data-control)"
if reset; then
  wl-copy --foreground "$name" &
  pids+=($!)
  measure "$name" must "$name"
else
  broken "$name"
fi
stop_all

name="native Wayland client, no window"
if reset && start wayland "ready" "$name"; then measure "$name" may "$name"; else broken "$name"; fi
stop_all

# The user types into a native Wayland program, which then copies.
name="native Wayland client with a focused window, after a key press"
if reset && start wayland "focused yes" --window "$name" && timeout 5 wtype -k Escape && wait_for_line "ready"; then
  measure "$name" must "$name"
else
  broken "$name"
fi
stop_all

# An X11 window has the focus (the user works in an X11 program).
name="Xwayland client, no window, while an X11 window has focus"
if start xcb "focused yes" --window && reset && start xcb "ready" "$name"; then
  measure "$name" must "$name"
else
  broken "$name"
fi
stop_all

# A Wayland window has the focus (the user works in a native Wayland program).
name="Xwayland client, no window, while a Wayland window has focus"
if start wayland "focused yes" --window && reset && start xcb "ready" "$name"; then
  measure "$name" may "$name"
else
  broken "$name"
fi
stop_all

exit $((failures > 0))
