#!/bin/bash
# A race day in a few minutes: the program with its boxes, race software and
# FTP server on loopback, faults drawn from a seed, and a ledger of every read.
#
#   scripts/soak.sh [--seconds N] [--seed S] [--keep DIR]
#
# Uses the binaries of build-test/ (the plain build of scripts/test.sh), or of
# the folder named by TARVEX_BUILD_DIR. Exits 1 on any loss, doubling or hang,
# keeping its folder; see the README's part "The soak".
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/soak.py" "$@"
