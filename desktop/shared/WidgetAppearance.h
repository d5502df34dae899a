#pragma once

#include <QPalette>

// The colours of every window's own widgets (menu bar, menus, find bar, dialogs, tool tips)
// in the document's appearance. The desktop's palette may not match the appearance the
// documents are drawn in (the portal can prefer dark while the toolkit's palette is light),
// and a window that only sets its background leaves its menu bar's text dark on dark. Each
// window gets a whole palette whose text reaches at least 4.5:1 against its background, and
// gets it again when the appearance changes. The application's palette itself stays the
// desktop's, so that Appearance can still read the desktop's lightness from it.
namespace WidgetAppearance {

// The palette of the light or dark appearance, for all colour groups.
QPalette palette(bool dark);

// From now on every top-level widget (also those shown later) follows the appearance.
// Needs the application object; calling it again does nothing.
void follow();

// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& a, const QColor& b);

} // namespace WidgetAppearance
