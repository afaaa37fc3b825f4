#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, started
# through its bin/ link. It finds its panel file and bitmaps beside its real
# path; a user who may write the program directory keeps LCX-Pilot.ini there,
# any other user in $XDG_CONFIG_HOME/Q-VOR-LCX-Pilot/, read at start (the
# program connects to the simulator named there) and written back at the end.
# Usage: installed.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
prog=$tmp/usr/bin/q-vor-lcx-pilot
pkgdir=$tmp/usr/lib/q-vor-lcx-pilot
[ -L "$prog" ] || fail "no program link in bin/"
for f in Q-VOR-LCX-Pilot Q-VOR-LCX-PilotV40.uir logo_vantor.bmp logo_kesslin.bmp logo_orbelec.bmp samples/Q-VOR-LCX-SAMPLE.DAT; do
  [ -f "$pkgdir/$f" ] || fail "$f not installed"
done
# Not under the calibration dialog's default name in its starting folder.
[ ! -e "$pkgdir/Q-VOR-LCX.DAT" ] || fail "sample calibration data under the dialog's default name"
[ -x "$tmp/usr/bin/lcx-sensor-sim" ] || fail "simulator not installed"
[ -f "$tmp/usr/share/applications/q-vor-lcx-pilot.desktop" ] || fail "no desktop entry"
[ -f "$tmp/usr/share/icons/hicolor/scalable/apps/q-vor-lcx-pilot.svg" ] || fail "no icon"

# Runs the program as the given user until it has had `secs` seconds, then
# closes it the way the desktop does (SIGTERM takes the window's close path).
run_program() {
  local secs=$1; shift
  "$@" >"$tmp/program.log" 2>&1 &
  local pid=$!
  sleep "$secs"
  kill -TERM "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$tmp/program.log")"
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "exit status $rc: $(cat "$tmp/program.log")"
  if grep -q "cannot\|LoadPanel" "$tmp/program.log"; then fail "$(cat "$tmp/program.log")"; fi
}

# 1. The owner of the program directory: settings beside the program (a
# closed port on loopback: no sensor, no waiting for one).
printf '[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = "127.0.0.1"\r\nPORT NUMBER = "1"\r\n\r\n' >"$pkgdir/LCX-Pilot.ini"
run_program 2 env QT_QPA_PLATFORM=offscreen HOME="$tmp/nohome" "$prog"
grep -q "Panel width" "$pkgdir/LCX-Pilot.ini" || fail "settings not written beside the program"
[ ! -e "$tmp/nohome/.config/Q-VOR-LCX-Pilot" ] || fail "a per-user directory although the program directory is writable"
rm -f "$pkgdir/LCX-Pilot.ini"

# 2. Another user (the program directory is not his): settings per user.
home=$tmp/home
conf=$home/.config/Q-VOR-LCX-Pilot
mkdir -p "$conf"
"$tmp/usr/bin/lcx-sensor-sim" --tcp 0 --log "$tmp/sim.log" >"$tmp/sim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^lcx-sensor-sim: TCP [0-9.]*:\([0-9]*\)$/\1/p' "$tmp/sim.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "the simulator did not start"
printf '[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' "$port" >"$conf/LCX-Pilot.ini"
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$home" "$tmp/sim.log"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  chmod a-w "$pkgdir"
  as_user=()
fi
run_program 3 "${as_user[@]}" env QT_QPA_PLATFORM=offscreen HOME="$home" XDG_CONFIG_HOME="$home/.config" "$prog"
chmod u+w "$pkgdir"
grep -q " RX " "$tmp/sim.log" || fail "the program did not connect to the simulator named in the per-user settings"
grep -q "Panel width" "$conf/LCX-Pilot.ini" || fail "the per-user settings file was not written back: $(cat "$conf/LCX-Pilot.ini")"
grep -q "PORT NUMBER = \"$port\"" "$conf/LCX-Pilot.ini" || fail "the link settings were lost"
[ ! -e "$pkgdir/LCX-Pilot.ini" ] || fail "settings written into the program directory"
echo "installed program: resources found, settings beside the program for its owner and per user for others"
