#!/usr/bin/env bash
# The checks beyond the test command: the format check, the floors' includes, clang-tidy over
# every source, and the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# Each step can be run alone: check.sh [format|floors|tidy|asan]...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
steps=("$@")
((${#steps[@]})) || steps=(format floors tidy asan)

# The release's own LLVM tools by their unversioned names: clang-format and clang-tidy 14 on Debian
# 12, 19 on Debian 13. The sources are formatted as clang-format 14 lays them out.
sources() { git ls-files -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp'; }

for step in "${steps[@]}"; do
    case $step in
    format)
        echo "== clang-format"
        sources | xargs clang-format --dry-run --Werror
        ;;
    floors)
        echo "== floors"
        # Each floor includes only itself and the floors below it (shell < data < ui < app); the
        # builder in tools/ uses shell and data. Tests and benchmarks may use everything.
        failed=0
        while read -r tree allowed; do
            if git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](shell|data|ui|app|mkdb)/' -- "$tree" |
                grep -vE "[\"<]($allowed)/"; then
                failed=1
            fi
        done <<'FLOORS'
src/shell shell
src/data shell|data
src/ui shell|data|ui
src/app shell|data|ui|app
tools shell|data|mkdb
FLOORS
        if ((failed)); then
            echo "a floor includes a floor above it (see ARCHITECTURE.md)" >&2
            exit 1
        fi
        ;;
    tidy)
        echo "== clang-tidy"
        # The dev tree's compile database; generated sources (moc, rcc) are not ours to check.
        cmake --preset dev >/dev/null
        cmake --build --preset dev
        mapfile -t files < <(sources | grep '\.cpp$')
        run-clang-tidy -quiet -p build/dev -j "$(nproc)" "${files[@]/#/$root/}" >build/dev/clang-tidy.log 2>&1 ||
            { grep -E 'warning:|error:' build/dev/clang-tidy.log | sort -u; exit 1; }
        ;;
    asan)
        echo "== sanitizers"
        cmake --preset asan >/dev/null
        cmake --build --preset asan
        ctest --preset asan
        ;;
    *)
        echo "unknown step: $step" >&2
        exit 2
        ;;
    esac
done
