#pragma once

#include "features/splash/data/startup_download_requests.h"
#include "features/splash/domain/sync_dialog_result.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace quillomar {

class CacheableRequest;
class PosCacheSyncerController;
class StartupCacheGuard;

// A ring of current of total, filled by their ratio; spinning without a value while total is
// not above 0.
class SyncProgressIndicator : public QWidget {
    Q_OBJECT
public:
    SyncProgressIndicator(int current, int total, QWidget *parent = nullptr);
    // current / total between 0 and 1, or nothing while it spins.
    std::optional<double> value() const;
    // Shows current of total instead (spinning only while total is not above 0).
    void setProgress(int current, int total);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int current_;
    int total_;
    int angle_ = 0;
    QTimer *spin_ = nullptr;
};

// The modal dialog over the splash while the start-up download runs: a title, the recovery
// paragraph once it failed, one row per request with its pages or its failure, and the
// buttons that end the step. 600 wide, 85 % of the window high; only its buttons close it.
class SyncingDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;

    SyncingDialog(std::shared_ptr<PosCacheSyncerController> controller, QWidget *context);
    ~SyncingDialog() override;

    // The row label's key: "sync_endpoint_" and a word for the path (or, for another path of
    // the "transactions" group, "sync_endpoint_transactions"); nothing for any other path.
    static std::optional<QString> endpointKey(const QString &path, const std::optional<QString> &saveGroup);
    // The key's translation, or a label made from the path's last part.
    static QString endpointLabel(const CacheableRequest &request);

    // The result of the button that closed the dialog, or nothing.
    const std::optional<SyncDialogResult> &result() const { return result_; }
    PosCacheSyncerController &controller() const { return *controller_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // One request's line, made when its first page is answered and changed in place afterwards.
    struct Row {
        QString endpoint;
        QWidget *widget = nullptr;
        QVBoxLayout *text = nullptr;
        QHBoxLayout *line = nullptr;
        QLabel *title = nullptr;
        // Under the title: the failure, or the count of rows left out; null when neither.
        QLabel *subtitle = nullptr;
        // At the end: the failed mark, or the progress (its count only when there is a total).
        QLabel *failed = nullptr;
        QWidget *progress = nullptr;
        QLabel *count = nullptr;
        SyncProgressIndicator *ring = nullptr;
    };

    void redraw();
    void updateRow(Row &row, const CacheableRequest &request, qsizetype skipped);
    void updateButtons();
    void finish(SyncDialogResult result);

    std::shared_ptr<PosCacheSyncerController> controller_;
    QLabel *title_ = nullptr;
    QWidget *list_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QLabel *recovery_ = nullptr;
    std::vector<Row> lines_;
    QHBoxLayout *buttons_ = nullptr;
    // The keys of the buttons shown, in order.
    std::vector<const char *> shownButtons_;
    std::optional<SyncDialogResult> result_;
};

// The download step of the splash: one download with its dialog per call.
class PosSyncMixin {
public:
    PosSyncMixin();
    virtual ~PosSyncMixin() = default;

    // A fresh list of the 17 requests.
    std::vector<CacheableRequest> defineCacheableRequests() const;
    // Builds the requests and a download controller, starts it (or ends it at once as failed
    // when offline), shows the dialog over context and gives the button's result (retry when it
    // closed without one).
    QCoro::Task<SyncDialogResult> startSyncing(std::shared_ptr<StartupCacheGuard> guard, bool isOnline,
                                               QWidget *context);

    StartupDownloadContext &downloadContext() { return context_; }

private:
    StartupDownloadContext context_;
};

} // namespace quillomar
