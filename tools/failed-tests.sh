#!/usr/bin/env bash
# Prints why the tests of a ctest run failed: each failed test's assertion
# messages from Testing/Temporary/LastTest.log, so that the end of a long run's
# output (all a CI page keeps) says more than the failed tests' names.
#   tools/failed-tests.sh <build dir>
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  function flush() {
    if (failed && shown < 6) {
      print "==== " name
      n = split(block, lines, "\n")
      kept = 0; after = 0
      for (i = 1; i <= n && kept < 60; i++) {
        line = lines[i]
        if (line ~ /: Failure$/ || line ~ /\[  FAILED  \]/ || line ~ /[Ee]xception|timed out|Timeout|Segmentation|crash/) after = 10
        else if (line ~ /error handling|internal error|ERROR:/ && after == 0) { print "  " line; kept++ }
        if (after > 0) { print "  " line; kept++; after-- }
      }
      if (kept == 0) for (i = (n > 25 ? n - 25 : 1); i <= n; i++) print "  " lines[i]
      shown++
    }
    block = ""; failed = 0
  }
  /^[0-9]+\/[0-9]+ Test: / { flush(); name = $3; next }
  /^Test Failed\./ { failed = 1; flush(); next }
  /^Test Passed\./ { block = ""; next }
  { block = block $0 "\n" }
' "$log"
