#!/bin/sh
# Runs a window test binary on a virtual X server of its own. A loaded machine now and then loses the
# connection to the virtual server itself (the window cannot open: "no display"); the binary then runs once
# more on a fresh server, and the first failure stays in the output. A fault of the game fails both runs.
xvfb_run=$1
shift
"$xvfb_run" -a -s "-screen 0 1280x2000x24" "$@" && exit 0
status=$?
echo "run-under-xvfb: the run failed (exit $status); once more on a fresh virtual X server" >&2
exec "$xvfb_run" -a -s "-screen 0 1280x2000x24" "$@"
