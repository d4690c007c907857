#pragma once

#include <QLinearGradient>
#include <QRectF>

class QPainter;

namespace quillomar {

// Fills the rectangle (on whole pixels) with a linear gradient of opaque stops (padded beyond its two ends, as Qt
// pads it) drawn as bands of one opaque colour each, a device pixel wide across the gradient or
// wider where neighbours share a colour: the gradient's look, in solid fills. Qt's raster engine
// draws solid opaque fills in place, but hands every gradient fill of a shape more than a few
// dozen lines tall to its global thread pool in slices and waits for them; on a busy two-core
// till each such wait is a wait for a core.
void fillInSolidBands(QPainter &painter, const QRectF &rect, const QLinearGradient &gradient);

} // namespace quillomar
