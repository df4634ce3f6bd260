/*
 * Parses a whole archive held in memory and returns its entries or the first fault met. readZip
 * wraps the bytes in a Reader, whose walk starts at the back: the end record locates the central
 * directory, and each central record locates a local header that must agree with it. Entries are
 * added as they pass, so a result with an error may still hold those before the fault; look at the
 * error first. The rules are narrower than ZIP itself: fixed version, time and date, and no gaps
 * between parts.
 */
#pragma once
// A small reader of stored ZIP archives for the tests, written from the
// format and not from the writer: it walks the end record, the central
// directory and each local header, checks every field that a stored entry
// without a data descriptor must carry, and checks each CRC with a bitwise
// CRC-32 of its own. A broken archive gives an error sentence.
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace qrd::zip_test {

// The CRC-32 of ZIP bit by bit, with no table.
inline std::uint32_t bitwiseCrc32(const QByteArray& data) {
    // Starts with all bits set and is inverted at the end, so empty data gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // Without the cast a signed char of 0x80 or more would be sign-extended and disturb the
        // upper 24 bits.
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

struct ReadEntry {
    QString name;
    QByteArray data;
    std::uint32_t crc = 0;
    std::uint32_t offset = 0;
};

struct ReadArchive {
    QList<ReadEntry> entries;
    QString error;  // empty when the archive is sound

    QStringList names() const {
        QStringList out;
        for (const ReadEntry& e : entries) out << e.name;
        return out;
    }
    // The first entry of that name wins, as walk does not refuse duplicates. An empty entry gives
    // an empty array, a missing one nullopt.
    std::optional<QByteArray> data(const QString& name) const {
        for (const ReadEntry& e : entries) {
            if (e.name == name) return e.data;
        }
        return std::nullopt;
    }
};

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : b_(bytes) {}

    ReadArchive read() {
        ReadArchive out;
        out.error = walk(out.entries);
        return out;
    }

private:
    // Little-endian: the bytes 14 00 give 20. Nothing here checks bounds, so callers must first
    // know that the record fits.
    std::uint32_t u16(qsizetype at) const {
        return std::uint32_t(std::uint8_t(b_[at])) | std::uint32_t(std::uint8_t(b_[at + 1])) << 8;
    }
    std::uint32_t u32(qsizetype at) const { return u16(at) | u16(at + 2) << 16; }

    // The fields every stored entry of ours carries, at `at` of a record
    // whose version, flags, method, time and date start at `first`.
    QString fixedFields(qsizetype first, const QString& what) const {
        // Five 16-bit fields in a row, which lie at offset 4 of a local header and 6 of a central
        // record; hence the caller passes the start.
        if (u16(first) != 20) return what + QStringLiteral(" needs version %1, not 20").arg(u16(first));
        if (u16(first + 2) != 0) return what + QStringLiteral(" has flags %1").arg(u16(first + 2));
        if (u16(first + 4) != 0) return what + QStringLiteral(" is not stored");
        if (u16(first + 6) != 0) return what + QStringLiteral(" has the time %1").arg(u16(first + 6));
        if (u16(first + 8) != 0x5C21) return what + QStringLiteral(" has the date %1").arg(u16(first + 8), 0, 16);
        return QString();
    }

    QString walk(QList<ReadEntry>& entries) const {
        const qsizetype n = b_.size();
        // Guards the reads below, which would otherwise begin at a negative position; empty input
        // ends here.
        if (n < 22) return QStringLiteral("The archive is shorter than its end record.");
        const qsizetype end = n - 22;
        if (u32(end) != 0x06054B50) return QStringLiteral("The last 22 bytes are not an end record without a comment.");
        if (u16(end + 4) != 0 || u16(end + 6) != 0) return QStringLiteral("The end record names another disk.");
        const std::uint32_t count = u16(end + 8);
        if (u16(end + 10) != count) return QStringLiteral("The end record's two counts differ.");
        const std::uint32_t centralSize = u32(end + 12);
        const std::uint32_t centralOffset = u32(end + 16);
        if (u16(end + 20) != 0) return QStringLiteral("The end record has a comment.");
        // Widened before adding so that two large 32-bit values do not wrap. One entry named "a"
        // with 5 bytes has 30 + 1 + 5 = 36 local bytes and 46 + 1 = 47 central ones, so the end
        // record must start at 83.
        if (qsizetype(centralOffset) + centralSize != end) {
            return QStringLiteral("The central directory does not end where the end record begins.");
        }

        qsizetype at = centralOffset;
        // Where the next local header must begin.
        qsizetype localEnd = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The bound is tested first, so the signature is read only when the 46 fixed bytes
            // fit.
            if (at + 46 > end || u32(at) != 0x02014B50) return QStringLiteral("Central record %1 is missing.").arg(i);
            if (u16(at + 4) != 20) return QStringLiteral("Central record %1 is not made by version 20.").arg(i);
            if (QString e = fixedFields(at + 6, QStringLiteral("Central record %1").arg(i)); !e.isEmpty()) return e;
            const std::uint32_t crc = u32(at + 16), packed = u32(at + 20), size = u32(at + 24);
            const std::uint32_t nameLength = u16(at + 28);
            if (u16(at + 30) || u16(at + 32) || u16(at + 34) || u16(at + 36) || u32(at + 38)) {
                return QStringLiteral("Central record %1 has extra, comment, disk or attributes set.").arg(i);
            }
            const std::uint32_t offset = u32(at + 42);
            // mid() cuts a name that runs past the bytes; the overlong length still pushes `at`
            // beyond `end` and is refused later.
            const QByteArray name = b_.mid(at + 46, nameLength);
            if (packed != size) return QStringLiteral("Central record %1 is compressed.").arg(i);

            // Its local header and data.
            const qsizetype local = offset;
            // Refuses gaps, overlaps and reordering at once: after a first entry of 36 bytes the
            // second must have offset 36.
            if (local != localEnd) return QStringLiteral("Entry %1 does not follow the one before.").arg(i);
            if (local + 30 > qsizetype(centralOffset) || u32(local) != 0x04034B50) {
                return QStringLiteral("Entry %1 has no local header at its offset.").arg(i);
            }
            if (QString e = fixedFields(local + 4, QStringLiteral("Local header %1").arg(i)); !e.isEmpty()) return e;
            // With no data descriptor, the local header itself must carry the CRC and both sizes.
            if (u32(local + 14) != crc || u32(local + 18) != size || u32(local + 22) != size) {
                return QStringLiteral("Local header %1 disagrees with its central record.").arg(i);
            }
            if (u16(local + 26) != nameLength || u16(local + 28) != 0) {
                return QStringLiteral("Local header %1 has another name length or an extra field.").arg(i);
            }
            if (b_.mid(local + 30, nameLength) != name) return QStringLiteral("Local header %1 has another name.").arg(i);
            const qsizetype dataAt = local + 30 + nameLength;
            // Makes sure mid() below returns all `size` bytes and takes none from the directory.
            if (dataAt + size > qsizetype(centralOffset)) return QStringLiteral("Entry %1 runs past the local part.").arg(i);
            const QByteArray data = b_.mid(dataAt, size);
            if (bitwiseCrc32(data) != crc) return QStringLiteral("Entry %1 has a wrong CRC.").arg(i);
            localEnd = dataAt + size;

            entries << ReadEntry{.name = QString::fromUtf8(name), .data = data, .crc = crc, .offset = offset};
            at += 46 + nameLength;
        }
        // Catches an end record that counts fewer entries than the directory holds.
        if (at != end) return QStringLiteral("The central directory holds more than its records.");
        // With no entries this demands a directory at 0, so a bare 22-byte end record passes as an
        // empty archive.
        if (localEnd != qsizetype(centralOffset)) return QStringLiteral("Bytes lie between the last entry and the directory.");
        return QString();
    }

    // A reference, not a copy: the bytes must outlive the Reader.
    const QByteArray& b_;
};

inline ReadArchive readZip(const QByteArray& bytes) { return Reader(bytes).read(); }

}  // namespace qrd::zip_test
