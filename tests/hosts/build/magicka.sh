# How Magicka is built: sourced by tests/hosts/magicka; this file's own
# hash is part of the cache key, so a change here builds afresh.
MAGICKA_PACKAGES="build-essential libssh-dev libssl-dev libsqlite3-dev"

# build_magicka DIR: DIR/tree holds the source tree with the binary
# built in it and dist/, the layout of a new board.
build_magicka() {
    local dir=$1 archive
    archive=$(archive 'MagickaBBS-*.tar.gz')
    tar -xzf "$archive" -C "$dir"
    mv "$dir"/MagickaBBS "$dir/tree"
    # The test's board listens on loopback only, never on every address.
    sed -i 's/server4.sin_addr.s_addr = INADDR_ANY;/server4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);/' \
        "$dir/tree/src/main.c"
    grep -q 'htonl(INADDR_LOOPBACK)' "$dir/tree/src/main.c"
    make -C "$dir/tree/src" -f Makefile.linux -j2 magicka
    test -x "$dir/tree/magicka"
}
