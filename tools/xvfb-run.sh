#!/bin/sh
# Runs a command under a private Xvfb server and stops that server by its
# PID afterwards, passing the command's exit status through.
#   xvfb-run.sh [-depth N] command [args...]
# Depth 8 gives a PseudoColor screen, 24 a TrueColor one; XVFB_SIZE (WxH)
# sets the screen size.
depth=24
if [ "$1" = "-depth" ]; then
    depth=$2
    shift 2
fi
size=1280x1024
[ "$depth" -le 8 ] && size=1024x768
[ -n "${XVFB_SIZE:-}" ] && size=$XVFB_SIZE

dfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x${depth}" -nolisten tcp 3>"$dfile" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -f "$dfile"' EXIT
trap 'exit 130' INT TERM
i=0
while [ ! -s "$dfile" ] && [ $i -lt 200 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "xvfb-run.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
    i=$((i + 1))
done
if [ ! -s "$dfile" ]; then
    echo "xvfb-run.sh: Xvfb gave no display" >&2
    exit 1
fi
DISPLAY=":$(head -n1 "$dfile")"
export DISPLAY
"$@"
exit $?
