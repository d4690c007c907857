#include "packages/pos_caching/box_database.h"

#include "packages/pos_caching/box_database_sql.h"
#include "packages/pos_caching/box_error.h"

#include <QDateTime>
#include <QDebug>

#include <sqlite3.h>

namespace quillomar {

using namespace box_sql;

// ---- quarantine ----------------------------------------------------------------------------

std::vector<QuarantinedRecord> BoxDatabase::quarantinedRecords() const
{
    const_cast<BoxDatabase *>(this)->settle();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT box, key, value, reason, quarantined_at FROM quarantine"
                           " ORDER BY id",
                           -1, &stmt, nullptr)
        != SQLITE_OK)
        fail(QStringLiteral("Cannot read the quarantine"));
    std::vector<QuarantinedRecord> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QuarantinedRecord record;
        record.box = columnText(stmt, 0);
        record.key = columnText(stmt, 1);
        record.bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 2)),
                                  sqlite3_column_bytes(stmt, 2));
        record.reason = columnText(stmt, 3);
        record.quarantinedAt = columnText(stmt, 4);
        out.push_back(std::move(record));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("Cannot read the quarantine"));
    return out;
}

void BoxDatabase::moveToQuarantine(const Box &box, const std::vector<Unreadable> &rows)
{
    for (const auto &row : rows)
        qWarning().noquote() << "Box" << box.name() << "key" << row.key
                             << "could not be read and was moved to the quarantine:"
                             << row.reason;
    const QByteArray boxName = box.name().toUtf8();
    const QByteArray now =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    try {
        transaction([&] {
            for (const auto &row : rows) {
                const QByteArray reason = row.reason.toUtf8();
                sqlite3_stmt *copy =
                    boxStatement(box.boxId_, CopyToQuarantine,
                                 "INSERT INTO quarantine(box, key, value, reason, quarantined_at)"
                                 " SELECT ?1, key, value, ?2, ?3 FROM $table WHERE rowid = ?4")
                        .fresh();
                sqlite3_bind_text(copy, 1, boxName.constData(), int(boxName.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(copy, 2, reason.constData(), int(reason.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(copy, 3, now.constData(), int(now.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(copy, 4, row.rowId);
                if (sqlite3_step(copy) != SQLITE_DONE)
                    failWrite(QStringLiteral("Cannot quarantine a record"));
                sqlite3_reset(copy);
                sqlite3_stmt *remove = boxStatement(box.boxId_, DeleteEntryByRowId,
                                                    "DELETE FROM $table WHERE rowid = ?1")
                                           .fresh();
                sqlite3_bind_int64(remove, 1, row.rowId);
                if (sqlite3_step(remove) != SQLITE_DONE)
                    failWrite(QStringLiteral("Cannot quarantine a record"));
                sqlite3_reset(remove);
            }
        });
    } catch (const BoxError &error) {
        // The rows stay where they are (still out of the box); the next start tries again.
        qWarning().noquote() << "Box" << box.name()
                             << "unreadable records could not be moved to the quarantine:"
                             << error.what();
    }
}

void BoxDatabase::copyRowToQuarantine(const Box &box, const BoxKey &key, const QString &reason)
{
    const QByteArray boxName = box.name().toUtf8();
    const QByteArray why = reason.toUtf8();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    sqlite3_stmt *stmt = boxStatement(box.boxId_, CopyKeyToQuarantine,
                                      "INSERT INTO quarantine(box, key, value, reason, quarantined_at)"
                                      " SELECT ?1, key, value, ?2, ?3 FROM $table WHERE key = ?4")
                             .fresh();
    sqlite3_bind_text(stmt, 1, boxName.constData(), int(boxName.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, why.constData(), int(why.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, now.constData(), int(now.size()), SQLITE_TRANSIENT);
    bindKey(stmt, 4, key);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite("Cannot quarantine " + key.toDisplayString());
}

} // namespace quillomar
