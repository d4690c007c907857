#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace quillomar {
namespace {

// Painting of the kind Qt cuts into slices for its thread pool: wide antialiased fills, a
// smooth scaling and a conversion of a large image.
QImage paintHeavily()
{
    QImage source(900, 900, QImage::Format_RGB32);
    source.fill(Qt::white);
    QImage canvas(500, 500, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&source);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(20, 120, 200), 30));
        painter.drawEllipse(QRectF(40.5, 40.5, 800, 800));
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, 0), source.scaled(480, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(QImage::Format_RGB888));
    painter.setPen(QPen(QColor(200, 60, 20, 180), 12));
    painter.setBrush(QColor(250, 200, 0, 120));
    painter.drawRoundedRect(QRectF(60.3, 60.3, 380, 380), 40, 40);
    painter.drawEllipse(QRectF(100.7, 100.7, 300, 300));
    painter.end();
    return canvas;
}

// Every thread of the global pool busy until released, and whether any waited out its limit.
class HeldPool {
public:
    HeldPool() : pool_(*QThreadPool::globalInstance()), count_(pool_.maxThreadCount())
    {
        for (int i = 0; i < count_; ++i)
            pool_.start(QRunnable::create([this] {
                held_.release();
                // A limit only for a program where painting needs the pool: it fails then
                // instead of waiting for ever.
                if (!release_.tryAcquire(1, 60'000))
                    waitedOut_ = true;
            }));
        held_.acquire(count_);
    }
    ~HeldPool() { release(); }

    bool release()
    {
        if (!released_) {
            released_ = true;
            release_.release(count_);
            pool_.waitForDone();
        }
        return !waitedOut_;
    }

private:
    QThreadPool &pool_;
    const int count_;
    QSemaphore held_;
    QSemaphore release_;
    std::atomic<bool> waitedOut_{false};
    bool released_ = false;
};

TEST(PaintPiecesInPlace, PaintingOnTheInterfaceThreadNeedsNoThreadOfThePool)
{
    // What Qt paints on a thread of the pool, where it never cuts the work into slices.
    QImage expected;
    QThreadPool::globalInstance()->start(QRunnable::create([&expected] { expected = paintHeavily(); }));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_FALSE(expected.isNull());

    HeldPool held;
    const QImage painted = paintHeavily();
    EXPECT_TRUE(held.release()) << "the painting waited for the pool's threads";
    EXPECT_EQ(painted, expected);
}

TEST(PaintPiecesInPlace, WorkGivenToAnotherPoolRunsOnItsThreads)
{
    QThreadPool own;
    std::atomic<QThread *> ranOn{nullptr};
    own.start(std::function<void()>([&ranOn] { ranOn = QThread::currentThread(); }));
    own.waitForDone();
    EXPECT_NE(ranOn.load(), nullptr);
    EXPECT_NE(ranOn.load(), QThread::currentThread());
}

} // namespace
} // namespace quillomar
