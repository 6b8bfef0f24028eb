#!/usr/bin/env bash
# Sets up and builds Tsumugi, then starts it with the given arguments.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$TSUMUGI_BUILD/bin/tsumugi" "$@"
