#include "ui/value_box_style.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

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
        const qreal ratio = painter->device()->devicePixelRatio();
        // What the panel's pixels depend on: its size, state, palette and frame, and the scale.
        const QString key = QLatin1String("xdsltm-value-box-") + QString::number(frame->rect.width()) +
                            QLatin1Char('x') + QString::number(frame->rect.height()) + QLatin1Char('-') +
                            QString::number(static_cast<uint>(frame->state)) + QLatin1Char('-') +
                            QString::number(frame->palette.cacheKey()) + QLatin1Char('-') +
                            QString::number(frame->lineWidth * 1000 + frame->midLineWidth) + QLatin1Char('-') +
                            QString::number(qRound(ratio * 100));
        QPixmap panel;
        if (!QPixmapCache::find(key, &panel)) {
            panel = QPixmap((QSizeF(option->rect.size()) * ratio).toSize());
            panel.setDevicePixelRatio(ratio);
            panel.fill(Qt::transparent);
            QPainter onPanel(&panel);
            QStyleOptionFrame moved(*frame);
            moved.rect.moveTo(0, 0);
            QProxyStyle::drawPrimitive(element, &moved, &onPanel, widget);
            onPanel.end();
            QPixmapCache::insert(key, panel);
        }
        painter->drawPixmap(option->rect.topLeft(), panel);
    }

  private:
    // The styles known to draw a line edit's panel from its option alone, without animations
    // that follow the widget; any other is drawn as it is, every time.
    static bool Cacheable(const QString& key) {
        return key.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
               key.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
    }

    const bool m_cached;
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
