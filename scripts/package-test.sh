#!/usr/bin/env bash
# Builds the Debian package from a build folder, lists it, unpacks it into a
# throw-away root and runs the unpacked program: its version, then the
# console rehearsal for a few seconds.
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
            ./usr/share/man/man1/tarvex.1.gz; do
  grep -q " $path\$" <<<"$listing" || { echo "package-test: $path missing"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || { echo "package-test: Depends lacks Qt: $depends"; exit 1; }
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
