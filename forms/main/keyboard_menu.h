// Shift+F10 and the Menu key open the context menu of the widget with the focus, as a right
// click on it does.
#pragma once

class QWidget;

namespace forms {

void OpenContextMenusFromKeyboard(QWidget* window);

}  // namespace forms
