#pragma once

// A /tmp of a test's own: a fresh tmpfs mounted over /tmp in a private mount namespace, so that
// what the test does there never touches the machine's /tmp. The tree the test runs from (its
// sources and its build) may itself lie under /tmp, as a clone there does: it is bound back onto
// its own path in the fresh /tmp, so that the programs, scripts and fixtures the test names stay
// where the build put them.

#include <QString>
#include <QStringList>

namespace TestSupport {

// The directories of the tree that a fresh /tmp would hide, by their real paths, none inside
// another.
QStringList treeUnderTmp();

// Whether path is one of the directories treeUnderTmp() keeps or leads to one of them: a test
// that clears its fresh /tmp leaves these alone, or it would remove the tree itself.
bool holdsTheTree(const QString &path);

// The arguments for unshare(1) that run command in a private mount namespace with a fresh tmpfs
// on /tmp and the tree bound back.
QStringList inScratchTmp(const QStringList &command);

} // namespace TestSupport
