#!/bin/sh
# Prepares a classification database built by nosolex-mkdb for a Firebird server: a copy that
# belongs to the server's account, a role that may only read what the program reads, granted to
# the user the workstations attach as, and the database's read-only mode.
#
#   nosolex-prepare-server [--owner ACCOUNT] [--role ROLE] [--user USER] BUILT.gdb SERVER.fdb
#
# ACCOUNT: the system account the server runs as (default firebird when it exists); ROLE:
# NOSOLEX_READ; USER: NOSOLEX_READER. The copy is finished under a temporary name and moved into
# place at the end, so a failed run leaves nothing at SERVER.fdb. BUILT.gdb is copied first and the
# copy checked: a database that nosolex-mkdb did not build, or that no longer reads back as it was
# built, is refused before anything is installed, whatever anyone puts at BUILT.gdb meanwhile.
set -eu

program=${0##*/}
owner=
role=NOSOLEX_READ
user=NOSOLEX_READER

usage() {
    echo "usage: $program [--owner ACCOUNT] [--role ROLE] [--user USER] BUILT.gdb SERVER.fdb" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case $1 in
        --owner) [ $# -ge 2 ] || usage; owner=$2; shift 2 ;;
        --role) [ $# -ge 2 ] || usage; role=$2; shift 2 ;;
        --user) [ $# -ge 2 ] || usage; user=$2; shift 2 ;;
        --help|-h) usage ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || usage
source=$1
target=$2

# Names go into SQL unquoted: plain identifiers only.
for name in "$role" "$user"; do
    case $name in
        ''|[!A-Za-z]*|*[!A-Za-z0-9_]*) echo "$program: not a plain SQL name: '$name'" >&2; exit 2 ;;
    esac
done
if [ -z "$owner" ] && id firebird >/dev/null 2>&1; then
    owner=firebird
fi
[ -f "$source" ] || { echo "$program: no database at $source" >&2; exit 1; }
directory=$(dirname -- "$target")
[ -d "$directory" ] || { echo "$program: directory $directory does not exist" >&2; exit 1; }
# Its real path, by which the checker names the copy made in it.
directory=$(cd -- "$directory" && pwd -P)

# The embedded engine works on the copy with lock files of its own, so that nothing of this run
# is left in a shared /tmp/firebird.
work=$(mktemp -d)
copy=$(mktemp "$directory/.${target##*/}.XXXXXX")
trap 'rm -rf "$work"; rm -f "$copy"' EXIT INT TERM
export FIREBIRD_LOCK="$work"

# Read through the one descriptor the shell opens: the bytes checked below are those copied.
if ! cat < "$source" > "$copy"; then
    echo "$program: cannot copy $source; nothing was written" >&2
    exit 1
fi

# The program refuses a database without the builder's record of its checks, its digest and its
# tree's answers, or one that differs from them: so does the server's copy, before anyone attaches
# to it. What is checked is the copy that will be installed, never the name it came from, which
# someone could fill with another file between a check and a copy. The builder beside this script
# checks it, as installed and in a build tree.
checker=${0%/*}/nosolex-mkdb
[ -x "$checker" ] || checker=nosolex-mkdb
if ! report=$("$checker" --check "$copy" 2>&1 >/dev/null); then
    # The checker names the copy, which goes; the administrator knows the file by its own name.
    printf '%s\n' "$report" | FROM=$copy TO=$source awk '{
        out = ""
        while ((at = index($0, ENVIRON["FROM"])) > 0) {
            out = out substr($0, 1, at - 1) ENVIRON["TO"]
            $0 = substr($0, at + length(ENVIRON["FROM"]))
        }
        print out $0
    }' >&2
    echo "$program: $source is not a classification database as nosolex-mkdb builds it; nothing was written" >&2
    exit 1
fi

sql() {
    isql-fb -q -bail -user SYSDBA "$copy"
}

gfix -user SYSDBA -mode read_write "$copy"

# Every table and view of the classification, and every procedure: the program reads nothing else.
names() {
    printf 'set heading off;\nselect trim(rdb$%s_name) from rdb$%ss where coalesce(rdb$system_flag, 0) = 0;\n' \
        "$1" "$1" | sql | sed -e 's/[[:space:]]*$//' -e '/^$/d'
}
relations=$(names relation)
procedures=$(names procedure)
# The database speaks SQL dialect 1, where a quoted name would be a string: plain names only.
for name in $relations $procedures; do
    case $name in
        [!A-Za-z]*|*[!A-Za-z0-9_\$]*) echo "$program: cannot grant on '$name'" >&2; exit 1 ;;
    esac
done
{
    echo "create role $role;"
    for relation in $relations; do
        echo "grant select on $relation to $role;"
        # A procedure reads with rights of its own, whoever calls it.
        for procedure in $procedures; do
            echo "grant select on $relation to procedure $procedure;"
        done
    done
    for procedure in $procedures; do
        echo "grant execute on procedure $procedure to $role;"
    done
    echo "grant $role to user $user;"
    echo "commit;"
} | sql

gfix -user SYSDBA -mode read_only "$copy"
if [ -n "$owner" ]; then
    chown "$owner:" "$copy"
    chmod 0660 "$copy"
fi
mv -f -- "$copy" "$target"
trap 'rm -rf "$work"' EXIT INT TERM
echo "$target: role $role (granted to $user) may read ${relations:+$(echo $relations | tr ' ' ',')}" \
     "and execute ${procedures:+$(echo $procedures | tr ' ' ',')}"
