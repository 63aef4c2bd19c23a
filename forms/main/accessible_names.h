// Screen readers name a button by its accessible name; a button with only an icon has none of
// its own, so it takes its tool tip, else its text.
#pragma once

class QWidget;

namespace forms {

// Gives every button under root that has no accessible name one from its tool tip or text.
void NameButtons(QWidget* root);

}  // namespace forms
