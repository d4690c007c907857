#pragma once

// What the box database's own source files share (not for its users): the numbers of its
// statements, the sizes that decide how a box is read and written, and how keys and texts
// pass to and from SQLite.

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"

#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

#include <cstddef>

namespace quillomar {

namespace box_sql {

enum StatementId {
    SelectBoxId,
    InsertBox,
    StatementCount,
};

// Statements of one box's table.
enum BoxStatementId {
    UpsertEntry,
    DeleteEntry,
    DeleteBoxEntries,
    SelectBoxEntries,
    SelectKeyOrder,
    CopyToQuarantine,
    DeleteEntryByRowId,
    CopyKeyToQuarantine,
    SelectValueByRowId,
    SelectValueByKey,
};

// Typed boxes of at least this many records are kept in the index cache: a smaller one is
// decoded whole at its opening in a few milliseconds.
inline constexpr std::size_t kIndexCacheFrom = 1000;

inline constexpr int kSchemaVersion = 1;

// A background write of at least this many entries of one box drops the box's built indexes
// (see BoxDatabase::applyBackgroundWrite).
inline constexpr std::size_t kRebuildIndexesFrom = 1000;

// The key column holds whole numbers as SQLite integers and texts as SQLite text, so the two
// kinds of key never meet.
inline void bindKey(sqlite3_stmt *stmt, int index, const BoxKey &key)
{
    if (key.isNumber()) {
        sqlite3_bind_int64(stmt, index, sqlite3_int64(key.number()));
    } else {
        const QByteArray utf8 = key.text().toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

inline BoxKey keyFromColumn(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 n = sqlite3_column_int64(stmt, column);
        if (n < 0 || n > sqlite3_int64(0xFFFFFFFFu))
            throw DecodeError("A stored key number out of range");
        return BoxKey(std::uint32_t(n));
    }
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        if (!QByteArrayView(text, size).isValidUtf8())
            throw DecodeError("A stored key that is not valid UTF-8");
        return BoxKey(QString::fromUtf8(text, size));
    }
    default:
        throw DecodeError("A stored key that is neither a number nor a text");
    }
}

inline QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

} // namespace box_sql

struct BoxDatabase::Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
    // Clears the bindings and readies the statement for its next use.
    sqlite3_stmt *fresh()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }
};

} // namespace quillomar
