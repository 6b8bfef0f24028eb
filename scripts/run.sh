#!/usr/bin/env bash
# Sets up and builds Tsumugi (the program and its library only), then starts it
# with the given arguments.
set -euo pipefail
TSUMUGI_SETUP=run source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$TSUMUGI_BUILD/bin/tsumugi" "$@"
