#pragma once

class QComboBox;
class QLineEdit;
class QWidget;

namespace quillomar {

// Makes a line edit sit inside a FieldFrame: no border or background of its own, body-large
// text in the on-surface colour.
void styleFieldLineEdit(QLineEdit *edit);
// The same for other input controls (multi-line edits, combo boxes).
void styleFieldControl(QWidget *control);
// A combo box inside a FieldFrame: no frame or arrow of its own (the field draws the outline
// and a chevron) and a list menu with one elided line per item.
void styleFieldComboBox(QComboBox *combo);

} // namespace quillomar
