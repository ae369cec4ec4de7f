#!/usr/bin/env bash
# Starts Lumenbrook from the build: the menu program on the library home (the bundled sample
# library is copied there at the first start). Until the menu program is part of the build,
# the key and glyph demo stands in for it.
set -euo pipefail
bin="${1:-build/bin}"
if [ ! -t 0 ] && [ ! -e /dev/tty ]; then
  echo "Lumenbrook needs a terminal: run it from a terminal window." >&2
  exit 1
fi
if [ -x "$bin/KTX000" ]; then
  exec "$bin/KTX000"
fi
echo "The menu program is not built yet; starting the key and glyph demo instead."
exec "$bin/keydemo"
