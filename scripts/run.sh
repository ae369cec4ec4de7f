#!/usr/bin/env bash
# Starts Lumenbrook from the build: the menu program on the library home (the bundled sample
# library is copied there at the first start).
set -euo pipefail
bin="${1:-build/bin}"
if [ ! -e /dev/tty ]; then
  echo "Lumenbrook needs a terminal: run it from a terminal window." >&2
  exit 1
fi
if [ ! -x "$bin/KTX000" ]; then
  echo "The menu program $bin/KTX000 is not built: run 'make run' from the source folder." >&2
  exit 1
fi
exec "$bin/KTX000"
