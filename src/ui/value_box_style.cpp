#include "ui/value_box_style.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>
#include <vector>

namespace xdsl {
namespace {

class CValueBoxStyle final : public QProxyStyle {
  public:
    // A base style of its own, of the same kind as the program's (the proxy owns it).
    explicit CValueBoxStyle(const QString& key) : QProxyStyle(key), m_cached(Cacheable(key)) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (element != PE_PanelLineEdit || !m_cached || frame == nullptr || option->rect.isEmpty()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // What the panel's pixels depend on: its size, state, palette and frame, the scale, and
        // the colour beneath a box that covers its rectangle.
        const QColor beneath =
            widget && widget->testAttribute(Qt::WA_OpaquePaintEvent) ? Beneath(widget) : QColor(Qt::transparent);
        const PanelKey key{frame->rect.size(), frame->state,        frame->palette.cacheKey(),
                           frame->lineWidth,   frame->midLineWidth, painter->device()->devicePixelRatio(),
                           beneath.rgba()};
        const QPixmap& panel = Panel(key, *frame, widget);
        painter->drawPixmap(option->rect.topLeft(), panel);
    }

    // A box whose panel this style keeps, on a form that fills its background with one colour
    // (as a scrolled form does), paints every pixel of itself: its panel is laid on that colour,
    // and the form is not drawn again beneath it when its value changes. On anything else (a
    // tab's page, drawn by the tab widget) the form shows through its corners as usual.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (m_cached && Beneath(widget).isValid()) {
            widget->setAttribute(Qt::WA_OpaquePaintEvent);
        }
    }
    void unpolish(QWidget* widget) override {
        if (m_cached) {
            widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

  private:
    struct PanelKey {
        QSize size;
        State state;
        qint64 palette;
        int lineWidth;
        int midLineWidth;
        qreal ratio;
        QRgb beneath;
        bool operator==(const PanelKey&) const = default;
    };
    struct Kept {
        PanelKey key;
        QPixmap panel;
    };
    // The one colour a box's parent fills its background with; invalid when it draws something
    // else or nothing.
    static QColor Beneath(const QWidget* widget) {
        const QWidget* parent = widget->parentWidget();
        if (parent == nullptr || !parent->autoFillBackground()) {
            return {};
        }
        const QBrush& brush = parent->palette().brush(parent->backgroundRole());
        return brush.style() == Qt::SolidPattern ? brush.color() : QColor();
    }

    // A window shows a few sizes in a few states: a short list, searched in order, with the
    // oldest picture dropped when it is full.
    static constexpr size_t kMaxKept = 32;

    const QPixmap& Panel(const PanelKey& key, const QStyleOptionFrame& frame, const QWidget* widget) const {
        for (const Kept& kept : m_kept) {
            if (kept.key == key) {
                return kept.panel;
            }
        }
        QPixmap panel((QSizeF(key.size) * key.ratio).toSize());
        panel.setDevicePixelRatio(key.ratio);
        panel.fill(QColor::fromRgba(key.beneath));
        QPainter onPanel(&panel);
        QStyleOptionFrame moved(frame);
        moved.rect.moveTo(0, 0);
        QProxyStyle::drawPrimitive(PE_PanelLineEdit, &moved, &onPanel, widget);
        onPanel.end();
        if (m_kept.size() == kMaxKept) {
            m_kept.erase(m_kept.begin());
        }
        m_kept.push_back({key, std::move(panel)});
        return m_kept.back().panel;
    }

    // The styles known to draw a line edit's panel from its option alone, without animations
    // that follow the widget; any other is drawn as it is, every time.
    static bool Cacheable(const QString& key) {
        return key.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
               key.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
    }

    const bool m_cached;
    mutable std::vector<Kept> m_kept;
};

}  // namespace

QStyle* ValueBoxStyle() {
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new CValueBoxStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style.data();
}

}  // namespace xdsl
