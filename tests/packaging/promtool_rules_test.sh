#!/bin/sh
# Checks the example alert rules and runs their unit tests with promtool. Without promtool the test
# is skipped (exit 77), unless XDSLTM_REQUIRE_PROMETHEUS is set (as in CI): then it fails.
# Usage: promtool_rules_test.sh RULES TESTS
set -eu
if ! command -v promtool >/dev/null; then
    if [ -n "${XDSLTM_REQUIRE_PROMETHEUS:-}" ]; then
        echo "promtool is not installed (Debian package prometheus), and XDSLTM_REQUIRE_PROMETHEUS is set" >&2
        exit 1
    fi
    echo "skipped: promtool is not installed (Debian package prometheus)"
    exit 77
fi
promtool check rules "$1"
promtool test rules "$2"
