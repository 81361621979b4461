# Runs the set-up's steps as a graph: every step whose steps before it have finished starts at once,
# in the background, with its output in a log of its own; a failed step shows the end of its log,
# and the steps that need it do not run. Sourced by setup.sh, never run.
#   step_add NAME LOG "NEEDED STEPS" COMMAND...   registers a step (COMMAND runs in a subshell)
#   steps_run                                      runs them all; fails when any step failed
#   steps_times                                    prints the wall time each step took
# Needing a step that was never added counts as needing one that finished (a cached result).

declare -a step_names=()
declare -A step_log=() step_needs=() step_command=() step_state=() step_start=() step_took=()

step_add() { # name, log, needed steps, command...
  local name=$1 log=$2 needs=$3; shift 3
  step_names+=("$name")
  step_log[$name]=$log
  step_needs[$name]=$needs
  step_command[$name]=$(printf '%q ' "$@")
  step_state[$name]=waiting
}

# ready, blocked (a needed step failed or was not run), or waiting.
step_readiness() { # name
  local need
  for need in ${step_needs[$1]}; do
    case ${step_state[$need]:-done} in
      done) ;;
      failed|not-run) echo blocked; return ;;
      *) echo waiting; return ;;
    esac
  done
  echo ready
}

steps_run() {
  local -A running=()
  local name pid rc failed=0 progress
  while :; do
    progress=1
    while [ "$progress" = 1 ]; do
      progress=0
      for name in "${step_names[@]}"; do
        [ "${step_state[$name]}" = waiting ] || continue
        case $(step_readiness "$name") in
          ready)
            mkdir -p "$(dirname "${step_log[$name]}")"
            printf '[setup] %s\n' "$name"
            step_start[$name]=$EPOCHREALTIME
            (eval "${step_command[$name]}") >"${step_log[$name]}" 2>&1 </dev/null &
            running[$!]=$name
            step_state[$name]=running ;;
          blocked)
            step_state[$name]=not-run
            printf '[setup] not run: %s (a step it needs failed)\n' "$name" >&2
            progress=1 ;;
        esac
      done
    done
    [ ${#running[@]} -gt 0 ] || break
    rc=0
    wait -n -p pid "${!running[@]}" || rc=$?
    name=${running[$pid]}
    unset "running[$pid]"
    step_took[$name]=$(awk -v a="${step_start[$name]}" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.1f", b - a}')
    if [ "$rc" = 0 ]; then
      step_state[$name]=done
    else
      step_state[$name]=failed
      failed=1
      tail -n 20 "${step_log[$name]}" >&2
      printf '[setup] FAILED: %s (exit status %s; full log: %s)\n' "$name" "$rc" "${step_log[$name]}" >&2
    fi
  done
  return "$failed"
}

steps_times() {
  local name
  printf '[setup] time each step took (steps run at the same time overlap):\n'
  for name in "${step_names[@]}"; do
    case ${step_state[$name]} in
      done) printf '[setup]   %-48s %7s s\n' "$name" "${step_took[$name]}" ;;
      failed) printf '[setup]   %-48s %7s s  FAILED\n' "$name" "${step_took[$name]}" ;;
      *) printf '[setup]   %-48s %9s\n' "$name" "not run" ;;
    esac
  done
}
