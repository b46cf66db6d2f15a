#include "ui/value_box_style.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <memory>

namespace xdsl {
namespace {

class CValueBoxStyle final : public QProxyStyle {
  public:
    // A base style of its own, of the same kind as the program's (the proxy owns it).
    explicit CValueBoxStyle(const QString& key) : QProxyStyle(key), m_cached(Cacheable(key)) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_PanelLineEdit || !m_cached || option->rect.isEmpty()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        // What the panel's pixels depend on: its size, state, palette and frame, and the scale.
        const QString key = QLatin1String("xdsltm-value-box-") + QString::number(option->rect.width()) +
                            QLatin1Char('x') + QString::number(option->rect.height()) + QLatin1Char('-') +
                            QString::number(static_cast<uint>(option->state)) + QLatin1Char('-') +
                            QString::number(option->palette.cacheKey()) + QLatin1Char('-') +
                            QString::number(frame != nullptr ? frame->lineWidth * 1000 + frame->midLineWidth : -1) +
                            QLatin1Char('-') + QString::number(qRound(ratio * 100));
        QPixmap panel;
        if (!QPixmapCache::find(key, &panel)) {
            panel = QPixmap((QSizeF(option->rect.size()) * ratio).toSize());
            panel.setDevicePixelRatio(ratio);
            panel.fill(Qt::transparent);
            QPainter onPanel(&panel);
            std::unique_ptr<QStyleOption> moved(frame != nullptr ? new QStyleOptionFrame(*frame)
                                                                 : new QStyleOption(*option));
            moved->rect.moveTo(0, 0);
            QProxyStyle::drawPrimitive(element, moved.get(), &onPanel, widget);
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
