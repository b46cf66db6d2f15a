/*
 * Puts a QPdfWriter behind the report device interface and runs whole report jobs into a byte
 * array.
 */
#include "print/report_device.h"

#include <QBuffer>
#include <QPdfWriter>

namespace xdsl {

CPdfReportDevice::CPdfReportDevice(QPdfWriter& writer) : m_writer(writer) {
    m_writer.setResolution(kReportResolution);
}

QPaintDevice* CPdfReportDevice::PaintDevice() {
    return &m_writer;
}

void CPdfReportDevice::SetDocumentName(const QString& name) {
    m_writer.setTitle(name);
}

void CPdfReportDevice::SetOrientation(QPageLayout::Orientation orientation) {
    m_writer.setPageOrientation(orientation);
}

bool CPdfReportDevice::NewPage() {
    return m_writer.newPage();
}

bool PrintPdfInMemory(const QPageLayout& layout, QByteArray& pdf, const std::function<bool(IReportDevice&)>& job) {
    // Emptied before anything can fail, so the caller never keeps an older document.
    pdf.clear();
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Declared after the buffer and so destroyed before it, while the buffer can still take
    // output.
    QPdfWriter writer(&buffer);
    writer.setPageLayout(layout);
    CPdfReportDevice device(writer);
    return job(device);
}

}  // namespace xdsl
