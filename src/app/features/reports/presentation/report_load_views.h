#pragma once

#include "features/reports/controller/report_load.h"
#include "features/reports/domain/report_failure.h"
#include "features/reports/domain/report_key.h"
#include "features/reports/domain/report_result.h"
#include "runtime/observable.h"
#include "styles/app_theme.h"
#include "widgets/glyph_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace quillomar {

class ReportsController;

// A box of the loading placeholder: the given height, the given width (else as wide as its
// place) and corners, filled with a slow shimmer.
class ReportSkeletonBox : public QWidget {
    Q_OBJECT
public:
    explicit ReportSkeletonBox(int height, std::optional<int> width = std::nullopt, double radius = 12,
                               QWidget *parent = nullptr);
    ~ReportSkeletonBox() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double radius_;
    double phase_ = 0.5;
    QVariantAnimation *shimmer_ = nullptr;
};

// The placeholder of a report that has not arrived, key "report-skeleton": four key-figure
// boxes (four to a line from 720 pixels of width, else two), a chart box and `rows` row boxes.
class ReportSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFourPerLineWidth = 720;

    explicit ReportSkeleton(int rows, QWidget *parent = nullptr);
    // The geometry of every box at a width, in order: the key figures, the chart, the rows.
    static std::vector<QRect> boxesAt(int width, int rows);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    int rows_;
    std::vector<ReportSkeletonBox *> boxes_;
};

// A centred message at most 460 wide: the icon in a lightly tinted circle, the title, the
// message and, when given, an action button. The accent is a theme role, primary when none.
class ReportMessage : public QWidget {
    Q_OBJECT
public:
    ReportMessage(Glyph icon, QString title, QString message, QWidget *action = nullptr,
                  QColor ColorScheme::*accent = nullptr, QWidget *parent = nullptr);
    // The accent colour in the theme in use.
    QColor accent() const;
    Glyph icon() const { return icon_; }

private:
    Glyph icon_;
    QColor ColorScheme::*accent_;
};

// The full message of a failed load with nothing to show, key "report-failure-" + the kind's
// name: the kind's icon, texts and action (retry, sign in again, or none).
class ReportFailureView : public ReportMessage {
    Q_OBJECT
public:
    ReportFailureView(const ReportFailure &failure, std::function<void()> retry, std::function<void()> signInAgain,
                      QWidget *parent = nullptr);
};

// The slim banner over data still shown after a reload failed, key "report-stale-banner": the
// kind's title and a Retry button, for every kind.
class ReportStaleBanner : public QWidget {
    Q_OBJECT
public:
    ReportStaleBanner(const ReportFailure &failure, std::function<void()> retry, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One report's place on the dashboard, following the controller's state of its key: the
// failure message while no data came, a placeholder box while it loads, and the content built
// from the data (under the stale banner after a failed reload). Content already built stays
// while the same data is shown.
class ReportLoadView : public QWidget {
    Q_OBJECT
public:
    using ContentBuilder = std::function<QWidget *(const ReportResult &)>;

    ReportLoadView(ReportsController &controller, ReportKey key, ContentBuilder content, int placeholderHeight,
                   QWidget *parent = nullptr);
    ~ReportLoadView() override;

private:
    void showState(const ReportLoad<ReportResult> &state);
    void clear();

    QPointer<ReportsController> controller_;
    ReportKey key_;
    ContentBuilder content_;
    int placeholderHeight_;
    QVBoxLayout *layout_;
    std::shared_ptr<const ReportResult> shownData_;
    QWidget *banner_ = nullptr;
    QWidget *body_ = nullptr;
    ObservableSubscription subscription_;
};

// The icon, title key and message key of a failure kind.
struct ReportFailureTexts {
    Glyph icon;
    QString titleKey;
    QString messageKey;
};
ReportFailureTexts reportFailureTexts(ReportFailureKind kind);

} // namespace quillomar
