#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks a free display itself
# and reports it (-displayfd), so runs started side by side never race for
# one, as `xvfb-run -a` can; only holders of this run's cookie may connect.
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/quirelle-xvfb-XXXXXX")
xvfb=
cleanup() {
  if [[ -n $xvfb ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The server accepts the cookies listed in its -auth file whatever display
# they name; the clients get the cookie for the display once it is known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$dir/server-auth"
xauth -q -f "$dir/server-auth" add :0 . "$cookie"

mkfifo "$dir/display"
Xvfb -displayfd 3 -auth "$dir/server-auth" -nolisten tcp -screen 0 1600x1200x24 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
read -r display <"$dir/display" || true
if [[ -z ${display:-} ]]; then
  echo "run-in-xvfb: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$display
export XAUTHORITY=$dir/auth
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

# Not exec: the server must stop once the command ends, and a stop request
# (ctest's timeout) reaches the command first.
status=0
"$@" &
child=$!
trap 'kill "$child" 2>/dev/null || true' TERM INT HUP
wait "$child" || status=$?
if kill -0 "$child" 2>/dev/null; then wait "$child" || status=$?; fi
exit "$status"
