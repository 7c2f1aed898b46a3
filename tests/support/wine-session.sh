#!/bin/sh
# The Wine session the Windows suite runs in.
#   wine-session.sh start WINE64 WINESERVER PREFIX DLL_OVERRIDES HOME   before the cases
#   wine-session.sh stop WINE64 WINESERVER PREFIX DLL_OVERRIDES HOME    after them
#
# start creates the prefix, then leaves a persistent wineserver with its
# session running, its output on /dev/null. Otherwise the first case would
# start the session and it would hold that case's output open until the server
# timed out, seconds after the program itself had ended.
#
# DLL_OVERRIDES (the cases run with the same) turns off what a console program
# does not use: the .NET and HTML engines, desktop menus, device drivers,
# plug and play, RPC and network services. With all of them, wineboot starts
# some fifty tasks; without, under thirty. Where the machine caps its tasks and
# the cap is hit, wineboot says the prefix "has been updated" with its system
# directory left empty, and every later start fails with "could not load
# kernel32.dll". So the result is checked, the limits in force are shown when
# it is wrong, and it is tried once more after the first attempt's processes
# are gone.
#
# HOME, in the build tree as PREFIX is, stands for the builder's home, with
# the XDG folders inside it (the cases run with the same, tests/support/wine_run.h):
# Wine's settings and fontconfig's cache go there, not to a home that a
# distribution's build room leaves unset or unwritable.
set -eu
usage() {
  echo "usage: $0 start|stop WINE64 WINESERVER PREFIX DLL_OVERRIDES HOME" >&2
  exit 2
}
[ $# -eq 6 ] || usage
action=$1
wine64=$2
wineserver=$3
prefix=$4
home=$6
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="$5"
export HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"

stop_server() {
  # Status 1 only says that no server was running.
  timeout 60 "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" -w 2>/dev/null || true
}

create() {
  rm -rf "$prefix" "$home"
  mkdir -p "$home"
  timeout 240 "$wine64" wineboot --init </dev/null || true
  timeout 60 "$wineserver" -w || true
  [ -f "$prefix/drive_c/windows/system32/kernel32.dll" ]
}

show_limits() {
  echo "the prefix has no system32/kernel32.dll; limits in force:"
  grep '^Max processes' /proc/self/limits 2>/dev/null | sed 's/^/  /'
  cgroup=$(sed -n 's/^[0-9]*:pids:\(.*\)$/\1/p; s/^0::\(.*\)$/\1/p' /proc/self/cgroup 2>/dev/null | head -n 1)
  for dir in "/sys/fs/cgroup/pids$cgroup" "/sys/fs/cgroup$cgroup"; do
    if [ -r "$dir/pids.max" ]; then
      echo "  tasks in cgroup $cgroup: $(cat "$dir/pids.current" 2>/dev/null) of $(cat "$dir/pids.max")," \
           "limit hit $(sed -n 's/^max //p' "$dir/pids.events" 2>/dev/null) times"
    fi
  done
  echo "  threads-max: $(cat /proc/sys/kernel/threads-max 2>/dev/null)"
  df -h "$(dirname "$prefix")" | sed 's/^/  /'
}

case $action in
start)
  if [ -d "$prefix" ]; then
    stop_server
  fi
  if ! create; then
    show_limits
    stop_server
    sleep 2
    echo "trying once more"
    if ! create; then
      show_limits
      exit 1
    fi
  fi
  "$wineserver" -p </dev/null >/dev/null 2>&1
  if ! timeout 60 "$wine64" wineboot </dev/null >/dev/null 2>&1; then
    echo "the prefix is complete, but its session did not start"
    exit 1
  fi
  ;;
stop)
  stop_server
  # The server's folder for this prefix, named by its device and inode, in the
  # folder Wine made for it in /tmp (.wine-UID, or wine-XXXXXX for root); that
  # folder too, when nothing else is left in it.
  if [ -d "$prefix" ]; then
    server=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
    for folder in "/tmp/.wine-$(id -u)" /tmp/wine-*; do
      if [ -d "$folder/$server" ]; then
        rm -rf "${folder:?}/$server"
        rmdir "$folder" 2>/dev/null || true
      fi
    done
  fi
  ;;
*)
  usage
  ;;
esac
