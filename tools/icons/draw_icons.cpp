// Draws the toolbar pictures and the program icon. The files under res/toolbar and res/hicolor are
// its output; run it again (target xdsltm_draw_icons, argument: the res/ folder) after changing a
// picture. Each picture is drawn on a 32-unit square and rendered afresh at every pixel size the
// program shows it at, so that it stays sharp on screens of any density.
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <cmath>

namespace {

constexpr double kUnits = 32;  // the side of the square every picture is drawn on

// Pixel sizes of the toolbar pictures: 16 for menus and 32 for the toolbar, at the usual scales.
constexpr int kToolbarSizes[] = {16, 24, 32, 48, 64, 96};
// The sizes of the program icon in the hicolor icon theme.
constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr const char* kProgramIconName = "com.example.xdsltm";

using Drawing = void (*)(QPainter&);

QLinearGradient Vertical(QPointF top, QPointF bottom, QColor light, QColor dark) {
    QLinearGradient g(top, bottom);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    return g;
}

// One half of a cable connector pointing right (or left, mirrored), body centred at `centre`.
void DrawPlug(QPainter& p, QPointF centre, bool pointsRight, QColor body) {
    p.save();
    p.translate(centre);
    if (!pointsRight) {
        p.scale(-1, 1);
    }
    QPainterPath shell;
    shell.addRoundedRect(QRectF(-6, -6, 10, 12), 2.5, 2.5);
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(Vertical({0, -6}, {0, 6}, body.lighter(130), body));
    p.drawPath(shell);
    // Prongs.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb0, 0xb4, 0xba));
    p.drawRect(QRectF(4, -4, 4, 2));
    p.drawRect(QRectF(4, 2, 4, 2));
    // Cable.
    p.setPen(QPen(body.darker(140), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-6, 0), QPointF(-10, 0));
    p.restore();
}

void DrawBadge(QPainter& p, QPointF centre, QColor colour, bool cross) {
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(colour);
    p.drawEllipse(centre, 6, 6);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (cross) {
        p.drawLine(centre + QPointF(-2.5, -2.5), centre + QPointF(2.5, 2.5));
        p.drawLine(centre + QPointF(-2.5, 2.5), centre + QPointF(2.5, -2.5));
    } else {
        p.drawPolyline(QPolygonF({centre + QPointF(-3, 0), centre + QPointF(-1, 2.5), centre + QPointF(3, -2.5)}));
    }
}

void DrawConnect(QPainter& p) {
    DrawPlug(p, {10, 12}, true, QColor(0x3d, 0x6f, 0xb6));
    DrawPlug(p, {21, 12}, false, QColor(0x55, 0x5d, 0x68));
    DrawBadge(p, {24, 24}, QColor(0x2e, 0x9e, 0x4f), false);
}

void DrawDisconnect(QPainter& p) {
    DrawPlug(p, {8, 12}, true, QColor(0x3d, 0x6f, 0xb6));
    DrawPlug(p, {24, 12}, false, QColor(0x55, 0x5d, 0x68));
    DrawBadge(p, {24, 24}, QColor(0xc8, 0x3a, 0x32), true);
}

// A screen with a trace: the line's physical values.
void DrawPhysicalInfo(QPainter& p) {
    QRectF screen(3.5, 4.5, 25, 19);
    p.setPen(QPen(QColor(0x3a, 0x40, 0x48), 1));
    p.setBrush(Vertical(screen.topLeft(), screen.bottomLeft(), QColor(0x1d, 0x33, 0x4f), QColor(0x10, 0x1c, 0x2c)));
    p.drawRoundedRect(screen, 2.5, 2.5);
    p.setPen(QPen(QColor(0x3a, 0x5a, 0x7a), 0.8));
    for (int x = 9; x < 28; x += 6) {
        p.drawLine(QPointF(x, 6), QPointF(x, 22));
    }
    p.drawLine(QPointF(5, 14), QPointF(27, 14));
    QPainterPath trace;
    trace.moveTo(5, 14);
    for (double x = 5; x <= 27; x += 0.5) {
        trace.lineTo(x, 14 - 6 * std::sin((x - 5) / 22 * 2 * M_PI * 1.5) * std::exp(-(x - 5) / 30));
    }
    p.setPen(QPen(QColor(0x5f, 0xe0, 0x8c), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    // Stand.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6b, 0x73, 0x7d));
    p.drawRect(QRectF(13, 24, 6, 2.5));
    p.drawRoundedRect(QRectF(9, 26.5, 14, 2.5), 1, 1);
}

// A gear: the connection settings.
void DrawSet(QPainter& p) {
    p.translate(16, 16);
    QPainterPath gear;
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth * 2; ++i) {
        double a0 = (i - 0.5) * M_PI / kTeeth;
        double a1 = (i + 0.5) * M_PI / kTeeth;
        double r = (i % 2 == 0) ? 13.0 : 10.0;
        QPointF p0(r * std::cos(a0 + 0.08), r * std::sin(a0 + 0.08));
        QPointF p1(r * std::cos(a1 - 0.08), r * std::sin(a1 - 0.08));
        if (i == 0) {
            gear.moveTo(p0);
        } else {
            gear.lineTo(p0);
        }
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), 4.5, 4.5);
    p.setPen(QPen(QColor(0x4a, 0x52, 0x5c), 1));
    p.setBrush(Vertical({0, -13}, {0, 13}, QColor(0xc9, 0xcf, 0xd6), QColor(0x86, 0x8f, 0x99)));
    p.drawPath(gear.subtracted(hole));
}

// Bars of different heights: the bits loaded on the tones.
void DrawChannelBits(QPainter& p) {
    p.setPen(QPen(QColor(0x4a, 0x52, 0x5c), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(4, 28));
    p.drawLine(QPointF(4, 28), QPointF(29, 28));
    const double heights[] = {9, 15, 20, 17, 12, 6};
    for (int i = 0; i < 6; ++i) {
        QRectF bar(6.5 + i * 3.8, 27 - heights[i], 3, heights[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(Vertical(bar.topLeft(), bar.bottomLeft(), QColor(0x4d, 0xc3, 0xc0), QColor(0x1f, 0x85, 0x8a)));
        p.drawRect(bar);
    }
}

// A folder: the record files.
void DrawFileBrowse(QPainter& p) {
    QPainterPath back;
    back.moveTo(3.5, 8);
    back.lineTo(3.5, 26.5);
    back.lineTo(28.5, 26.5);
    back.lineTo(28.5, 10);
    back.lineTo(15, 10);
    back.lineTo(12.5, 7);
    back.lineTo(4.5, 7);
    back.closeSubpath();
    p.setPen(QPen(QColor(0xa8, 0x7a, 0x18), 1));
    p.setBrush(QColor(0xe8, 0xb5, 0x3c));
    p.drawPath(back);
    // Sheet.
    p.setPen(QPen(QColor(0xb8, 0xbc, 0xc2), 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 9, 18, 10));
    QPainterPath front;
    front.moveTo(3.5, 26.5);
    front.lineTo(6.5, 13.5);
    front.lineTo(31, 13.5);
    front.lineTo(28.5, 26.5);
    front.closeSubpath();
    p.setPen(QPen(QColor(0xa8, 0x7a, 0x18), 1));
    p.setBrush(Vertical({0, 13.5}, {0, 26.5}, QColor(0xfb, 0xd8, 0x6e), QColor(0xf0, 0xb9, 0x3a)));
    p.drawPath(front);
}

// A clock face before a trend line with a break in it: the line's history over time.
void DrawLineHistory(QPainter& p) {
    // Plot frame with a shaded gap.
    p.setPen(QPen(QColor(0x4a, 0x52, 0x5c), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(4, 28));
    p.drawLine(QPointF(4, 28), QPointF(29, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9a, 0xa2, 0xac, 0x70));
    p.drawRect(QRectF(15, 6, 5, 21));
    // The trend, broken where the gap is.
    p.setPen(QPen(QColor(0x2f, 0x66, 0xb3), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(6, 20), QPointF(9, 16), QPointF(12, 18), QPointF(14.5, 13)}));
    p.drawPolyline(QPolygonF({QPointF(20.5, 15), QPointF(23, 19), QPointF(26, 12), QPointF(28.5, 14)}));
    // Clock in the upper left.
    p.setPen(QPen(QColor(0x25, 0x55, 0x9a), 1));
    p.setBrush(Vertical({0, 2}, {0, 14}, QColor(0xfd, 0xfd, 0xfd), QColor(0xd8, 0xe2, 0xee)));
    p.drawEllipse(QPointF(10, 8), 6, 6);
    p.setPen(QPen(QColor(0x25, 0x55, 0x9a), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 8), QPointF(10, 4.5));
    p.drawLine(QPointF(10, 8), QPointF(12.5, 9.5));
}

void DrawAbout(QPainter& p) {
    p.setPen(QPen(QColor(0x25, 0x55, 0x9a), 1));
    p.setBrush(Vertical({0, 3}, {0, 29}, QColor(0x5d, 0x98, 0xe0), QColor(0x2f, 0x66, 0xb3)));
    p.drawEllipse(QPointF(16, 16), 12.5, 12.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
    p.drawRoundedRect(QRectF(14, 13.5, 4, 10.5), 1.5, 1.5);
}

// The program icon: a handheld tester with a bar display.
void DrawProgramIcon(QPainter& p) {
    QRectF body(7.5, 2.5, 17, 27);
    p.setPen(QPen(QColor(0x2b, 0x32, 0x3b), 1));
    p.setBrush(Vertical(body.topLeft(), body.bottomLeft(), QColor(0xf2, 0x8c, 0x28), QColor(0xc9, 0x5f, 0x12)));
    p.drawRoundedRect(body, 3, 3);
    QRectF screen(10, 5, 12, 10);
    p.setBrush(QColor(0x14, 0x22, 0x33));
    p.drawRoundedRect(screen, 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5f, 0xe0, 0x8c));
    const double heights[] = {3, 6, 8, 5, 2};
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(11 + i * 2.1, 14 - heights[i], 1.6, heights[i]));
    }
    p.setBrush(QColor(0x2b, 0x32, 0x3b));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            p.drawRoundedRect(QRectF(10.5 + col * 4, 18 + row * 3.5, 3, 2.2), 0.6, 0.6);
        }
    }
}

