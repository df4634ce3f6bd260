#pragma once
// One value of a mirror row as a record's field reads it: either straight
// from a statement's current row (its text as SQLite's own UTF-8 bytes,
// valid until the statement steps or rewinds) or from a QVariant (pointing
// at the QString it holds). Reading a row this way makes no QVariant, and
// no string for a value the record does not keep as text (instants and
// enumeration names are read from the bytes in place).
#include <QString>
#include <QStringView>
#include <QVariant>

namespace qrd {

struct SqlCell {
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
    // The string the same column of the statement gave on an earlier row:
    // text() hands it back, shared rather than decoded again, when this row
    // holds the same text (the ids and names a read repeats row after row),
    // and keeps the new text there otherwise.
    QString* previous = nullptr;

    // The text of a Text cell as a string of its own.
    QString text() const {
        if (utf16) return *utf16;
        // Empty text is decoded as before: the memo must not hand back a
        // null string for it.
        if (!previous || bytes == 0) return QString::fromUtf8(utf8, bytes);
        if (!spells(*previous)) *previous = QString::fromUtf8(utf8, bytes);
        return *previous;
    }

    // Whether the statement's bytes are ASCII and spell `s` exactly. A byte
    // of 0x80 or more never matches: Latin-1 units would equal the bytes of
    // another text's UTF-8.
    bool spells(const QString& s) const {
        if (s.size() != bytes) return false;
        const char16_t* wide = reinterpret_cast<const char16_t*>(s.utf16());
        for (qsizetype i = 0; i < bytes; ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0x80 || wide[i] != char16_t(c)) return false;
        }
        return true;
    }

    // Calls f with a view of the text. Short ASCII text from a statement
    // (every stamp and stored name) is widened on the stack; anything else
    // is decoded into a string first.
    template <class F>
    decltype(auto) withText(F&& f) const {
        if (utf16) return f(QStringView(*utf16));
        constexpr qsizetype kShort = 64;
        char16_t wide[kShort];
        bool ascii = bytes <= kShort;
        for (qsizetype i = 0; ascii && i < bytes; ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0x80) ascii = false;
            wide[i] = char16_t(c);
        }
        if (ascii) return f(QStringView(wide, bytes));
        const QString decoded = QString::fromUtf8(utf8, bytes);
        return f(QStringView(decoded));
    }
};

}  // namespace qrd
