#!/usr/bin/env bash
# run-launcher.sh FOLDER
# Starts the launcher in FOLDER the way players do, through the starter
# (the launcher itself when there is no starter), and returns when the
# launcher has exited. Meant to run under the display the launcher uses.
set -euo pipefail
folder="$(cd "$1" && pwd)"
launcher="$folder/kestrel-launcher.exe"
starter="$folder/kestrel-starter.exe"

# Launchers whose program is the one in FOLDER; other launchers are no business of ours.
launcher_pids() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        pid="${exe#/proc/}"
        pid="${pid%/exe}"
        [ "$(readlink "$exe" 2>/dev/null)" = "$launcher" ] && echo "$pid"
    done
    return 0
}

cd "$folder"
if [ -n "$(launcher_pids)" ]; then
    echo "demo: a launcher from $folder is already running" >&2
    exit 1
fi
if [ -x "$starter" ]; then
    echo "demo: starting $starter"
    "$starter" || { echo "demo: the starter failed ($?), see $folder/starter.txt" >&2; exit 1; }
    # The starter starts the launcher detached and exits at once.
    for _ in $(seq 1 200); do
        [ -n "$(launcher_pids)" ] && break
        sleep 0.1
    done
    if [ -z "$(launcher_pids)" ]; then
        echo "demo: no launcher came up; the starter's log:" >&2
        cat "$folder/starter.txt" >&2 2>/dev/null || true
        exit 1
    fi
    while [ -n "$(launcher_pids)" ]; do
        sleep 0.5
    done
else
    echo "demo: no starter beside the launcher, starting $launcher start"
    "$launcher" start
fi
echo "demo: the launcher has exited"
