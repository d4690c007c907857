#include "features/pos_entry/presentation/account_entry_actions.h"

#include "features/demo/demo_entry.h"
#include "localization/localization_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace quillomar {

AccountEntryActions::AccountEntryActions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("account_entry_actions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);
    tryDemo_ = new QPushButton(translate(QStringLiteral("try_demo")), this);
    tryDemo_->setObjectName(QStringLiteral("entry_try_demo"));
    tryDemo_->setProperty("variant", QStringLiteral("text"));
    tryDemo_->setMinimumHeight(48);
    tryDemo_->setAutoDefault(false);
    row->addWidget(tryDemo_, 1);
    // While a demo starts the button shows a small spinner in place of its label.
    auto *inside = new QHBoxLayout(tryDemo_);
    inside->setContentsMargins(0, 0, 0, 0);
    spinner_ = new ProgressSpinner(18, &ColorScheme::primary, tryDemo_);
    spinner_->setObjectName(QStringLiteral("entry_try_demo_spinner"));
    spinner_->setVisible(false);
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    connect(tryDemo_, &QPushButton::clicked, this, &AccountEntryActions::tryDemo);
}

void AccountEntryActions::redraw()
{
    tryDemo_->setEnabled(!demoStarting_);
    tryDemo_->setText(demoStarting_ ? QString() : translate(QStringLiteral("try_demo")));
    spinner_->setVisible(demoStarting_);
}

void AccountEntryActions::demoUnavailable()
{
    AlertController::show(translate(QStringLiteral("demo_unavailable")), TypeAlert::warning);
}

void AccountEntryActions::tryDemo()
{
    if (demoStarting_)
        return;
    const std::shared_ptr<DemoEntry> demo = ServiceRegistry::instance().tryFind<DemoEntry>();
    if (!demo) {
        demoUnavailable();
        return;
    }
    demoStarting_ = true;
    redraw();
    startDetached([](std::shared_ptr<DemoEntry> entry, QPointer<AccountEntryActions> self) -> QCoro::Task<> {
        bool failed = false;
        try {
            co_await entry->start();
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed)
            self->demoUnavailable();
        self->demoStarting_ = false;
        self->redraw();
    }(demo, QPointer<AccountEntryActions>(this)));
}

} // namespace quillomar
