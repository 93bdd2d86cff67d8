# What scripts/gui-session and scripts/wayland-session share: the session's own bus, and the end
# that leaves nothing of the session behind. Sourced by them; session_root names the session's
# folder, session_name the script in its messages.

# Runs the command on a bus of its own. By default that bus has none of the machine's service
# folders, so it starts nothing on demand: a name that the command's own peers do not hold stays
# unowned, rather than starting whatever this machine has installed (the desktop portal, which
# starts the document portal and its file system; a notification server; ...). A test that means
# to use one of the machine's services names its bus name in PAVLUNE_BUS_SERVICES (e.g.
# "org.xfce.Xfconf"), and the bus starts only that one on demand, from a copy of its service file
# in the session's folder. PAVLUNE_BUS_CONFIG names another configuration to start from.
# desktop_bus=1 gives the bus the machine's own session configuration instead, as a desktop has it.
run_on_session_bus() {
  if [[ ${desktop_bus:-} == 1 ]]; then
    dbus-run-session -- "$@"
    return
  fi
  local config=${PAVLUNE_BUS_CONFIG:-$(dirname "${BASH_SOURCE[0]}")/../tests/integration/bare-session-bus.conf}
  if [[ -n ${PAVLUNE_BUS_SERVICES:-} ]]; then
    local services=$session_root/bus-services data_dirs dir installed=() name file
    mkdir -p "$services"
    IFS=: read -ra data_dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    for dir in "${data_dirs[@]}"; do installed+=("$dir"/dbus-1/services/*.service); done
    for name in $PAVLUNE_BUS_SERVICES; do
      # The file is found by the name it provides, as the bus finds it: dunst's, for instance, is
      # named after dunst and provides org.freedesktop.Notifications.
      file=$(grep -lxF "Name=$name" "${installed[@]}" 2>/dev/null | head -n 1) || true
      if [[ -n $file ]]; then
        cp "$file" "$services/$name.service"
      else
        echo "$session_name: no service installed here provides $name" >&2
      fi
    done
    cat >"$session_root/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>$(realpath "$config")</include>
  <servicedir>$services</servicedir>
</busconfig>
EOF
    config=$session_root/bus.conf
  fi
  dbus-run-session --config-file="$config" -- "$@"
}

# The processes of this session still running. Every one holds PAVLUNE_SESSION_ROOT in the
# environment it started with, also those that the bus started on demand and that left it, which
# no longer are anyone's children here.
session_processes() {
  grep -lzxF "PAVLUNE_SESSION_ROOT=$session_root" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

# Waits up to $1 rounds of 0.2 s for the session's processes to end; pids holds those left.
session_ended_within() {
  local round
  for ((round = 0; round < $1; round++)); do
    pids=$(session_processes)
    [[ -n $pids ]] || return 0
    sleep 0.2
  done
  return 1
}

# Ends what is left of the session. A service of the bus ends by itself once it finds the bus gone,
# a moment after the bus; one that runs on without it (KDE's portal backend does) is asked to end,
# and ended outright 5 s later.
end_session_processes() {
  # The commands run from here on are not the session's.
  unset PAVLUNE_SESSION_ROOT
  local pids
  session_ended_within 10 && return
  # shellcheck disable=SC2086  # one pid a word
  kill -TERM $pids 2>/dev/null
  session_ended_within 25 && return
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
  session_ended_within 10 && return
  echo "$session_name: still running after the session: ${pids//$'\n'/ }" >&2
}

# Removes the session's folder, after unmounting what is mounted in it: the document portal mounts
# a file system in the runtime folder, which stays mounted when the portal and its mount helper are
# ended outright. What cannot be removed is named on standard error; it never fails the command.
remove_session_folder() {
  local mount
  while read -r mount; do
    fusermount3 -uz "$mount" 2>/dev/null || fusermount -uz "$mount" 2>/dev/null || umount -l "$mount" ||
      echo "$session_name: could not unmount $mount" >&2
  done < <(awk -v inside="$session_root/" 'index($2, inside) == 1 { print $2 }' /proc/self/mounts | sort -r)
  rm -rf "$session_root" || echo "$session_name: could not remove $session_root" >&2
}

# Whether the process runs. kill -0 also counts one that has ended until its parent reaps it, and
# neither the guard below nor the script it watches is a child of the one that asks.
running() {
  local state
  read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" && [[ $state != Z ]]
}

# A test runner that gives up on a test kills the test's whole process tree outright (ctest does at
# its time-out): no trap runs, and what the session left would stay. So a guard outside that tree
# (started through a parent that ends at once) watches the script and, once the script has died,
# ends what is left of the session and removes its folder. The script's own clean-up dismisses it
# once it has done all that itself, so that a time-out in the midst of it leaves nothing either.
start_session_guard() {
  # shellcheck disable=SC2016  # expanded by the guard
  setsid -f bash -c '
    source "$1"
    session_root=$2 session_name=$3
    trap "exit 0" USR1
    # The test runner may have closed the output it shares.
    trap "" PIPE
    echo "$$" >"$session_root/guard.pid"
    exec {never}<> <(:)
    while running "$4"; do read -r -t 0.5 -u "$never"; done
    end_session_processes
    remove_session_folder' session-guard "${BASH_SOURCE[0]}" "$session_root" "$session_name" $$ </dev/null >/dev/null
  for _ in $(seq 100); do
    [[ -s $session_root/guard.pid ]] && break
    sleep 0.01
  done
  session_guard=$(cat "$session_root/guard.pid" 2>/dev/null) || true
}

dismiss_session_guard() {
  [[ -n ${session_guard:-} ]] && kill -USR1 "$session_guard" 2>/dev/null || return 0
  for _ in $(seq 100); do
    running "$session_guard" || break
    sleep 0.02
  done
}

# Runs the given clean-up however the script ends. Without these a signal would end the script
# without its EXIT trap. The command runs in the foreground, so a signal takes effect once it has
# ended. The clean-up runs without errexit: what it cannot undo never changes the command's status.
trap_session_end() {
  # shellcheck disable=SC2064  # the name is fixed now
  trap "set +e; $1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
