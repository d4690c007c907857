#include "widgets/solid_gradient.h"

#include "styles/app_theme.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quillomar {

namespace {

// The gradient's colour at a position along it (0 at its start, 1 at its end), padded.
QColor colourAt(const QGradientStops &stops, double position)
{
    if (position <= stops.front().first)
        return stops.front().second;
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const auto &[to, high] = stops[i];
        if (position > to)
            continue;
        const auto &[from, low] = stops[i - 1];
        return to > from ? mixColors(low, high, (position - from) / (to - from)) : high;
    }
    return stops.back().second;
}

// The pixels of the rectangle whose middles lie between two positions along the gradient, as
// polygons on pixel edges: in each row, the run of pixels between the two positions. A pixel lies
// in exactly one of two neighbouring bands, so no edge between them is drawn smooth (which would
// let what lies behind show through it).
std::vector<QPolygonF> bandCells(const QRect &cells, QPointF start, QPointF along, double length, double from, double to)
{
    std::vector<QPolygonF> pieces;
    std::vector<std::pair<int, int>> runs; // per row of the current piece: first pixel, past the last
    int firstRow = cells.top();
    const auto close = [&](int pastRow) {
        if (runs.empty())
            return;
        // Down the start side and up the end side, a corner wherever a row's run moves.
        QPolygonF piece;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i > 0 && runs[i].first == runs[i - 1].first)
                continue;
            if (i > 0)
                piece << QPointF(runs[i - 1].first, firstRow + int(i));
            piece << QPointF(runs[i].first, firstRow + int(i));
        }
        piece << QPointF(runs.back().first, pastRow) << QPointF(runs.back().second, pastRow);
        for (std::size_t i = runs.size() - 1; i > 0; --i)
            if (runs[i].second != runs[i - 1].second)
                piece << QPointF(runs[i].second, firstRow + int(i)) << QPointF(runs[i - 1].second, firstRow + int(i));
        piece << QPointF(runs.front().second, firstRow);
        pieces.push_back(piece);
        runs.clear();
    };
    // Position along the gradient = perX * x + (position at x = 0 in the row).
    const double perX = along.x() / length;
    const auto runOf = [&](int row) {
        const double atRowStart = QPointF::dotProduct(QPointF(0, row + 0.5) - start, along) / length;
        int first = cells.left();
        int past = cells.right() + 1;
        if (std::abs(perX) < 1e-12) {
            if (atRowStart < from || atRowStart >= to)
                past = first;
            return std::pair(first, past);
        }
        // The first pixel whose middle lies at or past a position, in the gradient's direction
        // (held near the rectangle: a gradient almost upright puts positions far outside).
        const auto pixelAt = [&](double position) {
            const double x = std::ceil((position - atRowStart) / perX - 0.5);
            return int(std::clamp(x, cells.left() - 1.0, cells.right() + 2.0));
        };
        const int a = pixelAt(from);
        const int b = pixelAt(to);
        return std::pair(std::max(first, perX > 0 ? a : b), std::min(past, perX > 0 ? b : a));
    };
    // A gradient across the rows has the same run in each.
    const bool sameInEveryRow = along.y() == 0;
    const std::pair<int, int> firstRun = runOf(cells.top());
    for (int row = cells.top(); row <= cells.bottom(); ++row) {
        const auto [first, past] = sameInEveryRow ? firstRun : runOf(row);
        if (first >= past) {
            close(row);
            continue;
        }
        if (runs.empty())
            firstRow = row;
        runs.emplace_back(first, past);
    }
    close(cells.bottom() + 1);
    return pieces;
}

} // namespace

void fillInSolidBands(QPainter &painter, const QRectF &rect, const QLinearGradient &gradient)
{
    const QGradientStops stops = gradient.stops();
    const QRect cells = rect.toAlignedRect();
    if (cells.isEmpty() || stops.isEmpty())
        return;
    const QPointF start = gradient.start();
    const QPointF axis = gradient.finalStop() - start;
    const double length = std::hypot(axis.x(), axis.y());
    if (length <= 0) {
        painter.fillRect(rect, stops.back().second);
        return;
    }
    const QPointF along = axis / length;
    // How far along the gradient (0 to 1 from its start to its end) the rectangle reaches.
    double first = 0;
    double last = 0;
    bool firstCorner = true;
    for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const double position = QPointF::dotProduct(corner - start, along) / length;
        first = firstCorner ? position : std::min(first, position);
        last = firstCorner ? position : std::max(last, position);
        firstCorner = false;
    }
    // Steps of a pixel along the gradient, each in its middle's colour; neighbours of one colour
    // make one band.
    const int steps = std::clamp(int(std::ceil(length * (last - first))), 1, 8192);
    const double step = (last - first) / steps;
    painter.save();
    // Smooth fills, so that a rounded clip the painter has keeps its smooth edges; the bands' own
    // edges run between pixels.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double runFrom = first - step;
    QColor run = colourAt(stops, first + step / 2);
    for (int i = 1; i <= steps; ++i) {
        const double at = first + step * i;
        const QColor next = i < steps ? colourAt(stops, at + step / 2) : QColor();
        if (i < steps && next.rgba() == run.rgba())
            continue;
        painter.setBrush(run);
        for (const QPolygonF &piece : bandCells(cells, start, along, length, runFrom, i < steps ? at : last + step))
            painter.drawPolygon(piece);
        runFrom = at;
        run = next;
    }
    painter.restore();
}

} // namespace quillomar
