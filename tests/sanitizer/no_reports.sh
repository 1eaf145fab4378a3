#!/bin/sh
# Passes when the sanitizer report folder given as argument holds no report;
# otherwise shows every report and fails.
dir=$1
found=0
for f in "$dir"/*; do
    [ -f "$f" ] || continue
    found=1
    echo "==== $f"
    cat "$f"
done
if [ $found -ne 0 ]; then
    echo "no_reports.sh: sanitizer reports above" >&2
    exit 1
fi
exit 0
