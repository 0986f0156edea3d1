#!/usr/bin/env bash
# Runs one test's command in the world of the worker ctest gave it:
#   in-worker.sh COMMAND [ARGS...]
# tests/run-tests.sh makes the workers (a Wine prefix with its own server, a
# screen, the drives) and names their folder in ORB_TEST_WORKERS_DIR; ctest's
# resource allocation names the worker (CTEST_RESOURCE_GROUP_0_WORKER is
# "id:3,slots:1"). Without an allocation (ctest run without the resource file)
# the command runs in the world it was started in.
set -u
allocation=${CTEST_RESOURCE_GROUP_0_WORKER:-}
if [ -n "$allocation" ]; then
  id=${allocation#id:}
  id=${id%%,*}
  env_file=${ORB_TEST_WORKERS_DIR:-}/$id/env
  if [ -z "${ORB_TEST_WORKERS_DIR:-}" ] || [ ! -f "$env_file" ]; then
    echo "in-worker.sh: no worker $id (run the tests through tests/run-tests.sh)" >&2
    exit 1
  fi
  # shellcheck source=/dev/null
  source "$env_file"
fi
# A test program whose cases run in one process reports each case by name.
if [ "${ORB_CASE_REPORT:-}" = 1 ] && [ -n "${ORB_TEST_CASES_DIR:-}" ]; then
  export GTEST_OUTPUT="xml:Z:${ORB_TEST_CASES_DIR//\//\\}\\"
fi
exec "$@"
