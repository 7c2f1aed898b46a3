#!/bin/sh
# with_release_epoch.sh EPOCH COMMAND [ARGUMENT...]
# Runs the command with SOURCE_DATE_EPOCH set: to the builder's own when the
# builder sets it, else to EPOCH, the release date's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$1}
export SOURCE_DATE_EPOCH
shift
exec "$@"
