/*
 * Aligns a label left or right by its layout direction, not its text, and has a child event filter
 * repeat this whenever that direction changes.
 */
#include "widgets/reading_start.h"

#include <QEvent>
#include <QLabel>

namespace quillomar {

namespace {

void applyReadingStart(QLabel *label)
{
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    const Qt::Alignment start = label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // Without AlignAbsolute Qt would swap left and right in a right-to-left label, sending
    // AlignRight to the left edge.
    label->setAlignment(vertical | start | Qt::AlignAbsolute);
}

// Aligns its label again whenever the label's layout direction changes.
class ReadingStartFollower : public QObject {
public:
    static constexpr const char *kName = "reading-start-follower";

    explicit ReadingStartFollower(QLabel *label) : QObject(label), label_(label)
    {
        setObjectName(QLatin1String(kName));
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == label_ && event->type() == QEvent::LayoutDirectionChange)
            applyReadingStart(label_);
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel *label_;
};

} // namespace

void alignToReadingStart(QLabel *label)
{
    if (!label)
        return;
    applyReadingStart(label);
    // The named child marks a label already followed, so repeated calls add no second filter; the
    // label owns and deletes it.
    if (!label->findChild<QObject *>(QLatin1String(ReadingStartFollower::kName), Qt::FindDirectChildrenOnly))
        new ReadingStartFollower(label);
}

} // namespace quillomar
