#pragma once

#include "features/sync_to_online/pending_uploads_source.h"
#include "widgets/alert_dialog.h"

#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;

namespace quillomar {

// One row of the pending-uploads dialog.
struct SyncPendingRow {
    QString entity;    // category key, "shift_drawer" or "drafts"
    std::size_t count = 0;
    // "sync_status_pending", "sync_status_needs_verification", "sync_status_local_only",
    // "sync_status_waits_sign_in"
    QString statusKey;
    std::optional<QString> failure;
    bool isUpload = true;
    bool operator==(const SyncPendingRow &) const = default;
};

// What the device has not yet sent, by category, with the last outcome of each, the local
// drafts that are never uploaded and a failed stock reconciliation; and a button that pushes
// now. Redraws while a push runs. Closable only by its buttons.
class SyncToOnlineDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 420;

    SyncToOnlineDialog(std::shared_ptr<PendingUploadsSource> source, QWidget *context);
    ~SyncToOnlineDialog() override;

    // The rows in their order, each only when its count is above 0 (the stock row only with a
    // failure). uncertainReturnIds: returns whose upload outcome the journal holds open.
    static std::vector<SyncPendingRow> pendingRows(const PendingUploadsSource &source,
                                                   const PendingUploadStatuses &statuses,
                                                   const QSet<QString> &uncertainReturnIds, int localDraftCount);
    // The keys of the return journal other than its marker; empty when the journal is not open.
    static QSet<QString> uncertainReturnIds();
    // "sync_entity_" + key translated, or the key itself when there is no such translation.
    static QString entityLabel(const QString &entity);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();

    std::shared_ptr<PendingUploadsSource> source_;
    QVBoxLayout *content_ = nullptr;
    QPushButton *syncButton_ = nullptr;
    QWidget *scroll_ = nullptr;
    std::vector<ObservableSubscription> subscriptions_;
};

} // namespace quillomar
