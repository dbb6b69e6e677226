/*
 * Finds which of the source and build directories resolve under /tmp, and builds an unshare
 * command line that covers /tmp with a fresh tmpfs while keeping those directories at their own
 * paths; holdsTheTree uses the same list to spare them.
 */
#include "ScratchTmp.h"
#include "TestPaths.h"

#include <QFileInfo>

#include <algorithm>

namespace TestSupport {

QStringList treeUnderTmp()
{
    QStringList kept;
    for (const char *dir : {SOURCE_DIR, BINARY_DIR}) {
        const QString real = QFileInfo(QString::fromUtf8(dir)).canonicalFilePath();
        if (!real.startsWith(QLatin1String("/tmp/")))
            continue;
        // Any kept path inside this one is dropped before it is added, so /tmp/a/src and /tmp/a
        // leave only /tmp/a, in either order.
        kept.removeIf([&](const QString &other) { return other.startsWith(real + u'/'); });
        if (!std::any_of(kept.cbegin(), kept.cend(), [&](const QString &other) {
                return real == other || real.startsWith(other + u'/');
            }))
            kept.append(real);
    }
    return kept;
}

bool holdsTheTree(const QString &path)
{
    const QStringList kept = treeUnderTmp();
    return std::any_of(kept.cbegin(), kept.cend(),
                       [&](const QString &dir) { return dir == path || dir.startsWith(path + u'/'); });
}

// The tree's directories are opened before the tmpfs hides them and bound through those
// descriptors, which still reach the hidden directories.
QStringList inScratchTmp(const QStringList &command)
{
    // The positional arguments are the directories, then --, then the command; both loops walk the
    // directories in the same order, so each one gets descriptor 3, 4, and so on.
    static const QString script = QStringLiteral(R"(set -e
n=3
for dir; do
    [ "$dir" = -- ] && break
    eval "exec $n<\"\$dir\""
    n=$((n + 1))
done
mount -t tmpfs -o mode=1777 tmpfs /tmp
n=3
while [ "$1" != -- ]; do
    mkdir -p "$1"
    mount --no-canonicalize --rbind "/proc/self/fd/$n" "$1"
    eval "exec $n<&-"
    n=$((n + 1))
    shift
done
shift
exec "$@"
)");
    return QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                       QStringLiteral("private"), QStringLiteral("sh"),
                       QStringLiteral("-c"),      script,
                       QStringLiteral("sh")} +
           treeUnderTmp() + QStringList{QStringLiteral("--")} + command;
}

} // namespace TestSupport
