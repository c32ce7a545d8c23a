# How ENiGMA½ is built: sourced by tests/hosts/enigma; this file's own
# hash is part of the cache key, so a change here builds afresh.
ENIGMA_PACKAGES="build-essential python3 libvips-dev nodejs npm"

# build_enigma DIR: DIR/enigma-bbs with its node modules installed and the
# native ones compiled here, DIR/node-buffers the module it links to.
build_enigma() {
    local dir=$1
    tar -xzf "$(archive 'enigma-bbs-*.tar.gz')" -C "$dir"
    tar -xzf "$(archive 'node-buffers-*.tar.gz')" -C "$dir"
    cd "$dir/enigma-bbs"
    # The registry lacks the versions two dependencies name, and the
    # `buffers` module at the version pinned: the nearest published ones,
    # and the archive of buffers beside the board's.
    node -e '
        const fs = require("fs");
        const p = JSON.parse(fs.readFileSync("package.json"));
        p.dependencies["telnet-socket"] = "0.2.4";
        p.dependencies["fatfs-volume-driver"] = "0.0.4";
        p.overrides = { buffers: "file:" + process.argv[1] };
        fs.writeFileSync("package.json", JSON.stringify(p, null, 4) + "\n");
    ' "$dir/node-buffers"
    # Prebuilt downloads of the native modules fail here: compile them.
    npm install --no-audit --no-fund --ignore-scripts
    npm rebuild better-sqlite3 node-pty sharp
    node -e 'require("node-pty"); new (require("better-sqlite3"))(":memory:"); require("avatar-generator")'
}
