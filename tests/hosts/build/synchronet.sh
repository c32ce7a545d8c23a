# How Synchronet is built: sourced by tests/hosts/synchronet; this file's
# own hash is part of the cache key, so a change here builds afresh.
SYNCHRONET_PACKAGES="build-essential libnspr4-dev libncurses-dev libarchive-dev libssl-dev pkg-config
    python3 perl zip unzip patch autoconf2.13 libcap-dev"
# The jobs of a host build: the machine is shared with the door's own.
HOST_JOBS=${TAVMER_HOST_JOBS:-4}

synchronet_make() { make -C "$1/src/src/sbbs3" GIT=NO RELEASE=1 "${@:2}"; }

# build_synchronet DIR: DIR/src the built tree, DIR/board a new board as it
# comes (ctrl, text, exec with the Baja modules compiled and the programs
# linked in) for each test run to copy.
build_synchronet() {
    local dir=$1 exe
    mkdir -p "$dir/src" "$dir/board"
    tar -xzf "$(archive 'synchronet-sbbs-*-build.tar.gz')" -C "$dir/src"
    tar -xzf "$(archive 'synchronet-sbbs-*-run.tar.gz')" -C "$dir/board"
    # cryptlib and SpiderMonkey first, one at a time: the objects of `all`
    # need cryptlib's header, and building everything at once races on it.
    synchronet_make "$dir" cl
    synchronet_make "$dir" js
    synchronet_make "$dir" -j"$HOST_JOBS" all
    exe=$(ls -d "$dir"/src/src/sbbs3/gcc.linux.*.exe.release | head -1)
    test -x "$exe/sbbs"
    make -C "$dir/board/exec" BAJAPATH="$exe/baja"
    synchronet_make "$dir" symlinks SBBSEXEC="$dir/board/exec/"
    test -x "$dir/board/exec/sbbs" && test -x "$dir/board/exec/makeuser"
}
