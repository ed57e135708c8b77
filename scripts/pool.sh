# A small job pool for the scripts here (sourced): `pool_run CMD ARGS...` starts a command in the background,
# waiting first while POOL_JOBS of them run; `pool_wait` waits for the rest. POOL_FAILED becomes 1 once any
# of them has failed.
POOL_JOBS=${POOL_JOBS:-1}
POOL_RUNNING=0
POOL_FAILED=0

pool_run() {
  "$@" &
  POOL_RUNNING=$((POOL_RUNNING + 1))
  if ((POOL_RUNNING >= POOL_JOBS)); then
    wait -n || POOL_FAILED=1
    POOL_RUNNING=$((POOL_RUNNING - 1))
  fi
}

pool_wait() {
  while ((POOL_RUNNING > 0)); do
    wait -n || POOL_FAILED=1
    POOL_RUNNING=$((POOL_RUNNING - 1))
  done
}
