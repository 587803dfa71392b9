#!/usr/bin/env bash
# Runs proben.py on a share of the kind given (sshfs | smb | gluster), started by teilen.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/teilen.sh"
teilen_alleine "${1:?sshfs | smb | gluster}"
timeout 300 python3 "$(dirname "${BASH_SOURCE[0]}")/proben.py" "$A" "$B"
