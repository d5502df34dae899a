#include "WidgetAppearance.h"

#include "Appearance.h"
#include "Palette.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cmath>

namespace WidgetAppearance {

namespace {

struct Colours {
    QRgb window, text, base, alternateBase, button, disabledText, placeholder, highlight,
        highlightedText, tooltip, light, midlight, mid, dark, shadow;
};

// Text colours are chosen against every background they sit on (window, base, button,
// tool tip): at least 4.5:1, disabled and placeholder text included.
constexpr Colours lightColours{0xFFFFFF, 0x1D1D1F, 0xFFFFFF, 0xF5F5F7, 0xF0F0F2,
                               0x6A6A6F, 0x6A6A6F, 0x0066CC, 0xFFFFFF, 0xFFFFF0,
                               0xFFFFFF, 0xF7F7F9, 0xC8C8CD, 0xA0A0A5, 0x6E6E73};
constexpr Colours darkColours{0x15171B, 0xE6E9EF, 0x1B1E23, 0x20242A, 0x262A31,
                              0x8B949E, 0x8B949E, 0x35557A, 0xFFFFFF, 0x262A31,
                              0x3A404A, 0x2D323A, 0x30353D, 0x0E1013, 0x000000};

// Sets the palettes of the windows on screen and of every window polished later.
class Follower : public QObject {
public:
    Follower() : QObject(qApp) {
        qApp->installEventFilter(this);
        connect(&Appearance::instance(), &Appearance::changed, this, [](bool dark) {
            const QPalette colours = palette(dark);
            for (QWidget* window : QApplication::topLevelWidgets())
                window->setPalette(colours);
        });
        const QPalette colours = palette(Appearance::isDark());
        for (QWidget* window : QApplication::topLevelWidgets())
            window->setPalette(colours);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) widget->setPalette(palette(Appearance::isDark()));
        }
        return QObject::eventFilter(watched, event);
    }
};

double luminance(const QColor& colour) {
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

} // namespace

QPalette palette(bool dark) {
    const Colours& c = dark ? darkColours : lightColours;
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text(disabled ? c.disabledText : c.text);
        p.setColor(group, QPalette::Window, QColor(c.window));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, QColor(c.base));
        p.setColor(group, QPalette::AlternateBase, QColor(c.alternateBase));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor(c.button));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, QColor(c.highlightedText));
        p.setColor(group, QPalette::PlaceholderText, QColor(c.placeholder));
        p.setColor(group, QPalette::Highlight, QColor(disabled ? c.button : c.highlight));
        p.setColor(group, QPalette::HighlightedText, disabled ? text : QColor(c.highlightedText));
        p.setColor(group, QPalette::ToolTipBase, QColor(c.tooltip));
        p.setColor(group, QPalette::ToolTipText, QColor(c.text));
        p.setColor(group, QPalette::Link, Palette::link.resolved(dark));
        p.setColor(group, QPalette::LinkVisited, Palette::link.resolved(dark));
        p.setColor(group, QPalette::Light, QColor(c.light));
        p.setColor(group, QPalette::Midlight, QColor(c.midlight));
        p.setColor(group, QPalette::Mid, QColor(c.mid));
        p.setColor(group, QPalette::Dark, QColor(c.dark));
        p.setColor(group, QPalette::Shadow, QColor(c.shadow));
    }
    return p;
}

void follow() {
    static Follower* follower = nullptr;
    if (follower || !qApp) return;
    follower = new Follower;
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace WidgetAppearance
