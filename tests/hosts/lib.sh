# Shared by the host tests: where the hosts' sources and builds are, the
# telnet caller in tmux, waiting for screens and for processes, and the
# verdicts. Sourced by tests/hosts/run and by each host's script.

HOSTS_SRC=${TAVMER_HOSTS_SRC:-}
HOSTS_CACHE=${TAVMER_HOSTS_CACHE:-/var/cache/tavmer-hosts}
# How long a screen, a port or a process may take before the test gives up:
# generous, since a loaded 2-core machine starts node slowly.
WAIT_SECONDS=${TAVMER_HOSTS_WAIT:-30}
POLL=0.05

# The archives the hosts come from: beside the project's clone, or where
# TAVMER_HOSTS_SRC says.
hosts_src() {
    [ -n "$HOSTS_SRC" ] && { printf '%s\n' "$HOSTS_SRC"; return; }
    for d in "$PROJECT/../shared/hosts" /work/shared/hosts; do
        [ -d "$d" ] && { (cd "$d" && pwd); return; }
    done
    printf '%s\n' "$PROJECT/../shared/hosts"
}

# The one archive matching a pattern, or nothing.
archive() { ls "$(hosts_src)"/$1 2>/dev/null | head -1; }

# A cache directory named after what it was built from: the archive's hash
# and the build recipe's own, so a new archive or recipe builds afresh.
cache_dir() { # NAME ARCHIVE RECIPE-FILE
    local key
    key=$(cat "$2" "$3" | sha256sum | cut -c1-16)
    printf '%s/%s-%s\n' "$HOSTS_CACHE" "$1" "$key"
}

# Builds into DIR with the function given unless DIR is complete already
# (built in place: npm links to paths inside it); a build that fails leaves
# nothing behind but its log in LOG. A lock keeps two runs from building
# the same thing at once.
cached_build() { # DIR LOG FUNCTION
    local dir=$1 log=$2 fn=$3
    mkdir -p "$(dirname "$dir")" || return 1
    (
        flock 9
        [ -f "$dir/.complete" ] && exit 0
        rm -rf "$dir"
        mkdir -p "$dir"
        if (set -e; "$fn" "$dir") >"$log" 2>&1; then
            touch "$dir/.complete"
        else
            rm -rf "$dir"
            exit 1
        fi
    ) 9>"$dir.lock"
}

# --- verdicts -------------------------------------------------------------
FAILS=0
CHECKS=0
say() { printf '%s: %s\n' "$HOST" "$*"; }
pass() { CHECKS=$((CHECKS + 1)); [ -n "${VERBOSE:-}" ] && say "ok: $*"; return 0; }
fail() {
    CHECKS=$((CHECKS + 1)); FAILS=$((FAILS + 1))
    say "FAIL: $*"
    return 1
}
# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
# skip REASON: this host cannot run here; one line, and the script ends.
skip() {
    printf '%s: SKIPPED: %s\n' "$HOST" "$*"
    exit 77
}
# The end of a host's script: its verdict as the exit code.
finish() {
    if [ "$FAILS" -gt 0 ]; then
        say "$FAILS of $CHECKS checks failed (screens and logs in $WORK)"
        exit 1
    fi
    say "all $CHECKS checks passed"
    exit 0
}

# --- waiting ----------------------------------------------------------------
# until_true SECONDS COMMAND...: polls the command until it succeeds.
until_true() {
    local limit=$1 start
    shift
    start=$(date +%s)
    while ! "$@"; do
        [ $(($(date +%s) - start)) -ge "$limit" ] && return 1
        sleep $POLL
    done
}
port_listens() { ss -Hltn "sport = :$1" 2>/dev/null | grep -q .; }
wait_port() { until_true "$WAIT_SECONDS" port_listens "$1"; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# A free port on loopback, from the kernel.
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# --- the caller: inetutils-telnet in tmux, 80x25, UTF-8 ---------------------
TMUX_SOCKET=tavmer-hosts-$$
tm() { tmux -L "$TMUX_SOCKET" "$@"; }
tm_quiet() { tmux -L "$TMUX_SOCKET" "$@" 2>/dev/null; }

# caller_start COMMAND...: a new call in a fresh 80x25 pane.
caller_start() {
    tm kill-server 2>/dev/null
    # A server that is still going away refuses the new session: again.
    until_true 10 tm_quiet -f /dev/null new-session -d -s call -x 80 -y 25 \
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm $*; echo CALL-ENDED; sleep 3600" ||
        fail "tmux does not start a session"
    tm set -g status off >/dev/null
    tm set -g remain-on-exit on >/dev/null
    tm resize-window -t call -x 80 -y 25 2>/dev/null
    return 0
}
caller_end() { tm kill-server 2>/dev/null; return 0; }
# A fresh history, so that seen looks at this call only.
forget_screens() { tm clear-history -t call; }
# keys: tmux key names (Enter, Space, F5, C-k); text: literal characters.
keys() { tm send-keys -t call "$@"; }
text() { tm send-keys -t call -l "$1"; }
# raw HEX: bytes sent as they are, as a terminal sends a function key.
raw() { tm send-keys -t call -H "$@"; }
screen() { tm capture-pane -t call -p; }
screen_ansi() { tm capture-pane -t call -p -e; }
# The screen with what scrolled off or was cleared away above it.
screen_history() { tm capture-pane -t call -p -S -2000; }
seen() { screen_history | grep -qF -- "$1"; }
# wait_seen TEXT: as wait_screen, for a text the host may already have
# drawn over (a farewell before the host's menu).
wait_seen() {
    until_true "$WAIT_SECONDS" seen "$1" && return 0
    save_screen "${2:-timeout}"
    fail "the caller never saw '$1' (kept as ${2:-timeout}.txt)"
}
# The pid of the telnet client in the pane.
caller_pid() { pgrep -P "$(tm list-panes -t call -F '#{pane_pid}')" -x telnet | head -1; }

shows() { screen | grep -qF -- "$1"; }
shows_re() { screen | grep -qE -- "$1"; }
# wait_screen TEXT [NAME]: waits until the caller's screen shows TEXT; on
# a timeout the screen is kept as NAME.txt and the check fails.
wait_screen() {
    if until_true "$WAIT_SECONDS" shows "$1"; then
        [ -n "${2:-}" ] && save_screen "$2"
        return 0
    fi
    save_screen "${2:-timeout}"
    fail "the caller's screen never showed '$1' (kept as ${2:-timeout}.txt)"
}
wait_screen_re() {
    if until_true "$WAIT_SECONDS" shows_re "$1"; then
        [ -n "${2:-}" ] && save_screen "$2"
        return 0
    fi
    save_screen "${2:-timeout}"
    fail "the caller's screen never matched '$1' (kept as ${2:-timeout}.txt)"
}
save_screen() {
    mkdir -p "$WORK/screens"
    screen >"$WORK/screens/$1.txt"
    screen_ansi >"$WORK/screens/$1.ansi"
    screen_history >"$WORK/screens/$1.history"
}
