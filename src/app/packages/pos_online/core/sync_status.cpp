#include "packages/pos_online/core/sync_status.h"

#include "localization/localization_service.h"

#include <QStringList>

namespace quillomar {

namespace {

// Records named one a line, the first few: a long list would push the rest out of view.
constexpr int kNamedShown = 3;
// A reason longer than this is cut: the back-end's words, not a page of them.
constexpr int kReasonShown = 200;

} // namespace

QString isolated(const QString &text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString SyncStatus::message() const
{
    if (messageKey_.isEmpty())
        return {};
    TranslationParams params;
    for (const auto &[name, value] : params_)
        params.emplace_back(name, value);
    if (named_.empty() && adviceKey_.isEmpty())
        return translateParams(messageKey_, params);
    QStringList lines{translateParams(messageKey_, params)};
    for (std::size_t i = 0; i < named_.size() && i < std::size_t(kNamedShown); ++i) {
        const auto &[name, reason] = named_[i];
        if (!reason || reason->trimmed().isEmpty()) {
            lines << isolated(name);
            continue;
        }
        QString words = reason->trimmed();
        if (words.size() > kReasonShown)
            words = words.left(kReasonShown - 1) + QChar(0x2026);
        lines << translateParams(QStringLiteral("sync_kept_item"),
                                 {{QStringLiteral("name"), isolated(name)}, {QStringLiteral("reason"), isolated(words)}});
    }
    if (named_.size() > std::size_t(kNamedShown))
        lines << QStringLiteral("+") + QString::number(named_.size() - kNamedShown);
    if (!adviceKey_.isEmpty())
        lines << translate(adviceKey_);
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillomar
