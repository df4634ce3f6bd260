#pragma once
// One value of a mirror row as a record's field reads it: either straight
// from a statement's current row (its text as SQLite's own UTF-8 bytes,
// valid until the statement steps or rewinds) or from a QVariant (pointing
// at the QString it holds). Reading a row this way makes no QVariant, and
// no string for a value the record does not keep as text (instants and
// enumeration names are read from the bytes in place).
#include <cstring>
#include <string_view>

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace qrd {

struct SqlCell {
    // The text one column of a statement gave on an earlier row, with
    // whether its bytes were all ASCII.
    struct Memo {
        QString text;
        bool ascii = false;
    };

    enum class Kind { Null, Integer, Real, Text, Blob, Other };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    // Text read from a statement (UTF-8), or a blob's bytes.
    const char* utf8 = nullptr;
    qsizetype bytes = 0;
    // Text taken from a QVariant.
    const QString* utf16 = nullptr;
    // Kind::Other: the QVariant of a type SQLite does not have, to name it.
    const QVariant* variant = nullptr;
    // The same column's text on an earlier row of the statement: text()
    // hands it back, shared rather than decoded again, when this row holds
    // the same text (the ids and names a read repeats row after row), and
    // keeps the new text there otherwise.
    Memo* previous = nullptr;

    // The text of a Text cell as a string of its own.
    QString text() const {
        if (utf16) return *utf16;
        // Empty text is decoded as before: the memo must not hand back a
        // null string for it.
        if (!previous || bytes == 0) return QString::fromUtf8(utf8, bytes);
        if (!spells(*previous)) {
            previous->text = QString::fromUtf8(utf8, bytes);
            previous->ascii = QtPrivate::isAscii(QLatin1StringView(utf8, bytes));
        }
        return previous->text;
    }

    // Whether the statement's bytes spell the memo's text exactly. Only
    // ASCII matches: a byte of 0x80 or more read as Latin-1 could equal a
    // character that another text's UTF-8 spells otherwise, so a memo of
    // any other text never matches (and a match is ASCII on both sides).
    bool spells(const Memo& m) const {
        return m.ascii && m.text.size() == bytes &&
               QtPrivate::equalStrings(QLatin1StringView(utf8, bytes), QStringView(m.text));
    }

    // Whether the text spells `ascii` exactly, byte for byte (an ASCII
    // name: text of any other bytes never equals it, however decoded).
    bool isAsciiName(std::string_view ascii) const {
        if (utf16) return *utf16 == QLatin1StringView(ascii.data(), qsizetype(ascii.size()));
        return bytes == qsizetype(ascii.size()) && std::memcmp(utf8, ascii.data(), ascii.size()) == 0;
    }
};

}  // namespace qrd
