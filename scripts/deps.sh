#!/usr/bin/env bash
# Makes sure the Debian packages Lumenbrook builds and tests with are installed.
# As root it installs what is missing with apt-get; otherwise it prints the exact
# command to run and stops with a failure.
#
#   bash scripts/deps.sh        what make, make test and make sanitize need
#   bash scripts/deps.sh fuzz   that and clang with its fuzzer runtime, for make fuzz
#   bash scripts/deps.sh bench  that and strace and GNU time, for make bench-costs
#   bash scripts/deps.sh web    that and what the browser and load tests of make test and
#                               make bench-web drive lumen serve with: Chromium, its
#                               WebDriver, Debian's Python Selenium and wrk
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libncurses-dev libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  libcli11-dev nlohmann-json3-dev libcpp-httplib-dev
  libsword-dev sword-text-kjv
  tmux man-db
)
case "${1:-}" in
  "") ;;
  fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  bench) packages+=(strace time) ;;
  web) packages+=(chromium chromium-driver python3-selenium wrk) ;;
  *) echo "usage: $0 [fuzz|bench|web]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
else
  echo "Lumenbrook needs these Debian packages: ${missing[*]}"
  echo "Install them with:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi
