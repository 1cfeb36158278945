#!/usr/bin/env bash
# Builds the Debian package from a build folder, lists it, unpacks it into a
# throw-away root and runs the unpacked program: its version, then the
# console rehearsal for a few seconds; checks the systemd units with
# systemd-analyze, then runs the program as the service manager would (a
# NOTIFY_SOCKET of its own) and has promtool check its /metrics.
#
# Usage: scripts/package-test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Tarvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$build/tarvex_${version}_amd64.deb
[[ -f $deb ]] || { echo "package-test: $deb was not made"; exit 1; }

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tarvex ./usr/bin/boxsim ./usr/bin/racesim \
            ./usr/share/applications/tarvex.desktop \
            ./usr/share/icons/hicolor/scalable/apps/tarvex.svg \
            ./usr/share/man/man1/tarvex.1.gz \
            ./usr/lib/systemd/system/tarvex.service ./usr/lib/systemd/system/tarvex@.service \
            ./usr/lib/sysusers.d/tarvex.conf; do
  grep -q " $path\$" <<<"$listing" || { echo "package-test: $path missing"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || { echo "package-test: Depends lacks Qt: $depends"; exit 1; }
grep -q 'libsystemd0' <<<"$depends" || { echo "package-test: Depends lacks libsystemd0: $depends"; exit 1; }
for script in postinst prerm postrm; do
  dpkg-deb -I "$deb" "$script" >/dev/null || { echo "package-test: no $script script"; exit 1; }
done
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "Depends: $depends"
if command -v lintian >/dev/null; then
  # Advice only: timeouts and findings never fail the test.
  timeout 120 lintian --tag-display-limit 0 "$deb" 2>&1 | sed 's/^/lintian: /' || true
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
"$root/usr/bin/tarvex" --version | grep -q "^Tarvex Version $version" \
  || { echo "package-test: unexpected --version"; exit 1; }
# The rehearsal: boxes connect and detections flow, then quit ends it.
output=$( (sleep 6; echo quit) | timeout 30 "$root/usr/bin/tarvex" --console --demo)
grep -q '^\[Box 1\] .* Box connected' <<<"$output" \
  || { echo "package-test: the rehearsal's box never connected"; echo "$output" | tail -20; exit 1; }
grep -q '^\[Count\] ' <<<"$output" || { echo "package-test: no count shown"; exit 1; }
echo "package-test: installed program ran the rehearsal ($(grep -c '^\[Detections\]' <<<"$output") detections shown)"

# The man page's console commands are help's lines, which the program's
# command table prints: the same commands in the same order, each a .B line
# followed by what it does, capitalised and ending with a full stop.
manual=$(zcat "$root/usr/share/man/man1/tarvex.1.gz" | sed 's/\\-/-/g')
help=$(printf 'help\nquit\n' | XDG_RUNTIME_DIR=$root timeout 30 "$root/usr/bin/tarvex" --console \
  --data-dir "$root/data" | sed -n 's/^\[Help\] //p')
[[ -n $help ]] || { echo "package-test: help printed no command"; exit 1; }
expected=$(while IFS=$'\t' read -r command meaning; do
  printf '%s\t%s.\n' "$command" "${meaning^}"
done <<<"$help")
listed=$(awk '/^\.SH CONSOLE COMMANDS/ { on = 1; next } /^\.SH/ { on = 0 }
  on && /^\.B / { sub(/^\.B /, ""); command = $0; getline; print command "\t" $0 }' <<<"$manual")
if [[ $listed != "$expected" ]]; then
  echo "package-test: the man page's console commands differ from help (< help, > man page):"
  diff <(echo "$expected") <(echo "$listed") || true
  exit 1
fi
echo "package-test: the man page lists the $(wc -l <<<"$help") console commands of help"

# The units as systemd reads them, with ExecStart on the unpacked program:
# systemd-analyze must have nothing to say. The template is checked through
# an instance of it. It reads unit files only, so it works in a container
# that runs no systemd; --man=no because a fresh machine may have no man.
command -v systemd-analyze >/dev/null \
  || { echo "package-test: systemd-analyze missing (scripts/install-deps.sh installs it)"; exit 1; }
units=$root/units
mkdir "$units"
for unit in tarvex.service tarvex@.service; do
  sed "s|^ExecStart=/usr/bin/tarvex |ExecStart=$root/usr/bin/tarvex |" \
    "$root/usr/lib/systemd/system/$unit" > "$units/$unit"
done
grep -q "^ExecStart=$root/usr/bin/tarvex --console --connect --link --data-dir %S/tarvex/%i\$" \
  "$units/tarvex@.service" || { echo "package-test: unexpected ExecStart in tarvex@.service"; exit 1; }
verified=$(cd "$units" && SYSTEMD_LOG_COLOR=0 systemd-analyze verify --man=no \
  ./tarvex.service ./tarvex@checkpoint1.service 2>&1) \
  || { echo "package-test: systemd-analyze verify failed:"; echo "$verified"; exit 1; }
[[ -z $verified ]] || { echo "package-test: systemd-analyze verify said:"; echo "$verified"; exit 1; }
echo "package-test: systemd-analyze verify passes tarvex.service and tarvex@.service"

# As a service: READY=1, then STATUS= as the count changes, then STOPPING=1
# at quit, all on the manager's socket; meanwhile /metrics passes promtool.
service=$root/service
mkdir -p "$service/data"
printf '[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=1\r\nBoxIdDetector0=31\r\n' \
  > "$service/data/Tarvex.ini"
python3 - "$service/notify" > "$service/notified" <<'PY' &
import socket, sys
manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
manager.bind(sys.argv[1])
manager.settimeout(30)
while True:
    message = manager.recv(4096).decode()
    print(message.replace("\n", " | "), flush=True)
    if "STOPPING=1" in message.split("\n"):
        break
PY
listener=$!
for _ in $(seq 100); do [[ -S $service/notify ]] && break; sleep 0.1; done
mkfifo "$service/input"
NOTIFY_SOCKET=$service/notify XDG_RUNTIME_DIR=$service timeout 60 "$root/usr/bin/tarvex" \
  --console --data-dir "$service/data" --status-port 0 < "$service/input" > "$service/output" &
program=$!
exec 3>"$service/input"
for _ in $(seq 100); do grep -q '^\[Page\] ' "$service/output" && break; sleep 0.1; done
page=$(sed -n 's/^\[Page\] //p' "$service/output" | head -1)
[[ -n $page ]] || { echo "package-test: the status page was never served"; exit 1; }
echo "insert 12 10:00:00 31" >&3
sleep 2
curl -sf "${page}metrics" > "$service/metrics" || { echo "package-test: no /metrics"; exit 1; }
echo quit >&3
exec 3>&-
wait "$program" || { echo "package-test: the service run did not end in order"; exit 1; }
wait "$listener" || { echo "package-test: no STOPPING=1 came"; cat "$service/notified"; exit 1; }
order=$(grep -o '^READY=1\|^STATUS=1 detection\|^STOPPING=1' "$service/notified" | uniq | tr '\n' ' ')
[[ $order == "READY=1 STATUS=1 detection STOPPING=1 " ]] \
  || { echo "package-test: notifications out of order:"; cat "$service/notified"; exit 1; }
echo "package-test: the service run told READY=1, STATUS= and STOPPING=1 in order"
grep -q '^tarvex_detections_total 1$' "$service/metrics" \
  || { echo "package-test: /metrics lacks the count"; cat "$service/metrics"; exit 1; }
linted=$(promtool check metrics < "$service/metrics" 2>&1) \
  || { echo "package-test: promtool check metrics failed:"; echo "$linted"; exit 1; }
[[ -z $linted ]] || { echo "package-test: promtool check metrics said:"; echo "$linted"; exit 1; }
echo "package-test: /metrics passes promtool check metrics ($(grep -c '^[a-z]' "$service/metrics") series)"
