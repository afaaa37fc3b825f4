#!/usr/bin/env bash
# The installed lcx-pilot: `cmake --install` into a temporary prefix, run
# through its bin/ link with no display. It reads the window program's
# settings and serial-ports.ini beside the program (its real path): the
# service code of the hardware information request and the COMn map.
# Usage: installed.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
tool=$tmp/usr/bin/lcx-pilot
pkgdir=$tmp/usr/lib/q-vor-lcx-pilot
[ -L "$tool" ] || fail "no lcx-pilot link in bin/"
[ -x "$pkgdir/lcx-pilot" ] || fail "lcx-pilot not installed beside the program"
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" "$tool" "$@"; }

# A simulator that answers the hardware information request only to code 777,
# on TCP and on a pseudo-terminal.
"$tmp/usr/bin/lcx-sensor-sim" --tcp 0 --pty "$tmp/tty" --service-code 777 --serial 4242 >"$tmp/sim.out" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/^lcx-sensor-sim: TCP [0-9.]*:\([0-9]*\)$/\1/p' "$tmp/sim.out")
  [ -n "$port" ] && [ -e "$tmp/tty" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "the simulator did not start"

run --help | grep -q "params get" || fail "no help"
run identify "tcp:127.0.0.1:$port" | grep -q "serial number     4242" || fail "identify over TCP"

# COM9 is the simulator's pty by the map beside the program.
printf '[PORTS]\r\nCOM9 = "%s"\r\n\r\n' "$tmp/tty" >"$pkgdir/serial-ports.ini"
run identify serial:COM9 | grep -q "serial number     4242" || fail "serial:COM9 not mapped by serial-ports.ini"

# The window program's service code setting.
run hwinfo "tcp:127.0.0.1:$port" -o "$tmp/hw1.ini" 2>/dev/null && fail "hwinfo with the default code"
[ ! -e "$tmp/hw1.ini" ] || fail "a file written although the request failed"
printf '[SERVICE]\r\nHW-INFO CODE = 777\r\n\r\n' >"$pkgdir/LCX-Pilot.ini"
run hwinfo "tcp:127.0.0.1:$port" -o "$tmp/hw2.ini" >/dev/null || fail "hwinfo with the code of the settings file"
grep -q "DATA Line0001" "$tmp/hw2.ini" || fail "hardware information file without its data"
grep -q "Panel width" "$pkgdir/LCX-Pilot.ini" && fail "lcx-pilot wrote the window program's settings"
echo "installed lcx-pilot: runs without a display, maps COM ports and takes the service code as the program does"
