#!/usr/bin/env bash
# Generates the large classifications that bench_scale measures and builds their databases with the
# tree's own nosolex-mkdb, into <build-dir>/bench/large; nothing of it belongs in the sources.
#
#   bash bench/make-large-db.sh [build-dir]        (default: build/release)
#
#   large.gdb       1,000,000 subcategories in 2,500 categories under 275 groups: the list a
#                   hundred times the WHO one
#   tree.gdb        60,000 groups over 2,500 categories with 10,000 subcategories: a large tree
#                   over a list of the WHO's size
#   tree-deep.gdb   the same with the 60,000 groups in chains of 1,000, each inside the one before
#                   (the children procedure follows about a thousand levels)
#   tree-small.gdb  the same list as tree.gdb under 275 groups, to tell what the large tree adds
#
# A database newer than its generator and builder is kept; delete the directory to start afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
mkdb=$build/tools/nosolex-mkdb
generator=$root/bench/make-large-xml.py
out=$build/bench/large

if [[ ! -x $mkdb ]]; then
    echo "No builder at $mkdb: build the nosolex-mkdb target of $build first." >&2
    exit 1
fi
mkdir -p "$out"

make_db() { # name generator-arguments...
    local name=$1
    shift
    local db=$out/$name.gdb
    if [[ -e $db && $db -nt $generator && $db -nt $mkdb ]]; then
        echo "$db is up to date"
        return
    fi
    echo "Generating $name.xml ($*)"
    python3 "$generator" "$@" "$out/$name.xml"
    # The builder's lock files go to a directory of our own, like the test fixtures'.
    local lock
    lock=$(mktemp -d)
    FIREBIRD_LOCK=$lock "$mkdb" "$out/$name.xml" "$db"
    rm -rf "$lock" "$out/$name.xml"
}

make_db large --subcategories 1000000 --groups 275
make_db tree --subcategories 10000 --groups 60000
make_db tree-deep --subcategories 10000 --groups 60000 --chain 1000
make_db tree-small --subcategories 10000 --groups 275
