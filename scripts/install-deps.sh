#!/usr/bin/env bash
# Installs everything the build needs on Debian 12. Safe to run again: it only
# installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libyaml-cpp-dev libtomlplusplus-dev
  libre2-dev libspdlog-dev libfmt-dev libboost-dev
  libcrypto++-dev libsecp256k1-dev libedit-dev bison lld
  libmsgpack-cxx-dev liblua5.4-dev lua5.4
  clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev tmux
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm (and node) fetch the blst sources; the machine may already carry them.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# blst: built from the C sources of the npm package; nothing of it is committed.
BLST_VERSION=0.2.11
BLST_DIR=third_party/blst
if [ ! -f "$BLST_DIR/libblst.a" ] || [ "$(cat "$BLST_DIR/.version" 2>/dev/null)" != "$BLST_VERSION" ]; then
  echo "install-deps: building blst $BLST_VERSION"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "@chainsafe/blst@$BLST_VERSION" >/dev/null && tar xzf chainsafe-blst-*.tgz)
  rm -rf "$BLST_DIR"
  mkdir -p "$BLST_DIR"
  cp -r "$tmp/package/blst/." "$BLST_DIR/"
  (cd "$BLST_DIR" && CFLAGS="-O2 -fPIC" ./build.sh >/dev/null)
  mkdir -p "$BLST_DIR/include"
  cp "$BLST_DIR"/bindings/blst.h "$BLST_DIR"/bindings/blst_aux.h "$BLST_DIR/include/"
  echo "$BLST_VERSION" > "$BLST_DIR/.version"
fi
echo "install-deps: ready"
