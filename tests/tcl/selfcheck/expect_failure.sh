#!/bin/sh
# Passes when the test runner given as arguments exits non-zero and reports
# exactly one failed test.
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ $rc -eq 0 ]; then
    echo "expect_failure.sh: the runner exited 0 although a test failed" >&2
    exit 1
fi
printf '%s\n' "$out" | grep -Eq 'Failed[[:space:]]+1' || {
    echo "expect_failure.sh: the runner did not report the failed test" >&2
    exit 1
}
exit 0
