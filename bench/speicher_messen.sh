#!/usr/bin/env bash
# The store's saves, header writes, loads and sign-ins beside their limits (bench/Messungen.cpp),
# on the normal folder and, run as root, on an XFS with reflinks made for the run, each row's
# limit on the same file system; then one table of both (BENCHMARKS.md).
#
#   bench/speicher_messen.sh [BUILD_DIR]       (default build/; builds qnb_benchmarks there)
#
# QNB_WIEDERHOLUNGEN (repetitions, default 5), QNB_XFS=0 (no XFS section), QNB_ORDNER (where
# the data folders and the XFS image go, default $HOME: a disk, as for a user).
set -euo pipefail

HIER=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WURZEL=$(cd "$HIER/.." && pwd)
BUILD=$(realpath -m "${1:-$WURZEL/build}")
WIEDERHOLUNGEN=${QNB_WIEDERHOLUNGEN:-5}
ORDNER_BASIS=${QNB_ORDNER:-$HOME}

source "$WURZEL/tools/common.sh"
source "$WURZEL/bench/xfs.sh"
qnb_build "$BUILD" -DBUILD_TESTING=ON -- --target qnb_benchmarks
ERGEBNIS=$BUILD/bench/ergebnis
mkdir -p "$ERGEBNIS"
trap xfs_aushaengen EXIT
trap 'exit 130' INT TERM

ZEILEN='BM_(Speichern|Speichern_Nach_Pause|Kopf_Schreiben|Kopf_Schreiben_Fremd|Laden_Warm|Laden_Kalt|Anmeldung)/'
GROSS='BM_(Speichern|Kopf_Schreiben|Kopf_Schreiben_Fremd|Laden_Warm|Laden_Kalt|Anmeldung)/(52428800|83558145)/'

# All rows in a data folder under BASIS, then the two largest sizes once more with time for
# several turns per repetition.
messen() {
    local basis=$1 name=$2
    echo "Store benchmarks in $basis ($name)"
    (cd "$BUILD" && QT_QPA_PLATFORM=offscreen QNB_ORDNER=$basis bench/qnb_benchmarks \
        --benchmark_filter="$ZEILEN" --benchmark_min_time=0.2 \
        --benchmark_repetitions="$WIEDERHOLUNGEN" --benchmark_report_aggregates_only=true \
        --benchmark_out="$ERGEBNIS/speicher-$name.json" --benchmark_out_format=json)
    (cd "$BUILD" && QT_QPA_PLATFORM=offscreen QNB_ORDNER=$basis bench/qnb_benchmarks \
        --benchmark_filter="$GROSS" --benchmark_min_time=2 \
        --benchmark_repetitions="$WIEDERHOLUNGEN" --benchmark_report_aggregates_only=true \
        --benchmark_out="$ERGEBNIS/speicher-$name-gross.json" --benchmark_out_format=json)
}

start=$SECONDS
messen "$ORDNER_BASIS" ext4
seiten=(ext4)
if [ "${QNB_XFS:-1}" = 1 ] && xfs_einhaengen "$ORDNER_BASIS"; then
    messen "$XFS_ORDNER" xfs
    seiten+=(xfs)
fi
echo "Done in $((SECONDS - start)) s"
echo
python3 - "$ERGEBNIS" "${seiten[@]}" <<'PY' | tee "$ERGEBNIS/speicher.md"
import json, re, sys

# The medians of each row (of one repetition, where a row has one), the large pass's last.
ordner, seiten = sys.argv[1], sys.argv[2:]
werte = {}
for seite in seiten:
    for teil in ("", "-gross"):
        with open(f"{ordner}/speicher-{seite}{teil}.json") as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name", "median") != "median" or "QNB_ms" not in b:
                    continue
                name = re.sub(r"(/iterations:\d+)?(/repeats:\d+)?/manual_time$", "", b["run_name"])
                werte.setdefault(name, {})[seite] = b

def zelle(b):
    if b is None:
        return "-"
    def ms(x):
        return f"{x:.3g}" if x >= 0.01 else f"{x:.3f}"
    return f"{ms(b['QNB_ms'])} / {ms(b['Grenze_ms'])} ms ({b['Verhaeltnis']:.2f}x)"

print("| Row | " + " | ".join(f"{s}: QNB / limit (ratio)" for s in seiten) + " |")
print("|---|" + "---|" * len(seiten))
for name, nach_seite in werte.items():
    print(f"| {name} | " + " | ".join(zelle(nach_seite.get(s)) for s in seiten) + " |")
PY
