#!/usr/bin/env bash
# Starts Lumenbrook from the build: the lumenbrook command beside the programs, which starts the
# menu program on the library home (the bundled sample library is copied there at the first
# start).
set -euo pipefail
bin="${1:-build/bin}"
if [ ! -x "$bin/lumenbrook" ]; then
  echo "Lumenbrook is not built in $bin: run 'make run' from the source folder." >&2
  exit 1
fi
exec "$bin/lumenbrook"
