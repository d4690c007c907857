#pragma once

#include "kit/appearance/vantorelle_appearance.h"
#include "kit/apps/vantorelle_app_item.h"
#include "runtime/observable.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace quillomar {

class AppListController;
class VantorelleTitleBar;

// The kit's list of the maker's apps. It takes the AppListController from the ServiceRegistry
// when built (which starts the controller and its loading the first time) and closes it when
// it goes, so that the next page loads afresh. Its body follows the controller: a progress
// indicator while loading, the error text, the list, or the empty message.
class AppsListPage : public QWidget {
    Q_OBJECT
public:
    explicit AppsListPage(AppListStrings strings, QWidget *parent = nullptr);
    ~AppsListPage() override;

    // How an app's link is opened (the system's handler by default).
    void setOpener(std::function<bool(const QUrl &)> open) { open_ = std::move(open); }

    // Object names.
    static inline const QString kTitle = QStringLiteral("vantorelle-apps-title");
    static inline const QString kLoading = QStringLiteral("vantorelle-apps-loading");
    static inline const QString kError = QStringLiteral("vantorelle-apps-error");
    static inline const QString kList = QStringLiteral("vantorelle-apps-list");
    static inline const QString kEmpty = QStringLiteral("vantorelle-apps-empty");
    // Each entry "vantorelle-app-<index>" with its button "vantorelle-app-open-<index>".

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void restyle();
    void rebuildList(const std::vector<VantorelleAppItem> &apps);

    AppListStrings strings_;
    std::shared_ptr<AppListController> controller_;
    std::function<bool(const QUrl &)> open_;
    VantorelleTitleBar *titleBar_ = nullptr;
    QLabel *title_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *loading_ = nullptr;
    QLabel *error_ = nullptr;
    QWidget *listPage_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    QWidget *empty_ = nullptr;
    std::vector<ObservableSubscription> subscriptions_;
    bool restyling_ = false;
};

} // namespace quillomar
