#!/bin/sh
# Creates the Wine prefix the Windows suite runs in, once, before its cases.
#
# wineboot starts a dozen Wine processes with some fifty threads between them.
# Where the machine caps its tasks and the cap is hit, wineboot says the
# prefix "has been updated" with its system directory left empty, and every
# later start fails with "could not load kernel32.dll". So the result is
# checked, the limits in force are shown when it is wrong, and it is tried once
# more after the first attempt's processes are gone.
set -eu
wine64=$1
wineserver=$2
prefix=$3
# winemenubuilder writes desktop menu entries: nothing a test needs.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

create() {
  rm -rf "$prefix"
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

if create; then
  exit 0
fi
show_limits
timeout 60 "$wineserver" -k 2>/dev/null || true
sleep 2
echo "trying once more"
if create; then
  exit 0
fi
show_limits
exit 1
