#pragma once

#include <QByteArray>
#include <QString>

class FbDataSet;

// A database damaged on disk can still open and show wrong names or lose rows without any error
// from the engine. The builder therefore stores a digest of exactly what the program reads (the
// rows of the list and of the tree, in statement order, and their counts), and the program
// recomputes it after fetching them. Its table is DatabaseContract::DigestTableName.

// The digest of the open list and tree data sets: their row counts and a checksum of their values.
QByteArray classificationDigest(const FbDataSet &list, const FbDataSet &tree);

// The start-up failure shown when the stored digest does not match what was read.
QString damagedDatabaseText(const QString &databaseName);
