#!/usr/bin/env bash
# The store's benchmarks of a save, a header write, a load and a sign-in in a data folder on a
# network share, each beside its limit on the same share (the benchmark's folder is made under
# HOME, which points into the mount here). Starts the share as the tests of two machines do
# (tests/share/teilen.sh), on 127.0.0.x, and stops it at the end. Needs root and the share's
# packages (tools/debian-packages-test.txt). Run by hand, not in CI:
#
#   bench/teilen_messen.sh BUILD_DIR sshfs|smb|gluster [benchmark options...]
set -euo pipefail

BUILD=${1:?the build folder, with bench/qnb_benchmarks}
ART=${2:?share kind: sshfs | smb | gluster}
shift 2
BENCH=$(cd "$BUILD" && pwd)/bench/qnb_benchmarks
[ -x "$BENCH" ] || { echo "FAIL: $BENCH is missing" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../tests/share/teilen.sh"
teilen_alleine "$ART"
echo "== $ART: the benchmark's folder in $A"
# German prose at the sizes a share serves in a few minutes; a --benchmark_filter of its own
# replaces the choice.
HOME=$A XDG_RUNTIME_DIR=$WORK QT_QPA_PLATFORM=offscreen "$BENCH" \
    --benchmark_filter='BM_(Speichern|Kopf_Schreiben|Laden_Warm|Anmeldung)/(102400|1048576)/0/1/' \
    --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    "$@"
