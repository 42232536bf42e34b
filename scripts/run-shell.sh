#!/usr/bin/env bash
# Opens the studio window; without a display it says what to do instead.
set -euo pipefail
bin=${1:-build/shell/quirelle}
if [[ ! -x $bin ]]; then
  echo "run: the shell was not built ($bin is missing); run 'make shell' and read its errors." >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no display. Start one (for example 'xvfb-run -a make run') or use 'make serve' and a browser." >&2
  exit 1
fi
exec "$bin"
