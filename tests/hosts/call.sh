# The calls every host test makes once its host has started the door on
# the demo node: what a caller does, and what the caller must see. Needs
# lib.sh; LOG is the door's --log file.

# The function keys as an xterm sends them, and the sysop's meaning of
# each on the door's own terminal: none of them may act for a caller.
SYSOP_KEYS_HEX="1b 5b 31 35 7e  1b 5b 32 31 7e  1b 5b 31 39 7e  1b 5b 41  1b 5b 48  1b 5b 36 7e"
#               F5 (shell)      F10 (chat)      F8 (send back)  Up        Home      PgDn

menu_text='Which File Would You Like To See ?'

# The lines of the log from the last call only (each call appends).
log_of_call() { awk -v from="$1" 'NR > from' "$LOG"; }
log_lines() { [ -f "$LOG" ] && wc -l <"$LOG" || echo 0; }

# The drop file of the door that the log's last start line (after line
# FROM) names: as its --drop says, DOOR.SYS in a directory given.
drop_of_door() {
    local pid drop
    pid=$(log_of_call "$1" | sed -n 's/.* pid \([0-9]*\): start: .*/\1/p' | tail -1)
    [ -n "$pid" ] || return 0
    drop=$(tr '\0' '\n' <"/proc/$pid/cmdline" | sed -n 's/^--drop=//p' | head -1)
    [ -d "$drop" ] && drop=$drop/DOOR.SYS
    printf '%s\n' "$drop"
}

# whole_call HOST-MENU TAG [DROP]: the door's welcome is on its way; a whole
# call, ending with X back at the host's menu (a text it shows). DROP, the
# drop file the host wrote, is kept as TAG.drop while the door runs (hosts
# remove it afterwards); @FROM finds it from the door's command line. With
# PAGES_WHOLE set, no line of a page may scroll off before the caller has
# seen it.
whole_call() {
    local back=$1 tag=$2 drop=${3:-} last
    forget_screens
    wait_screen 'Press [Any Key] To Continue' "$tag-welcome" || return 1
    case $drop in
        @*) drop=$(drop_of_door "${drop#@}") ;;
    esac
    if [ -n "$drop" ]; then
        check "$tag: the host wrote $(basename "$drop")" cp "$drop" "$WORK/$tag.drop"
    fi
    check "$tag: the welcome screen" shows 'Welcome to the Tavmer Demo BBS'
    keys Space
    wait_screen "$menu_text" "$tag-menu" || return 1
    check "$tag: the menu" shows '[4] A long story (pages)'

    text 4
    keys Enter
    wait_screen 'MORE - [Y]es, [N]o, [C]ontinous' "$tag-more1" || return 1
    check "$tag: the first page" shows 'Line  1 of a long story'
    # The sysop's keys from the caller, at the MORE prompt, which takes
    # only its own answers: the next page must follow as ever.
    raw $SYSOP_KEYS_HEX
    last=$(screen | sed -n 's/^ *Line *\([0-9]*\) of a long story.*/\1/p' | tail -1)
    text Y
    wait_screen 'Line 45 of a long story' "$tag-more2" || return 1
    wait_screen 'MORE - [Y]es' "$tag-more2" || return 1
    PAGE_LOST=
    shows_re "^ *Line *$((last + 1)) of a long story" || PAGE_LOST=$((last + 1))
    if [ -n "${PAGES_WHOLE:-}" ]; then
        check "$tag: the second page begins where the first ended" [ -z "$PAGE_LOST" ]
    elif [ -n "$PAGE_LOST" ]; then
        say "$tag: line $PAGE_LOST scrolled off unseen: the drop file's page length is the whole screen"
    fi
    text C
    wait_screen 'Press [Any Key] To Continue' "$tag-continuous" || return 1
    check "$tag: Continuous runs to the end" shows 'Line 60 of a long story'
    keys Space
    wait_screen "$menu_text" || return 1

    # Ctrl-K ends a screen while it is written: sent with the choice in
    # one write, it waits for the door before the first line is out.
    raw 34 0d 0b
    until_true "$WAIT_SECONDS" below_choice_shows 'Press \[Any Key\] To Continue|MORE - \[Y\]es'
    save_screen "$tag-ctrlk"
    if below_choice_shows 'MORE - \[Y\]es'; then
        if [ -n "${CTRL_K_SEEN_LATE:-}" ]; then
            say "$tag: Ctrl-K came after the first page was out (telnet in character mode sends each key alone)"
        else
            fail "$tag: Ctrl-K did not end the screen (kept as $tag-ctrlk.txt)"
        fi
        text N
        until_true "$WAIT_SECONDS" below_choice_shows 'Press \[Any Key\] To Continue'
    else
        check "$tag: Ctrl-K ends the screen" not_below_choice 'Line 60 of a long story'
    fi
    keys Space
    wait_screen "$menu_text" || return 1

    # The colour toggle: the plain menu, then the coloured one again.
    text C
    keys Enter
    wait_screen 'THE TAVMER SCREENS' "$tag-colour-off" || return 1
    check "$tag: no colour after C" no_colour_below 'THE TAVMER SCREENS'
    text C
    keys Enter
    wait_screen 'The Tavmer Screens' "$tag-colour-on" || return 1
    check "$tag: colour again after C" has_colour_below 'The Tavmer Screens'

    text X
    keys Enter
    wait_seen 'Thank YOU!' "$tag-bye" || return 1
    wait_screen "$back" "$tag-host-menu" || return 1
    check "$tag: the farewell without a credit error" not_seen 'Unable to Read QELDOS.DAT'
    check "$tag: the door's own sysop console stayed off the caller's screen" not_seen 'tavmer:' 
    pass "$tag: back at the host's menu"
    check "$tag: no shell, chat or time change for the caller's function keys" \
        no_sysop_action "$tag"
}

