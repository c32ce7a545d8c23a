# For the hosts without a BBS (inetd, systemd, agetty): the installed guest
# wrapper in PREFIX/bin, as docs/hosts.md has the sysop put it, and the demo
# node where the unprivileged user the daemon runs the door as can read it.
# Needs lib.sh and call.sh.

RUN_AS=${TAVMER_HOSTS_USER:-nobody}
EXAMPLES=$PREFIX/share/doc/tavmer/examples

set_up_guest_node() {
    install -m 755 "$EXAMPLES/tavmer-guest" "$PREFIX/bin/"
    NODE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tavmer-$HOST.XXXXXX") || return 1
    chmod 755 "$NODE_DIR"
    cp -r "$EXAMPLES/demo/." "$NODE_DIR/"
    CONFIG=$NODE_DIR/TAVMER.CNF
    LOG=$NODE_DIR/door.log
    : >"$LOG"
    chmod 666 "$LOG"
}
clean_guest_node() { [ -n "${NODE_DIR:-}" ] && cp "$LOG" "$WORK/door.log" 2>/dev/null && rm -rf "$NODE_DIR"; return 0; }

# A sample's command line, the paths and user of the test put in: the
# configuration, the call log, the user.
test_paths() {
    sed "s|/etc/tavmer/TAVMER.CNF|$CONFIG --log=$LOG|"
}

# guest_calls TAG CONNECT BACK [START]: a caller who hangs up at a MORE
# prompt, then one who makes a whole call; START (if given) starts the
# host anew for each caller, as systemd does for Accept=no, and CONNECT is
# expanded after it (its $PORT).
guest_calls() {
    local tag=$1 connect=$2 back=$3 start=${4:-} from
    [ -n "$start" ] && { $start || return 1; }
    from=$(log_lines)
    caller_start "$(eval echo "$connect")"
    greet
    wait_screen 'Press [Any Key] To Continue' "$tag-hangup-welcome" || return 1
    keys Space
    wait_screen "$menu_text" || return 1
    hang_up_at_more "$tag-hangup" "$from"

    [ -n "$start" ] && { $start || return 1; }
    from=$(log_lines)
    caller_start "$(eval echo "$connect")"
    greet
    # tavmer-guest writes a page length of 24 for an 80x25 screen.
    PAGES_WHOLE=1 whole_call "$back" "$tag" "@$from" || return 1
    drop_matches_log "$WORK/$tag.drop" "$from"
}

# With GREET set the caller is on a line with no telnet server behind it
# (a modem): the client is put in character mode, and presses Enter once
# connected, as agetty -w waits for it.
greet() {
    [ -n "${GREET:-}" ] || return 0
    wait_screen 'Escape character is' || return 1
    keys C-]
    wait_screen 'telnet>' || return 1
    text 'mode character'
    keys Enter
    keys Enter
}
