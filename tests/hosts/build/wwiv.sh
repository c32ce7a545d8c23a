# How WWIV is built: sourced by tests/hosts/wwiv; this file's own hash is
# part of the cache key, so a change here builds afresh.
WWIV_PACKAGES="build-essential cmake ninja-build zip unzip zlib1g-dev pkg-config libncurses-dev
    libfmt-dev libcereal-dev rapidjson-dev libcpp-httplib-dev nlohmann-json3-dev"
HOST_JOBS=${TAVMER_HOST_JOBS:-4}

# build_wwiv DIR: DIR/bin holds the three programs a board runs (bbs,
# wwivconfig, wwivd) and the archives wwivconfig unpacks into a new board.
build_wwiv() {
    local dir=$1 src
    tar -xzf "$(archive 'wwiv-*.tar.gz')" -C "$dir"
    src=$dir/wwiv
    # wwivd has no bind address: the test's board listens on loopback only.
    sed -i 's/my_addr.sin_addr.s_addr = INADDR_ANY;/my_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);/' \
        "$src/core/net.cpp"
    grep -q 'htonl(INADDR_LOOPBACK)' "$src/core/net.cpp"
    # Debian's cereal leaves out the rapidjson it bundles and uses the
    # system's: the path WWIV includes, pointed at it.
    mkdir -p "$dir/shim/cereal/external"
    ln -s /usr/include/rapidjson "$dir/shim/cereal/external/rapidjson"
    # Debian's cpp-httplib is a compiled library, not the header alone that
    # WWIV expects; the empty toolchain file keeps vcpkg (downloads) off.
    cmake -G Ninja -S "$src" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE= -DCMAKE_BUILD_TYPE=Release \
        -DWWIV_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="-I$dir/shim" \
        -DCMAKE_CXX_STANDARD_LIBRARIES=-lcpp-httplib
    ninja -C "$dir/build" -j"$HOST_JOBS" bbs wwivconfig wwivd \
        data_archive inifiles_archive gfiles_archive menus_archive scripts_archive \
        zip-city_archive regions_archive unix_archive
    mkdir -p "$dir/bin"
    cp "$dir/build/bbs/bbs" "$dir/build/wwivconfig/wwivconfig" "$dir/build/wwivd/wwivd" \
        "$dir"/build/release/*.zip "$dir/bin/"
    rm -rf "$dir/build" "$src"
    test -x "$dir/bin/bbs" && test -x "$dir/bin/wwivd" && test -f "$dir/bin/unix.zip"
}