bool SavePng(Drawing draw, int size, const QString& path) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kUnits, size / kUnits);
    draw(p);
    p.end();
    return image.save(path);
}

bool SaveSvg(Drawing draw, const QString& title, const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setTitle(title);
    svg.setSize(QSize(kUnits, kUnits));
    svg.setViewBox(QRectF(0, 0, kUnits, kUnits));
    QPainter p(&svg);
    p.setRenderHint(QPainter::Antialiasing);
    // The generator writes the painter's font on every group, though no picture has text: a valid
    // size keeps renderers from warning about it.
    p.setFont(QFont(QStringLiteral("sans-serif"), 8));
    draw(p);
    return p.end();
}

}  // namespace

int main(int argc, char** argv) {
    QDir res(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const struct {
        const char* name;
        Drawing draw;
    } toolbar[] = {
        {"connect", DrawConnect},
        {"disconnect", DrawDisconnect},
        {"physical_info", DrawPhysicalInfo},
        {"set", DrawSet},
        {"channel_bits", DrawChannelBits},
        {"file_browse", DrawFileBrowse},
        {"line_history", DrawLineHistory},
        {"about", DrawAbout},
    };
    bool ok = true;
    for (int size : kToolbarSizes) {
        QString folder = QStringLiteral("toolbar/%1").arg(size);
        ok = ok && res.mkpath(folder);
        for (const auto& picture : toolbar) {
            ok = ok && SavePng(picture.draw, size, res.filePath(folder + "/" + picture.name + ".png"));
        }
    }
    const QString iconFile = QString::fromLatin1(kProgramIconName);
    for (int size : kProgramIconSizes) {
        QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        ok = ok && res.mkpath(folder) && SavePng(DrawProgramIcon, size, res.filePath(folder + "/" + iconFile + ".png"));
    }
    ok = ok && res.mkpath("hicolor/scalable/apps") &&
         SaveSvg(DrawProgramIcon, QStringLiteral("xDSL Test Management"),
                 res.filePath("hicolor/scalable/apps/" + iconFile + ".svg"));
    return ok ? 0 : 1;
}
