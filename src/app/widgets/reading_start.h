#pragma once

class QLabel;

namespace quillomar {

// Puts a label's text at the start of the reading direction of the screen it stands in,
// whatever script the text is written in, and keeps it there when the direction changes. On its
// own a plain-text label aligns by its text: a Latin name (a cashier's, a business's) in an
// Arabic screen would stand at the left edge while everything around it starts at the right.
// The label's vertical alignment is kept.
void alignToReadingStart(QLabel *label);

} // namespace quillomar
