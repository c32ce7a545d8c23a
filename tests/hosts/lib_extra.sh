# Shared by the Synchronet and WWIV host tests, beside lib.sh: settings in
# ini files, menus picked by their names, logon screens walked, and the
# sysop's --attach in a pane of its own. Needs lib.sh.

# ini_set FILE SECTION KEY VALUE: KEY = VALUE in SECTION, replacing the
# key where it is set (in any case) or added at the section's end.
ini_set() {
    local file=$1 section=$2 key=$3 value=$4 tmp
    tmp=$(mktemp) || return 1
    awk -v sec="[$section]" -v key="$key" -v val="$value" '
        function put() { printf "\t%s = %s\n", key, val; done = 1 }
        /^\[/ { if (in_sec && !done) put(); in_sec = (index($0, sec) == 1) }
        in_sec && !done && tolower($0) ~ "^[ \t]*" tolower(key) "[ \t]*=" { put(); next }
        { print }
        END { if (in_sec && !done) put() }
    ' "$file" >"$tmp" && cat "$tmp" >"$file"
    local rc=$?
    rm -f "$tmp"
    return $rc
}

# menu_number TEXT: the number a host's menu on the caller's screen gives
# the entry named TEXT ("  3: Tavmer", "  2 │ Tavmer socket", "[4] ...").
menu_number() {
    screen | grep -F -- "$1" | sed -n 's/^[^0-9]*\([0-9][0-9]*\)[^0-9A-Za-z]*[A-Za-z].*/\1/p' | head -1
}

screen_changed() { [ "$(screen)" != "$1" ]; }
# The last two lines with text: where a host's prompt waits.
prompt_shows() { screen | grep -v '^[[:space:]]*$' | tail -2 | grep -qF -- "$1"; }
# walk_screens TARGET PROMPT=KEYS...: answers the host's prompts with the
# keys given for each (tmux key names, space separated) until the caller's
# screen shows TARGET. Each answer waits for the screen to change. A
# prompt written !PROMPT is answered once only: its line, answer and all,
# may stay on the screen while the host goes on.
walk_screens() {
    local target=$1 steps=0 pair prompt before answered done_once=$'\n'
    shift
    while ! shows "$target"; do
        steps=$((steps + 1))
        if [ "$steps" -gt 30 ]; then
            WALKS=$((${WALKS:-0} + 1))
            save_screen "walk$WALKS"
            fail "logon: never reached '$target' (kept as walk$WALKS.txt)"
            return 1
        fi
        answered=
        for pair in "$@"; do
            prompt=${pair%%=*}
            [[ $done_once == *$'\n'"$prompt"$'\n'* ]] && continue
            prompt_shows "${prompt#!}" || continue
            [[ $prompt == !* ]] && done_once+="$prompt"$'\n'
            before=$(screen)
            # shellcheck disable=SC2086
            keys ${pair#*=}
            until_true "$WAIT_SECONDS" screen_changed "$before"
            answered=1
            break
        done
        [ -n "$answered" ] || until_true 1 shows "$target" || true
    done
}

# --- the sysop: tavmer --attach in a session of its own ---------------------
sysop_attach() { # DROP-DIR
    tm new-session -d -s sysop -x 80 -y 25 \
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm $PREFIX/bin/tavmer --attach=$1; echo ATTACH-ENDED \$?; sleep 3600"
}
sysop_screen() { tm capture-pane -t sysop -p; }
sysop_shows() { sysop_screen | grep -qF -- "$1"; }
sysop_keys() { tm send-keys -t sysop "$@"; }
wait_sysop() { # TEXT NAME
    until_true "$WAIT_SECONDS" sysop_shows "$1" && return 0
    mkdir -p "$WORK/screens"
    sysop_screen >"$WORK/screens/$2.txt"
    fail "the sysop's attached view never showed '$1' (kept as $2.txt)"
}
sysop_end() { tm kill-session -t sysop 2>/dev/null; return 0; }

alive() { kill -0 "$1" 2>/dev/null; }
# The uid a process runs as.
uid_of() { awk '/^Uid:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
# The pid of the door of the call the log's last start line tells.
door_pid() { log_of_call "$1" | sed -n 's/.* pid \([0-9]*\): start: .*/\1/p' | tail -1; }

# --- hang-ups ---------------------------------------------------------------
# long_history DIR: the node's history screen (no MORE prompts) made long
# enough (6 MB) that the caller can hang up while it is being sent.
HISTORY_YEARS=200000
long_history() {
    {
        printf '{\r\n  HISTORY (a long one)\r\n\r\n'
        seq 1 "$HISTORY_YEARS" | awk '{ printf "  Year %d: a year went by.\r\n", $1 }'
    } >"$1/history"
}

# hang_up_now TAG FROM: the caller hangs up; the door of the call whose
# log lines follow line FROM must be gone within a second, errorlevel 157.
hang_up_now() {
    local tag=$1 door t0 t1
    door=$(door_pid "$2")
    [ -n "$door" ] || { fail "$tag: no start line in the log"; return 1; }
    t0=$(date +%s%N)
    kill "$(caller_pid)"
    until_true 5 gone "$door"
    t1=$(date +%s%N)
    HANGUP_MS=$(((t1 - t0) / 1000000))
    say "$tag: the door was gone ${HANGUP_MS} ms after the caller hung up"
    check "$tag: the door ends within a second of the hang-up" [ "$HANGUP_MS" -lt 1000 ]
    until_true 5 grep -q "pid $door: end:" "$LOG"
    check "$tag: errorlevel 157" grep -q "pid $door: end: .*errorlevel 157" "$LOG"
}

# hang_up_during_output TAG FROM: the caller is at the door's menu; asks
# for the long history and hangs up while it is still coming.
hang_up_during_output() {
    text 5
    keys Enter
    wait_screen_re 'Year [0-9]+: a year went by' "$1-output" || return 1
    hang_up_now "$1" "$2"
    check "$1: the caller hung up before the screen's end" not_seen "Year $HISTORY_YEARS:"
}

# drop_read_by_rule DROP FROM: as drop_matches_log, for a DOOR.SYS whose
# line 40 may say N: the door's node is then 0, as the format has it.
drop_read_by_rule() {
    local drop=$1 start name minutes node d_name d_minutes d_node
    start=$(log_of_call "$2" | grep ' start: ' | tail -1)
    name=$(printf '%s\n' "$start" | sed -n 's/.* start: \(.*\), line .*/\1/p')
    minutes=$(printf '%s\n' "$start" | sed -n 's/.*, \([0-9]*\) minutes left.*/\1/p')
    node=$(printf '%s\n' "$start" | sed -n 's/.* node \([0-9]*\) pid .*/\1/p')
    d_name=$(sed -n 10p "$drop" | tr -d '\r')
    d_minutes=$(sed -n 19p "$drop" | tr -d '\r')
    d_node=$(sed -n 4p "$drop" | tr -d '\r')
    sed -n 40p "$drop" | grep -q '^N' && d_node=0
    check "the door read the caller '$d_name' the host wrote (log: '$name')" [ "$name" = "$d_name" ]
    check "the door read node $d_node by DOOR.SYS's rule (log: $node)" [ "$node" = "$d_node" ]
    check "the door read $d_minutes minutes (log: $minutes)" within_a_minute "$minutes" "$d_minutes"
}
