#!/usr/bin/env bash
# Installs what the build and the tests need, and nothing when all is present:
# Debian packages through apt-get (sudo when not root), a check that Node.js
# is recent enough for the packages, then `npm ci`.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake pkg-config
  libwebkit2gtk-4.1-dev librsvg2-common libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11
  xvfb xauth chromium ca-certificates openssl curl
  nodejs npm
)

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  # node and npm may come from elsewhere (nvm, NodeSource); only ask apt when absent.
  if [[ $pkg == nodejs ]] && command -v node >/dev/null; then continue; fi
  if [[ $pkg == npm ]] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=()
  if [[ $(id -u) != 0 ]]; then SUDO=(sudo); fi
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The packages need a newer Node.js than some distributions ship (Debian 12
# has 18): say so, and how to get one, before npm or the build fail obscurely.
need=$(sed -n 's/^ *"node": *">=\([0-9][0-9.]*\)".*/\1/p' package.json)
have=$(node --version 2>/dev/null | sed 's/^v//' || true)
if [[ -z $have ]] || ! printf '%s\n' "$need" "$have" | sort -C -V; then
  found=${have:+this is $have}
  cat >&2 <<EOF
install-deps: Node.js $need or later is needed; ${found:-node was not found}.
  Get a current one from your distribution if it has one, or:
    NodeSource (Debian, Ubuntu): https://github.com/nodesource/distributions
      e.g. curl -fsSL https://deb.nodesource.com/setup_22.x | sudo bash - && sudo apt-get install -y nodejs
    nvm (no root needed):        https://github.com/nvm-sh/nvm, then: nvm install 22
  then run this again.
EOF
  exit 1
fi

# npm ci only when the lock file changed since node_modules was filled.
lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -d node_modules ]] || [[ $(cat node_modules/.quirelle-lock 2>/dev/null) != "$lock_sum" ]]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_sum" > node_modules/.quirelle-lock
fi