within_a_minute() { [ -n "$1" ] && [ -n "$2" ] && [ "$1" -le "$2" ] && [ "$1" -ge $(($2 - 1)) ]; }
not_shown() { ! shows "$1"; }
not_seen() { ! seen "$1"; }
# below_choice_shows REGEX: the screen after the caller's last choice of
# the story (the menu prompt answered 4) shows REGEX.
not_below_choice() { ! below_choice_shows "$1"; }
below_choice_shows() {
    screen | awk '/Would You Like To See \? \(1 - 5\) 4/ { n = NR } { line[NR] = $0 } END { for (i = n + 1; i <= NR; i++) print line[i] }' |
        grep -qE -- "$1"
}
# Colour: an SGR with a foreground colour on the screen from the last line
# holding TEXT on (the coloured menu spells it in capitals too).
has_colour_below() {
    screen_ansi | awk -v t="$1" 'index($0, t) { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR; i++) print line[i] }' |
        grep -qE $'\e\\[[0-9;]*3[1-7]m'
}
no_colour_below() { ! has_colour_below "$1"; }
no_sysop_action() {
    ! grep -E 'shell|chat|time (added|taken|changed)|sysop' "$LOG" | grep -v ' start: ' |
        grep -q . &&
        ! grep -q "I'm Back" "$WORK"/screens/"$1"-*.txt
}

# hang_up_at_more: the caller is at the menu; shows the long story and
# hangs up at its first MORE prompt. Checks that the door ends within a
# second with errorlevel 157.
hang_up_at_more() {
    local tag=${1:-hangup} door t0 t1 ms from
    from=$2
    text 4
    keys Enter
    wait_screen 'MORE - [Y]es' "$tag-more" || return 1
    door=$(log_of_call "$from" | sed -n 's/.* pid \([0-9]*\): start: .*/\1/p' | tail -1)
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

# drop_matches_log DROP FROM: the caller, node and minutes the door's start
# line gives are what the host wrote in DOOR.SYS (or DOOR32.SYS).
drop_matches_log() {
    local drop=$1 from=$2 start name minutes node d_name d_minutes d_node
    start=$(log_of_call "$from" | grep ' start: ' | tail -1)
    name=$(printf '%s\n' "$start" | sed -n 's/.* start: \(.*\), line .*/\1/p')
    minutes=$(printf '%s\n' "$start" | sed -n 's/.*, \([0-9]*\) minutes left.*/\1/p')
    node=$(printf '%s\n' "$start" | sed -n 's/.* node \([0-9]*\) pid .*/\1/p')
    # DOOR32.SYS has 11 lines, DOOR.SYS 20 and more.
    case $(($(wc -l <"$drop") <= 11)) in
        1)
            d_name=$(sed -n 6p "$drop" | tr -d '\r')
            d_minutes=$(sed -n 9p "$drop" | tr -d '\r')
            d_node=$(sed -n 11p "$drop" | tr -d '\r') ;;
        *)
            d_name=$(sed -n 10p "$drop" | tr -d '\r')
            d_minutes=$(sed -n 19p "$drop" | tr -d '\r')
            d_node=$(sed -n 4p "$drop" | tr -d '\r') ;;
    esac
    check "the door read the caller '$d_name' the host wrote (log: '$name')" [ "$name" = "$d_name" ]
    check "the door read node $d_node (log: $node)" [ "$node" = "$d_node" ]
    # The host writes whole minutes left when it starts the door; a minute
    # may pass before the door reads its clock.
    check "the door read $d_minutes minutes (log: $minutes)" within_a_minute "$minutes" "$d_minutes"
}
