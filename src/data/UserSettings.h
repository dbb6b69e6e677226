#pragma once

#include <QByteArray>
#include <QString>

// The program's own choices in the settings files that data/ConnectionSettings.h reads:
//
//     [search]
//     inclusionTerms=true       the name search also looks through the inclusion terms
//     words=true                the name search looks for the words, in any order, and ranks
//     [reference]
//     volume2003=http://intranet.example/icd/vol1htm2003/
//                               "Vezi originalul" opens this copy of the WHO's 2003 volume 1
//                               instead of the WHO's 2019 browser (an http or https address, or a
//                               local folder: file:///srv/icd/vol1htm2003/)
//
// The system file may set them for everyone; the user's file overrides it. Only the user's own
// file is ever written.

// Whether the user last left the search in inclusion terms on; off when no file says so.
bool readTermSearchSetting();
// Keeps the choice in the user's file. Throws AppError saying why it could not.
void writeTermSearchSetting(bool on);
// The same of the search by words.
bool readWordSearchSetting();
void writeWordSearchSetting(bool on);

// The folder of a copy of the 2003 volume that the settings name.
struct ReferenceVolume
{
    // Its address: an http or https address, or a local folder as a file: address. Empty when the
    // settings name none, or name anything else (another scheme, a file, no scheme at all).
    QString base;
    // Why a value was refused, naming the settings file and the key; empty when none was.
    QString refusal;
};
ReferenceVolume readReferenceVolumeSetting();

// The INI text with key of group set to value and everything else as it was, byte for byte: the
// key's line replaced, or added at the end of its group, or the group added at the end.
QByteArray iniWithValue(const QByteArray &ini, const QString &group, const QString &key,
                        const QString &value);

// Sets key of group in the user's settings file ($XDG_CONFIG_HOME/nosolex/nosolex.conf), keeping
// the other groups and keys. The file is replaced in one step by a new one written beside it, in a
// directory that only the user can change; a file that is a symbolic link, or not the user's own
// regular file, is left alone. Throws AppError saying why the file could not be written.
void writeUserSetting(const QString &group, const QString &key, const QString &value);
