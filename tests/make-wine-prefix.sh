#!/bin/sh
# Creates the Wine prefix the Windows suite runs in, once, before its cases.
set -eu
wine64=$1
wineserver=$2
prefix=$3
rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 240 "$wine64" wineboot --init </dev/null
timeout 60 "$wineserver" -w
