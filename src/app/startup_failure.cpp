#include "startup_failure.h"

#include "styles/app_theme.h"

#include "app.h"
#include "application.h"
#include "localization/localization_state.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box_error.h"
#include "utils/error_text.h"
#include "widgets/widget_style.h"

#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

QString nativePath(const std::string &path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

StartupFailureMessage withPath(const char *key, const QString &path)
{
    return {QString::fromLatin1(key), {{QStringLiteral("path"), QDir::toNativeSeparators(path)}}};
}

} // namespace

QString StartupFailureMessage::text() const
{
    // A path reads left to right inside a right-to-left sentence too: isolated, its slashes stay
    // where they are instead of being reordered around the words beside it.
    TranslationParams shown = params;
    for (auto &[name, value] : shown) {
        if (name == QLatin1String("path"))
            value = QChar(0x2066) + value + QChar(0x2069);
    }
    return translateParams(key, shown);
}

StartupFailureMessage startupFailureMessage(const std::exception_ptr &error)
{
    // The error told by its own text, where no better word fits it.
    const StartupFailureMessage byItsText{QStringLiteral("startup_failed_details"),
                                          {{QStringLiteral("reason"), errorText(error)}}};
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const BoxOpenError &open) {
        switch (open.reason()) {
        case BoxOpenError::Reason::InUse:
            return {QStringLiteral("startup_already_open"), {}};
        case BoxOpenError::Reason::Damaged:
            if (!open.keptAs().empty())
                return withPath("startup_database_damaged", nativePath(open.keptAs()));
            break;
        case BoxOpenError::Reason::ReadOnly:
            return withPath("startup_database_read_only", nativePath(open.path()));
        case BoxOpenError::Reason::NotWritable:
            return withPath("startup_folder_not_writable", nativePath(open.path()));
        case BoxOpenError::Reason::Other:
            break;
        }
    } catch (const StorageFolderError &folder) {
        return withPath("startup_folder_not_writable", folder.folder());
    } catch (...) {
        return byItsText;
    }
    return byItsText;
}

void chooseStartupFailureLanguage()
{
    if (LocalizationService::interfaceLocale())
        return;
    // Start-up may have failed before the localization step registered the state.
    LocalizationState::ensureRegistered();
    // restoreLocale reads the saved choice when the preference store is open.
    LocalizationService service;
    const AppLocale locale = service.restoreLocale();
    LocalizationService::setInterfaceLookupLocale(locale);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(LocalizationService::directionFor(locale));
}

StartupFailureWindow::StartupFailureWindow(const QString &message, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("startup_failure"));
    setWindowTitle(App::title);
    setAttribute(Qt::WA_StyledBackground);
    // When the root never came up the application has no look yet: give it the theme the root
    // would have used, so that the message's button and text look like the till's.
    if (qApp->styleSheet().isEmpty()) {
        const auto locale = LocalizationService::interfaceLocale();
        AppTheme::apply(AppTheme::forLocale(locale ? locale->toQLocale() : QLocale(), AppTheme::platformBrightness()));
    }

    const WidgetColors &colors = WidgetStyle::colors();
    setStyleSheet(QStringLiteral("#startup_failure { background: %1; } QLabel { color: %2; }")
                      .arg(WidgetStyle::css(colors.surface), WidgetStyle::css(colors.onSurface)));

    auto *title = new QLabel(translate(QStringLiteral("startup_failed_title")), this);
    title->setObjectName(QStringLiteral("startup_failure_title"));
    title->setWordWrap(true);
    WidgetStyle::setFont(title, widget_metrics::kHeadline, widget_metrics::kBoldWeight);

    message_ = new QLabel(message, this);
    message_->setObjectName(QStringLiteral("startup_failure_message"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    // The path of a kept file is something to copy into a support request.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    WidgetStyle::setFont(message_, widget_metrics::kBodyLarge);

    close_ = new QPushButton(translate(QStringLiteral("close")), this);
    close_->setObjectName(QStringLiteral("startup_failure_close"));
    close_->setDefault(true);
    close_->setAutoDefault(true);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(widget_metrics::kDialogPadding, widget_metrics::kDialogPadding,
                               widget_metrics::kDialogPadding, widget_metrics::kDialogPadding);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(message_);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setMinimumWidth(widget_metrics::kDialogMinWidth);
    resize(widget_metrics::kDialogMaxWidth, sizeHint().height());
    close_->setFocus();
}

void StartupFailureWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

QString StartupFailureWindow::message() const
{
    return message_->text();
}

} // namespace quillomar
